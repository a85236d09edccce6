/*
 * Holds at most one picture decoded ahead of need and serves awaited fetches, both through one
 * PictureLoader that also builds mip levels. request() starts a speculative decode into the
 * m_ahead slot, and fetch() puts an awaited one in m_fetch. onDecoded matches each result to a
 * slot by its id and ignores the rest. A held picture is stored with its path, edge and file
 * identity, and take() or fetch() hands it over only while all three still match.
 */
#include "platform/imaging/PicturePrefetch.h"

#include <QMetaObject>

namespace imaging {

PicturePrefetch::PicturePrefetch(QObject* parent) : QObject(parent), m_loader(new PictureLoader(this))
{
    connect(m_loader, &PictureLoader::decoded, this, &PicturePrefetch::onDecoded);
}

quint64 PicturePrefetch::start(const QString& path, int maxEdge)
{
    ++m_decodesStarted;
    // The mip levels are made on the worker too: the picture's user then only uploads.
    return m_loader->requestFile(path, maxEdge, true);
}

void PicturePrefetch::onDecoded(const PictureTicket& ticket, const DecodeResult& result)
{
    // Only a Picture result whose identity differs from the file's current one is read again;
    // failures are passed on as they are.
    if (ticket.id == m_fetch.id) {
        const Pending done = m_fetch;
        m_fetch = {};
        // A file changed while it was read is read again, as it is now.
        if (result.isPicture() && ticket.identity.isValid() && FileIdentity::of(done.path) != ticket.identity) {
            fetch(done.path, done.edge);
            return;
        }
        emit arrived(done.path, result);
        return;
    }
    if (ticket.id != m_ahead.id)
        return; // asked for something else since
    const int edge = m_ahead.edge;
    m_ahead = {};
    // Failures and results without a valid identity are not kept, since holds() could never match
    // them.
    if (!result.isPicture() || !ticket.identity.isValid())
        return;
    m_path = ticket.path;
    m_edge = edge;
    m_identity = ticket.identity;
    m_image = result.image;
    m_mipLevels = result.mipLevels;
    emit decodedAhead(m_path, m_image.size());
}

void PicturePrefetch::request(const QString& path, int maxEdge)
{
    if (path.isEmpty())
        return;
    // The same picture is already being decoded ahead, so nothing is started.
    if (m_ahead.id && path == m_ahead.path && maxEdge == m_ahead.edge)
        return;
    if (holds(path, maxEdge))
        return;
    // Only one picture is kept ahead, so the older decode is cancelled and any held picture is
    // dropped.
    if (m_ahead.id)
        m_loader->cancel(m_ahead.id);
    m_image = QImage();
    m_mipLevels.clear();
    m_path.clear();
    m_ahead = {start(path, maxEdge), path, maxEdge};
}

void PicturePrefetch::fetch(const QString& path, int maxEdge)
{
    if (m_fetch.id) {
        if (path == m_fetch.path && maxEdge == m_fetch.edge)
            return;
        m_loader->cancel(m_fetch.id);
        m_fetch = {};
    }
    if (holds(path, maxEdge)) {
        // Kept already: handed over from the event loop, as any other arrival.
        DecodeResult ready;
        ready.outcome = Outcome::Picture;
        ready.image = handOver(&ready.mipLevels);
        // Queued, so arrived() always comes from the event loop after fetch() returns, just as a
        // decoded result does.
        QMetaObject::invokeMethod(this, [this, path, ready] { emit arrived(path, ready); }, Qt::QueuedConnection);
        return;
    }
    // No second decode is started; the running one's id moves to the fetch slot, so onDecoded
    // emits arrived() for it.
    if (m_ahead.id && path == m_ahead.path && maxEdge == m_ahead.edge) {
        // Being decoded ahead right now: that decode becomes the awaited one.
        m_fetch = m_ahead;
        m_ahead = {};
        return;
    }
    m_fetch = {start(path, maxEdge), path, maxEdge};
}

void PicturePrefetch::cancelFetch()
{
    if (!m_fetch.id)
        return;
    m_loader->cancel(m_fetch.id);
    m_fetch = {};
}

QImage PicturePrefetch::take(const QString& path, int maxEdge, QList<QImage>* mipLevels)
{
    if (!holds(path, maxEdge)) {
        ++m_misses;
        return {};
    }
    return handOver(mipLevels);
}

// Counts a hit and clears the held state, so a picture is handed over once only.
QImage PicturePrefetch::handOver(QList<QImage>* mipLevels)
{
    ++m_hits;
    QImage image = std::move(m_image);
    m_image = QImage();
    if (mipLevels)
        *mipLevels = std::move(m_mipLevels);
    m_mipLevels.clear();
    m_path.clear();
    return image;
}

bool PicturePrefetch::holds(const QString& path, int maxEdge) const
{
    // Stats the file on every call, so a file changed on disk makes the held picture unusable.
    return !m_image.isNull() && path == m_path && maxEdge == m_edge && FileIdentity::of(path) == m_identity;
}

} // namespace imaging
