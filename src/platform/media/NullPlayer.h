#pragma once
// The music player's null driver: it holds and "plays" a file without a sound server. A
// track's length is a WAV file's own (from its header), or else defaultLength(); its position
// moves only when advance() steps the clock, so a test decides when a track ends.
#include "platform/media/MediaPlayer.h"

class NullPlayer : public MediaPlayer {
    Q_OBJECT
public:
    static constexpr qint64 DefaultLengthMs = 3000;

    explicit NullPlayer(QObject* parent = nullptr);

    QString fileName() const override { return m_fileName; }
    // Holds any regular file; refuses anything else as the GStreamer driver does.
    void setFileName(const QString& path) override;
    void play() override;
    void stop() override;
    void pause() override;
    State state() const override;
    qint64 currentTime() const override;
    qint64 duration() const override;
    // The null driver reads no tags.
    QString title() const override { return {}; }

    // Moves a playing track on by `ms` (negative: nothing); at its length it ends.
    void advance(qint64 ms);

    qint64 defaultLength() const { return m_defaultLength; }
    void setDefaultLength(qint64 ms) { m_defaultLength = ms > 0 ? ms : DefaultLengthMs; }

    // A WAV file's length in milliseconds from its header; -1 when it is not one.
    static qint64 wavLength(const QString& path);

private:
    QString m_fileName;
    bool m_held = false;
    bool m_playing = false;
    bool m_paused = false;
    qint64 m_position = 0;
    qint64 m_length = 0;
    qint64 m_defaultLength = DefaultLengthMs;
};
