#pragma once
// The music player as the desktop's media keys, sound menus and panels reach it: published on
// the session bus as an MPRIS 2 player, under org.mpris.MediaPlayer2.glimmerly (or, when
// another instance holds that name, under the same name with ".instance<pid>" appended, as
// the MPRIS convention has it). Its owner says what the player does through MusicControls;
// this header carries no D-Bus type, so a window can own one without the bus in sight.
//
// Without a session bus publish() does nothing and says nothing: the program runs on as
// before. While published, the state is read again four times a second and every change of
// status, track or "can go next" is announced on the bus (PropertiesChanged), so that panels
// follow what the playlist timer and the Open button do too.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct MusicControls {
    enum class Status { Stopped, Playing, Paused };

    // What the player is doing, and the track it holds (empty path: none).
    std::function<Status()> status;
    std::function<QString()> trackPath;
    // The held track's title from its tags, empty when it has none.
    std::function<QString()> trackTitle;
    // The held track's length in milliseconds; 0 or less when not known.
    std::function<qint64()> trackLength;
    // Whether next() has a track to go on to.
    std::function<bool()> canGoNext;

    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> stop;
    std::function<void()> next;
    // Brings the program's main window to the front.
    std::function<void()> raise;

    // The MIME types of the files the player opens, for the bus's SupportedMimeTypes.
    QStringList mimeTypes;
};

class MediaKeys : public QObject {
    Q_OBJECT
public:
    static QString serviceName(); // org.mpris.MediaPlayer2.glimmerly
    static QString objectPath();  // /org/mpris/MediaPlayer2

    explicit MediaKeys(MusicControls controls, QObject* parent = nullptr);
    ~MediaKeys() override;

    // Registers the player on the session bus. False, quietly, when there is no session bus
    // or no name could be had; then nothing else happens.
    bool publish();
    // The bus name held, empty while not published.
    QString busName() const;

    // The title the bus shows for a track: its tags' title, else its file name.
    static QString displayTitle(const QString& path, const QString& tagTitle);

    // Reads the state again and announces what changed (the timer does this by itself).
    void refresh();

private:
    class Bus;
    std::unique_ptr<Bus> m_bus;
};
