/*
 * Carries out the blocking GET the header describes. The constructor sets up one network manager
 * with no proxy and a cookie jar it owns. get() turns away a second call while one is running,
 * checks the address, then runs a local event loop until the reply finishes, the body grows past
 * the cap or the deadline fires. Scope guards clear the busy flag and abort and release the reply
 * on every return path.
 */
#include "platform/http/HttpClient.h"
#include "platform/Log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setProxy(QNetworkProxy::NoProxy);
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    // Redirects are followed, but never from https down to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QNetworkCookieJar* HttpClient::cookieJar() const
{
    return m_manager->cookieJar();
}

// The body and the error are cleared first, so every failure, even a refused second call, leaves
// both as the header promises.
bool HttpClient::get(const QString& address, QByteArray* body)
{
    body->clear();
    m_error.clear();
    if (m_busy) {
        m_error = QStringLiteral("another download is under way");
        return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_error = QStringLiteral("not an http or https address: %1").arg(address);
        return false;
    }

    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    QNetworkRequest request(url);
    request.setRawHeader("Accept", m_accept);
    request.setRawHeader("User-Agent", m_userAgent);
    request.setTransferTimeout(m_limits.idleTimeoutMs);
    QNetworkReply* reply = m_manager->get(request);
    // Disconnecting before abort() keeps the lambdas below, which use this frame's locals, from
    // running after get() returns.
    const auto release = qScopeGuard([reply] {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    });

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool tooLarge = false, tooLate = false;
    QByteArray received;
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // A success status decides whether the body is ours to keep; an error page is read
        // and dropped so that it counts against nothing.
        received += reply->readAll();
        // With the default 256 MiB cap, the read that brings the total to 256 MiB plus one byte
        // marks the reply too large and stops the loop.
        if (received.size() > m_limits.maxBodyBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        tooLate = true;
        loop.quit();
    });
    deadline.start(m_limits.deadlineMs);
    // A reply that has already finished emitted its finished signal before the connections
    // existed, so the loop would only wait for the deadline.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (tooLarge) {
        m_error = QStringLiteral("the reply is larger than %1 bytes").arg(m_limits.maxBodyBytes);
    } else if (tooLate) {
        m_error = QStringLiteral("no complete reply within %1 ms").arg(m_limits.deadlineMs);
    } else if (reply->error() != QNetworkReply::NoError) {
        m_error = reply->errorString();
    } else {
        // This picks up bytes that arrived after the last readyRead, so the size cap is checked
        // again against the whole body.
        received += reply->readAll();
        // A missing status attribute reads as 0 and so fails the 2xx check.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            m_error = QStringLiteral("HTTP status %1").arg(status);
        else if (received.size() > m_limits.maxBodyBytes)
            m_error = QStringLiteral("the reply is larger than %1 bytes").arg(m_limits.maxBodyBytes);
        else if (received.isEmpty())
            m_error = QStringLiteral("the reply has no body");
    }
    if (!m_error.isEmpty()) {
        qCDebug(lcHttp) << "GET" << url.toDisplayString() << "failed:" << m_error;
        return false;
    }
    qCDebug(lcHttp) << "GET" << url.toDisplayString() << received.size() << "bytes";
    *body = std::move(received);
    return true;
}
