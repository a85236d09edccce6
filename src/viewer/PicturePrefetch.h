#pragma once
// The slide show's next picture, decoded ahead of its tick on the imaging worker, so that the
// tick itself only has to hand a ready picture to the texture.
//
// It knows nothing of the show: it is told a path, decodes that file into a CPU image and
// keeps it together with the identity of the file it read (size, modification time, inode).
// take() hands the picture out only while the path, the texture edge and the identity of the
// file as it is now all match; otherwise it answers with a null image and the caller decodes
// at once. A file that failed to decode is not kept either, so a failure is found out by the
// caller's own decode, as it would be without this object. One picture is kept at a time.
#include "platform/imaging/PictureLoader.h"

#include <QImage>
#include <QObject>
#include <QString>

class PicturePrefetch : public QObject {
public:
    explicit PicturePrefetch(QObject* parent = nullptr)
        : QObject(parent)
        , m_loader(new imaging::PictureLoader(this))
    {
        connect(m_loader, &imaging::PictureLoader::decoded, this,
                [this](const imaging::PictureTicket& ticket, const imaging::DecodeResult& result) {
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

    // Starts decoding `path` in place of whatever was asked before. A picture already kept
    // for the same unchanged file, or a decode of it under way, is kept.
    void request(const QString& path, int maxEdge = imaging::DefaultMaxEdge)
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
        // The mip levels are made on the worker too: the tick then only uploads.
        m_pending = m_loader->requestFile(path, maxEdge, true);
    }

    // The picture decoded ahead for `path`, handed over (not kept) when the file is still the
    // one that was read; a null image otherwise. `mipLevels`, when given, receives the
    // picture's mip levels made with it.
    QImage take(const QString& path, int maxEdge = imaging::DefaultMaxEdge, QList<QImage>* mipLevels = nullptr)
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

    // Whether a picture for the file at `path`, as it is now, is ready.
    bool holds(const QString& path, int maxEdge = imaging::DefaultMaxEdge) const
    {
        return !m_image.isNull() && path == m_path && maxEdge == m_edge
            && imaging::FileIdentity::of(path) == m_identity;
    }
    bool isDecoding() const { return m_pending != 0; }

    // How many take() calls found a ready picture, and how many did not (for tests and bench).
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }

private:
    imaging::PictureLoader* m_loader;
    quint64 m_pending = 0; // the request whose result is awaited; 0: none
    QString m_pendingPath;
    int m_pendingEdge = 0;

    QString m_path;
    int m_edge = 0;
    imaging::FileIdentity m_identity;
    QImage m_image;
    QList<QImage> m_mipLevels;

    int m_hits = 0;
    int m_misses = 0;
};
