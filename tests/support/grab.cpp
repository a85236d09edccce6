// Saves a picture of the X screen: glimmerly_grab <out.png> [x y w h] [delay-ms]
// Used by scripts/screenshot to picture the running program under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QStringList a = app.arguments();
    QRect crop;
    if (a.size() >= 6)
        crop = QRect(a[2].toInt(), a[3].toInt(), a[4].toInt(), a[5].toInt());
    if (a.size() >= 7)
        QThread::msleep(a[6].toULong());
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (crop.isValid())
        shot = shot.copy(crop);
    return shot.save(a[1]) ? 0 : 1;
}
