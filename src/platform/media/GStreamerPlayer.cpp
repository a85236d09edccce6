#include "platform/media/GStreamerPlayer.h"

#include "platform/Log.h"
#include "platform/media/Rmid.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include <glib.h>

namespace {

// RMID files are MIDI data with a few tags: anything larger is not one we play.
constexpr qint64 kMaxRmidBytes = 16 * 1024 * 1024;

bool isLoaded(QMediaPlayer::MediaStatus s)
{
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferingMedia
        || s == QMediaPlayer::BufferedMedia;
}

}

GStreamerPlayer::GStreamerPlayer(QObject* parent)
    : MediaPlayer(parent)
{
}

GStreamerPlayer::~GStreamerPlayer()
{
    release();
}

QString GStreamerPlayer::busyText()
{
    return QStringLiteral("The player is still opening another file.");
}

QString GStreamerPlayer::timeoutText(const QString& path, int ms)
{
    return QStringLiteral("\"%1\" did not open within %2 ms.").arg(path).arg(ms);
}

QString GStreamerPlayer::noMidiDataText(const QString& path)
{
    return QStringLiteral("\"%1\" holds no complete MIDI data.").arg(path);
}

QString GStreamerPlayer::tooLargeText(const QString& path)
{
    return QStringLiteral("\"%1\" is too large for a MIDI file.").arg(path);
}

QString GStreamerPlayer::notOpenedText(const QString& path)
{
    return QStringLiteral("\"%1\" could not be opened.").arg(path);
}

void GStreamerPlayer::setFileName(const QString& path)
{
    // A timer that ticks during the wait below must not start a second open.
    if (m_opening)
        throw GlimmerlyError(busyText());
    release();
    if (path.isEmpty())
        return;

    QPointer<GStreamerPlayer> self(this);
    m_opening = true;
    m_fileName = path;
    try {
        open(path);
    } catch (...) {
        if (self) {
            m_opening = false;
            release();
        }
        throw;
    }
    m_opening = false;
    m_held = true;
}

void GStreamerPlayer::open(const QString& path)
{
    // A pipe or device would block the decoder, or never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw GlimmerlyError(notRegularFileText(path));

    const QUrl url = QUrl::fromLocalFile(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && Rmid::isRmid(file.peek(12))) {
        if (file.size() > kMaxRmidBytes)
            throw GlimmerlyError(tooLargeText(path));
        const std::optional<QByteArray> data = Rmid::midiData(file.readAll());
        if (!data)
            throw GlimmerlyError(noMidiDataText(path));
        // Played from memory: nothing is written to disk.
        m_midi = std::make_unique<QBuffer>();
        m_midi->setData(*data);
        m_midi->open(QIODevice::ReadOnly);
    }
    file.close();

    // A fresh decoder for every file: reports still queued from the file before (a
    // refused file reports twice) can then never be taken for this file's.
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    // Without an output the player stays "playing" at position 0 and never ends.
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString& text) {
            qCDebug(lcMedia) << "player error:" << text;
            // The decoder often follows a useful reason with a generic one: keep the first.
            if (m_opening) {
                if (m_firstError.isEmpty())
                    m_firstError = text.isEmpty() ? notOpenedText(m_fileName) : text;
            } else if (m_held) {
                onPlaybackFailed();
            }
        });
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                onEndOfMedia();
        });

    m_firstError.clear();
    const auto settled = [this] {
        const QMediaPlayer::MediaStatus s = m_player->mediaStatus();
        return !m_firstError.isEmpty() || s == QMediaPlayer::InvalidMedia || isLoaded(s);
    };

    QPointer<GStreamerPlayer> self(this);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (settled())
            loop.quit();
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    clock.start();
    if (m_midi)
        m_player->setSourceDevice(m_midi.get(), url); // the URL only names the stream
    else
        m_player->setSource(url);
    if (!settled()) {
        limit.start(m_openLimitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!self)
        throw GlimmerlyError(notOpenedText(path));

    if (!m_firstError.isEmpty())
        throw GlimmerlyError(m_firstError);
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status == QMediaPlayer::InvalidMedia)
        throw GlimmerlyError(notOpenedText(path));
    if (!isLoaded(status))
        throw GlimmerlyError(timeoutText(path, m_openLimitMs));
    qCDebug(lcMedia) << "opened" << path << "in" << clock.elapsed() << "ms, length"
                     << m_player->duration() << "ms";
}

void GStreamerPlayer::release()
{
    m_held = false;
    m_ended = false;
    m_endTime = 0;
    m_fileName.clear();
    if (m_failed) {
        // A pipeline whose output failed is never stopped or torn down: its sink thread may
        // still be reporting the failure, and a state change made from here then waits on
        // that thread while it waits on the state change, for good. It is let go as it
        // stands, with the MIDI buffer it may still read; this happens once per lost
        // sound server, not per track.
        m_failed = false;
        if (m_player)
            m_player->disconnect(this);
        (void)m_player.release();
        (void)m_output.release();
        (void)m_midi.release();
        useFreshSoundServerConnection();
        return;
    }
    // The decoder goes first: it reads the MIDI buffer and plays into the output.
    if (m_player) {
        // Qt's GStreamer player, when destroyed while it holds a source, tears its pipeline
        // down after its own members are gone, and the decoder's pad-removed callback then
        // runs on the destroyed player. With the source cleared first, the decoder leaves
        // the pipeline while the player is whole.
        m_player->disconnect(this);
        m_player->setSource(QUrl());
    }
    m_player.reset();
    m_output.reset();
    m_midi.reset();
}

// GStreamer's PulseAudio sink shares one server connection among all sinks of a process with
// the same client name, and forgets it only when its last sink is gone. The pipeline let go
// above still holds the connection that broke, so every later sink would be handed that dead
// connection ("Failed to connect: Connection terminated") and no track would play again, even
// with the server back. The client name comes from GLib's program name, read when a sink is
// made: a new name gives the next sinks a connection of their own.
void GStreamerPlayer::useFreshSoundServerConnection()
{
    static int connections = 1;
    const QString base = QCoreApplication::applicationName().isEmpty()
        ? QStringLiteral("glimmerly")
        : QCoreApplication::applicationName();
    const QByteArray name = QStringLiteral("%1 (%2)").arg(base).arg(++connections).toUtf8();
    g_set_prgname(name.constData());
    qCDebug(lcMedia) << "next sound server connection as" << name;
}

void GStreamerPlayer::onEndOfMedia()
{
    if (!m_held)
        return;
    // The decoder's last position may fall short of the length: the end is the length.
    const qint64 length = m_player->duration();
    m_endTime = length > 0 ? length : std::max<qint64>(0, m_player->position());
    m_ended = true;
    qCDebug(lcMedia) << "end of" << m_fileName << "at" << m_player->position() << "of"
                     << length << "ms";
}

// An error while the track plays (most often the sound server going away): the track has
// ended where it stood. Qt's player would go on reporting that it plays, and the playlist
// would wait for it for ever.
void GStreamerPlayer::onPlaybackFailed()
{
    if (m_failed)
        return;
    m_failed = true;
    m_endTime = std::max<qint64>(0, m_player->position());
    m_ended = true;
    qCDebug(lcMedia) << "playing" << m_fileName << "failed at" << m_endTime << "ms";
}

void GStreamerPlayer::play()
{
    // A failed track does not play again; setFileName() gives it a fresh decoder.
    if (!m_held || m_failed)
        return;
    m_ended = false;
    m_endTime = 0;
    m_player->play();
}

void GStreamerPlayer::stop()
{
    if (!m_held || m_failed)
        return;
    m_ended = false;
    m_endTime = 0;
    m_player->stop();
}

void GStreamerPlayer::pause()
{
    if (!m_held || m_ended || m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    m_player->pause();
}

GStreamerPlayer::State GStreamerPlayer::state() const
{
    if (!m_held)
        return State::Unavailable;
    if (!m_ended && m_player->playbackState() == QMediaPlayer::PlayingState)
        return State::Playing;
    if (!m_ended && m_player->playbackState() == QMediaPlayer::PausedState)
        return State::Paused;
    return State::Stopped;
}

QString GStreamerPlayer::title() const
{
    return m_held ? m_player->metaData().stringValue(QMediaMetaData::Title).trimmed() : QString();
}

qint64 GStreamerPlayer::currentTime() const
{
    if (!m_held)
        return 0;
    if (m_ended)
        return m_endTime;
    const qint64 position = std::max<qint64>(0, m_player->position());
    const qint64 length = m_player->duration();
    // Before the end arrives the position stays short of the length, even when the
    // decoder already reads the full length.
    return length > 0 ? std::min(position, length - 1) : position;
}

qint64 GStreamerPlayer::duration() const
{
    if (!m_held)
        return 0;
    if (m_ended)
        return m_endTime;
    const qint64 length = m_player->duration();
    return length > 0 ? length : -1; // not known yet (some MP3 tell it only while playing)
}
