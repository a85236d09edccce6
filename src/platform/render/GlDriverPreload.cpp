/*
 * Finds the software rasteriser's DRI driver file and loads it on a background thread, so GL later
 * finds it already loaded. driverPath() searches the LIBGL_DRIVERS_PATH folders in order, or else
 * the dri folder beside the GLX library. The constructor starts the thread and the destructor
 * joins it, so the object must outlive the load.
 */
#include "platform/render/GlDriverPreload.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <climits>
#include <dlfcn.h>

QString GlDriverPreload::driverPath(const char* glxLibrary)
{
    QStringList folders;
    const QByteArray chosen = qgetenv("LIBGL_DRIVERS_PATH");
    if (!chosen.isEmpty()) {
        // Empty entries, such as the one between "a::b", are skipped.
        for (const QByteArray& folder : chosen.split(':'))
            if (!folder.isEmpty())
                folders << QString::fromLocal8Bit(folder);
    } else {
        // The GLX library stays loaded: GL loads it by the same name later.
        void* glx = dlopen(glxLibrary, RTLD_NOW | RTLD_LOCAL);
        char origin[PATH_MAX] = {};
        // RTLD_DI_ORIGIN yields the folder the library was loaded from; if dlopen or dlinfo fails,
        // the path is empty and nothing is preloaded.
        if (!glx || dlinfo(glx, RTLD_DI_ORIGIN, origin) != 0)
            return {};
        folders << QDir(QString::fromLocal8Bit(origin)).filePath(QStringLiteral("dri"));
    }
    for (const QString& folder : folders) {
        const QFileInfo driver(QDir(folder).filePath(QStringLiteral("swrast_dri.so")));
        if (driver.isFile())
            return driver.absoluteFilePath();
    }
    return {};
}

GlDriverPreload::GlDriverPreload()
{
    m_thread = std::thread([] {
        const QString path = driverPath();
        // Never closed: GL keeps using it until the program ends.
        if (!path.isEmpty())
            dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    });
}

GlDriverPreload::~GlDriverPreload()
{
    if (m_thread.joinable())
        m_thread.join();
}
