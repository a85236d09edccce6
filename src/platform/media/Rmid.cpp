/*
 * Finds the bare MIDI data inside an RMID container by walking its RIFF chunks from byte 12,
 * checked only against the real end of the bytes.
 */
#include "platform/media/Rmid.h"

#include <QtEndian>

namespace Rmid {

namespace {
constexpr qsizetype kHeaderSize = 12; // "RIFF", size, "RMID"
constexpr qsizetype kChunkHeaderSize = 8; // id, size
}

bool isRmid(const QByteArray& head)
{
    return head.size() >= kHeaderSize && head.startsWith("RIFF") && head.mid(8, 4) == "RMID";
}

std::optional<QByteArray> midiData(const QByteArray& file)
{
    if (!isRmid(file))
        return std::nullopt;
    const qint64 end = file.size();
    qint64 at = kHeaderSize;
    while (end - at >= kChunkHeaderSize) {
        const QByteArray id = file.mid(at, 4);
        const qint64 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qint64 body = at + kChunkHeaderSize;
        // A 20-byte file whose first chunk claims 100 bytes has body 20 and end - body 0, so
        // nothing is returned.
        if (size > end - body)
            return std::nullopt; // a chunk that claims more than the file holds ends the walk
        if (id == "data")
            return file.mid(body, size);
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}
