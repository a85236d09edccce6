// Resident memory with seven 24 MP photos on the seven shapes, in the real window set at its
// real size: each shape staged in turn and a 6000 x 4000 JPEG loaded onto it as the user
// does (loadPicture), every texture drawn, then the process's resident set read.
//
//   memory_bench [--keep DIR]
//
// --keep DIR: write the photos into DIR and keep them there (reused when present), instead
//             of a temporary folder written anew.
// Prints the resident set at start and after each photo, and a ROW line for bench/run-all.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" memory_bench
#include "BenchPhotos.h"
#include "app/Application.h"
#include "app/Windows.h"
#include "viewer/ViewerWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// The process's resident set, in MB (VmRSS).
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the view draw `frames` frames (the stage turns, so frames keep coming), 5 s at most.
void drawFrames(ViewerWindow* viewer, int frames)
{
    const int until = viewer->framesDrawn() + frames;
    QElapsedTimer t;
    t.start();
    while (viewer->framesDrawn() < until && t.elapsed() < 5000)
        wait(5);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    GlimmerlyApplication app(argc, argv);
    QString keep;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--keep")
            keep = QString::fromLocal8Bit(argv[++i]);

    QTemporaryDir temp;
    const QDir dir(keep.isEmpty() ? temp.path() : keep);
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    QStringList photos;
    std::printf("seven 6000 x 4000 JPEG photos in %s\n", qPrintable(dir.path()));
    for (int i = 0; i < 7; ++i) {
        photos << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (QFileInfo::exists(photos.last()) && !keep.isEmpty())
            continue;
        if (!bench::writePhoto(photos.last(), i + 1)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(photos.last()));
            return 1;
        }
    }

    WindowSet windows = createWindowSet();
    showMainWindow(windows);
    windows.viewer->playlistTimer->stop(); // no music here
    wait(1500);
    drawFrames(windows.viewer, 10);
    const double atStart = residentMb();
    std::printf("resident at start: %.1f MB\n", atStart);

    for (int i = 0; i < 7; ++i) {
        const Shape shape = AllShapes[size_t(i)];
        windows.viewer->stageShape(shape);
        LitMaterial* material = windows.viewer->textureForShape(shape);
        const quint64 before = material->textureVersion();
        windows.viewer->loadPicture(photos[i]);
        // The picture may be applied later than the call returns (decoded elsewhere).
        QElapsedTimer t;
        t.start();
        while (material->textureVersion() == before && t.elapsed() < 30000)
            wait(10);
        if (material->textureVersion() == before) {
            std::fprintf(stderr, "photo %d never reached its shape\n", i + 1);
            return 1;
        }
        drawFrames(windows.viewer, 30); // uploaded, band by band where it goes so
        std::printf("  photo %d on %s: %.1f MB\n", i + 1, qPrintable(windows.viewer->shapeInfo(shape).shape->objectName()),
                    residentMb());
    }
    wait(1000);
    drawFrames(windows.viewer, 30);
    const double withPhotos = residentMb();
    std::printf("resident with seven photos: %.1f MB (%.1f MB over the start, %.1f MB a photo)\n", withPhotos,
                withPhotos - atStart, (withPhotos - atStart) / 7);
    constexpr double Goal = 250;
    std::printf("ROW seven 24 MP photos on the seven shapes | %.0f MB resident (%.0f MB at start) | <= %.0f MB | %.2f "
                "| %s\n", withPhotos, atStart, Goal, withPhotos / Goal, withPhotos <= Goal ? "yes" : "no");
    destroyWindowSet(windows);
    return 0;
}
