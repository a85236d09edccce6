#pragma once
// What a picture may declare before we refuse to decode it. Each limit keeps the decoding of
// any accepted file under about a second of CPU and a few hundred MB on this class of machine
// (figures measured by bench/imaging_bench and given in the module notes).
// No Qt here: the HD Photo helper process reads its limits from this header too.

namespace imaging::limits {

// Files: only regular files are read, and none larger than this.
inline constexpr long long MaxFileBytes = 512LL << 20;
// Formats decoded from memory (JPEG, HD Photo) are read whole: at most this much.
inline constexpr long long MaxInMemoryBytes = 256LL << 20;

// JPEG: decoded at 1/8..8/8 scale by libjpeg, so the cost follows the entropy-coded data.
// The pixel cap bounds a "bomb" that declares a huge size; libjpeg's own memory cap bounds
// the coefficient buffer a progressive file needs.
inline constexpr long long JpegMaxPixels = 200'000'000;
inline constexpr long long JpegMaxDecoderMemory = 256LL << 20;

// PNG without interlace is read row by row into the reduced image: the cost follows the raw
// sample bytes (width x height x channels x depth / 8). Interlaced PNG decodes full size.
inline constexpr long long PngMaxPixels = 100'000'000;
inline constexpr long long PngMaxRawBytes = 160LL << 20;
inline constexpr long long PngInterlacedMaxPixels = 40'000'000;

// Formats decoded full size and then reduced: the image itself is the cost.
inline constexpr long long BmpMaxPixels = 64'000'000;
inline constexpr long long TiffMaxPixels = 64'000'000;
inline constexpr long long GifMaxPixels = 32'000'000;
inline constexpr int IcoMaxEdge = 1024;

// HD Photo: decoded natively at 1, 1/4 or 1/16 resolution.
inline constexpr long long HdPhotoMaxPixels = 200'000'000;
inline constexpr long long HdPhotoMaxDecodedPixels = 64'000'000; // pixels of the level we decode

// One image allocation inside Qt's readers (QImageReader::setAllocationLimit, in MB).
inline constexpr int QtAllocationLimitMB = 320;

} // namespace imaging::limits
