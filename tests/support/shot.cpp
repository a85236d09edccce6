// Pictures a real run of the program: creates the window set as the program does, lets it
// run for a while under the X server, then composes the windows at their screen positions
// (the viewer's 3D view read back from its GL framebuffer, the caption entry on top).
// Usage: glimmerly_shot <out.png> [run-ms]
#include "app/Application.h"
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

#include <QPainter>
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
        QImage canvas(area.size(), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        p.drawPixmap(Control1->pos() - area.topLeft(), Control1->grab());
        const QPoint viewer = Glimmerly1->mapToGlobal(QPoint()) - area.topLeft();
        p.drawImage(QRect(viewer, Glimmerly1->size()), Glimmerly1->grabFrame());
        p.drawPixmap(viewer + Glimmerly1->Edit1->mapTo(Glimmerly1, QPoint()), Glimmerly1->Edit1->grab());
        p.end();
        rc = canvas.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        QCoreApplication::exit(rc);
    });
    app.exec();
    destroyWindowSet();
    return rc;
}
