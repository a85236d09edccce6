// HD Photo (.wmp, .wdp, .jxr) through libjxr's glue layer. The glue header brings its own
// type names and macros, so it lives in this file alone.
//
// What matters here, measured with this libjxr:
// - its file entry point picks the codec by extension and refuses .wmp, so we decode from
//   memory;
// - it decodes natively at full, 1/4 and 1/16 resolution (1/2 and 1/8 are computed from
//   the next larger level and cost as much): 24 MP took 708 ms in full and 114 ms at 1/4;
// - left to itself, it applies the container's orientation (oOrientationFromContainer)
//   while decoding, and with a quarter turn there the decode never finishes (clearing the
//   flag after parsing is too late): we read the tag, zero it in a copy of the bytes and
//   turn the image ourselves;
// - it is built with assertions on: a hostile file can trip one, so an assertion raised
//   inside a decode on this thread unwinds back to the decode and fails it.
#include "platform/imaging/Decoders.h"
#include "platform/imaging/PictureLimits.h"

#include <QTransform>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <JXRGlue.h>
}

namespace {
thread_local std::jmp_buf* t_decodeJump = nullptr;
}

// Replaces the C library's assertion handler for the whole program. Outside an HD Photo
// decode it does what the C library does: print and abort.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept
{
    if (std::jmp_buf* jump = t_decodeJump) {
        t_decodeJump = nullptr;
        std::longjmp(*jump, 1);
    }
    std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, assertion);
    std::abort();
}

namespace imaging::detail {
namespace {

struct Native {
    const PKPixelFormatGUID* guid;
    QImage::Format format;
    int bytesPerPixel;
};

// Pixel layouts that Qt holds as they come out of the decoder.
const Native kNative[] = {
    {&GUID_PKPixelFormat24bppRGB, QImage::Format_RGB888, 3},
    {&GUID_PKPixelFormat24bppBGR, QImage::Format_BGR888, 3},
    {&GUID_PKPixelFormat32bppBGR, QImage::Format_RGB32, 4}, // fourth byte is 0: fixed below
    {&GUID_PKPixelFormat32bppBGRA, QImage::Format_ARGB32, 4},
    {&GUID_PKPixelFormat32bppPBGRA, QImage::Format_ARGB32_Premultiplied, 4},
    {&GUID_PKPixelFormat32bppRGBA, QImage::Format_RGBA8888, 4},
    {&GUID_PKPixelFormat32bppPRGBA, QImage::Format_RGBA8888_Premultiplied, 4},
    {&GUID_PKPixelFormat8bppGray, QImage::Format_Grayscale8, 1},
    {&GUID_PKPixelFormat16bppGray, QImage::Format_Grayscale16, 2},
    {&GUID_PKPixelFormat64bppRGBA, QImage::Format_RGBA64, 8},
    {&GUID_PKPixelFormat64bppPRGBA, QImage::Format_RGBA64_Premultiplied, 8},
};

// Everything that must survive a longjmp lives here, reached through a pointer.
struct Job {
    QByteArray bytes;
    int maxEdge = DefaultMaxEdge;
    PKCodecFactory* factory = nullptr;
    PKImageDecode* decoder = nullptr;
    PKFormatConverter* converter = nullptr;
    QImage image;
    QSize stored;
    int orientation = 0; // libjxr's O_* value
    QString reason;
    bool asserted = false;
};

// Picks the native level (1, 4 or 16) to decode at: the smallest whose picture is still at
// least 70 % of the fitted edge, so that a 24 MP photo for a 2048 texture decodes at 1/4
// (1500 pixels wide) in a sixth of the time of a full decode; and never a level of more
// than HdPhotoMaxDecodedPixels.
int pickLevel(QSize stored, int maxEdge)
{
    const QSize fitted = fitToEdge(stored, maxEdge);
    const qint64 longFitted = qMax(fitted.width(), fitted.height());
    const qint64 longStored = qMax(stored.width(), stored.height());
    auto pixelsAt = [&](int level) {
        return qint64((stored.width() + level - 1) / level) * ((stored.height() + level - 1) / level);
    };
    int chosen = 0;
    for (int level : {16, 4, 1}) {
        if (pixelsAt(level) > limits::HdPhotoMaxDecodedPixels)
            break;
        chosen = level;
        if ((longStored / level) * 10 >= longFitted * 7)
            break;
    }
    return chosen;
}

void release(Job* job)
{
    if (job->converter)
        job->converter->Release(&job->converter);
    if (job->decoder)
        job->decoder->Release(&job->decoder);
    if (job->factory)
        job->factory->Release(&job->factory);
    job->converter = nullptr;
    job->decoder = nullptr;
    job->factory = nullptr;
}

// The container's transformation tag (0xBC02): its value, and the bytes with it zeroed.
// Returns 0 when the tag is absent or the directory is unreadable (libjxr then refuses it).
int takeOrientation(QByteArray* bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes->constData());
    const qint64 n = bytes->size();
    auto u16 = [&](qint64 at) { return int(p[at] | p[at + 1] << 8); };
    auto u32 = [&](qint64 at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (n < 8)
        return 0;
    const qint64 ifd = u32(4);
    if (ifd + 2 > n)
        return 0;
    const int count = u16(ifd);
    for (int i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
        const qint64 e = ifd + 2 + 12 * i;
        if (u16(e) != 0xBC02)
            continue;
        const int type = u16(e + 2);
        const quint32 value = type == 1 ? p[e + 8] : type == 3 ? quint32(u16(e + 8)) : u32(e + 8);
        if (value == 0)
            return 0;
        char* w = bytes->data() + e + 8; // detaches: the caller's bytes stay as they were
        std::memset(w, 0, 4);
        return value < 8 ? int(value) : 0;
    }
    return 0;
}

bool run(Job* job)
{
    std::jmp_buf jump;
    if (setjmp(jump)) {
        // An assertion inside libjxr: its state is not to be trusted, so its objects are
        // left as they are (a small leak, for a hostile file only).
        job->asserted = true;
        job->reason = QStringLiteral("HD Photo data rejected by the decoder");
        job->image = QImage();
        return false;
    }
    t_decodeJump = &jump;

    struct WMPStream* stream = nullptr;
    ERR err = PKCreateCodecFactory(&job->factory, WMP_SDK_VERSION);
    if (!Failed(err))
        err = CreateWS_Memory(&stream, job->bytes.data(), size_t(job->bytes.size()));
    if (!Failed(err))
        err = PKImageDecode_Create_WMP(&job->decoder);
    if (!Failed(err)) {
        err = job->decoder->Initialize(job->decoder, stream);
        job->decoder->fStreamOwner = !0; // released with the decoder
    } else if (stream) {
        stream->Close(&stream);
    }
    if (Failed(err)) {
        t_decodeJump = nullptr;
        job->reason = QStringLiteral("not a readable HD Photo (error %1)").arg(err);
        return false;
    }

    PKImageDecode* dec = job->decoder;
    I32 w = 0, h = 0;
    dec->GetSize(dec, &w, &h);
    job->stored = QSize(int(w), int(h));
    if (w < 1 || h < 1 || qint64(w) * h > limits::HdPhotoMaxPixels) {
        t_decodeJump = nullptr;
        job->reason = QStringLiteral("HD Photo declares %1 x %2 pixels, over the limit").arg(w).arg(h);
        return false;
    }

    int level = pickLevel(job->stored, job->maxEdge);
    if (level == 0) {
        t_decodeJump = nullptr;
        job->reason = QStringLiteral("HD Photo too large to decode at any resolution");
        return false;
    }
    if (dec->WMP.wmiSCP.bfBitstreamFormat == SPATIAL && level != 1) {
        // Reduced decoding needs the frequency layout; a spatial file decodes in full.
        if (qint64(w) * h > limits::HdPhotoMaxDecodedPixels) {
            t_decodeJump = nullptr;
            job->reason = QStringLiteral("spatial HD Photo too large to decode in full");
            return false;
        }
        level = 1;
    }
    const I32 tw = (w + level - 1) / level, th = (h + level - 1) / level;
    dec->WMP.wmiI.cThumbnailWidth = size_t(tw);
    dec->WMP.wmiI.cThumbnailHeight = size_t(th);
    dec->WMP.wmiI.bSkipFlexbits = 0;
    dec->WMP.wmiI.cROILeftX = 0;
    dec->WMP.wmiI.cROITopY = 0;
    dec->WMP.wmiI.cROIWidth = size_t(tw);
    dec->WMP.wmiI.cROIHeight = size_t(th);
    dec->WMP.wmiI.oOrientation = O_NONE;
    dec->WMP.wmiI.cPostProcStrength = 0;
    dec->WMP.wmiSCP.bVerbose = 0;

    PKPixelFormatGUID pf;
    dec->GetPixelFormat(dec, &pf);
    const Native* native = nullptr;
    for (const Native& n : kNative)
        if (IsEqualGUID(pf, *n.guid))
            native = &n;
    PKPixelFormatGUID target = pf;
    static const Native rgb24 = {&GUID_PKPixelFormat24bppRGB, QImage::Format_RGB888, 3};
    if (!native) {
        // Other layouts (48-bit, fixed point, half float, black and white ...): let the
        // glue convert to 24-bit RGB where it can.
        native = &rgb24;
        target = GUID_PKPixelFormat24bppRGB;
    }
    err = job->factory->CreateFormatConverter(&job->converter);
    if (!Failed(err))
        err = job->converter->Initialize(job->converter, dec, nullptr, target);
    if (Failed(err)) {
        t_decodeJump = nullptr;
        job->reason = QStringLiteral("HD Photo pixel format not supported");
        return false;
    }

    // The decoder works in 16 x 16 macroblocks: give it whole ones to write into.
    const int padW = (tw + 15) & ~15, padH = (th + 15) & ~15;
    job->image = QImage(padW, padH, native->format);
    if (job->image.isNull()) {
        t_decodeJump = nullptr;
        job->reason = QStringLiteral("out of memory for the HD Photo image");
        return false;
    }
    const PKRect rect = {0, 0, tw, th};
    err = job->converter->Copy(job->converter, &rect, job->image.bits(), U32(job->image.bytesPerLine()));
    t_decodeJump = nullptr;
    if (Failed(err)) {
        job->reason = QStringLiteral("HD Photo data could not be decoded (error %1)").arg(err);
        return false;
    }
    if (tw != padW || th != padH)
        job->image = job->image.copy(0, 0, tw, th);
    if (native->format == QImage::Format_RGB32) {
        // 32bppBGR leaves its fourth byte 0; Qt's RGB32 wants 0xFF there.
        for (int y = 0; y < job->image.height(); ++y) {
            auto* p = reinterpret_cast<quint32*>(job->image.scanLine(y));
            for (int x = 0; x < job->image.width(); ++x)
                p[x] |= 0xFF000000u;
        }
    }
    return true;
}

// libjxr's flags are rotate-clockwise, flip-horizontal, flip-vertical; as read by the
// HD Photo readers we know of, flips come first, then the turn: Qt's own order.
QImage upright(QImage image, int o)
{
    const bool flipV = o & 1, flipH = o & 2, turn = o & 4;
    if (flipV || flipH)
        image = std::move(image).mirrored(flipH, flipV);
    if (turn)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace

DecodeResult decodeHdPhoto(const QByteArray& bytes, int maxEdge)
{
    Job job;
    job.bytes = bytes;
    job.maxEdge = maxEdge;
    job.orientation = takeOrientation(&job.bytes);
    job.bytes.detach(); // libjxr reads through a plain pointer: give it memory of our own
    const bool ok = run(&job);
    if (!job.asserted && (job.decoder || job.factory || job.converter)) {
        // Release under the same guard: an assertion while releasing leaks instead.
        std::jmp_buf jump;
        if (!setjmp(jump)) {
            t_decodeJump = &jump;
            release(&job);
        }
        t_decodeJump = nullptr;
    }
    if (!ok)
        return failed("hdphoto", job.reason, job.stored);

    QImage image = std::move(job.image);
    const QSize target = fitToEdge(image.size(), maxEdge);
    if (image.size() != target) {
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image = upright(toTextureFormat(std::move(image)), job.orientation);

    DecodeResult r;
    r.outcome = Outcome::Picture;
    r.image = std::move(image);
    r.format = "hdphoto";
    r.storedSize = job.stored;
    return r;
}

} // namespace imaging::detail
