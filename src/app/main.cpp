// Glimmerly: a 3D photo slide show with music.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ErrorReport.h"
#include "app/MediaKeysWiring.h"
#include "platform/desktop/MediaKeys.h"
#include "platform/render/GlDriverPreload.h"
#include "platform/Random.h"

#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // The command line first: --help and --version answer without any display.
    const CommandLine command = readCommandLine(commandLineArguments(argc, argv));
    if (command.exitCode)
        return *command.exitCode;

    // The 3D view and the caption over it are native X windows: on a Wayland desktop the
    // program runs through XWayland, unless the user chose the window system.
    if (!command.platformChosen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !command.platformChosen && !command.displayChosen
        && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("glimmerly: no X display to show the windows on (DISPLAY is not set)\n", stderr);
        return 1;
    }

    // Music plays through Qt Multimedia's GStreamer backend.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // The GL driver loads beside the building of the windows (after the last change to the
    // environment here: the libraries it loads may read it as they load).
    const GlDriverPreload glDriver;
    GlimmerlyApplication app(argc, argv);
    randomize();
    installStandardErrorReport();
    WindowSet windows = createWindowSet();
    showMainWindow(windows);
    openFilesAtStart(windows, command.files);
    // The media keys go on the session bus once the event loop runs: connecting and asking
    // for the name need not hold up the windows' first paint.
    std::unique_ptr<MediaKeys> mediaKeys;
    QTimer::singleShot(0, &app, [&] { mediaKeys.reset(publishMediaKeys(windows)); });
    const int rc = app.exec();
    mediaKeys.reset();
    destroyWindowSet(windows);
    return rc;
}
