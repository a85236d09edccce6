#pragma once
// The tethering wire format, shared by the manager, the profile, the tests and the fuzz
// target: the messages that travel in discovery datagrams and in TCP frames, their limits,
// and the parser that checks every one of them. docs/tethering-protocol.md describes it for
// someone who writes the other end.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tethering::wire {

inline constexpr int ProtocolVersion = 1;

// Port ranges. Every instance on a host shares the first free discovery port; each listens
// for TCP on a port of its own.
inline constexpr quint16 FirstDiscoveryPort = 2020;
inline constexpr quint16 LastDiscoveryPort = 2039;
inline constexpr quint16 FirstConnectionPort = 2040;
inline constexpr quint16 LastConnectionPort = 2110;

// Limits. A message that breaks one is malformed.
inline constexpr qsizetype MaxTextLength = 2048;         // identifiers, names, texts (UTF-16 units)
inline constexpr qsizetype MaxDescriptionLength = 8192;  // a stream's description
inline constexpr qsizetype MaxProfiles = 64;             // profiles one manager announces
inline constexpr qsizetype MaxChunkSize = 192 * 1024;    // stream bytes in one frame
inline constexpr quint32 MaxFrameSize = 256 * 1024;      // one frame's payload
inline constexpr qint64 MaxStreamSize = 64 * 1024 * 1024;
inline constexpr qsizetype MaxDatagramSize = 16 * 1024;
inline constexpr qsizetype NonceSize = 32;               // pairing challenge and discovery round
inline constexpr qsizetype TokenSize = 16;               // pairing session token
inline constexpr qsizetype MacSize = 32;                 // HMAC-SHA256

enum class Kind {
    Discover,       // datagram: who is there?
    Announce,       // datagram: here I am
    Hello,          // pairing: initiator introduces itself
    Challenge,      // pairing: responder's nonce, and whether it has a password
    Auth,           // pairing: initiator's proof, token and profiles
    Paired,         // pairing: responder's token and profiles
    Refused,        // any request turned down; the connection closes after it
    Profiles,       // a paired manager's profile list changed
    Ping,           // keep-alive on the pairing link
    Bye,            // the manager is going away
    Unpair,         // the pairing ends, the manager stays
    Connect,        // profile connection: which profile to which, with the pairing token
    Accepted,       // profile connection open
    StreamBegin,    // a stream resource: description and size
    StreamChunk,    // a piece of its bytes
    StreamReceived, // the receiver has the whole stream
};

struct ProfileEntry {
    QString identifier;
    QString text;
    QString group;
    QString type;
    int version = ProtocolVersion;

    bool operator==(const ProfileEntry&) const = default;
};

// One message. Which fields a kind carries is fixed (see kindFields in TetheringWire.cpp and
// the protocol document); the others stay at their defaults.
struct Message {
    Kind kind = Kind::Ping;
    QString manager;          // the sending manager's identifier
    QString name;             // the sending manager's name
    QString text;             // the sending manager's text
    quint16 port = 0;         // the sending manager's TCP port
    QByteArray nonce;
    bool passwordRequired = false;
    QByteArray mac;
    QByteArray token;
    QList<ProfileEntry> profiles;
    QString fromProfile;
    QString toProfile;
    QString reason;
    QString hint;
    qint64 size = 0;
    QByteArray data;
};

// The CBOR payload of a message, and the message read back from a payload. decode() gives
// nothing for anything that is not a well-formed message of a known kind within the limits.
QByteArray encode(const Message& message);
std::optional<Message> decode(QByteArrayView payload);

// A TCP frame: the payload's length as 4 bytes big-endian, then the payload. A stream chunk's
// payload is the byte 0 followed by the chunk's bytes as they are (no CBOR: a stream's bytes
// are copied as few times as possible); every other payload is a CBOR map, whose first byte
// is never 0.
QByteArray frame(const Message& message);
inline constexpr char ChunkMarker = '\0';
// Appends the frame of a stream chunk holding `data` (1 to MaxChunkSize bytes) to `out`.
void appendChunkFrame(QByteArray& out, QByteArrayView data);

// A discovery datagram holds one payload; only Discover and Announce are taken.
std::optional<Message> decodeDatagram(QByteArrayView datagram);

// Cuts frames out of a TCP byte stream. Once a frame is oversized or malformed the reader
// stays broken, and the connection is to be closed.
class FrameReader {
public:
    enum class Status { NeedMore, Ready, Broken };

    void append(QByteArrayView bytes);
    Status next(Message& out);
    bool broken() const { return m_broken; }
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_broken = false;
};

// HMAC-SHA256 over the challenge, binding the nonce to both managers' identifiers.
QByteArray pairingProof(const QString& password, const QByteArray& nonce, const QString& initiator,
                        const QString& responder);
// Compares two byte strings in time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b);

} // namespace tethering::wire
