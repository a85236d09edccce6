#pragma once
// The music player's GStreamer driver (through Qt Multimedia): it holds one audio file at a
// time (wav, mp3, wma, mp4 with AAC, mid, rmi), plays it through the default audio output and
// reports its state, position and length in milliseconds.
//
// What the playlist relies on (MediaPlayer's contract, as this driver keeps it):
// - setFileName() releases the file held before and returns only once the new file is
//   loaded, so its length is known from then on where the file tells it; a file that
//   can't be opened raises GlimmerlyError with the first reason given, and then no file
//   is held (state Unavailable, both times 0).
// - currentTime() equals duration() only once the track has played to its end, and then
//   always: the decoder's own position may stop short of the length (AAC, long MIDI, some
//   WMA), and a length that is not known yet reads -1, never 0.
// - play(), pause() and stop() are no-ops while no file is held.
// - An error while a track plays (the sound server went away, say) ends the track there:
//   state() reports Stopped and currentTime() equals duration(), so the playlist goes on.
//
// The wait inside setFileName() runs a local event loop that leaves user input queued
// and is bounded by openLimit(); timers keep ticking in it. A second setFileName() that
// such a timer makes meanwhile raises GlimmerlyError instead of starting a second open.
// A player destroyed from inside that wait makes the pending setFileName() raise.
#include "platform/Error.h"
#include "platform/media/MediaPlayer.h"

#include <QString>
#include <memory>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

class GStreamerPlayer : public MediaPlayer {
    Q_OBJECT
public:
    // The longest setFileName() waits for a file to load: the first MIDI file of a run
    // loads the sound font (about 1.2 s cold here), and the playlist timer ticks every 3 s.
    static constexpr int DefaultOpenLimitMs = 2000;

    explicit GStreamerPlayer(QObject* parent = nullptr);
    ~GStreamerPlayer() override;

    QString fileName() const override { return m_fileName; }
    // Also raises GlimmerlyError when loading takes longer than openLimit(), or when called
    // again while an open is still waiting.
    void setFileName(const QString& path) override;
    void play() override;
    void stop() override;
    void pause() override;
    State state() const override;
    qint64 currentTime() const override;
    qint64 duration() const override;
    QString title() const override;

    int openLimit() const { return m_openLimitMs; }
    void setOpenLimit(int ms) { m_openLimitMs = ms; }
    bool isOpening() const { return m_opening; }

    // The texts the player raises itself (others come from the decoder as they stand).
    static QString busyText();
    static QString timeoutText(const QString& path, int ms);
    using MediaPlayer::notRegularFileText;
    static QString noMidiDataText(const QString& path);
    static QString tooLargeText(const QString& path);
    static QString notOpenedText(const QString& path);

private:
    void release();
    void open(const QString& path);
    void onEndOfMedia();
    void onPlaybackFailed();
    static void useFreshSoundServerConnection();

    // Declared before the player, so that the player lets go of them first.
    std::unique_ptr<QBuffer> m_midi;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;

    QString m_fileName;
    bool m_held = false;
    bool m_opening = false;
    bool m_ended = false;
    bool m_failed = false; // the output failed while the track played
    qint64 m_endTime = 0;
    QString m_firstError;
    int m_openLimitMs = DefaultOpenLimitMs;
};
