// The wire format alone: every kind survives a frame and a reader fed in pieces, and the
// reader refuses what breaks a rule, right at the limits.
#include "platform/tethering/TetheringWire.h"

#include <QCborMap>
#include <QCborValue>
#include <QTest>
#include <QtEndian>

using namespace tethering::wire;

namespace {

// Builds a message with every field filled, so any kind can be encoded from it and only the kind
// decides which fields go on the wire. The nonce, mac and token have exactly NonceSize, MacSize
// and TokenSize bytes, so they meet the decoder's length rules.
Message sample(Kind kind)
{
    Message m;
    m.kind = kind;
    m.manager = QStringLiteral("mgr-1");
    m.name = QStringLiteral("TethMangr1");
    m.text = QStringLiteral("Glimmerly");
    m.port = 2040;
    m.nonce = QByteArray(NonceSize, '\x07');
    m.passwordRequired = true;
    m.mac = QByteArray(MacSize, '\x01');
    m.token = QByteArray(TokenSize, '\x02');
    // The second profile carries non-ASCII text, including a four-byte UTF-8 character, and a
    // negative last field, so a round trip checks text encoding and signed numbers as well as
    // plain values.
    m.profiles = {{QStringLiteral("p1"), QStringLiteral("GlimmerlyApp1:5"), {}, QStringLiteral("App"), 1},
                  {QStringLiteral("p2"), QString::fromUtf8("Pr\u00f6file \xF0\x9F\x8C\x84"), QStringLiteral("g"), QStringLiteral("App"), -3}};
    m.fromProfile = QStringLiteral("p1");
    m.toProfile = QStringLiteral("p9");
    m.reason = QStringLiteral("password");
    m.hint = QStringLiteral("PictureGlimmerlyApp1:5|/home/u/\u00e9t\u00e9.jpg");
    m.size = 12345;
    m.data = QByteArray("\x00\xff\x10 bytes", 9);
    return m;
}

// A sample's payload with one field changed (or removed, for an invalid value).
QByteArray changed(Kind kind, const char* key, const QCborValue& value)
{
    // Works at the CBOR level: the sample is encoded, read back as a map keyed by wire names such
    // as "type" and "v", edited, then re-encoded. This yields payloads that encode() itself would
    // never produce. Only a value whose type is Invalid removes the key.
    QCborMap map = QCborValue::fromCbor(encode(sample(kind))).toMap();
    if (value.isInvalid())
        map.remove(QLatin1String(key));
    else
        map.insert(QLatin1String(key), value);
    return map.toCborValue().toCbor();
}

// Frames by hand: a 4-byte big-endian length that counts only the payload, then the payload. Tests
// can then frame payloads that frame() would refuse to build. For example, a 9-byte payload gets
// the header 00 00 00 09.
QByteArray framed(const QByteArray& payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), out.data());
    return out + payload;
}

} // namespace

class TestWire : public QObject {
    Q_OBJECT

private slots:
    void everyKindSurvivesAFrameReadInPieces_data();
    void everyKindSurvivesAFrameReadInPieces();
    void payloadRules_data();
    void payloadRules();
    void frameLengthRules();
    void chunkFrames_data();
    void chunkFrames();
    void brokenReaderStaysBroken();
    void datagramsCarryOnlyDiscovery();
    void proofBindsPasswordNonceAndBothManagers();
};

// One row per kind, 16 in all, each run through the same frame-and-read check.
void TestWire::everyKindSurvivesAFrameReadInPieces_data()
{
    QTest::addColumn<int>("kind");
    const Kind all[] = {Kind::Discover, Kind::Announce, Kind::Hello, Kind::Challenge, Kind::Auth, Kind::Paired,
                        Kind::Refused, Kind::Profiles, Kind::Ping, Kind::Bye, Kind::Unpair, Kind::Connect,
                        Kind::Accepted, Kind::StreamBegin, Kind::StreamChunk, Kind::StreamReceived};
    for (Kind k : all)
        QTest::addRow("kind %d", int(k)) << int(k);
}

void TestWire::everyKindSurvivesAFrameReadInPieces()
{
    QFETCH(int, kind);
    const Message sent = sample(Kind(kind));
    // Two frames back to back, fed in pieces of 3 bytes.
    const QByteArray bytes = frame(sent) + frame(sent);
    FrameReader reader;
    QList<Message> got;
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        // The last piece is shorter when the total length is not a multiple of 3; min() keeps the
        // slice inside the buffer.
        reader.append(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(3, bytes.size() - i)));
        Message m;
        FrameReader::Status s;
        while ((s = reader.next(m)) == FrameReader::Status::Ready)
            got.append(m);
        // After each piece, only NeedMore may end the drain loop. A Broken status at any point,
        // including after the final piece, fails the test.
        QCOMPARE(s, FrameReader::Status::NeedMore);
    }
    QCOMPARE(got.size(), 2);
    // Only the fields of the kind travel; compare them against a decode of the payload.
    const Message& m = got[1];
    QCOMPARE(int(m.kind), kind);
    const std::optional<Message> direct = decode(encode(sent));
    QVERIFY(direct);
    QCOMPARE(m.manager, direct->manager);
    QCOMPARE(m.text, direct->text);
    QCOMPARE(m.profiles, direct->profiles);
    QCOMPARE(m.hint, direct->hint);
    QCOMPARE(m.data, direct->data);
    QCOMPARE(m.token, direct->token);
    // Fields that a kind does carry are compared with what was sent, which proves they travel.
    // Kinds without a case are checked only through the direct-decode comparison above.
    switch (Kind(kind)) {
    case Kind::Announce:
        QCOMPARE(m.name, sent.name);
        QCOMPARE(m.port, sent.port);
        QCOMPARE(m.nonce, sent.nonce);
        break;
    case Kind::Challenge:
        QCOMPARE(m.passwordRequired, true);
        QCOMPARE(m.nonce, sent.nonce);
        break;
    case Kind::Auth:
        QCOMPARE(m.mac, sent.mac);
        QCOMPARE(m.token, sent.token);
        QCOMPARE(m.profiles, sent.profiles);
        break;
    case Kind::Connect:
        QCOMPARE(m.fromProfile, sent.fromProfile);
        QCOMPARE(m.toProfile, sent.toProfile);
        QCOMPARE(m.token, sent.token);
        break;
    case Kind::StreamBegin:
        QCOMPARE(m.hint, sent.hint);
        QCOMPARE(m.size, sent.size);
        break;
    case Kind::StreamChunk:
        QCOMPARE(m.data, sent.data);
        break;
    case Kind::Refused:
        QCOMPARE(m.reason, sent.reason);
        break;
    default:
        break;
    }
}

void TestWire::payloadRules_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");

    // Each row pairs a payload with whether decode() must accept it. The same payload is then fed
    // to a reader, which must agree.
    QTest::newRow("not CBOR") << QByteArray("\xff\xff\xff\x1f", 4) << false;
    QTest::newRow("CBOR but not a map") << QCborValue(5).toCbor() << false;
    QTest::newRow("unknown kind") << changed(Kind::Ping, "type", QStringLiteral("ping2")) << false;
    QTest::newRow("other version") << changed(Kind::Hello, "v", 2) << false;
    QTest::newRow("missing text") << changed(Kind::Hello, "text", QCborValue()) << false;
    QTest::newRow("port as text") << changed(Kind::Hello, "port", QStringLiteral("2040")) << false;
    QTest::newRow("port 0") << changed(Kind::Hello, "port", 0) << false;
    QTest::newRow("port 65536") << changed(Kind::Hello, "port", 65536) << false;
    QTest::newRow("empty manager") << changed(Kind::Hello, "manager", QString()) << false;
    // Caps are tested at both edges: a value exactly at the cap is accepted and one unit more is
    // refused.
    QTest::newRow("text at its cap") << changed(Kind::Hello, "text", QString(MaxTextLength, u'x')) << true;
    QTest::newRow("text over its cap") << changed(Kind::Hello, "text", QString(MaxTextLength + 1, u'x')) << false;
    QTest::newRow("hint at its cap") << changed(Kind::StreamBegin, "hint", QString(MaxDescriptionLength, u'h')) << true;
    QTest::newRow("hint over its cap") << changed(Kind::StreamBegin, "hint", QString(MaxDescriptionLength + 1, u'h')) << false;
    QTest::newRow("empty hint") << changed(Kind::StreamBegin, "hint", QString()) << true;
    QTest::newRow("stream at its cap") << changed(Kind::StreamBegin, "size", qint64(MaxStreamSize)) << true;
    QTest::newRow("stream over its cap") << changed(Kind::StreamBegin, "size", qint64(MaxStreamSize) + 1) << false;
    QTest::newRow("negative size") << changed(Kind::StreamBegin, "size", -1) << false;
    QTest::newRow("zero-byte stream") << changed(Kind::StreamBegin, "size", 0) << true;
    QTest::newRow("chunk at its cap") << changed(Kind::StreamChunk, "data", QByteArray(MaxChunkSize, 'c')) << true;
    QTest::newRow("chunk over its cap") << changed(Kind::StreamChunk, "data", QByteArray(MaxChunkSize + 1, 'c')) << false;
    QTest::newRow("empty chunk") << changed(Kind::StreamChunk, "data", QByteArray()) << false;
    QTest::newRow("short nonce") << changed(Kind::Challenge, "nonce", QByteArray(NonceSize - 1, 'n')) << false;
    QTest::newRow("short token") << changed(Kind::Connect, "token", QByteArray(TokenSize - 1, 't')) << false;
    // An empty proof passes the decoder while a 5-byte one does not, so a proof of the wrong size
    // is refused even though an absent one is not.
    QTest::newRow("empty proof") << changed(Kind::Auth, "mac", QByteArray()) << true;
    QTest::newRow("proof of 5 bytes") << changed(Kind::Auth, "mac", QByteArray(5, 'm')) << false;
    QTest::newRow("password flag as number") << changed(Kind::Challenge, "password", 1) << false;

    QCborArray many;
    // Takes the first profile of an encoded Profiles sample as a map. That map is copied
    // MaxProfiles times to sit at the cap, and once more to go over it.
    QCborMap one = QCborValue::fromCbor(encode(sample(Kind::Profiles))).toMap().value(QLatin1String("profiles")).toArray().at(0).toMap();
    for (int i = 0; i < MaxProfiles; ++i)
        many.append(one);
    QTest::newRow("profiles at their cap") << changed(Kind::Profiles, "profiles", many) << true;
    many.append(one);
    QTest::newRow("profiles over their cap") << changed(Kind::Profiles, "profiles", many) << false;
    QTest::newRow("profile not a map") << changed(Kind::Profiles, "profiles", QCborArray{1}) << false;
    // Removing "id" leaves an otherwise valid profile, so the refusal comes from the missing
    // identifier alone.
    one.remove(QLatin1String("id"));
    QTest::newRow("profile without identifier") << changed(Kind::Profiles, "profiles", QCborArray{one}) << false;
}

void TestWire::payloadRules()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QCOMPARE(decode(payload).has_value(), accepted);
    // A payload longer than MaxFrameSize would already be refused by its length header, so the
    // reader's verdict on its contents could not be observed; those rows stop after the decode
    // check.
    if (payload.size() > qsizetype(MaxFrameSize))
        return;
    FrameReader reader;
    reader.append(framed(payload));
    Message m;
    // A payload the decoder refuses makes the reader Broken instead of being skipped.
    QCOMPARE(reader.next(m), accepted ? FrameReader::Status::Ready : FrameReader::Status::Broken);
}

void TestWire::frameLengthRules()
{
    Message m;
    {
        // A zero length header is Broken at once, with no body needed.
        FrameReader reader;
        reader.append(QByteArray(4, '\0'));
        QCOMPARE(reader.next(m), FrameReader::Status::Broken);
    }
    {
        // An oversized length is refused from the 4 bytes alone, before any body arrives.
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(quint32(MaxFrameSize + 1), header.data());
        FrameReader reader;
        reader.append(header);
        QCOMPARE(reader.next(m), FrameReader::Status::Broken);
    }
    {
        // A length of exactly MaxFrameSize is allowed. With only 1000 body bytes present, the
        // reader waits with NeedMore instead of refusing.
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(quint32(MaxFrameSize), header.data());
        FrameReader reader;
        reader.append(header + QByteArray(1000, 'x'));
        QCOMPARE(reader.next(m), FrameReader::Status::NeedMore);
    }
}

// A stream chunk travels as the marker byte and its bytes as they are.
void TestWire::chunkFrames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one byte") << QByteArray("z") << true;
    QTest::newRow("zero bytes inside") << QByteArray(100, '\0') << true;
    QTest::newRow("at its cap") << QByteArray(MaxChunkSize, 'c') << true;
    QTest::newRow("over its cap") << QByteArray(MaxChunkSize + 1, 'c') << false;
    QTest::newRow("the marker alone") << QByteArray() << false;
}

void TestWire::chunkFrames()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, accepted);
    // A chunk payload is not CBOR: it is the marker byte followed by the raw data. For accepted
    // data, frame() must produce these exact bytes.
    const QByteArray payload = QByteArray(1, ChunkMarker) + data;
    if (accepted) {
        Message sent;
        sent.kind = Kind::StreamChunk;
        sent.data = data;
        QCOMPARE(frame(sent), framed(payload));
    }
    FrameReader reader;
    reader.append(framed(payload));
    // A Ping frame after the chunk checks that the chunk's length header ends it exactly, so the
    // next frame is read from the right place.
    reader.append(frame(sample(Kind::Ping))); // what follows is read on
    Message m;
    QCOMPARE(reader.next(m), accepted ? FrameReader::Status::Ready : FrameReader::Status::Broken);
    if (!accepted)
        return;
    QCOMPARE(m.kind, Kind::StreamChunk);
    QCOMPARE(m.data, data);
    QCOMPARE(reader.next(m), FrameReader::Status::Ready);
    QCOMPARE(m.kind, Kind::Ping);
}

void TestWire::brokenReaderStaysBroken()
{
    FrameReader reader;
    // The framed bytes are not a valid payload, so the first next() breaks the reader. A valid
    // frame appended afterwards is still refused, and buffered() shows that the appended input was
    // discarded rather than kept.
    reader.append(framed("garbage"));
    Message m;
    QCOMPARE(reader.next(m), FrameReader::Status::Broken);
    reader.append(frame(sample(Kind::Ping)));
    QCOMPARE(reader.next(m), FrameReader::Status::Broken);
    QCOMPARE(reader.buffered(), 0);
}

void TestWire::datagramsCarryOnlyDiscovery()
{
    // Only the two discovery kinds pass decodeDatagram(); a session kind such as Hello is refused
    // even though its encoding is valid.
    QVERIFY(decodeDatagram(encode(sample(Kind::Discover))));
    QVERIFY(decodeDatagram(encode(sample(Kind::Announce))));
    QVERIFY(!decodeDatagram(encode(sample(Kind::Hello))));
    // Appending MaxDatagramSize spaces makes the datagram longer than MaxDatagramSize whatever the
    // payload's own length, and it must be refused.
    QVERIFY(!decodeDatagram(changed(Kind::Announce, "name", QString(MaxTextLength, u'n')) + QByteArray(MaxDatagramSize, ' ')));
}

void TestWire::proofBindsPasswordNonceAndBothManagers()
{
    const QByteArray nonce(NonceSize, 'a');
    const QByteArray proof = pairingProof(QStringLiteral("7319"), nonce, QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(proof.size(), MacSize);
    // The same password, nonce and managers give the same proof. Changing the password or the
    // nonce, or swapping the two managers, gives a different one, so manager order matters.
    QVERIFY(sameBytes(proof, pairingProof(QStringLiteral("7319"), nonce, QStringLiteral("A"), QStringLiteral("B"))));
    QVERIFY(!sameBytes(proof, pairingProof(QStringLiteral("7318"), nonce, QStringLiteral("A"), QStringLiteral("B"))));
    QVERIFY(!sameBytes(proof, pairingProof(QStringLiteral("7319"), QByteArray(NonceSize, 'b'), QStringLiteral("A"), QStringLiteral("B"))));
    QVERIFY(!sameBytes(proof, pairingProof(QStringLiteral("7319"), nonce, QStringLiteral("B"), QStringLiteral("A"))));
    // A proof cut one byte short does not match, so sameBytes() also tells byte arrays apart by
    // length.
    QVERIFY(!sameBytes(proof, proof.left(MacSize - 1)));
}

// Runs the test object under a non-GUI application; these tests need no windows.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
