#pragma once
// What the program and its HD Photo helper process (glimmerly-hdphoto) say to each other, and
// the limits the helper runs under. Both sides include this header; it uses no Qt, since the
// helper links nothing but libjxr.
//
//   glimmerly-hdphoto <maxEdge> < picture > reply
//
// The reply on success (exit 0): a header of HeaderWords little-endian 32-bit words
//   Magic, layout, width, height, bytesPerLine, storedWidth, storedHeight, orientation, 0
// then height x bytesPerLine bytes of pixels. `layout` is a PixelLayout. `orientation` is the
// container's transformation (0..7: bit 2 turn clockwise, bit 1 flip horizontally, bit 0 flip
// vertically); the pixels are as stored, not turned. On failure: a reason on stderr, exit 1.
#include <cstddef>
#include <cstdint>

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

// The helper's own bounds: CPU seconds (soft, then hard) and address space. The program
// waits HostTimeoutMs for a reply, longer than the CPU limit, so a helper that computes too
// long is ended by its own limit and one that hangs without computing by the program.
inline constexpr unsigned long CpuLimitSeconds = 12;
inline constexpr unsigned long CpuHardLimitSeconds = 13;
inline constexpr unsigned long long AddressSpaceBytes = 2048ull << 20;
inline constexpr int HostTimeoutMs = 15000;
static_assert(HostTimeoutMs > int(CpuHardLimitSeconds) * 1000);

} // namespace imaging::hdphoto
