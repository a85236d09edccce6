#pragma once
// A picture decoded ahead of its use on the imaging worker (the slide show's next picture,
// so that its tick only has to hand a ready picture to the texture).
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

namespace imaging {

class PicturePrefetch : public QObject {
public:
    explicit PicturePrefetch(QObject* parent = nullptr);

    // Starts decoding `path` in place of whatever was asked before. A picture already kept
    // for the same unchanged file, or a decode of it under way, is kept.
    void request(const QString& path, int maxEdge = DefaultMaxEdge);

    // The picture decoded ahead for `path`, handed over (not kept) when the file is still the
    // one that was read; a null image otherwise. `mipLevels`, when given, receives the
    // picture's mip levels made with it.
    QImage take(const QString& path, int maxEdge = DefaultMaxEdge, QList<QImage>* mipLevels = nullptr);

    // Whether a picture for the file at `path`, as it is now, is ready.
    bool holds(const QString& path, int maxEdge = DefaultMaxEdge) const;
    bool isDecoding() const { return m_pending != 0; }

    // How many take() calls found a ready picture, and how many did not (for tests and bench).
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }

private:
    PictureLoader* m_loader;
    quint64 m_pending = 0; // the request whose result is awaited; 0: none
    QString m_pendingPath;
    int m_pendingEdge = 0;

    QString m_path;
    int m_edge = 0;
    FileIdentity m_identity;
    QImage m_image;
    QList<QImage> m_mipLevels;

    int m_hits = 0;
    int m_misses = 0;
};

} // namespace imaging
