#pragma once
// What a picture may declare before we refuse to decode it. Every file within these limits
// decodes; `imaging_bench --limits` decodes one of each format at its limit and prints the
// peak memory and time. Most stay within a few hundred MB; a progressive JPEG is the
// exception, since its coefficients must all be held (about 1.3 GB at 200 MP with 4:4:4).
// No Qt here: the HD Photo helper process reads its limits from this header too.

namespace imaging::limits {

// Files: only regular files are read, and none larger than this.
inline constexpr long long MaxFileBytes = 512LL << 20;
// Formats decoded from memory (JPEG, HD Photo) are read whole: at most this much.
inline constexpr long long MaxInMemoryBytes = 256LL << 20;

// JPEG: decoded at 1/8, 1/4, 1/2 or full scale by libjpeg and reduced row by row, so the
// cost follows the entropy-coded data and the texture. The pixel cap bounds a "bomb" that
// declares a huge size. libjpeg's memory cap is sized from the declared picture: a
// progressive file keeps the coefficients of every block (2 bytes each, 64 per block, for each
// component) until its last scan, 1.2 GB for a 4:4:4 file at the pixel cap; the margin is for
// the row buffers. The scan cap bounds the work of a file that passes over the picture again
// and again (encoders write about ten scans; each may pass over every block).
inline constexpr long long JpegMaxPixels = 200'000'000;
inline constexpr long long JpegDecoderMemoryMargin = 64LL << 20;
inline constexpr int JpegMaxScans = 100;

// PNG is read row by row into the reduced image: the memory follows the texture, the time the
// raw sample bytes. Interlaced PNG needs all its rows before the first is complete, so it is
// decoded full size (4 bytes a pixel) and then reduced.
inline constexpr long long PngMaxPixels = 100'000'000;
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
