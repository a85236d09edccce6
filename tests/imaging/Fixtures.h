#pragma once
// Picture files made at run time for the imaging tests and benchmarks: every format of the
// picture filter, with a red mark in the top-left corner of the stored image so that a test
// can see which way up a decoded picture came out.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace fixtures {

// White picture with a red block in the stored top-left corner (a quarter of each edge).
QImage markedImage(int width, int height);
// A busy, photo-like picture (gradients, noise, shapes): what a camera's JPEG costs to decode.
QImage photoLikeImage(int width, int height, unsigned seed = 1);

QByteArray encode(const QImage& image, const char* format, int quality = -1, int compression = -1);
// A TIFF whose orientation tag says the picture is to be shown turned 90 degrees clockwise.
QByteArray tiffTurned90(const QImage& image);
QByteArray gif(const QImage& image); // GIF89a, 8-bit palette (Qt has no GIF writer)
// The JPEG `jpeg` with an EXIF APP1 segment carrying `orientation` right after SOI.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);
// The JPEG `jpeg` with the frame header patched to declare width x height.
QByteArray withJpegSize(const QByteArray& jpeg, int width, int height);
// A PNG that declares width x height but holds one tiny compressed row.
QByteArray pngBomb(int width, int height);
// HD Photo from a 24-bit BMP through JxrEncApp; empty if the tool failed. `quality` < 1 is
// lossy (JxrEncApp -q). `orientation` (libjxr's 0..7) is written into the container.
QByteArray hdPhoto(const QImage& image, const QString& workDir, double quality = 1.0, int orientation = 0);

bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace fixtures
