#pragma once
// Pictures decoded on the imaging worker for the stage: the one the stage waits for now, and
// the slide show's next picture, decoded ahead so that its tick only has to hand a ready
// picture to the texture.
//
// It knows nothing of the show: it is told paths, decodes those files into CPU images and
// keeps a picture decoded ahead together with the identity of the file it read (size,
// modification time, inode). take() hands that picture out only while the path, the texture
// edge and the identity of the file as it is now all match; otherwise it answers with a null
// image. A file that failed to decode ahead is not kept, so the failure is found out when the
// picture is fetched.
//
// fetch() asks for a picture now: arrived() brings it once decoded. A decode of the same file
// already under way (decoding ahead) is awaited rather than started again; a later fetch()
// replaces an earlier one still waiting. Decoding ahead never cancels the awaited decode:
// the worker takes one file at a time, in order.
#include "platform/imaging/PictureLoader.h"

#include <QImage>
#include <QObject>
#include <QString>

namespace imaging {

class PicturePrefetch : public QObject {
    Q_OBJECT
public:
    explicit PicturePrefetch(QObject* parent = nullptr);

    // Starts decoding `path` ahead, in place of whatever was asked ahead before. A picture
    // already kept for the same unchanged file, or a decode of it under way, is kept.
    void request(const QString& path, int maxEdge = DefaultMaxEdge);

    // The picture decoded ahead for `path`, handed over (not kept) when the file is still the
    // one that was read; a null image otherwise. `mipLevels`, when given, receives the
    // picture's mip levels made with it.
    QImage take(const QString& path, int maxEdge = DefaultMaxEdge, QList<QImage>* mipLevels = nullptr);

    // Asks for `path` now: arrived() follows with the result of its decode (a picture or the
    // reason it failed), never from inside this call. The mip levels are made with it.
    void fetch(const QString& path, int maxEdge = DefaultMaxEdge);
    // Drops the fetch still waiting, if any: no arrived() for it.
    void cancelFetch();
    bool isFetching() const { return m_fetch.id != 0; }

    // Whether a picture for the file at `path`, as it is now, is ready.
    bool holds(const QString& path, int maxEdge = DefaultMaxEdge) const;
    bool isDecoding() const { return m_ahead.id != 0 || m_fetch.id != 0; }

    // How many take() calls found a ready picture, and how many did not; how many files
    // were given to the worker (for tests and bench).
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }
    int decodesStarted() const { return m_decodesStarted; }

signals:
    void arrived(const QString& path, const imaging::DecodeResult& result);
    // A picture decoded ahead is kept, ready for take().
    void decodedAhead(const QString& path, QSize size);

private:
    struct Pending {
        quint64 id = 0; // 0: none
        QString path;
        int edge = 0;
    };
    quint64 start(const QString& path, int maxEdge);
    void onDecoded(const PictureTicket& ticket, const DecodeResult& result);
    QImage handOver(QList<QImage>* mipLevels); // the held picture, once holds() said so

    PictureLoader* m_loader;
    Pending m_ahead;
    Pending m_fetch;

    QString m_path;
    int m_edge = 0;
    FileIdentity m_identity;
    QImage m_image;
    QList<QImage> m_mipLevels;

    int m_hits = 0;
    int m_misses = 0;
    int m_decodesStarted = 0;
};

} // namespace imaging
