// Pictures a real run of the program: creates the window set as the program does, lets it
// run for a while under the X server, then grabs the part of the screen (the X root window,
// as any screenshot tool takes it) that holds the tools window and the viewer.
// Usage: glimmerly_shot <out.png> [run-ms]
#include "app/Application.h"
#include "app/Windows.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QScreen>
#include <QTimer>

// The window set under test, made by createWindowSet().
static WindowSet windows;


int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    GlimmerlyApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const int runMs = argc > 2 ? atoi(argv[2]) : 2500;
    windows = createWindowSet();
    showMainWindow(windows);
    int rc = 1;
    QTimer::singleShot(runMs, [&] {
        const QRect area = windows.tools->frameGeometry().united(windows.viewer->frameGeometry());
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                          area.height());
        rc = shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        QCoreApplication::exit(rc);
    });
    app.exec();
    destroyWindowSet(windows);
    return rc;
}
