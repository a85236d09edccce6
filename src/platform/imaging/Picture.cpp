/*
 * Decodes pictures from a byte array or a regular file into upright RGBA8888 textures no larger
 * than a given edge, and also encodes PNG and builds mip chains. The first 64 bytes pick the
 * format by content. JPEG and HD Photo go to the detail helpers, PNG has its header chunk checked
 * before its own decoder runs, and BMP, GIF, ICO and TIFF go through QImageReader once their
 * declared size passes PictureLimits. Every refusal is built by failed(), so it carries a reason
 * and is logged, and every picture goes through toTextureFormat.
 */
#include <algorithm>
#include "platform/imaging/Picture.h"

#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/imaging/Decoders.h"
#include "platform/imaging/PictureLimits.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace detail {

// Builds a Failed result with the format and declared size when they are known, and logs the
// reason at debug level.
DecodeResult failed(const QByteArray& format, const QString& reason, QSize stored)
{
    DecodeResult r;
    r.outcome = Outcome::Failed;
    r.reason = reason;
    r.format = format;
    r.storedSize = stored;
    qCDebug(lcImaging) << "picture refused:" << format << reason;
    return r;
}

// Opaque images only change layout; translucent ones are flattened over white so every output
// alpha is 255.
QImage toTextureFormat(QImage image)
{
    if (!image.hasAlphaChannel()) {
        // RGBX8888 has the same byte layout as the texture format, so relabelling it avoids a
        // conversion pass.
        if (image.format() == QImage::Format_RGBX8888)
            image.reinterpretAsFormat(TextureFormat); // X is 0xFF by definition
        else if (image.format() != TextureFormat)
            image = std::move(image).convertToFormat(TextureFormat);
        return image;
    }
    // Over white, with premultiplied colour c and alpha a: c + (255 - a).
    image = std::move(image).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            // A half-transparent red stored premultiplied as (128, 0, 0, 128) gives clear = 127
            // and comes out as (255, 127, 127, 255); the min keeps each channel at 255 at most.
            const int clear = 255 - p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(std::min(255, p[c] + clear));
            p[3] = 255;
        }
    }
    // Every alpha is now 255, where premultiplied and straight bytes are equal, so relabelling is
    // enough.
    image.reinterpretAsFormat(TextureFormat);
    return image;
}

} // namespace detail

using detail::failed;

namespace {

enum class Kind { Unknown, Jpeg, Png, Gif, Bmp, Ico, Tiff, HdPhoto };

// Enough bytes for every signature and for the 29 bytes checkPng reads.
constexpr qint64 kHeadBytes = 64;

// A head shorter than a signature fails that test, so an input too short for every signature is
// Unknown.
Kind sniff(const QByteArray& head)
{
    auto starts = [&](const char* magic, int n) {
        return head.size() >= n && std::memcmp(head.constData(), magic, size_t(n)) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3))
        return Kind::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return Kind::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return Kind::Gif;
    if (starts("II\xBC", 3)) // HD Photo: "II", 0xBC, version
        return Kind::HdPhoto;
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return Kind::Tiff;
    if (starts("BM", 2))
        return Kind::Bmp;
    if (starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4)) // icon or cursor directory
        return Kind::Ico;
    return Kind::Unknown;
}

// The name is both DecodeResult::format and the format given to QImageReader; Unknown gives an
// empty name.
const char* qtFormat(Kind kind)
{
    switch (kind) {
    case Kind::Png: return "png";
    case Kind::Gif: return "gif";
    case Kind::Bmp: return "bmp";
    case Kind::Ico: return "ico";
    case Kind::Tiff: return "tiff";
    case Kind::Jpeg: return "jpeg";
    case Kind::HdPhoto: return "hdphoto";
    case Kind::Unknown: break;
    }
    return "";
}

quint32 be32(const uchar* p) { return qFromBigEndian<quint32>(p); }
quint32 le32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
quint16 le16(const uchar* p) { return qFromLittleEndian<quint16>(p); }

// PNG: the IHDR chunk that must follow the signature.
QString checkPng(const QByteArray& head)
{
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    // The chunk type sits after the 8-byte signature and the 4-byte chunk length; width and height
    // follow at 16 and 20, colour type at 25 and interlace at 28.
    if (head.size() < 29 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return QStringLiteral("PNG without a header chunk");
    const qint64 w = be32(p + 16), h = be32(p + 20);
    const int colour = p[25], interlace = p[28];
    if (colour != 0 && colour != 2 && colour != 3 && colour != 4 && colour != 6)
        return QStringLiteral("PNG with an unknown colour type");
    if (w < 1 || h < 1 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return QStringLiteral("PNG with an invalid size");
    const qint64 pixels = w * h;
    // The product cannot overflow, since each edge is at most 2^31 - 1. For example, 20000 x 6000
    // = 120,000,000 is refused, and so is an interlaced 8000 x 6000 = 48,000,000.
    if (pixels > (interlace ? limits::PngInterlacedMaxPixels : limits::PngMaxPixels))
        return QStringLiteral("PNG declares %1 x %2 pixels, over the limit").arg(w).arg(h);
    return {};
}

// ICO: picks the largest entry of the directory and checks the size its own image data
// declares (an entry may hold a PNG of any size). Returns the entry's index or -1.
int pickIcon(QIODevice* dev, QString* reason)
{
    // Peeks without moving the device: the 6-byte header and up to 256 entries of 16 bytes. A
    // count above 256 never fits in that, so it is refused as unreadable.
    const QByteArray dir = dev->peek(6 + 256 * 16);
    const auto* p = reinterpret_cast<const uchar*>(dir.constData());
    const int count = dir.size() >= 6 ? le16(p + 4) : 0;
    if (count < 1 || dir.size() < 6 + count * 16) {
        *reason = QStringLiteral("icon with an unreadable directory");
        return -1;
    }
    int best = -1;
    qint64 bestArea = -1;
    int bestDepth = -1;
    for (int i = 0; i < count; ++i) {
        const uchar* e = p + 6 + i * 16;
        // An edge byte of 0 stands for 256. Ties on area go to the higher bit count, so two 48 x
        // 48 entries at 8 and 32 bits give the 32-bit one.
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, depth = le16(e + 6);
        if (qint64(w) * h > bestArea || (qint64(w) * h == bestArea && depth > bestDepth)) {
            best = i;
            bestArea = qint64(w) * h;
            bestDepth = depth;
        }
    }
    // The entry's data offset is at byte 12. The device position is restored so the reader still
    // starts at the directory. A failed seek leaves data empty, and the entry is refused as
    // outside the file.
    const quint32 offset = le32(p + 6 + best * 16 + 12);
    const qint64 here = dev->pos();
    QByteArray data;
    if (dev->seek(offset))
        data = dev->read(24);
    dev->seek(here);
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < 24) {
        *reason = QStringLiteral("icon entry outside the file");
        return -1;
    }
    qint64 w, h;
    if (std::memcmp(d, "\x89PNG", 4) == 0) {
        w = be32(d + 16);
        h = be32(d + 20);
    } else {
        // Reads the signed width and height of the bitmap header. qAbs accepts a negative height,
        // so a stored 64 x 128 counts as 64 x 64.
        w = qAbs(qint64(qint32(le32(d + 4))));
        h = qAbs(qint64(qint32(le32(d + 8)))) / 2; // the height counts the mask too
    }
    if (w > limits::IcoMaxEdge || h > limits::IcoMaxEdge) {
        *reason = QStringLiteral("icon declares %1 x %2 pixels, over the limit").arg(w).arg(h);
        return -1;
    }
    return best;
}

void raiseQtAllocationLimit()
{
    static std::once_flag once;
    // call_once sets this process-wide limit once, even when decodes run on several threads, and
    // it only ever raises an existing limit.
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < limits::QtAllocationLimitMB)
            QImageReader::setAllocationLimit(limits::QtAllocationLimitMB);
    });
}

DecodeResult decodePng(QIODevice* dev, const QByteArray& head, int maxEdge)
{
    // Refuses the picture from its header bytes before the PNG decoder reads anything from the
    // device.
    const QString why = checkPng(head);
    if (!why.isEmpty())
        return failed("png", why);
    return detail::decodePng(dev, maxEdge);
}

DecodeResult decodeWithQt(QIODevice* dev, Kind kind, int maxEdge)
{
    const QByteArray format = qtFormat(kind);
    int iconIndex = 0;
    if (kind == Kind::Ico) {
        QString why;
        // pickIcon looks only at the device's bytes and leaves the device where it was, so the
        // reader below starts at the directory.
        iconIndex = pickIcon(dev, &why);
        if (iconIndex < 0)
            return failed(format, why);
    }

    raiseQtAllocationLimit();
    QImageReader reader(dev, format);
    reader.setAutoTransform(true);
    // Index 0 is where the reader starts, so only other entries need a jump.
    if (iconIndex > 0 && !reader.jumpToImage(iconIndex))
        return failed(format, QStringLiteral("icon entry unreadable"));
    // size() reads the header only; an invalid or empty size means the header could not be parsed.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return failed(format, QStringLiteral("unreadable header: %1").arg(reader.errorString()));

    const qint64 pixels = qint64(stored.width()) * stored.height();
    // Kinds not listed keep a cap of 0, so any picture of theirs is refused here; the callers send
    // only BMP, TIFF, GIF and ICO to this function.
    qint64 cap = 0;
    switch (kind) {
    case Kind::Bmp: cap = limits::BmpMaxPixels; break;
    case Kind::Tiff: cap = limits::TiffMaxPixels; break;
    case Kind::Gif: cap = limits::GifMaxPixels; break;
    case Kind::Ico: cap = qint64(limits::IcoMaxEdge) * limits::IcoMaxEdge; break;
    default: break;
    }
    if (pixels > cap)
        return failed(format, QStringLiteral("%1 declares %2 x %3 pixels, over the limit")
                                  .arg(QString::fromLatin1(format)).arg(stored.width()).arg(stored.height()),
                      stored);

    // The reader scales while it decodes; for example, 4000 x 3000 with an edge of 2048 asks for
    // 2048 x 1536.
    const QSize target = fitToEdge(stored, maxEdge);
    if (target != stored)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return failed(format, QStringLiteral("decoding failed: %1").arg(reader.errorString()), stored);

    // The reader's own orientation (TIFF) may have turned the image: fit whatever came out.
    const QSize fitted = fitToEdge(image.size(), maxEdge);
    if (image.size() != fitted) {
        // Smooth scaling then averages premultiplied colour, so the colour hidden under
        // transparent pixels does not bleed into the edges.
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    DecodeResult r;
    r.outcome = Outcome::Picture;
    r.image = detail::toTextureFormat(std::move(image));
    r.format = format;
    r.storedSize = stored;
    return r;
}

DecodeResult noBytes()
{
    DecodeResult r;
    r.outcome = Outcome::NoBytes;
    return r;
}

int clampEdge(int maxEdge) { return qMax(1, maxEdge); }

// Nanosecond modification times let two writes within the same second give different identities.
FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.size = st.st_size;
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.inode = quint64(st.st_ino);
    id.device = quint64(st.st_dev);
    return id;
}

} // namespace

// stat follows links; on failure the identity keeps size -1 and is invalid.
FileIdentity FileIdentity::of(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identityOf(st);
}

// Rounds the shorter edge to the nearest pixel, with at least 1. For example, 3000 x 1000 at an
// edge of 2048 gives (1000*2048 + 1500) / 3000 = 683, so 2048 x 683; and 100000 x 1 gives 0,
// raised to 2048 x 1.
QSize fitToEdge(QSize stored, int maxEdge)
{
    maxEdge = clampEdge(maxEdge);
    const qint64 w = stored.width(), h = stored.height();
    // A zero or negative edge gives 0 x 0.
    if (w <= 0 || h <= 0)
        return QSize(0, 0);
    if (w <= maxEdge && h <= maxEdge)
        return stored;
    const qint64 edge = maxEdge;
    if (w >= h)
        return QSize(maxEdge, int(qBound<qint64>(1, (h * edge + w / 2) / w, edge)));
    return QSize(int(qBound<qint64>(1, (w * edge + h / 2) / h, edge)), maxEdge);
}

// JPEG and HD Photo decode from the whole array; the other formats read it through a read-only
// QBuffer.
DecodeResult decodeBytes(const QByteArray& bytes, int maxEdge)
{
    maxEdge = clampEdge(maxEdge);
    if (bytes.isEmpty())
        return noBytes();
    const Kind kind = sniff(bytes.left(kHeadBytes));
    switch (kind) {
    case Kind::Unknown:
        return failed({}, QStringLiteral("not a picture of a known format"));
    case Kind::Jpeg:
        return detail::decodeJpeg(bytes, maxEdge);
    case Kind::HdPhoto:
        return detail::decodeHdPhoto(bytes, maxEdge);
    default: {
        QByteArray copy = bytes; // shares the data; QBuffer wants a non-const array
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        if (kind == Kind::Png)
            return decodePng(&buffer, bytes.left(kHeadBytes), maxEdge);
        return decodeWithQt(&buffer, kind, maxEdge);
    }
    }
}

// The identity is reset first, so any failure before fstat leaves it invalid.
DecodeResult decodeFile(const QString& path, int maxEdge, FileIdentity* identity)
{
    maxEdge = clampEdge(maxEdge);
    if (identity)
        *identity = {};
    // Non-blocking open: opening a FIFO for reading would otherwise wait for a writer.
    detail::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return failed({}, QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st;
    // fstat works on the opened descriptor rather than the path, so the type check, the size and
    // the identity all describe the same file even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return failed({}, QStringLiteral("not a regular file"));
    if (identity)
        *identity = identityOf(st);
    // A zero-byte file is NoBytes before any format check.
    if (st.st_size == 0)
        return noBytes();
    if (st.st_size > limits::MaxFileBytes)
        return failed({}, QStringLiteral("file of %1 bytes, over the limit").arg(qint64(st.st_size)));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    // The descriptor was switched back to blocking reads just above, now that it is known to be a
    // regular file.
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return failed({}, QStringLiteral("cannot read: %1").arg(file.errorString()));
    fd.release(); // the file closes it now
    // peek does not advance the position, so each decoder reads from byte 0.
    const QByteArray head = file.peek(kHeadBytes);
    const Kind kind = sniff(head);
    switch (kind) {
    case Kind::Unknown:
        return failed({}, QStringLiteral("not a picture of a known format"));
    case Kind::Jpeg:
    case Kind::HdPhoto: {
        if (st.st_size > limits::MaxInMemoryBytes)
            return failed(qtFormat(kind), QStringLiteral("file of %1 bytes, too large to read into memory")
                                               .arg(qint64(st.st_size)));
        // The HD Photo helper maps the open file itself: no copy of its bytes here.
        if (kind == Kind::HdPhoto)
            return detail::decodeHdPhotoFile(file.handle(), maxEdge);
        const QByteArray bytes = file.read(st.st_size);
        // The size comes from the earlier fstat; a file that shrank since gives a short read and
        // is refused.
        if (bytes.size() != st.st_size)
            return failed(qtFormat(kind), QStringLiteral("file changed or unreadable while reading"));
        return detail::decodeJpeg(bytes, maxEdge);
    }
    case Kind::Png:
        return decodePng(&file, head, maxEdge);
    default:
        return decodeWithQt(&file, kind, maxEdge);
    }
}

// Failed results lose their reason here; only the generic error text is thrown.
QImage pictureOrThrow(const DecodeResult& result)
{
    switch (result.outcome) {
    case Outcome::Picture: return result.image;
    case Outcome::NoBytes: return QImage();
    case Outcome::Failed: break;
    }
    throw GlimmerlyError(QString::fromLatin1(ErrorText::LoadingBitmapFailed));
}


QByteArray encodePng(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage source = image;
    // An opaque picture goes out as RGB: a quarter fewer bytes to compress and send.
    if (source.hasAlphaChannel()) {
        // The scan stops at the first pixel whose alpha is not 255.
        QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
        bool opaque = true;
        for (int y = 0; y < rgba.height() && opaque; ++y) {
            const uchar* p = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x)
                if (p[4 * x + 3] != 255) {
                    opaque = false;
                    break;
                }
        }
        source = opaque ? rgba.convertToFormat(QImage::Format_RGBX8888) : rgba;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt 6.4's PNG writer maps quality 80..89 to zlib level 1 (setCompression(1) gives
    // level 0, no compression at all).
    writer.setQuality(85);
    if (!writer.write(source))
        return {};
    return out;
}

} // namespace imaging

namespace imaging {

// Levels exclude the base. A 5 x 3 picture gives 2 x 1 and then 1 x 1; the odd last column and row
// are dropped. Each output byte, alpha included, is the rounded mean of four bytes.
QList<QImage> mipLevels(const QImage& base)
{
    QList<QImage> levels;
    if (base.isNull())
        return levels;
    QImage above = base.convertToFormat(TextureFormat);
    while (above.width() > 1 || above.height() > 1) {
        const int w = std::max(1, above.width() / 2), h = std::max(1, above.height() / 2);
        QImage level(w, h, TextureFormat);
        const int lastX = above.width() - 1, lastY = above.height() - 1;
        for (int y = 0; y < h; ++y) {
            const uchar* r0 = above.constScanLine(std::min(2 * y, lastY));
            const uchar* r1 = above.constScanLine(std::min(2 * y + 1, lastY));
            uchar* out = level.scanLine(y);
            for (int x = 0; x < w; ++x) {
                // At an edge of 1 both indices clamp to the same pixel, so that pixel is counted
                // twice in the mean.
                const int a = 4 * std::min(2 * x, lastX), b = 4 * std::min(2 * x + 1, lastX);
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = uchar((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
            }
        }
        levels.append(level);
        above = level;
    }
    return levels;
}

} // namespace imaging
