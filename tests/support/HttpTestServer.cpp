/*
 * A local HTTP/1.1 server for tests whose socket work all runs on a thread of its own, while the
 * test's thread sets pictures and reads what was asked. Each HttpTestConnection gathers a client's
 * bytes until a blank line, records the request through the server, and writes the answer its path
 * selects. The constructor and destructor each block until their setup or teardown has run on the
 * server's thread. The pictures and the request log are the only state both threads touch, and
 * every access to them holds m_mutex.
 */
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace {

// Builds a gzip stream of `size` zero bytes by feeding one 1 MiB buffer of zeros through deflate
// again and again; for 64 MiB that is 64 passes, and the pass that brings `left` to 0 finishes the
// stream.
QByteArray gzipOfZeros(qint64 size)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); // 16: a gzip wrapper
    QByteArray zeros(1 << 20, '\0'), out;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // The condition is `>= 0` so that a size of 0 still makes one pass, with n = 0 and `last`
    // true, and a valid empty gzip stream comes out.
    for (qint64 left = size; left >= 0;) {
        const int n = int(std::min<qint64>(left, zeros.size()));
        left -= n;
        const bool last = left == 0;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(n);
        // Deflate is called again as long as it fills the whole 64 KiB output chunk, since a full
        // chunk may mean more output is waiting.
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = uInt(chunk.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk.constData(), chunk.size() - int(z.avail_out));
        } while (z.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

QByteArray response(int status, const QByteArray& reason, const QByteArray& headers, const QByteArray& body)
{
    // Content-Length always comes from the body, so a body of the size it states ends each answer
    // and the connection can carry the next one.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// One client connection: reads requests and answers them, on the server's thread.
class HttpTestConnection : public QObject {
public:
    // The connection has no parent; it deletes itself and its socket once the client disconnects.
    HttpTestConnection(HttpTestServer* server, QTcpSocket* socket) : m_server(server), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { readRequests(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            m_socket->deleteLater();
            deleteLater();
        });
    }

private:
    void readRequests()
    {
        m_buffer += m_socket->readAll();
        // Handles every complete header block in the buffer; an incomplete one stays buffered
        // until more bytes arrive. Lines are split on '\n' and trimmed, which drops each '\r'.
        for (qsizetype end; (end = m_buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QList<QByteArray> lines = m_buffer.left(end).split('\n');
            m_buffer.remove(0, end + 4);
            HttpTestServer::Request r;
            r.line = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // A line without a colon, or one starting with one, is skipped; names are
                // lower-cased, so a repeated name keeps its last value.
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Recorded before the answer is written, so a test that has received an answer also
            // finds its request in the log.
            m_server->record(r);
            // The path is the request line's second word; when there is none it is empty and gets
            // a 404.
            answer(r.line.split(' ').value(1));
        }
    }

    void answer(const QByteArray& path)
    {
        auto name = [&](const char* prefix) { return path.mid(qstrlen(prefix)); };
        if (path.startsWith("/pic/") || path.startsWith("/cookie/")) {
            const QByteArray picName = name(path.startsWith("/pic/") ? "/pic/" : "/cookie/");
            const QByteArray bytes = m_server->picture(picName);
            // QHash::value gives a null array for a name never set, which is told apart from a set
            // picture.
            if (bytes.isNull()) {
                m_socket->write(response(404, "Not Found", "", "no such picture"));
                return;
            }
            QByteArray headers = "Content-Type: image/png\r\n";
            if (path.startsWith("/cookie/"))
                headers += "Set-Cookie: session=" + picName + "; Path=/\r\n";
            m_socket->write(response(200, "OK", headers, bytes));
        } else if (path == "/html") {
            m_socket->write(response(200, "OK", "Content-Type: text/html\r\n",
                                     "<!DOCTYPE html><html><body><p>Not a picture</p></body></html>"));
        } else if (path == "/empty") {
            m_socket->write(response(200, "OK", "Content-Type: image/jpeg\r\n", ""));
        } else if (path.startsWith("/redirect/")) {
            m_socket->write(response(302, "Found", "Location: /pic/" + name("/redirect/") + "\r\n", ""));
        } else if (path == "/stall") {
            // Headers promise 1000 bytes and none follow, so the client waits on the body.
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n");
        } else if (path == "/trickle") {
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000000\r\n\r\n");
            // The timer is a child of the connection, so the trickle stops when the connection is
            // deleted.
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { m_socket->write("x"); });
            timer->start(100);
        } else if (path == "/big") {
            m_socket->write(response(200, "OK", "Content-Type: image/png\r\n", QByteArray(12 << 20, 'x')));
        } else if (path == "/bomb") {
            // Built once, on the first /bomb request, and kept for the process's lifetime.
            static const QByteArray bomb = gzipOfZeros(qint64(64) << 20);
            m_socket->write(response(200, "OK", "Content-Type: image/png\r\nContent-Encoding: gzip\r\n", bomb));
        } else {
            m_socket->write(response(404, "Not Found", "", "not here"));
        }
    }

    HttpTestServer* m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
};

// The blocking call returns only after the listener exists on the server's thread, so m_port is
// set when the constructor ends; port 0 lets the system choose a free one.
HttpTestServer::HttpTestServer()
{
    m_context = new QObject();
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QTcpServer();
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                // Each pending socket gets its own connection object, created on the server's
                // thread.
                while (QTcpSocket* s = m_server->nextPendingConnection())
                    new HttpTestConnection(this, s);
            });
        },
        Qt::BlockingQueuedConnection);
}

// The listener and the context are deleted on the thread they live on, and only then is the thread
// stopped.
HttpTestServer::~HttpTestServer()
{
    QMetaObject::invokeMethod(m_context, [this] {
        delete m_server;
        delete m_context;
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

// The image is encoded into memory; the returned bytes are what a /pic/ request serves once set
// with setPicture.
QByteArray HttpTestServer::png(QColor colour, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QString HttpTestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void HttpTestServer::setPicture(const QByteArray& name, const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    m_pictures.insert(name, bytes);
}

QByteArray HttpTestServer::picture(const QByteArray& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_pictures.value(name);
}

void HttpTestServer::record(const Request& r)
{
    QMutexLocker lock(&m_mutex);
    m_requests << r;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int HttpTestServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

void HttpTestServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}
