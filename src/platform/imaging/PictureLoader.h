#pragma once
// Decodes pictures on a worker thread and hands each result to the thread that owns the
// loader (the UI thread), which only has to upload it. One decode runs at a time, so the
// memory a decode may take (PictureLimits.h) is not multiplied by the queue.
#include "platform/imaging/Picture.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <functional>

namespace imaging {

// What a result answers: the caller's ticket, and for a file its path and the identity of
// the file that was read (compare with FileIdentity::of(path) to see whether it changed).
struct PictureTicket {
    quint64 id = 0;
    QString path;
    FileIdentity identity;
};

class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override; // waits for a decode in progress; its result is dropped

    // withMipLevels: also make the picture's mip levels on the worker (DecodeResult::mipLevels).
    quint64 requestFile(const QString& path, int maxEdge = DefaultMaxEdge, bool withMipLevels = false);
    quint64 requestBytes(const QByteArray& bytes, int maxEdge = DefaultMaxEdge, bool withMipLevels = false);

    // Drops every request not yet delivered: none of them will be reported.
    void cancelAll();
    // Drops one request not yet delivered: it is not decoded if it has not started, and
    // not reported.
    void cancel(quint64 id);

signals:
    void decoded(const imaging::PictureTicket& ticket, const imaging::DecodeResult& result);

private:
    // Queues `decode` on the worker (it fills what it knows of the ticket); the result, with
    // its mip levels when asked for, comes back through decoded() unless dropped first.
    quint64 submit(bool withMipLevels, std::function<DecodeResult(PictureTicket&)> decode);
    void deliver(quint64 generation, const PictureTicket& ticket, const DecodeResult& result);
    bool takeCancelled(quint64 id); // whether `id` was cancelled; forgets it

    QThreadPool m_pool;
    quint64 m_nextId = 1;
    std::atomic<quint64> m_generation{0};
    mutable QMutex m_cancelledLock;
    QSet<quint64> m_cancelled; // requests dropped one by one, until they come up
};

// Decodes `bytes` on a worker thread while the calling thread's event loop runs with user
// input held back (as during a download), and returns the result: for callers that need the
// picture before they go on, without the screen standing still meanwhile.
DecodeResult decodeBytesResponsively(const QByteArray& bytes, int maxEdge = DefaultMaxEdge);

} // namespace imaging

Q_DECLARE_METATYPE(imaging::PictureTicket)
Q_DECLARE_METATYPE(imaging::DecodeResult)
