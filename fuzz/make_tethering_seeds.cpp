// Writes the seed corpus of the tethering frame target: one file per message kind, each a
// well-formed frame behind the piece-size byte, and one with three frames back to back.
#include "platform/tethering/TetheringWire.h"

#include <QDir>
#include <QFile>

using namespace tethering::wire;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    // Sixteen kinds, one seed file for each.
    const Kind kinds[] = {Kind::Discover, Kind::Announce, Kind::Hello, Kind::Challenge, Kind::Auth, Kind::Paired,
                          Kind::Refused, Kind::Profiles, Kind::Ping, Kind::Bye, Kind::Unpair, Kind::Connect,
                          Kind::Accepted, Kind::StreamBegin, Kind::StreamChunk, Kind::StreamReceived};
    QByteArray all;
    for (Kind kind : kinds) {
        // Every field is filled whatever the kind, so each frame carries whatever its kind uses.
        Message m;
        m.kind = kind;
        m.manager = QStringLiteral("3f1c0c8e-1111-4222-8333-944455556666");
        m.name = QStringLiteral("TethMangr1");
        m.text = QStringLiteral("Glimmerly");
        m.port = 2040;
        m.nonce = QByteArray(NonceSize, 'n');
        m.token = QByteArray(TokenSize, 't');
        m.mac = QByteArray(MacSize, 'm');
        m.profiles = {{QStringLiteral("p1"), QStringLiteral("GlimmerlyApp1:42"), {}, QStringLiteral("App"), 1}};
        m.fromProfile = QStringLiteral("p1");
        m.toProfile = QStringLiteral("p2");
        m.reason = QStringLiteral("password");
        m.hint = QStringLiteral("PictureGlimmerlyApp1:42|/home/user/photo.jpg");
        m.size = 4;
        m.data = "\x89PNG";
        const QByteArray framed = frame(m);
        // Frames are added while fewer than 600 bytes are collected, so "several" holds the first
        // frames that together reach 600 bytes or more, or all of them.
        if (all.size() < 3 * 200)
            all += framed;
        // Named by the kind's integer value, e.g. kind-0.
        QFile file(QStringLiteral("%1/kind-%2").arg(QString::fromLocal8Bit(argv[1])).arg(int(kind)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // The lead byte is the piece-size byte: the target reads it as byte * 37 + 1, so 0 to 3
        // give pieces of 1, 38, 75 and 112 bytes.
        file.write(QByteArray(1, char(int(kind) % 4)) + framed);
    }
    QFile file(QStringLiteral("%1/several").arg(QString::fromLocal8Bit(argv[1])));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // A lead byte of 1 gives 38-byte pieces, so the frames straddle piece boundaries.
    file.write(QByteArray(1, '\x01') + all);
    return 0;
}
