// glimmerly-hdphoto: decodes one HD Photo (.wmp, .wdp, .jxr) for the imaging module, in a
// process of its own. libjxr crashes, trips its assertions or loops forever on hostile data
// (found by fuzzing within seconds), so it never runs inside the program.
//
// What it reads and writes, and the limits it runs under, are in HdPhotoWire.h.
//
// What matters here, measured with this libjxr:
// - its file entry point picks the codec by extension and refuses .wmp: we decode from memory;
// - it decodes natively at full, 1/4 and 1/16 resolution (1/2 and 1/8 are computed from the
//   next larger level and cost as much): 24 MP took 708 ms in full and 114 ms at 1/4;
// - its decoding path, run on our fixtures and on mutated files under strace, makes no system
//   call but for memory (brk, mmap, munmap) once the input is in memory: the sandbox shuts it
//   in right after reading;
// - left to itself it applies the container's orientation while decoding, and with a
//   quarter turn there the decode never finishes: we zero the tag and report it instead.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imaging/HdPhotoSandbox.h"
#include "platform/imaging/HdPhotoWire.h"
#include "platform/imaging/PictureLimits.h"

extern "C" {
#include <JXRGlue.h>
}


namespace {

namespace wire = imaging::hdphoto;
using imaging::limits::HdPhotoMaxDecodedPixels;
using imaging::limits::HdPhotoMaxPixels;

// libjxr's pixel format for each layout of the reply, in the order of wire::PixelLayout.
const PKPixelFormatGUID* const kFormats[] = {
    &GUID_PKPixelFormat24bppRGB,   &GUID_PKPixelFormat24bppBGR,  &GUID_PKPixelFormat32bppBGR,
    &GUID_PKPixelFormat32bppBGRA,  &GUID_PKPixelFormat32bppPBGRA, &GUID_PKPixelFormat32bppRGBA,
    &GUID_PKPixelFormat32bppPRGBA, &GUID_PKPixelFormat8bppGray,  &GUID_PKPixelFormat16bppGray,
    &GUID_PKPixelFormat64bppRGBA,  &GUID_PKPixelFormat64bppPRGBA,
};
static_assert(sizeof kFormats / sizeof kFormats[0] == wire::PixelLayoutCount);

// The reason goes out with one write(2) of our own: stdio's first use of a stream may ask the
// system about it (fstat), which the sandbox does not allow.
[[noreturn]] void fail(const char* why, long long a = -1, long long b = -1)
{
    char text[256];
    const int n = a >= 0 ? std::snprintf(text, sizeof text, "%s (%lld x %lld)\n", why, a, b)
                         : std::snprintf(text, sizeof text, "%s\n", why);
    if (n > 0 && ::write(STDERR_FILENO, text, (std::min)(std::size_t(n), sizeof text - 1)) < 0)
        std::_Exit(1);
    std::_Exit(1);
}

// The picture's bytes, writable (the orientation tag is zeroed in place).
struct Input {
    unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The container's transformation tag (0xBC02): its value, zeroed in the data.
int takeOrientation(Input in)
{
    unsigned char* const d = in.data;
    const std::size_t n = in.size;
    auto u16 = [&](std::size_t at) { return unsigned(d[at] | d[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    if (n < 8)
        return 0;
    const std::size_t ifd = u32(4);
    if (ifd + 2 > n)
        return 0;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count && ifd + 2 + 12 * (std::size_t(i) + 1) <= n; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t(i);
        if (u16(e) != 0xBC02)
            continue;
        const unsigned type = u16(e + 2);
        const std::uint32_t value = type == 1 ? d[e + 8] : type == 3 ? u16(e + 8) : u32(e + 8);
        std::memset(&d[e + 8], 0, 4);
        return value < 8 ? int(value) : 0;
    }
    return 0;
}

void writeAll(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size);
        if (n <= 0)
            std::_Exit(1);
        p += n;
        size -= std::size_t(n);
    }
}

void limitResources()
{
    struct rlimit cpu = {wire::CpuLimitSeconds, wire::CpuHardLimitSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef GLIMMERLY_ASAN // AddressSanitizer reserves terabytes of address space
    struct rlimit as = {wire::AddressSpaceBytes, wire::AddressSpaceBytes};
    setrlimit(RLIMIT_AS, &as);
#endif
}

// The whole input. A regular file (the program's memory file, or a file given on the command
// line's stdin) is mapped, copy-on-write: no copy of its bytes at all. A pipe is read.
Input readInput()
{
    const std::size_t cap = std::size_t(imaging::limits::MaxInMemoryBytes);
    struct stat st;
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size <= 0)
            fail("not a readable HD Photo");
        if (std::uint64_t(st.st_size) > cap)
            fail("HD Photo too large to read into memory");
        void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE,
                         STDIN_FILENO, 0);
        if (p == MAP_FAILED)
            fail("cannot read the input");
        return {static_cast<unsigned char*>(p), std::size_t(st.st_size)};
    }
    Input in;
    std::size_t capacity = 0;
    for (;;) {
        if (in.size == capacity) {
            capacity = capacity ? capacity * 2 : std::size_t(1) << 20;
            if (capacity > cap + 1)
                capacity = cap + 1;
            if (in.size == capacity)
                fail("HD Photo too large to read into memory");
            auto* grown = static_cast<unsigned char*>(std::realloc(in.data, capacity));
            if (!grown)
                fail("out of memory for the HD Photo data");
            in.data = grown;
        }
        const ssize_t n = ::read(STDIN_FILENO, in.data + in.size, capacity - in.size);
        if (n < 0)
            fail("cannot read the input");
        if (n == 0)
            break;
        in.size += std::size_t(n);
    }
    if (in.size > cap)
        fail("HD Photo too large to read into memory");
    return in;
}

} // namespace

int main(int argc, char** argv)
{
    limitResources();
    const long long maxEdge = argc > 1 ? (std::max)(1LL, std::atoll(argv[1])) : 2048;

    const Input data = readInput();
    // From here on the helper holds hostile bytes: it may compute, allocate, write its reply
    // and exit, nothing more. Without the sandbox it does not decode at all.
    if (!imaging::hdphoto::enterSandbox())
        fail("cannot enter the sandbox: not decoding");
    const auto started = std::chrono::steady_clock::now();
    const int orientation = takeOrientation(data);

    PKCodecFactory* factory = nullptr;
    PKImageDecode* dec = nullptr;
    PKFormatConverter* converter = nullptr;
    struct WMPStream* stream = nullptr;
    if (Failed(PKCreateCodecFactory(&factory, WMP_SDK_VERSION))
        || Failed(CreateWS_Memory(&stream, data.data, data.size))
        || Failed(PKImageDecode_Create_WMP(&dec)) || Failed(dec->Initialize(dec, stream)))
        fail("not a readable HD Photo");

    I32 w = 0, h = 0;
    dec->GetSize(dec, &w, &h);
    if (w < 1 || h < 1 || (long long)w * h > HdPhotoMaxPixels)
        fail("HD Photo declares a size over the limit", w, h);
    int level = wire::pickLevel(w, h, maxEdge);
    if (dec->WMP.wmiSCP.bfBitstreamFormat == SPATIAL && level != 1)
        level = (long long)w * h <= HdPhotoMaxDecodedPixels ? 1 : 0; // reduced decoding needs the frequency layout
    if (level == 0)
        fail("HD Photo too large to decode at any resolution", w, h);

    const I32 tw = I32(wire::levelEdge(w, level)), th = I32(wire::levelEdge(h, level));
    dec->WMP.wmiI.cThumbnailWidth = std::size_t(tw);
    dec->WMP.wmiI.cThumbnailHeight = std::size_t(th);
    dec->WMP.wmiI.bSkipFlexbits = 0;
    dec->WMP.wmiI.cROILeftX = 0;
    dec->WMP.wmiI.cROITopY = 0;
    dec->WMP.wmiI.cROIWidth = std::size_t(tw);
    dec->WMP.wmiI.cROIHeight = std::size_t(th);
    dec->WMP.wmiI.oOrientation = O_NONE;
    dec->WMP.wmiI.cPostProcStrength = 0;
    dec->WMP.wmiSCP.bVerbose = 0;

    PKPixelFormatGUID pf;
    dec->GetPixelFormat(dec, &pf);
    auto layout = wire::PixelLayout::Rgb24; // other layouts are converted to it where the glue can
    for (std::uint32_t i = 0; i < wire::PixelLayoutCount; ++i)
        if (IsEqualGUID(pf, *kFormats[i]))
            layout = wire::PixelLayout(i);
    if (layout == wire::PixelLayout::Rgb24)
        pf = GUID_PKPixelFormat24bppRGB;
    if (Failed(factory->CreateFormatConverter(&converter))
        || Failed(converter->Initialize(converter, dec, nullptr, pf)))
        fail("HD Photo pixel format not supported");

    // The decoder works in 16 x 16 macroblocks: give it whole ones to write into. calloc: a
    // block this large comes as fresh zeroed pages, with no pass to clear it.
    const std::size_t padH = std::size_t((th + 15) & ~15);
    const std::size_t stride = std::size_t(wire::replyBytesPerLine(std::uint64_t(tw), layout));
    auto* pixels = static_cast<unsigned char*>(std::calloc(padH, stride));
    if (!pixels)
        fail("out of memory for the HD Photo image");
    const PKRect rect = {0, 0, tw, th};
    if (Failed(converter->Copy(converter, &rect, pixels, U32(stride))))
        fail("HD Photo data could not be decoded");
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::uint32_t decodeMicroseconds = std::uint32_t(std::min<long long>(micros.count(), UINT32_MAX));

    const std::uint32_t header[wire::HeaderWords] = {wire::Magic, std::uint32_t(layout), std::uint32_t(tw),
                                     std::uint32_t(th), std::uint32_t(stride), std::uint32_t(w),
                                     std::uint32_t(h), std::uint32_t(orientation), decodeMicroseconds};
    writeAll(header, sizeof header);
    writeAll(pixels, stride * std::size_t(th));
    std::_Exit(0); // nothing to flush or tear down: the reply is out
}
