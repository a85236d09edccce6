#pragma once
// Audio files made by the media tests: WAV, MIDI and RIFF MIDI written here, the
// compressed types encoded by gst-launch-1.0 (GStreamer's own encoders).
#include <QByteArray>
#include <QString>

namespace Fixtures {

// 16-bit stereo PCM at 44.1 kHz: a quiet 440 Hz tone of `ms` milliseconds.
QByteArray wav(int ms);
// A format-0 MIDI file at 120 beats a minute: one note held for `ms` milliseconds.
QByteArray midi(int ms);
// A RIFF chunk: id, little-endian size, body, a pad byte after an odd-sized body.
QByteArray chunk(const char* id, const QByteArray& body);
// "RIFF" <size> "RMID" followed by the given chunks.
QByteArray rmid(const QByteArray& chunks);
// The LIST INFO chunk that tools commonly put before "data", with an odd-length title
// so that the pad byte is exercised.
QByteArray infoList();

bool write(const QString& path, const QByteArray& bytes);

// Encodes a `ms` millisecond tone with the gst-launch-1.0 element chain `encoder`
// (for example "lamemp3enc ! xingmux"). Returns an empty string on success, else why not.
QString encode(const QString& path, const QString& encoder, int ms);

// Streams that the sound server plays at this moment, or -1 when it can't be asked.
int sinkInputs();

}
