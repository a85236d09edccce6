#pragma once
// Pictures written row by row through libpng and libjpeg, for the imaging tests and benchmarks:
// a large one never exists in memory uncompressed.
#include <QByteArray>
#include <QList>
#include <QRgb>

#include <functional>

namespace fixtures {

// Fills one row of a picture made row by row: `y` is the row, `out` its samples.
using RowFiller = std::function<void(int y, unsigned char* out)>;

// A PNG: colourType and depth as in the PNG header (16-bit samples big-endian in the row); a
// paletted PNG takes `palette` (its alpha values go into a tRNS chunk when any is below 255).
// Compressed at zlib level 1. Empty if libpng refused.
QByteArray pngRows(int width, int height, int colourType, int depth, const RowFiller& row,
                   bool interlaced = false, const QList<QRgb>& palette = {});
// A JPEG from RGB rows: baseline or progressive, with 4:4:4 (no chroma subsampling) or 4:2:0
// sampling. Empty if libjpeg refused.
QByteArray jpegRows(int width, int height, const RowFiller& row, bool progressive, bool full444,
                    int quality = 90);
// A progressive JPEG whose scan script sends every coefficient of every component in a scan
// of its own, in three steps of precision: 570 scans, all valid.
QByteArray jpegManyScans(int width, int height);
// Rows of fixtures::markedImage (white, red block in the top-left quarter) as RGB with 1 or 2
// bytes a sample.
RowFiller markedRows(int width, int height, int bytesPerSample = 1);
// Rows of a busy, photo-like RGB picture (gradients and noise), for decode timings.
RowFiller photoRows(int width, int height, unsigned seed = 1);

} // namespace fixtures
