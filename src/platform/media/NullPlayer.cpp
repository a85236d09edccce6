/*
 * Plays files silently. setFileName() holds any regular file, with a length from a WAV header or
 * else the default, and advance() is the only thing that moves the position. m_held gates every
 * call. m_playing and m_paused tell Playing, Paused and Stopped apart, and a position at the
 * length marks a track that has ended.
 */
#include "platform/media/NullPlayer.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

NullPlayer::NullPlayer(QObject* parent) : MediaPlayer(parent) {}

qint64 NullPlayer::wavLength(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Only the first 4096 bytes are looked at, so a data chunk that starts later gives -1 and the
    // default length.
    const QByteArray head = f.read(4096);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    // Walk the chunks for the format's byte rate and the data's size.
    quint32 byteRate = 0;
    qint64 at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        if (id == "fmt " && at + 8 + 12 <= head.size())
            byteRate = qFromLittleEndian<quint32>(head.constData() + at + 8 + 8);
        if (id == "data")
            return byteRate ? qint64(size) * 1000 / byteRate : -1;
        // An odd chunk size skips one pad byte, so the next chunk header is found on an even
        // offset.
        at += 8 + qint64(size) + (size & 1);
    }
    return -1;
}

void NullPlayer::setFileName(const QString& path)
{
    m_fileName.clear();
    m_held = m_playing = m_paused = false;
    m_position = m_length = 0;
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile())
        throw GlimmerlyError(notRegularFileText(path));
    const qint64 wav = wavLength(path);
    m_length = wav > 0 ? wav : m_defaultLength;
    m_fileName = path;
    m_held = true;
}

void NullPlayer::play()
{
    if (!m_held)
        return;
    // A finished track has its position at its length, so this is how play() after the end starts
    // over while a paused one resumes.
    if (m_position >= m_length)
        m_position = 0; // played to its end before: from the start again
    m_playing = true;
    m_paused = false;
}

void NullPlayer::stop()
{
    if (!m_held)
        return;
    m_playing = m_paused = false;
    m_position = 0;
}

void NullPlayer::pause()
{
    if (!m_held || !m_playing)
        return;
    m_playing = false;
    m_paused = true;
}

void NullPlayer::advance(qint64 ms)
{
    if (!m_held || !m_playing || ms < 0)
        return;
    m_position = std::min(m_length, m_position + ms);
    if (m_position >= m_length)
        m_playing = false;
}

MediaPlayer::State NullPlayer::state() const
{
    if (!m_held)
        return State::Unavailable;
    if (m_playing)
        return State::Playing;
    return m_paused ? State::Paused : State::Stopped;
}

qint64 NullPlayer::currentTime() const
{
    return m_held ? m_position : 0;
}

qint64 NullPlayer::duration() const
{
    return m_held ? m_length : 0;
}
