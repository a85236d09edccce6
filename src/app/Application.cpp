#include "app/Application.h"
#include "app/Windows.h"
#include "help/HelpWindow.h"
#include "internet/InternetWindow.h"
#include "network/NetworkWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "show/Show.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QSettings>
#include <QTimer>
#include <malloc.h>

GlimmerlyApplication::GlimmerlyApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Glimmerly"));
    // The main window's close ends the program; other windows only hide.
    setQuitOnLastWindowClosed(false);
    // Pictures come and go in buffers of megabytes. With glibc's sliding threshold such a
    // buffer, once one has been freed, is carved from the heap and its memory stays with the
    // process after it goes (tens of MB after a few photos); a fixed threshold keeps every
    // buffer of 1 MB and more in its own mapping, returned to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // The program keeps no settings between runs (only its URL list). Qt's file dialog saves
    // its view state through QSettings when it closes; point QSettings' user files at a
    // place that can never be created, so nothing is written and nothing stale is read.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/glimmerly-keeps-no-settings"));
}

bool GlimmerlyApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

WindowSet createWindowSet()
{
    qCDebug(lcFrame) << "creating the window set";
    WindowSet w;
    w.show = new Show();
    w.tools = new ToolsWindow(w.show);
    runGuarded([&w] { w.tools->initialize(); });
    w.tools->setEndsProgramOnClose(true);

    // The viewer's creation handler writes the tools window's colour swatch.
    w.viewer = new ViewerWindow(w.tools, w.show);
    runGuarded([&w] { w.viewer->initialize(); });

    w.internet = new InternetWindow(w.tools, w.viewer);
    runGuarded([&w] { w.internet->initialize(); });

    w.network = new NetworkWindow(w.tools, w.viewer); // no creation handler
    w.viewer->setNetworkWindow(w.network);

    // The help window's creation handler places it by the viewer.
    w.help = new HelpWindow(w.viewer);
    runGuarded([&w] { w.help->initialize(); });

    w.tools->setWindows(w.viewer, w.internet, w.network, w.help);
    // Files dropped on the tools window or on the viewer are taken as an Open choice.
    const auto takeFiles = [tools = w.tools](const QStringList& files) { tools->openFiles(files); };
    w.tools->setFileDropHandler(takeFiles);
    w.viewer->setFileDropHandler(takeFiles);
    w.internet->setHelpWindow(w.help);
    return w;
}

void destroyWindowSet(WindowSet& w)
{
    delete w.help;
    delete w.network;
    delete w.internet;
    delete w.viewer;
    delete w.tools;
    delete w.show;
    w = WindowSet();
}

void showMainWindow(const WindowSet& w)
{
    w.tools->show();
}

void openFilesAtStart(const WindowSet& w, const QStringList& files)
{
    if (files.isEmpty())
        return;
    ToolsWindow* const tools = w.tools;
    QTimer::singleShot(0, tools, guarded([tools, files] { tools->openFiles(files); }));
}
