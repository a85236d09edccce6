// Writes the seed corpus for fuzz_picture_bytes: one small file of every format we decode,
// with and without the features that take their own paths (EXIF orientation, progressive
// JPEG, alpha, HD Photo orientation), and a few cut short.
#include "imaging/Fixtures.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exactly one argument, the corpus directory, or status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the directory and any missing parents; status 1 if that fails.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    // Scratch space for the HD Photo fixtures, removed when this goes out of scope.
    QTemporaryDir work;
    const QImage marked = fixtures::markedImage(40, 30);
    const QImage photo = fixtures::photoLikeImage(48, 32);
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    // One pixel with alpha 40 gives the image real transparency; converting an opaque photo alone
    // would leave every pixel opaque.
    alpha.setPixel(0, 0, qRgba(10, 20, 30, 40));

    const QList<std::pair<const char*, QByteArray>> seeds = {
        {"marked.bmp", fixtures::encode(marked, "bmp")},
        {"marked.ico", fixtures::encode(marked, "ico")},
        {"alpha.ico", fixtures::encode(alpha.scaled(32, 32), "ico")},
        {"photo.jpg", fixtures::encode(photo, "jpeg", 80)},
        {"exif6.jpg", fixtures::withExifOrientation(fixtures::encode(marked, "jpeg", 80), 6)},
        {"gray.jpg", fixtures::encode(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 80)},
        {"photo.png", fixtures::encode(photo, "png")},
        {"alpha.png", fixtures::encode(alpha, "png")},
        {"marked.gif", fixtures::gif(marked)},
        {"photo.tif", fixtures::encode(photo, "tiff", -1, 1)},
        {"photo.wmp", fixtures::hdPhoto(photo, work.path(), 0.8)},
        {"turned.wmp", fixtures::hdPhoto(marked, work.path(), 1.0, 5)},
        {"bomb.png", fixtures::pngBomb(20000, 20000)},
    };
    int written = 0;
    for (const auto& [name, bytes] : seeds) {
        // An empty array means the fixture could not be made, and the whole run stops with status
        // 1.
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "seed %s could not be made\n", name);
            return 1;
        }
        // Each successful write adds 1 to the count.
        written += fixtures::writeFile(dir.filePath(QString::fromLatin1(name)), bytes);
        // The cut copy keeps the first two thirds: 900 bytes become 600.
        written += fixtures::writeFile(dir.filePath(QStringLiteral("cut-") + QString::fromLatin1(name)),
                                       bytes.left(bytes.size() * 2 / 3));
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    // Two files per seed, so all 13 seeds must give 26 writes for status 0.
    return written == 2 * seeds.size() ? 0 : 1;
}
