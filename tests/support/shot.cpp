// Pictures a real run of the program: creates the window set as the program does, lets it
// run for a while under the X server, then grabs the part of the screen (the X root window,
// as any screenshot tool takes it) that holds the tools window and the viewer.
// Usage: glimmerly_shot <out.png> [run-ms]
#include "app/Application.h"
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    GlimmerlyApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const int runMs = argc > 2 ? atoi(argv[2]) : 2500;
    createWindowSet();
    showMainWindow();
    int rc = 1;
    QTimer::singleShot(runMs, [&] {
        const QRect area = Control1->frameGeometry().united(Glimmerly1->frameGeometry());
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                          area.height());
        rc = shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        QCoreApplication::exit(rc);
    });
    app.exec();
    destroyWindowSet();
    return rc;
}
