#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests, on a thread of its own so that it
// answers while the test's thread waits inside a download. Each path has a canned answer;
// every request's line and headers are recorded for the test to read.
//
// Answers by path:
//   /pic/<name>      200, the bytes set with setPicture(<name>, bytes), image/* type
//   /cookie/<name>   as /pic/<name>, and a Set-Cookie: session=<name>; Path=/
//   /html            200, an HTML page
//   /empty           200 with no body
//   /missing         404
//   /redirect/<name> 302 to /pic/<name>
//   /stall           200 headers with a Content-Length, then nothing
//   /trickle         200 headers, then a byte every 100 ms without end
//   /big             200, 12 MiB of bytes
//   /bomb            200, gzip-encoded: a small body that inflates to 64 MiB of zeros
// Anything else is 404.
#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>

class HttpTestServer {
public:
    struct Request {
        QByteArray line;                   // "GET /pic/a HTTP/1.1"
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    HttpTestServer();
    ~HttpTestServer();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

    void setPicture(const QByteArray& name, const QByteArray& bytes);
    // A PNG of one colour, to serve.
    static QByteArray png(QColor colour, QSize size = {64, 48});
    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();

private:
    friend class HttpTestConnection;
    QByteArray picture(const QByteArray& name) const;
    void record(const Request& r);

    QThread m_thread;
    QObject* m_context = nullptr; // lives on the server's thread
    class QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QHash<QByteArray, QByteArray> m_pictures;
    QList<Request> m_requests;
};
