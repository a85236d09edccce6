#pragma once
// HttpClient: one HTTP GET at a time into memory, with the cookies that replies set kept for
// the life of the client and sent back with later requests that they match.
//
// get() returns when the reply is complete or has failed. Meanwhile it runs a local event
// loop that holds user input back (clicks and keys are delivered after it ends, not lost), so
// windows repaint, animations and timers go on, and no second download can be started by
// the user. It follows redirects that do not go from https to http, asks no proxy, sends no
// credentials and no range.
//
// A GET fails (false, with a reason) when: the address is not an absolute http or https URL;
// the connection fails; the final reply's status is not a success (2xx); nothing arrives for
// the idle time-out; the whole exchange outlasts the deadline; the body grows past the cap
// (counted after the transfer's own decompression); or the body is empty.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkCookieJar;

class HttpClient : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int idleTimeoutMs = 30'000;
        int deadlineMs = 300'000;
        qint64 maxBodyBytes = qint64(256) << 20;
    };

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Header values sent with every request.
    void setAccept(const QByteArray& value) { m_accept = value; }
    void setUserAgent(const QByteArray& value) { m_userAgent = value; }

    Limits limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

    // GETs `url` (taken as it stands) into `body`. `body` is left empty on failure.
    bool get(const QString& url, QByteArray* body);
    // Why the last get() failed (empty after a success).
    QString errorString() const { return m_error; }
    bool busy() const { return m_busy; }

    QNetworkCookieJar* cookieJar() const;

private:
    QNetworkAccessManager* m_manager;
    QByteArray m_accept;
    QByteArray m_userAgent;
    Limits m_limits;
    QString m_error;
    bool m_busy = false;
};
