/*
 * Publishes the music player on the D-Bus session bus as an MPRIS 2 player. A hidden Bus object
 * holds the MusicControls, the exported root object and the last announced Snapshot; RootAdaptor
 * and PlayerAdaptor hang off that root and answer property reads and commands by calling the
 * controls. Property reads and refreshes build a fresh Snapshot through Bus::read, and refresh
 * compares it with the announced one and sends a PropertiesChanged signal naming only what
 * differs. publish must succeed before refresh does anything, and the destructor gives the object
 * path and name back only when a name was held.
 */
#include "platform/desktop/MediaKeys.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The track id that media-key clients read as "no track is loaded".
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr int RefreshMs = 250;

// Stopped shares the fallback return below, which also covers any value outside the three named
// ones.
QString statusText(MusicControls::Status s)
{
    switch (s) {
    case MusicControls::Status::Playing:
        return QStringLiteral("Playing");
    case MusicControls::Status::Paused:
        return QStringLiteral("Paused");
    case MusicControls::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// The state as the bus shows it, read at once so that changes can be found by comparing.
struct Snapshot {
    QString status = QStringLiteral("Stopped");
    QVariantMap metadata;
    bool canGoNext = false;
};

} // namespace

// org.mpris.MediaPlayer2: the program as a whole.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    RootAdaptor(QObject* parent, const MusicControls& controls) : QDBusAbstractAdaptor(parent), m_controls(controls) {}

    bool canQuit() const { return false; } // the program ends from its own window only
    // Offered only when the owner supplied a raise function.
    bool canRaise() const { return bool(m_controls.raise); }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Glimmerly"); }
    QString desktopEntry() const { return QStringLiteral("org.glimmerly.Glimmerly"); } // its .desktop file
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const { return m_controls.mimeTypes; }

public Q_SLOTS:
    void Raise()
    {
        if (m_controls.raise)
            m_controls.raise();
    }
    void Quit() {}

private:
    // Refers to Bus::controls; root, which owns this adaptor, is declared after controls in Bus
    // and so is destroyed first.
    const MusicControls& m_controls;
};

// org.mpris.MediaPlayer2.Player: the music player.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // `afterCommand` runs after each command (a signal of an adaptor would go on the bus).
    // `now` reads the state as it is at the moment of asking.
    PlayerAdaptor(QObject* parent, const MusicControls& controls, std::function<Snapshot()> now,
                  std::function<void()> afterCommand)
        : QDBusAbstractAdaptor(parent), m_controls(controls), m_now(std::move(now)), m_afterCommand(std::move(afterCommand))
    {
    }

    // Each getter calls m_now, so a bus read reports the state at that moment rather than at the
    // last refresh.
    QString playbackStatus() const { return m_now().status; }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return m_now().metadata; }
    double volume() const { return 1.0; }
    qlonglong position() const { return 0; } // the player is not sought: no position is kept
    bool canGoNext() const { return m_now().canGoNext; }
    bool canGoPrevious() const { return false; } // the playlist goes one way only
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

Q_SIGNALS:
    void Seeked(qlonglong position);

public Q_SLOTS:
    void Play() { call(m_controls.play); }
    void Pause() { call(m_controls.pause); }
    void Stop() { call(m_controls.stop); }
    void Next() { call(m_controls.next); }
    void PlayPause()
    {
        // Without a status function the player counts as not playing, so PlayPause plays.
        call(m_controls.status && m_controls.status() == MusicControls::Status::Playing ? m_controls.pause
                                                                                         : m_controls.play);
    }
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

private:
    // afterCommand runs even when the owner gave no function for the command, so a refresh is
    // still queued.
    void call(const std::function<void()>& action)
    {
        if (action)
            action();
        if (m_afterCommand)
            m_afterCommand();
    }

    const MusicControls& m_controls;
    std::function<Snapshot()> m_now;
    std::function<void()> m_afterCommand;
};

class MediaKeys::Bus {
public:
    MusicControls controls;
    Snapshot shown; // the state as last announced on the bus
    QObject root; // the exported object that carries both adaptors
    PlayerAdaptor* player = nullptr;
    QTimer refreshTimer;
    QString busName;
    // lastPath and trackSerial give each newly held track a fresh trackid: the serial goes up
    // whenever the path differs from the one last read.
    QString lastPath;
    int trackSerial = 0;

    Snapshot read()
    {
        Snapshot s;
        if (controls.status)
            s.status = statusText(controls.status());
        s.canGoNext = controls.canGoNext && controls.canGoNext();
        const QString path = controls.trackPath ? controls.trackPath() : QString();
        // Any change counts, to and from an empty path as well: starting with none, holding a.mp3,
        // then b.mp3, then a.mp3 again gives serials 1, 2 and 3. Property reads call this too, so
        // they can advance the serial before the timer does.
        if (path != lastPath) {
            lastPath = path;
            ++trackSerial;
        }
        // With no track, the metadata holds only the NoTrack id, so title, url and length drop off
        // the bus.
        if (path.isEmpty()) {
            s.metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(NoTrack)));
            return s;
        }
        s.metadata.insert(QStringLiteral("mpris:trackid"),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/glimmerly/Track/%1").arg(trackSerial))));
        s.metadata.insert(QStringLiteral("xesam:title"),
            displayTitle(path, controls.trackTitle ? controls.trackTitle() : QString()));
        // Made absolute first so the file URL does not depend on the current directory.
        s.metadata.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
        const qint64 ms = controls.trackLength ? controls.trackLength() : 0;
        // A length of 3000 ms is sent as 3000000; an unknown length leaves the key out.
        if (ms > 0)
            s.metadata.insert(QStringLiteral("mpris:length"), qlonglong(ms) * 1000); // microseconds
        return s;
    }
};

QString MediaKeys::serviceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.glimmerly");
}

QString MediaKeys::objectPath()
{
    return QStringLiteral("/org/mpris/MediaPlayer2");
}

QString MediaKeys::displayTitle(const QString& path, const QString& tagTitle)
{
    const QString title = tagTitle.trimmed();
    return title.isEmpty() ? QFileInfo(path).fileName() : title;
}

MediaKeys::MediaKeys(MusicControls controls, QObject* parent) : QObject(parent), m_bus(std::make_unique<Bus>())
{
    m_bus->controls = std::move(controls);
}

MediaKeys::~MediaKeys()
{
    // Only a published instance holds a name and an object path to give back.
    if (!m_bus->busName.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath());
        bus.unregisterService(m_bus->busName);
    }
}

QString MediaKeys::busName() const
{
    return m_bus->busName;
}

bool MediaKeys::publish()
{
    // Already published: a second call registers nothing again.
    if (!m_bus->busName.isEmpty())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;

    // Taken before anything is exported, so the first refresh announces only what changed since
    // publishing.
    m_bus->shown = m_bus->read();
    // Both adaptors are children of root and are exported with it below.
    new RootAdaptor(&m_bus->root, m_bus->controls);
    // A command's effect is announced as soon as the command has returned, not at the next
    // refresh.
    m_bus->player = new PlayerAdaptor(&m_bus->root, m_bus->controls, [bus = m_bus.get()] { return bus->read(); },
                                      [this] { QMetaObject::invokeMethod(this, &MediaKeys::refresh, Qt::QueuedConnection); });
    // ExportAdaptors exposes the adaptors' properties and slots at the object path; on failure no
    // name has been taken yet.
    if (!bus.registerObject(objectPath(), &m_bus->root, QDBusConnection::ExportAdaptors))
        return false;

    // The plain name; when another instance has it, a name of this instance's own.
    QStringList names{serviceName(),
                      serviceName() + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())};
    // With process id 4242 the fallback is org.mpris.MediaPlayer2.glimmerly.instance4242; the
    // first name granted is kept.
    for (const QString& name : names) {
        if (bus.registerService(name)) {
            m_bus->busName = name;
            break;
        }
    }
    if (m_bus->busName.isEmpty()) {
        // Without a name the exported object is withdrawn again, so a failed publish leaves no
        // object on the bus.
        bus.unregisterObject(objectPath());
        return false;
    }
    connect(&m_bus->refreshTimer, &QTimer::timeout, this, &MediaKeys::refresh);
    // Polling every RefreshMs, 250 ms, catches changes the owner makes without a bus command, such
    // as the playlist moving on.
    m_bus->refreshTimer.start(RefreshMs);
    return true;
}

void MediaKeys::refresh()
{
    if (m_bus->busName.isEmpty())
        return;
    const Snapshot now = m_bus->read();
    QVariantMap changed;
    if (now.status != m_bus->shown.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.metadata != m_bus->shown.metadata)
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    if (now.canGoNext != m_bus->shown.canGoNext)
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
    // Stored even when nothing differs, so each change is announced once.
    m_bus->shown = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The PropertiesChanged arguments: the interface name, the changed values and an empty list of
    // invalidated names.
    signal << PlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

#include "MediaKeys.moc"
