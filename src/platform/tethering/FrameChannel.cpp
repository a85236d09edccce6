/*
 * Wraps a QTcpSocket that it reparents to itself and turns the socket's signals into its own. Each
 * readyRead feeds a wire::FrameReader, whose complete messages go out as received(). Disconnection
 * and socket errors both lead to finish, which marks the channel closed, aborts the socket and
 * emits closed() once. m_closed guards every send and stops the read loop, so nothing more is
 * written or reported after close, finish or sendAndClose.
 */
#include "platform/tethering/FrameChannel.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace tethering {

FrameChannel::FrameChannel(QTcpSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::connected, this, &FrameChannel::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &FrameChannel::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FrameChannel::written);
    connect(m_socket, &QTcpSocket::disconnected, this, &FrameChannel::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &FrameChannel::finish);
}

FrameChannel* FrameChannel::open(const QHostAddress& host, quint16 port, QObject* parent)
{
    // The socket has no parent until the constructor adopts it, and from then on it is deleted
    // with the channel.
    auto* socket = new QTcpSocket;
    auto* channel = new FrameChannel(socket, parent);
    // Connecting only after the channel exists means its connected and error handlers are already
    // wired when those signals come.
    socket->connectToHost(host, port);
    return channel;
}

FrameChannel::~FrameChannel() = default;

void FrameChannel::send(const wire::Message& message)
{
    if (!m_closed)
        m_socket->write(wire::frame(message));
}

void FrameChannel::sendFrames(const QByteArray& frames)
{
    if (!m_closed)
        m_socket->write(frames);
}

void FrameChannel::sendAndClose(const wire::Message& message)
{
    if (m_closed)
        return;
    // Marking the channel closed, cutting every connection to its signals and the socket's links
    // to it, and leaving its parent lets the owner forget it: nothing more is reported, and
    // deleting the parent no longer takes the channel down while the last frame is going out.
    m_closed = true;
    disconnect(this, nullptr, nullptr, nullptr);
    m_socket->disconnect(this);
    setParent(nullptr);
    m_socket->write(wire::frame(message));
    m_socket->flush();
    // Deleted when the peer finishes disconnecting, or after the 5000 ms timer if it never does;
    // the timer uses this object as its context, so it does not fire after the deletion.
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(5000, this, &QObject::deleteLater);
    m_socket->disconnectFromHost();
}

void FrameChannel::close()
{
    if (m_closed)
        return;
    // abort may already emit disconnected, which reaches finish; the direct call then returns
    // early, so closed() comes once either way.
    m_socket->abort();
    finish();
}

qint64 FrameChannel::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

QHostAddress FrameChannel::peerAddress() const
{
    return m_socket->peerAddress();
}

void FrameChannel::onReadyRead()
{
    // Read in bounded pieces and take the frames out after each, so that the buffer never
    // holds much more than one frame.
    QPointer<FrameChannel> self(this);
    while (self && !m_closed && m_socket->bytesAvailable() > 0) {
        m_reader.append(m_socket->read(1024 * 1024));
        wire::Message message;
        for (;;) {
            const auto status = m_reader.next(message);
            if (status == wire::FrameReader::Status::NeedMore)
                break;
            if (status == wire::FrameReader::Status::Broken) {
                close();
                return;
            }
            emit received(message);
            if (!self || m_closed)
                return;
        }
    }
}

void FrameChannel::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    m_socket->abort();
    emit closed();
}

bool parseConnectionString(const QString& text, QHostAddress& host, quint16& port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number == 0 || number > 65535 || !host.setAddress(text.left(colon)))
        return false;
    port = quint16(number);
    return true;
}

} // namespace tethering
