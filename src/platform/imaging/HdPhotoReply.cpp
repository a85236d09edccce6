/*
 * Turns the HD Photo helper's reply bytes into a checked header and a QImage. readReplyHeader
 * tests every header word against the stored size, the level pickLevel would choose for maxEdge,
 * and the pixel caps before anything is allocated. readReply calls it first, then demands exactly
 * the announced length, allocates the image and copies rows out of the padded reply lines. Any
 * failure comes back as a reason string with a null image, never a partial picture.
 */
#include "platform/imaging/HdPhotoReply.h"

#include <QtEndian>

#include <cstring>
#include <iterator>

namespace imaging::hdphoto {
namespace {

// Qt's format for each layout of the reply, in the order of PixelLayout.
const QImage::Format kFormats[] = {
    QImage::Format_RGB888,   QImage::Format_BGR888,
    QImage::Format_RGB32,    QImage::Format_ARGB32, // RGB32: the fourth byte comes as 0
    QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888,
    QImage::Format_RGBA8888_Premultiplied, QImage::Format_Grayscale8,
    QImage::Format_Grayscale16, QImage::Format_RGBA64,
    QImage::Format_RGBA64_Premultiplied,
};
// kFormats is indexed by the layout number, so its size must match PixelLayoutCount or a layout
// that passed the check could read past the table.
static_assert(std::size(kFormats) == PixelLayoutCount);

ReplyHeaderResult refused(const QString& why)
{
    ReplyHeaderResult r;
    r.error = QStringLiteral("HD Photo decoder gave a malformed reply: %1").arg(why);
    return r;
}

} // namespace

ReplyHeaderResult readReplyHeader(QByteArrayView head, int maxEdge)
{
    if (head.size() < qsizetype(HeaderBytes))
        return refused(QStringLiteral("header cut short"));
    quint32 word[HeaderWords];
    for (int i = 0; i < HeaderWords; ++i)
        word[i] = qFromLittleEndian<quint32>(head.data() + 4 * i);
    // The words are widened to 64 bits so products such as storedW * storedH or width * height
    // cannot overflow before they are compared with the limits.
    const quint64 width = word[2], height = word[3], bytesPerLine = word[4];
    const quint64 storedW = word[5], storedH = word[6];
    if (word[0] != Magic)
        return refused(QStringLiteral("not a reply"));
    if (word[1] >= PixelLayoutCount)
        return refused(QStringLiteral("unknown pixel layout %1").arg(word[1]));
    if (storedW < 1 || storedH < 1 || storedW * storedH > quint64(limits::HdPhotoMaxPixels))
        return refused(QStringLiteral("stored size %1 x %2 empty or over the limit").arg(storedW).arg(storedH));
    // The helper decodes at the level chosen for the edge asked for, or in full where the file
    // cannot be decoded reduced; no other size can come back.
    const int picked = pickLevel(qint64(storedW), qint64(storedH), (std::max)(1, maxEdge));
    bool sizeFits = false;
    // Level 1 is always tried as well, for files that can only be decoded in full; a picked level
    // of 0 (none fits) is skipped by the level > 0 test.
    for (int level : {picked, 1})
        if (level > 0 && width == quint64(levelEdge(qint64(storedW), level))
            && height == quint64(levelEdge(qint64(storedH), level)))
            sizeFits = true;
    if (!sizeFits || width * height > quint64(limits::HdPhotoMaxDecodedPixels))
        return refused(QStringLiteral("picture of %1 x %2 for a stored %3 x %4")
                           .arg(width).arg(height).arg(storedW).arg(storedH));
    const auto layout = PixelLayout(word[1]);
    // An exact match is required. Example: width 1500 in Bgr24 rounds up to 1504 pixels, 4512
    // bytes, which is already a multiple of 4.
    if (bytesPerLine != replyBytesPerLine(width, layout))
        return refused(QStringLiteral("%1 bytes per line for %2 pixels").arg(bytesPerLine).arg(width));
    // Only three orientation bits exist, so values above 7 are refused.
    if (word[7] > 7)
        return refused(QStringLiteral("orientation %1").arg(word[7]));

    ReplyHeaderResult r;
    r.ok = true;
    r.header.layout = layout;
    r.header.width = int(width);
    r.header.height = int(height);
    r.header.bytesPerLine = qsizetype(bytesPerLine);
    r.header.stored = QSize(int(storedW), int(storedH));
    r.header.orientation = int(word[7]);
    r.header.decodeMicroseconds = word[8];
    return r;
}

Reply readReply(QByteArrayView bytes, int maxEdge)
{
    Reply r;
    if (bytes.isEmpty()) {
        r.error = QStringLiteral("HD Photo decoder gave no picture");
        return r;
    }
    const ReplyHeaderResult head = readReplyHeader(bytes, maxEdge);
    if (!head.ok) {
        r.error = head.error;
        return r;
    }
    r.header = head.header;
    const ReplyHeader& h = r.header;
    // Trailing bytes are refused as firmly as missing ones.
    if (bytes.size() != h.replyBytes()) {
        r.error = QStringLiteral("HD Photo decoder gave a reply of %1 bytes where its header says %2")
                      .arg(bytes.size()).arg(h.replyBytes());
        return r;
    }

    QImage image(h.width, h.height, kFormats[int(h.layout)]);
    if (image.isNull()) {
        r.error = QStringLiteral("out of memory for the HD Photo image");
        return r;
    }
    // Only the real pixels of each row are copied; the macroblock padding at the end of each reply
    // line is dropped.
    const std::size_t rowBytes = std::size_t(h.width) * std::size_t(bytesPerPixel(h.layout));
    const char* pixels = bytes.data() + HeaderBytes;
    for (int y = 0; y < h.height; ++y)
        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * h.bytesPerLine, rowBytes);
    if (image.format() == QImage::Format_RGB32) {
        // 32bppBGR leaves its fourth byte 0; Qt's RGB32 wants 0xFF there.
        for (int y = 0; y < image.height(); ++y) {
            // Setting the top byte of each native 32-bit word sets alpha in Qt's 0xAARRGGBB pixel
            // whatever the byte order.
            auto* p = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                p[x] |= 0xFF000000u;
        }
    }
    r.image = std::move(image);
    return r;
}

} // namespace imaging::hdphoto
