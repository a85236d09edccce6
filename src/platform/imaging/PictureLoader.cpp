#include "platform/imaging/PictureLoader.h"

#include <QEventLoop>
#include <QMetaObject>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace imaging {

namespace {

// The worker decodes at a low priority: it uses the cores the program's frames leave
// free. A decode started at a slide change otherwise takes a core from the rasteriser's
// threads while they draw the frames that bring the new picture in (under a software
// rasteriser on two cores, frames of 20 to 40 ms instead of 10). Nice 10 weighs about a
// tenth of a normal thread: the frames come first, yet a decode still moves on (and the
// loader's destruction, which waits for it, still ends) when other programs keep every
// core busy. Without competition for the cores it runs as fast as before. A thread's nice
// value is its own on Linux; a helper process the decode starts inherits it.
void decodeAtLowPriority()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, 0, 10); // 0: the calling thread
#endif
}

} // namespace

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
    return submit(withMipLevels, [path, maxEdge](PictureTicket& ticket) {
        ticket.path = path;
        return decodeFile(path, maxEdge, &ticket.identity);
    });
}

quint64 PictureLoader::requestBytes(const QByteArray& bytes, int maxEdge, bool withMipLevels)
{
    return submit(withMipLevels, [bytes, maxEdge](PictureTicket&) { return decodeBytes(bytes, maxEdge); });
}

quint64 PictureLoader::submit(bool withMipLevels, std::function<DecodeResult(PictureTicket&)> decode)
{
    const quint64 id = m_nextId++;
    const quint64 generation = m_generation.load();
    m_pool.start([this, id, generation, withMipLevels, decode = std::move(decode)] {
        if (m_generation.load() != generation || takeCancelled(id))
            return;
        decodeAtLowPriority();
        PictureTicket ticket;
        ticket.id = id;
        DecodeResult result = decode(ticket);
        if (withMipLevels && result.isPicture() && m_generation.load() == generation)
            result.mipLevels = mipLevels(result.image);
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
    QMutexLocker lock(&m_cancelledLock);
    m_cancelled.clear();
}

void PictureLoader::cancel(quint64 id)
{
    QMutexLocker lock(&m_cancelledLock);
    m_cancelled.insert(id);
}

bool PictureLoader::takeCancelled(quint64 id)
{
    QMutexLocker lock(&m_cancelledLock);
    return m_cancelled.remove(id);
}

void PictureLoader::deliver(quint64 generation, const PictureTicket& ticket, const DecodeResult& result)
{
    if (takeCancelled(ticket.id))
        return;
    if (generation != m_generation.load())
        return;
    emit decoded(ticket, result);
}

DecodeResult decodeBytesResponsively(const QByteArray& bytes, int maxEdge)
{
    PictureLoader loader;
    QEventLoop loop;
    DecodeResult decoded;
    QObject::connect(&loader, &PictureLoader::decoded, &loop,
        [&](const PictureTicket&, const DecodeResult& result) {
            decoded = result;
            loop.quit();
        });
    loader.requestBytes(bytes, maxEdge);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return decoded;
}

} // namespace imaging
