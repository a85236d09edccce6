/*
 * Builds the test audio files as bytes in memory, and runs the outside tools that the media tests
 * depend on. The byte-order helpers and the MIDI length encoder feed wav, midi and chunk, which
 * wrap headers around generated bodies; rmid and infoList nest chunk results inside a RIFF form.
 * write puts any of these on disk. encode instead has gst-launch-1.0 produce a compressed file,
 * and sinkInputs asks pactl how many streams are playing. The calls share no state.
 */
#include "Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace Fixtures {

namespace {

// Each helper writes the value into a zero-filled buffer of its own width. The little-endian forms
// feed the RIFF and WAV headers, and the big-endian forms feed the MIDI header.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// MIDI variable-length quantity.
QByteArray vlq(quint32 v)
{
    // Seven bits go in each byte, the most significant group first, with the high bit set on every
    // byte but the last. For 200, the last byte is 200 & 0x7f = 0x48; then 200 >> 7 = 1 is
    // prepended as 0x81, giving 0x81 0x48. For 0 the result is the single byte 0x00.
    QByteArray out(1, char(v & 0x7f));
    while (v >>= 7)
        out.prepend(char(0x80 | (v & 0x7f)));
    return out;
}

}

QByteArray wav(int ms)
{
    constexpr int rate = 44100;
    // 2000 ms gives 88200 frames of 4 bytes each (two 16-bit channels), so 352800 PCM bytes.
    const qint64 frames = qint64(rate) * ms / 1000;
    QByteArray pcm;
    pcm.reserve(frames * 4);
    for (qint64 i = 0; i < frames; ++i) {
        // The amplitude is 6000 out of the 32767 range. The cast to quint16 keeps the bit pattern
        // of negative samples, and both channels get the same sample.
        const auto s = qint16(6000 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
        pcm += le16(quint16(s));
        pcm += le16(quint16(s));
    }
    // PCM format 1, 2 channels, byte rate 176400, block align 4, 16 bits. That makes a 16-byte
    // body, so the fmt chunk is 24 bytes and the whole header before the samples comes to 44
    // bytes.
    QByteArray fmt = le16(1) + le16(2) + le32(rate) + le32(rate * 4) + le16(4) + le16(16);
    const QByteArray body = QByteArray("WAVE") + chunk("fmt ", fmt) + chunk("data", pcm);
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

QByteArray midi(int ms)
{
    constexpr int division = 480; // ticks per quarter note; 500000 us per quarter
    // A quarter note lasts 500 ms, so 2000 ms becomes 2000*480/500 = 1920 ticks, which is four
    // quarters; this is the delay before the note-off.
    const auto ticks = quint32(qint64(ms) * division / 500);
    QByteArray track;
    track += vlq(0) + QByteArray("\xff\x51\x03\x07\xa1\x20", 6); // tempo
    track += vlq(0) + QByteArray("\xc0\x00", 2); // program: piano
    track += vlq(0) + QByteArray("\x90\x3c\x64", 3); // note on, middle C
    track += vlq(ticks) + QByteArray("\x80\x3c\x00", 3); // note off
    track += vlq(0) + QByteArray("\xff\x2f\x00", 3); // end of track
    // The header has length 6, format 0 and one track. midi(2000) totals 45 bytes (14 for the
    // header, 8 for the track header, 23 for the track), an odd size that chunk pads.
    return QByteArray("MThd") + be32(6) + be16(0) + be16(1) + be16(division) + "MTrk"
        + be32(quint32(track.size())) + track;
}

QByteArray chunk(const char* id, const QByteArray& body)
{
    // id must point at four or more bytes. The stored size leaves out the pad byte, so a 5-byte
    // body gives 8 + 5 + 1 = 14 bytes with a stored size of 5.
    QByteArray out = QByteArray(id, 4) + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray rmid(const QByteArray& chunks)
{
    // The RIFF size counts the chunks plus the four bytes of the RMID form type.
    return QByteArray("RIFF") + le32(quint32(chunks.size() + 4)) + "RMID" + chunks;
}

QByteArray infoList()
{
    return chunk("LIST", QByteArray("INFO") + chunk("INAM", QByteArray("Tune\0", 5)));
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Returns true only when the file opens for writing and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString encode(const QString& path, const QString& encoder, int ms)
{
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launch.isEmpty())
        return QStringLiteral("gst-launch-1.0 not found (run scripts/setup)");
    // 441-sample buffers at 44.1 kHz: one buffer per 10 ms.
    const QString pipeline = QStringLiteral(
        "audiotestsrc wave=sine freq=440 volume=0.2 num-buffers=%1 samplesperbuffer=441 "
        "! audio/x-raw,rate=44100,channels=2 ! audioconvert ! %2 ! filesink location=\"%3\"")
                                 .arg(ms / 10)
                                 .arg(encoder, path);
    QProcess p;
    // splitCommand keeps the quoted location as one argument, so a path with spaces stays whole.
    // ms / 10 drops any remainder, so 1505 ms gives 150 buffers, which is 1500 ms.
    p.start(launch, QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline));
    // A run longer than 60 s, a crash or a nonzero exit each return the pipeline text together
    // with the tool's error output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(pipeline, QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

int sinkInputs()
{
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // Returns -1 when pactl cannot be run, takes longer than 5 s or fails, so callers can tell "no
    // answer" from "no streams".
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return -1;
    int streams = 0;
    // The short listing prints one line per stream. Blank lines, such as the empty piece after the
    // final newline, are not counted.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        streams += line.trimmed().isEmpty() ? 0 : 1;
    return streams;
}

}
