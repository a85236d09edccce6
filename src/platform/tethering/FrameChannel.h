#pragma once
// One TCP connection that speaks tethering frames: every frame read is checked, and a
// malformed or oversized one closes this connection and nothing else. Internal to the
// tethering layer.
#include "platform/tethering/TetheringWire.h"

#include <QHostAddress>
#include <QObject>

class QTcpSocket;

namespace tethering {

class FrameChannel : public QObject {
    Q_OBJECT
public:
    // Takes over an accepted socket.
    explicit FrameChannel(QTcpSocket* socket, QObject* parent = nullptr);
    // Opens a connection; connected() or closed() follows.
    static FrameChannel* open(const QHostAddress& host, quint16 port, QObject* parent);
    ~FrameChannel() override;

    void send(const wire::Message& message);
    // Frames made ready by the caller, written as they are, in one write: the socket hands
    // its buffer to the system one write at a time per turn of the event loop, so a stream's
    // chunks go in batches.
    void sendFrames(const QByteArray& frames);
    // Writes the message, then closes once it is out. The channel stops reporting at once
    // and deletes itself when the socket has closed (or after a few seconds).
    void sendAndClose(const wire::Message& message);
    // Closes now, dropping anything not yet written; closed() follows at once.
    void close();

    bool isOpen() const { return !m_closed; }
    qint64 bytesToWrite() const;
    QHostAddress peerAddress() const;

signals:
    void connected();
    void received(const tethering::wire::Message& message);
    void written();
    void closed();

private:
    void onReadyRead();
    void finish();

    QTcpSocket* m_socket;
    wire::FrameReader m_reader;
    bool m_closed = false;
};

// "address:port" split; false when it is not one.
bool parseConnectionString(const QString& text, QHostAddress& host, quint16& port);

} // namespace tethering
