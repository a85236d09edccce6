/*
 * Converts protocol messages to and from length-prefixed frames. Each frame is a 4-byte big-endian
 * length and a payload that is either a CBOR map holding a version, a type name and the fields
 * that type requires, or, for stream chunks, a marker byte followed by raw bytes. The kinds table
 * ties each Kind to its wire name and field mask, and encode and decode both read it, so changing
 * a kind's fields changes both directions. FrameReader splits a byte stream into messages and
 * stays broken after the first bad frame; decodeDatagram admits only the two discovery kinds, and
 * pairingProof and sameBytes compute and compare the pairing proof.
 */
#include "platform/tethering/TetheringWire.h"

#include <cstring>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QtEndian>

#include <array>

namespace tethering::wire {
namespace {

// The fields each kind carries; decode() requires all of them.
enum Field : unsigned {
    FManager = 1u << 0,
    FName = 1u << 1,
    FText = 1u << 2,
    FPort = 1u << 3,
    FNonce = 1u << 4,
    FPassword = 1u << 5,
    FMac = 1u << 6,
    FToken = 1u << 7,
    FProfiles = 1u << 8,
    FFrom = 1u << 9,
    FTo = 1u << 10,
    FReason = 1u << 11,
    FHint = 1u << 12,
    FSize = 1u << 13,
    FData = 1u << 14,
};

// name is what goes in the type key; fields is the mask that encode writes and decode requires.
struct KindInfo {
    Kind kind;
    const char* name;
    unsigned fields;
};

// Type names are distinct, so decode's scan matches at most one entry; a CBOR chunk map also
// decodes, though frame() writes chunks in the marker form.
constexpr std::array<KindInfo, 16> kinds{{
    {Kind::Discover, "discover", FManager | FNonce},
    {Kind::Announce, "announce", FManager | FName | FText | FPort | FNonce},
    {Kind::Hello, "hello", FManager | FName | FText | FPort},
    {Kind::Challenge, "challenge", FManager | FText | FNonce | FPassword},
    {Kind::Auth, "auth", FManager | FMac | FToken | FProfiles},
    {Kind::Paired, "paired", FManager | FToken | FProfiles},
    {Kind::Refused, "refused", FReason},
    {Kind::Profiles, "profiles", FProfiles},
    {Kind::Ping, "ping", 0},
    {Kind::Bye, "bye", 0},
    {Kind::Unpair, "unpair", 0},
    {Kind::Connect, "connect", FManager | FFrom | FTo | FToken},
    {Kind::Accepted, "accepted", 0},
    {Kind::StreamBegin, "stream", FHint | FSize},
    {Kind::StreamChunk, "chunk", FData},
    {Kind::StreamReceived, "received", FSize},
}};

// A kind missing from the table falls back to the first entry.
const KindInfo& infoOf(Kind kind)
{
    for (const KindInfo& k : kinds)
        if (k.kind == kind)
            return k;
    return kinds[0];
}

// Written with the same keys and types that readProfiles checks when reading.
QCborValue profileToCbor(const ProfileEntry& p)
{
    QCborMap m;
    m.insert(QStringLiteral("id"), p.identifier);
    m.insert(QStringLiteral("text"), p.text);
    m.insert(QStringLiteral("group"), p.group);
    m.insert(QStringLiteral("type"), p.type);
    m.insert(QStringLiteral("version"), p.version);
    return m;
}

// A text field: present, a string, within its cap.
bool readText(const QCborMap& m, const char* key, qsizetype cap, QString& out, bool nonEmpty = false)
{
    const QCborValue v = m.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return out.size() <= cap && (!nonEmpty || !out.isEmpty());
}

// Both bounds are inclusive; with NonceSize as both, only that exact length passes.
bool readBytes(const QCborMap& m, const char* key, qsizetype minSize, qsizetype maxSize, QByteArray& out)
{
    const QCborValue v = m.value(QLatin1String(key));
    if (!v.isByteArray())
        return false;
    out = v.toByteArray();
    return out.size() >= minSize && out.size() <= maxSize;
}

// Only CBOR integers pass; a floating point value fails even when it is whole.
bool readInteger(const QCborMap& m, const char* key, qint64 min, qint64 max, qint64& out)
{
    const QCborValue v = m.value(QLatin1String(key));
    if (!v.isInteger())
        return false;
    out = v.toInteger();
    return out >= min && out <= max;
}

// One bad entry fails the whole list, and a list over MaxProfiles fails before any entry is read.
bool readProfiles(const QCborMap& m, QList<ProfileEntry>& out)
{
    const QCborValue v = m.value(QLatin1String("profiles"));
    if (!v.isArray())
        return false;
    const QCborArray list = v.toArray();
    if (list.size() > MaxProfiles)
        return false;
    for (const QCborValue& item : list) {
        if (!item.isMap())
            return false;
        const QCborMap p = item.toMap();
        ProfileEntry e;
        qint64 version = 0;
        if (!readText(p, "id", MaxTextLength, e.identifier, true) || !readText(p, "text", MaxTextLength, e.text)
            || !readText(p, "group", MaxTextLength, e.group) || !readText(p, "type", MaxTextLength, e.type)
            || !readInteger(p, "version", INT32_MIN, INT32_MAX, version))
            return false;
        e.version = int(version);
        out.append(e);
    }
    return true;
}

} // namespace

// Only the fields in the kind's mask are written, whatever else message holds; a Ping carries just
// v and type.
QByteArray encode(const Message& message)
{
    const KindInfo& info = infoOf(message.kind);
    const unsigned f = info.fields;
    QCborMap m;
    m.insert(QStringLiteral("v"), ProtocolVersion);
    m.insert(QStringLiteral("type"), QLatin1String(info.name));
    if (f & FManager)
        m.insert(QStringLiteral("manager"), message.manager);
    if (f & FName)
        m.insert(QStringLiteral("name"), message.name);
    if (f & FText)
        m.insert(QStringLiteral("text"), message.text);
    if (f & FPort)
        m.insert(QStringLiteral("port"), message.port);
    if (f & FNonce)
        m.insert(QStringLiteral("nonce"), message.nonce);
    if (f & FPassword)
        m.insert(QStringLiteral("password"), message.passwordRequired);
    if (f & FMac)
        m.insert(QStringLiteral("mac"), message.mac);
    if (f & FToken)
        m.insert(QStringLiteral("token"), message.token);
    if (f & FProfiles) {
        QCborArray list;
        for (const ProfileEntry& p : message.profiles)
            list.append(profileToCbor(p));
        m.insert(QStringLiteral("profiles"), list);
    }
    if (f & FFrom)
        m.insert(QStringLiteral("from"), message.fromProfile);
    if (f & FTo)
        m.insert(QStringLiteral("to"), message.toProfile);
    if (f & FReason)
        m.insert(QStringLiteral("reason"), message.reason);
    if (f & FHint)
        m.insert(QStringLiteral("hint"), message.hint);
    if (f & FSize)
        m.insert(QStringLiteral("size"), message.size);
    if (f & FData)
        m.insert(QStringLiteral("data"), message.data);
    return m.toCborValue().toCbor();
}

std::optional<Message> decode(QByteArrayView payload)
{
    // Empty or oversized payloads are rejected before CBOR parsing.
    if (payload.isEmpty() || payload.size() > qsizetype(MaxFrameSize))
        return std::nullopt;
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(payload.toByteArray(), &error);
    if (error.error != QCborError::NoError || !root.isMap())
        return std::nullopt;
    const QCborMap m = root.toMap();

    qint64 version = 0;
    // min and max are both ProtocolVersion, so any other version fails.
    if (!readInteger(m, "v", ProtocolVersion, ProtocolVersion, version))
        return std::nullopt;
    const QCborValue type = m.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    const KindInfo* info = nullptr;
    for (const KindInfo& k : kinds)
        if (type.toString() == QLatin1String(k.name))
            info = &k;
    if (!info)
        return std::nullopt;

    Message msg;
    msg.kind = info->kind;
    const unsigned f = info->fields;
    qint64 number = 0;
    if ((f & FManager) && !readText(m, "manager", MaxTextLength, msg.manager, true))
        return std::nullopt;
    if ((f & FName) && !readText(m, "name", MaxTextLength, msg.name))
        return std::nullopt;
    if ((f & FText) && !readText(m, "text", MaxTextLength, msg.text))
        return std::nullopt;
    if (f & FPort) {
        if (!readInteger(m, "port", 1, 65535, number))
            return std::nullopt;
        msg.port = quint16(number);
    }
    if ((f & FNonce) && !readBytes(m, "nonce", NonceSize, NonceSize, msg.nonce))
        return std::nullopt;
    if (f & FPassword) {
        const QCborValue v = m.value(QLatin1String("password"));
        if (!v.isBool())
            return std::nullopt;
        msg.passwordRequired = v.toBool();
    }
    // An initiator that was not asked for a password sends an empty proof.
    if ((f & FMac) && !readBytes(m, "mac", 0, MacSize, msg.mac))
        return std::nullopt;
    // Together with the check above: an empty mac or exactly MacSize bytes, nothing in between.
    if ((f & FMac) && !msg.mac.isEmpty() && msg.mac.size() != MacSize)
        return std::nullopt;
    if ((f & FToken) && !readBytes(m, "token", TokenSize, TokenSize, msg.token))
        return std::nullopt;
    if ((f & FProfiles) && !readProfiles(m, msg.profiles))
        return std::nullopt;
    if ((f & FFrom) && !readText(m, "from", MaxTextLength, msg.fromProfile, true))
        return std::nullopt;
    if ((f & FTo) && !readText(m, "to", MaxTextLength, msg.toProfile, true))
        return std::nullopt;
    if ((f & FReason) && !readText(m, "reason", MaxTextLength, msg.reason))
        return std::nullopt;
    if ((f & FHint) && !readText(m, "hint", MaxDescriptionLength, msg.hint))
        return std::nullopt;
    if (f & FSize) {
        // A size past MaxStreamSize never decodes, matching the sender's limit.
        if (!readInteger(m, "size", 0, MaxStreamSize, number))
            return std::nullopt;
        msg.size = number;
    }
    // At least one byte, as in the marker form, so an empty chunk never decodes.
    if ((f & FData) && !readBytes(m, "data", 1, MaxChunkSize, msg.data))
        return std::nullopt;
    return msg;
}

// The length counts the marker plus data: a 1000-byte chunk writes length 1001, the marker and the
// data, 1005 bytes in all. Nothing here checks the size; callers keep data within MaxChunkSize.
void appendChunkFrame(QByteArray& out, QByteArrayView data)
{
    const qsizetype at = out.size();
    out.resize(at + 5 + data.size());
    qToBigEndian(quint32(data.size() + 1), out.data() + at);
    out[at + 4] = ChunkMarker;
    std::memcpy(out.data() + at + 5, data.data(), size_t(data.size()));
}

QByteArray frame(const Message& message)
{
    if (message.kind == Kind::StreamChunk) {
        QByteArray out;
        appendChunkFrame(out, message.data);
        return out;
    }
    const QByteArray payload = encode(message);
    // Four uninitialised bytes, overwritten at once by the payload length.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

std::optional<Message> decodeDatagram(QByteArrayView datagram)
{
    // Size is checked first; decode then applies its own frame limit.
    if (datagram.size() > MaxDatagramSize)
        return std::nullopt;
    std::optional<Message> msg = decode(datagram);
    // Datagrams carry only discovery; any other kind fails even when it decodes.
    if (msg && msg->kind != Kind::Discover && msg->kind != Kind::Announce)
        return std::nullopt;
    return msg;
}

void FrameReader::append(QByteArrayView bytes)
{
    // A broken reader ignores further input.
    if (m_broken)
        return;
    // Drop what has been read before the buffer grows again.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
}

FrameReader::Status FrameReader::next(Message& out)
{
    if (m_broken)
        return Status::Broken;
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < 4)
        return Status::NeedMore;
    // The length covers the payload only, not the 4-byte prefix.
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    // There is no resync: a bad length breaks the reader for good and frees the buffer.
    if (length == 0 || length > MaxFrameSize) {
        m_broken = true;
        m_buffer.clear();
        m_pos = 0;
        return Status::Broken;
    }
    // A partial frame consumes nothing; call again after the next append.
    if (available - 4 < qsizetype(length))
        return Status::NeedMore;
    // Points into m_buffer; valid until the buffer changes, so chunk data is copied out.
    const QByteArrayView payload(m_buffer.constData() + m_pos + 4, length);
    std::optional<Message> msg;
    if (payload.front() == ChunkMarker) {
        // A stream chunk: 1 to MaxChunkSize bytes after the marker.
        if (payload.size() >= 2 && payload.size() - 1 <= MaxChunkSize) {
            msg.emplace();
            msg->kind = Kind::StreamChunk;
            msg->data = payload.sliced(1).toByteArray();
        }
    } else {
        msg = decode(payload);
    }
    // The frame is consumed before the check below, so a bad payload never stays in the buffer.
    m_pos += 4 + qsizetype(length);
    if (!msg) {
        m_broken = true;
        m_buffer.clear();
        m_pos = 0;
        return Status::Broken;
    }
    out = std::move(*msg);
    // Resets the buffer once everything has been read, so a steady stream does not keep growing
    // it.
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return Status::Ready;
}

// HMAC-SHA256 keyed with the password over a fixed prefix, the nonce and the two identifiers
// joined by a newline.
QByteArray pairingProof(const QString& password, const QByteArray& nonce, const QString& initiator,
                        const QString& responder)
{
    QByteArray message = QByteArrayLiteral("glimmerly-pair/1");
    message += nonce;
    message += initiator.toUtf8();
    message += '\n';
    message += responder.toUtf8();
    return QMessageAuthenticationCode::hash(message, password.toUtf8(), QCryptographicHash::Sha256);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Different lengths return at once; otherwise every byte is compared whatever the first
    // difference, so the time depends on length only.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace tethering::wire
