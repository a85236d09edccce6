#pragma once
// What a picture may declare before we refuse to decode it. Each limit keeps the decoding of
// any accepted file under about a second of CPU and a few hundred MB on this class of machine
// (figures measured by bench/imaging_bench and given in the module notes).
#include <QtGlobal>

namespace imaging::limits {

// Files: only regular files are read, and none larger than this.
inline constexpr qint64 MaxFileBytes = 512LL << 20;
// Formats decoded from memory (JPEG, HD Photo) are read whole: at most this much.
inline constexpr qint64 MaxInMemoryBytes = 256LL << 20;

// JPEG: decoded at 1/8..8/8 scale by libjpeg, so the cost follows the entropy-coded data.
// The pixel cap bounds a "bomb" that declares a huge size; libjpeg's own memory cap bounds
// the coefficient buffer a progressive file needs.
inline constexpr qint64 JpegMaxPixels = 200'000'000;
inline constexpr qint64 JpegMaxDecoderMemory = 256LL << 20;

// PNG without interlace is read row by row into the reduced image: the cost follows the raw
// sample bytes (width x height x channels x depth / 8). Interlaced PNG decodes full size.
inline constexpr qint64 PngMaxPixels = 100'000'000;
inline constexpr qint64 PngMaxRawBytes = 160LL << 20;
inline constexpr qint64 PngInterlacedMaxPixels = 40'000'000;

// Formats decoded full size and then reduced: the image itself is the cost.
inline constexpr qint64 BmpMaxPixels = 64'000'000;
inline constexpr qint64 TiffMaxPixels = 64'000'000;
inline constexpr qint64 GifMaxPixels = 32'000'000;
inline constexpr int IcoMaxEdge = 1024;

// HD Photo: decoded natively at 1, 1/4 or 1/16 resolution.
inline constexpr qint64 HdPhotoMaxPixels = 200'000'000;
inline constexpr qint64 HdPhotoMaxDecodedPixels = 64'000'000; // pixels of the level we decode

// One image allocation inside Qt's readers (QImageReader::setAllocationLimit, in MB).
inline constexpr int QtAllocationLimitMB = 320;

} // namespace imaging::limits
