#pragma once
// Loads the GL driver on a thread of its own while the windows are being built. Under a
// software rasteriser the driver and the compiler it brings take a fifth of the program's
// start to load and link; the 3D view would otherwise load them on the UI thread when it
// first needs GL, with everything else waiting. When GL later asks for the driver, it finds
// it loaded already. Where the driver is not found nothing is loaded, and GL loads what it
// chooses as it always does.
#include <QString>
#include <thread>

class GlDriverPreload {
public:
    GlDriverPreload(); // starts loading
    ~GlDriverPreload(); // waits until the loading is over
    GlDriverPreload(const GlDriverPreload&) = delete;
    GlDriverPreload& operator=(const GlDriverPreload&) = delete;

    // The driver file looked for: swrast_dri.so in the first folder of LIBGL_DRIVERS_PATH
    // that has it, when that is set (GL's loader searches those folders then), else in the
    // dri folder beside the GLX library `glxLibrary` (the folder it searches by default).
    // Empty when there is no such file.
    // Mesa's DRI drivers of a release are one library under several names, so this file is
    // also the driver of a GPU.
    static QString driverPath(const char* glxLibrary = "libGLX_mesa.so.0");

private:
    std::thread m_thread;
};
