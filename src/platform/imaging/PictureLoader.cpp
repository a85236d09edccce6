#include "platform/imaging/PictureLoader.h"

#include <QMetaObject>

namespace imaging {

PictureLoader::PictureLoader(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("PictureLoader"));
    qRegisterMetaType<imaging::PictureTicket>();
    qRegisterMetaType<imaging::DecodeResult>();
}

PictureLoader::~PictureLoader()
{
    m_generation++;
    m_pool.clear();
    m_pool.waitForDone();
    // A result posted but not yet delivered goes with this object's posted events.
}

quint64 PictureLoader::requestFile(const QString& path, int maxEdge, bool withMipLevels)
{
    const quint64 id = m_nextId++;
    const quint64 generation = m_generation.load();
    m_pool.start([this, id, generation, path, maxEdge, withMipLevels] {
        if (m_generation.load() != generation)
            return;
        PictureTicket ticket;
        ticket.id = id;
        ticket.path = path;
        DecodeResult result = decodeFile(path, maxEdge, &ticket.identity);
        if (withMipLevels && result.isPicture() && m_generation.load() == generation)
            result.mipLevels = mipLevels(result.image);
        QMetaObject::invokeMethod(this, [this, generation, ticket, result = std::move(result)] {
            deliver(generation, ticket, result);
        }, Qt::QueuedConnection);
    });
    return id;
}

quint64 PictureLoader::requestBytes(const QByteArray& bytes, int maxEdge)
{
    const quint64 id = m_nextId++;
    const quint64 generation = m_generation.load();
    m_pool.start([this, id, generation, bytes, maxEdge] {
        if (m_generation.load() != generation)
            return;
        PictureTicket ticket;
        ticket.id = id;
        DecodeResult result = decodeBytes(bytes, maxEdge);
        QMetaObject::invokeMethod(this, [this, generation, ticket, result = std::move(result)] {
            deliver(generation, ticket, result);
        }, Qt::QueuedConnection);
    });
    return id;
}

void PictureLoader::cancelAll()
{
    m_generation++;
    m_pool.clear();
}

void PictureLoader::deliver(quint64 generation, const PictureTicket& ticket, const DecodeResult& result)
{
    if (generation != m_generation.load())
        return;
    emit decoded(ticket, result);
}

} // namespace imaging
