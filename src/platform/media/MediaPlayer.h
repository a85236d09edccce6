#pragma once
// The music player as the show uses it: one audio file held at a time, played, stopped, its
// state, position and length in milliseconds. Two drivers stand behind it:
// GStreamerPlayer, which plays through the desktop's sound server, and NullPlayer, which plays
// silently on a clock that its user steps.
//
// The contract both keep:
// - setFileName() releases the file held before and returns once the new one is held, its
//   length known from then on where the file tells it; a file that can't be opened raises
//   GlimmerlyError with the reason, and then no file is held (state Unavailable, both times
//   0). An empty path just releases.
// - currentTime() equals duration() only once the track has played to its end, and then until
//   the next play() or stop(); a length that is not known yet reads -1, never 0.
// - play(), pause() and stop() are no-ops while no file is held; stop() rewinds and keeps
//   the file; pause() holds a playing track where it is (state Paused), and play() goes on
//   from there.
// - title() is the held track's title from its tags, empty when it has none (or none is held).
#include <QObject>
#include <QString>

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { Unavailable, Playing, Stopped, Paused };
    Q_ENUM(State)

    // Which driver create() makes.
    enum class Driver { GStreamer, Null };
    // The driver for the players made from now on (GStreamer unless set): tests that are not
    // about sound choose the null driver before they create the windows.
    static void setDriver(Driver driver);
    static Driver driver();
    static MediaPlayer* create(QObject* parent = nullptr);

    using QObject::QObject;

    // The path of the file held, empty when none is held.
    virtual QString fileName() const = 0;
    virtual void setFileName(const QString& path) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual State state() const = 0;
    virtual qint64 currentTime() const = 0;
    virtual qint64 duration() const = 0;
    virtual QString title() const = 0;

    // The reason given for a path that is not a regular file (both drivers refuse those).
    static QString notRegularFileText(const QString& path);
};
