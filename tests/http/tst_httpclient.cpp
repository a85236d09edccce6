// The HTTP client against a real HTTP server on 127.0.0.1: the headers it sends, the cookies
// it keeps, and every way a GET can fail, each a failure with a reason, never a hang.
#include "platform/http/HttpClient.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

class TestHttpClient : public QObject {
    Q_OBJECT

    HttpTestServer m_server;
    QByteArray m_red = HttpTestServer::png(Qt::red);

    static HttpClient* client(QObject* parent)
    {
        auto* c = new HttpClient(parent);
        c->setAccept("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        c->setUserAgent("Mozilla/3.0 (compatible; Indy Library)");
        return c;
    }

private slots:
    void initTestCase() { m_server.setPicture("red", m_red); }
    void init() { m_server.clearRequests(); }

    // The headers as set, nothing the client should not send, and a cookie set by one reply
    // sent with the next request; every GET a request of its own.
    void headersAndCookies()
    {
        QObject owner;
        HttpClient* http = client(&owner);
        QByteArray body;
        QVERIFY2(http->get(m_server.url("/cookie/red"), &body), qPrintable(http->errorString()));
        QCOMPARE(body, m_red);
        QVERIFY(http->get(m_server.url("/pic/red"), &body));
        QVERIFY(http->get(m_server.url("/pic/red"), &body));
        const QList<HttpTestServer::Request> seen = m_server.requests();
        QCOMPARE(seen.size(), 3);
        for (const HttpTestServer::Request& r : seen) {
            QCOMPARE(r.headers.value("accept"), QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
            QCOMPARE(r.headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
            QVERIFY(!r.headers.contains("authorization"));
            QVERIFY(!r.headers.contains("range"));
            QVERIFY(r.line.startsWith("GET "));
        }
        QVERIFY(!seen[0].headers.contains("cookie"));
        QCOMPARE(seen[1].headers.value("cookie"), QByteArray("session=red"));
        QCOMPARE(seen[2].headers.value("cookie"), QByteArray("session=red"));
        // Another client (another run) starts without it.
        HttpClient* fresh = client(&owner);
        QVERIFY(fresh->get(m_server.url("/pic/red"), &body));
        QVERIFY(!m_server.requests().last().headers.contains("cookie"));
    }

    void redirectFollowed()
    {
        QObject owner;
        QByteArray body;
        HttpClient* http = client(&owner);
        QVERIFY2(http->get(m_server.url("/redirect/red"), &body), qPrintable(http->errorString()));
        QCOMPARE(body, m_red);
        QStringList lines;
        for (const HttpTestServer::Request& r : m_server.requests())
            lines << QString::fromLatin1(r.line);
        // Qt's HTTP layer now and then sends the first request a second time on a fresh
        // connection (seen about once in 40 runs); what matters is where it ends.
        QVERIFY2(lines.first() == "GET /redirect/red HTTP/1.1" && lines.last() == "GET /pic/red HTTP/1.1"
                     && lines.count("GET /pic/red HTTP/1.1") == 1,
                 qPrintable(lines.join(" | ")));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("address"); // a path on the server, or an address as it stands
        QTest::addColumn<bool>("asked");      // whether the server sees a request
        QTest::newRow("404") << "/missing" << true;
        QTest::newRow("success with an empty body") << "/empty" << true;
        QTest::newRow("headers, then nothing (idle time-out)") << "/stall" << true;
        QTest::newRow("a byte every 100 ms (deadline)") << "/trickle" << true;
        QTest::newRow("a body over the size cap") << "/big" << true;
        QTest::newRow("a gzip bomb") << "/bomb" << true;
        QTest::newRow("no scheme") << "127.0.0.1/pic/red" << false;
        QTest::newRow("another scheme") << "ftp://127.0.0.1/pic/red" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "http://127.0.0.1:1/a b" << false;
        QTest::newRow("nothing listening") << "closed" << false;
    }

    // Each fails with a reason, returns an empty body, and within its limits.
    void failures()
    {
        QFETCH(QString, address);
        QFETCH(bool, asked);
        QString url = address.startsWith('/') ? m_server.url(address) : address;
        if (address == "closed") {
            QTcpServer probe; // a port that was free a moment ago, and closed again
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url = QStringLiteral("http://127.0.0.1:%1/pic/red").arg(probe.serverPort());
            probe.close();
        }
        QObject owner;
        HttpClient* http = client(&owner);
        HttpClient::Limits limits;
        limits.idleTimeoutMs = 700;
        limits.deadlineMs = 2500;
        limits.maxBodyBytes = 8 << 20;
        http->setLimits(limits);
        QByteArray body = "left over";
        QVERIFY(!http->get(url, &body));
        QVERIFY(body.isEmpty());
        QVERIFY(!http->errorString().isEmpty());
        QVERIFY(!http->busy());
        QCOMPARE(m_server.requestCount() > 0, asked);
        qInfo("%s", qPrintable(http->errorString()));
    }

    // While a download waits, timers fire (so windows repaint and animations go on), but a
    // second GET asked for from inside that wait is refused rather than nested.
    void waitingRunsTimersAndRefusesASecondGet()
    {
        QObject owner;
        HttpClient* http = client(&owner);
        HttpClient::Limits limits;
        limits.idleTimeoutMs = 800;
        http->setLimits(limits);
        int ticks = 0;
        bool nestedRefused = false;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            QByteArray nested;
            if (ticks == 1)
                nestedRefused = !http->get(m_server.url("/pic/red"), &nested) && http->busy();
        });
        timer.start(50);
        QByteArray body;
        QVERIFY(!http->get(m_server.url("/stall"), &body));
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(nestedRefused);
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(http->get(m_server.url("/pic/red"), &body)); // and it works again afterwards
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
