// libFuzzer target: the tethering frame reader and message parser, as bytes from a peer's
// TCP connection or a discovery datagram reach them. The first byte picks the size of the
// pieces the rest arrives in. Any input must give checked messages, a wait for more bytes or
// a broken reader: never a crash, a hang, a message over a limit or a buffer that grows
// beyond one frame.
#include "platform/tethering/TetheringWire.h"

#include <cstdint>
#include <cstdlib>

using namespace tethering::wire;

namespace {

void check(const Message& m)
{
    if (m.manager.size() > MaxTextLength || m.text.size() > MaxTextLength || m.name.size() > MaxTextLength
        || m.hint.size() > MaxDescriptionLength || m.data.size() > MaxChunkSize || m.profiles.size() > MaxProfiles
        || m.size < 0 || m.size > MaxStreamSize)
        std::abort();
    // A message read back is a message that can be written again, to the same effect.
    const std::optional<Message> again = decode(encode(m));
    if (!again || again->kind != m.kind || again->hint != m.hint || again->data != m.data
        || again->profiles != m.profiles || again->token != m.token)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0]) * 37 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype total = qsizetype(size - 1);

    if (const std::optional<Message> m = decodeDatagram(QByteArrayView(bytes, total))) {
        if (m->kind != Kind::Discover && m->kind != Kind::Announce)
            std::abort();
        check(*m);
    }

    FrameReader reader;
    for (qsizetype at = 0; at < total; at += piece) {
        const qsizetype n = std::min(piece, total - at);
        reader.append(QByteArrayView(bytes + at, n));
        Message m;
        FrameReader::Status status;
        while ((status = reader.next(m)) == FrameReader::Status::Ready)
            check(m);
        if (status == FrameReader::Status::Broken)
            break;
        if (reader.buffered() > qsizetype(MaxFrameSize) + 4 + n)
            std::abort();
    }
    return 0;
}
