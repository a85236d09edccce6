// libFuzzer target: the program's reading of the HD Photo helper's reply, which a helper that
// ran hostile data may have written to say anything. The first two bytes are the texture edge
// asked for (little-endian, 0 taken as 1); the rest is the reply. Any reply must give a
// refusal or an image of exactly the size the header announces, with the reply exactly as
// long as that needs: never a crash, a hang or an allocation the reply's bytes do not pay for.
#include "platform/imaging/HdPhotoReply.h"

#include <cstdint>
#include <cstdlib>

using namespace imaging::hdphoto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int maxEdge = (std::max)(1, data[0] | data[1] << 8);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const Reply r = readReply(bytes, maxEdge);
    const ReplyHeaderResult head = readReplyHeader(bytes, maxEdge);
    if (!r.ok()) {
        if (r.error.isEmpty())
            std::abort();
        // A sound header with exactly its bytes is refused only for want of memory.
        if (head.ok && bytes.size() == head.header.replyBytes() && !r.error.contains(QLatin1String("out of memory")))
            std::abort();
        return 0;
    }
    const ReplyHeader& h = r.header;
    if (!head.ok || bytes.size() != h.replyBytes() || r.image.size() != QSize(h.width, h.height))
        std::abort();
    // The size is a native level of a stored size within the limits, and the pixels are paid
    // for by the reply's own bytes.
    if (qint64(h.stored.width()) * h.stored.height() > imaging::limits::HdPhotoMaxPixels
        || qint64(h.width) * h.height > imaging::limits::HdPhotoMaxDecodedPixels
        || qint64(h.bytesPerLine) * h.height > bytes.size()
        || qsizetype(replyBytesPerLine(std::uint64_t(h.width), h.layout)) != h.bytesPerLine
        || h.orientation < 0 || h.orientation > 7)
        std::abort();
    bool level = false;
    for (int l : {1, 4, 16})
        level = level || (levelEdge(h.stored.width(), l) == h.width && levelEdge(h.stored.height(), l) == h.height);
    if (!level)
        std::abort();
    // The same reply reads the same way again.
    const Reply again = readReply(bytes, maxEdge);
    if (again.image != r.image)
        std::abort();
    return 0;
}
