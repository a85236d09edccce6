#include "platform/imaging/PicturePrefetch.h"

namespace imaging {

PicturePrefetch::PicturePrefetch(QObject* parent) : QObject(parent), m_loader(new PictureLoader(this))
{
    connect(m_loader, &PictureLoader::decoded, this, [this](const PictureTicket& ticket, const DecodeResult& result) {
        if (ticket.id != m_pending)
            return; // asked for something else since
        m_pending = 0;
        if (!result.isPicture() || !ticket.identity.isValid())
            return;
        m_path = ticket.path;
        m_edge = m_pendingEdge;
        m_identity = ticket.identity;
        m_image = result.image;
        m_mipLevels = result.mipLevels;
    });
}

void PicturePrefetch::request(const QString& path, int maxEdge)
{
    if (path.isEmpty())
        return;
    if (m_pending && path == m_pendingPath && maxEdge == m_pendingEdge)
        return;
    if (holds(path, maxEdge))
        return;
    m_loader->cancelAll();
    m_image = QImage();
    m_mipLevels.clear();
    m_pendingPath = path;
    m_pendingEdge = maxEdge;
    // The mip levels are made on the worker too: the picture's user then only uploads.
    m_pending = m_loader->requestFile(path, maxEdge, true);
}

QImage PicturePrefetch::take(const QString& path, int maxEdge, QList<QImage>* mipLevels)
{
    if (!holds(path, maxEdge)) {
        ++m_misses;
        return {};
    }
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
    return !m_image.isNull() && path == m_path && maxEdge == m_edge && FileIdentity::of(path) == m_identity;
}

} // namespace imaging
