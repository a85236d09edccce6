#pragma once
// TMediaPlayer: the music player of the viewer. It holds one audio file at a time (wav,
// mp3, wma, mp4 with AAC, mid, rmi), plays it through the default audio output and reports
// its state, position and length in milliseconds.
//
// What the playlist relies on:
// - setFileName() releases the file held before and returns only once the new file is
//   loaded, so its length is known from then on where the file tells it; a file that
//   can't be opened raises GlimmerlyError with the first reason given, and then no file
//   is held (state Unavailable, both times 0).
// - currentTime() equals duration() only once the track has played to its end, and then
//   always: the decoder's own position may stop short of the length (AAC, long MIDI, some
//   WMA), and a length that is not known yet reads -1, never 0.
// - play() and stop() are no-ops while no file is held.
//
// The wait inside setFileName() runs a local event loop that leaves user input queued
// and is bounded by openLimit(); timers keep ticking in it. A second setFileName() that
// such a timer makes meanwhile raises GlimmerlyError instead of starting a second open.
// A player destroyed from inside that wait makes the pending setFileName() raise.
#include "platform/Error.h"

#include <QObject>
#include <QString>
#include <memory>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { Unavailable, Playing, Stopped };
    Q_ENUM(State)

    // The longest setFileName() waits for a file to load: the first MIDI file of a run
    // loads the sound font (about 1.2 s cold here), and the playlist timer ticks every 3 s.
    static constexpr int DefaultOpenLimitMs = 2000;

    explicit TMediaPlayer(QObject* parent = nullptr);
    ~TMediaPlayer() override;

    // The path of the file held, empty when none is held.
    QString fileName() const { return m_fileName; }
    // Releases the file held and opens `path`; an empty path just releases. Raises
    // GlimmerlyError when the file is refused, when loading takes longer than openLimit(),
    // or when called again while an open is still waiting.
    void setFileName(const QString& path);

    void play();
    // Stops the track and rewinds it; the file stays held.
    void stop();

    State state() const;
    // Position and length in milliseconds; both 0 while no file is held.
    qint64 currentTime() const;
    qint64 duration() const;

    int openLimit() const { return m_openLimitMs; }
    void setOpenLimit(int ms) { m_openLimitMs = ms; }
    bool isOpening() const { return m_opening; }

    // The texts the player raises itself (others come from the decoder as they stand).
    static QString busyText();
    static QString timeoutText(const QString& path, int ms);
    static QString notRegularFileText(const QString& path);
    static QString noMidiDataText(const QString& path);
    static QString tooLargeText(const QString& path);
    static QString notOpenedText(const QString& path);

private:
    void release();
    void open(const QString& path);
    void onEndOfMedia();

    // Declared before the player, so that the player lets go of them first.
    std::unique_ptr<QBuffer> m_midi;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;

    QString m_fileName;
    bool m_held = false;
    bool m_opening = false;
    bool m_ended = false;
    qint64 m_endTime = 0;
    QString m_firstError;
    int m_openLimitMs = DefaultOpenLimitMs;
};
