#pragma once
// What the program and its HD Photo helper process (glimmerly-hdphoto) say to each other, and
// the limits the helper runs under. Both sides include this header; it uses no Qt, since the
// helper links nothing but libjxr.
//
//   glimmerly-hdphoto <maxEdge> < picture > reply
//
// The picture comes on stdin: a regular file (the program hands it a memory file, which the
// helper maps) or a pipe. Once it is read, the helper shuts itself in a sandbox
// (HdPhotoSandbox.h) and can only compute, allocate, write to stdout and stderr, and exit.
//
// The reply on success (exit 0): a header of HeaderWords little-endian 32-bit words
//   Magic, layout, width, height, bytesPerLine, storedWidth, storedHeight, orientation,
//   decodeMicroseconds
// then height x bytesPerLine bytes of pixels. `layout` is a PixelLayout; bytesPerLine is
// replyBytesPerLine(width, layout); width x height is the stored size at one of the native
// levels (1, 1/4, 1/16). `orientation` is the container's transformation (0..7: bit 2 turn
// clockwise, bit 1 flip horizontally, bit 0 flip vertically); the pixels are as stored, not
// turned. decodeMicroseconds is the helper's own decoding time, from the input read to the
// pixels ready (for the benchmarks). On failure: a reason on stderr, exit 1.
//
// The program reads the reply as untrusted (HdPhotoReply.h): a helper that ran hostile data
// may be anybody's.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/imaging/PictureLimits.h"

namespace imaging::hdphoto {

inline constexpr std::uint32_t Magic = 0x50484C47u; // "GLHP" read as a little-endian word
inline constexpr int HeaderWords = 9;
inline constexpr std::size_t HeaderBytes = HeaderWords * 4;

// The pixel layouts a reply may carry, by their number in the header.
enum class PixelLayout : std::uint32_t {
    Rgb24,
    Bgr24,
    Bgr32, // the fourth byte comes as 0
    Bgra32,
    PremultipliedBgra32,
    Rgba32,
    PremultipliedRgba32,
    Gray8,
    Gray16,
    Rgba64,
    PremultipliedRgba64,
};
inline constexpr std::uint32_t PixelLayoutCount = 11;

inline constexpr int bytesPerPixel(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Rgb24:
    case PixelLayout::Bgr24:
        return 3;
    case PixelLayout::Gray8:
        return 1;
    case PixelLayout::Gray16:
        return 2;
    case PixelLayout::Rgba64:
    case PixelLayout::PremultipliedRgba64:
        return 8;
    default:
        return 4;
    }
}

// Bytes of one row in the reply: the decoder writes whole 16 x 16 macroblocks, so the row
// holds the width rounded up to 16 pixels, padded to 4 bytes.
inline constexpr std::uint64_t replyBytesPerLine(std::uint64_t width, PixelLayout layout)
{
    return (((width + 15) & ~std::uint64_t(15)) * std::uint64_t(bytesPerPixel(layout)) + 3) & ~std::uint64_t(3);
}

// The edge of a picture decoded at 1/level.
inline constexpr long long levelEdge(long long edge, int level)
{
    return (edge + level - 1) / level;
}

// The native level (16, 4, 1) the helper decodes a stored w x h picture at for a texture edge
// of maxEdge: the smallest whose picture is still at least 70 % of the fitted long edge, and
// none of more than HdPhotoMaxDecodedPixels. A 24 MP photo for a 2048 texture decodes at 1/4
// (1500 pixels wide) in a sixth of the time of a full decode. 0: none fits. (A file in the
// spatial layout can only be decoded in full: the helper then takes level 1.)
inline constexpr int pickLevel(long long w, long long h, long long maxEdge)
{
    const long long longest = (std::max)(w, h), fitted = (std::min)(longest, maxEdge);
    int chosen = 0;
    for (int level : {16, 4, 1}) {
        if (levelEdge(w, level) * levelEdge(h, level) > limits::HdPhotoMaxDecodedPixels)
            break;
        chosen = level;
        if ((longest / level) * 10 >= fitted * 7)
            break;
    }
    return chosen;
}

// The helper's own bounds: CPU seconds (soft, then hard) and address space. The program
// waits HostTimeoutMs for a reply, longer than the CPU limit, so a helper that computes too
// long is ended by its own limit and one that hangs without computing by the program.
inline constexpr unsigned long CpuLimitSeconds = 12;
inline constexpr unsigned long CpuHardLimitSeconds = 13;
inline constexpr unsigned long long AddressSpaceBytes = 2048ull << 20;
inline constexpr int HostTimeoutMs = 15000;
static_assert(HostTimeoutMs > int(CpuHardLimitSeconds) * 1000);

} // namespace imaging::hdphoto
