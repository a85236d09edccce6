#pragma once
// Every picture the program shows comes through here: from a file, from HTTP bytes or from a
// peer's stream. Decoding picks the format by content, turns the picture upright (EXIF, TIFF
// and HD Photo orientation), reduces it to fit a texture edge and refuses, before decoding,
// any file whose declared size would cost more than the limits in PictureLimits.h.
//
// The pixels come back as QImage::Format_RGBA8888 (bytes R, G, B, A in memory, straight
// alpha): the layout GL takes as GL_RGBA / GL_UNSIGNED_BYTE with no conversion.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace imaging {

inline constexpr int DefaultMaxEdge = 2048;
inline constexpr QImage::Format TextureFormat = QImage::Format_RGBA8888;

// Three outcomes: a picture, a failure with a reason, or no bytes at all (an empty stream or
// a file of zero bytes), which callers treat apart from a failure.
enum class Outcome { Picture, Failed, NoBytes };

struct DecodeResult {
    Outcome outcome = Outcome::Failed;
    QImage image;        // Outcome::Picture only: TextureFormat, upright, each edge <= maxEdge
    QString reason;      // Outcome::Failed only: what went wrong, for logs and tests
    QByteArray format;   // "jpeg", "png", "gif", "bmp", "ico", "tiff", "hdphoto"; empty if unknown
    QSize storedSize;    // the size the file declares, before orientation and fitting
    // Levels 1.. of the picture's mip chain, when the decode was asked for them (see
    // mipLevels()); empty otherwise.
    QList<QImage> mipLevels;

    bool isPicture() const { return outcome == Outcome::Picture; }
    bool isFailed() const { return outcome == Outcome::Failed; }
    bool isNoBytes() const { return outcome == Outcome::NoBytes; }
};

// Which file a decode read: taken from the open file itself, so a result can be matched to
// the file as it is now (a changed or replaced file has another identity).
struct FileIdentity {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool isValid() const { return size >= 0; }
    bool operator==(const FileIdentity&) const = default;
    // The identity of the file at `path` now (links followed); invalid if there is none.
    static FileIdentity of(const QString& path);
};

// maxEdge: the longest edge a texture may have (the smaller of 2048 and the GL maximum).
// A picture that fits keeps its own pixel size exactly; a larger one is reduced to fit, keeping
// its aspect. Values below 1 count as 1. Thread-safe: may run on any thread.
// Only regular files are read (never a directory, a FIFO or a device); `identity`, when
// given, receives the identity of the file that was opened.
DecodeResult decodeFile(const QString& path, int maxEdge = DefaultMaxEdge,
                        FileIdentity* identity = nullptr);
DecodeResult decodeBytes(const QByteArray& bytes, int maxEdge = DefaultMaxEdge);

// For callers that use an error trap: the picture, a null QImage for no bytes at all, or
// GlimmerlyError("Loading bitmap failed.") for a failure.
QImage pictureOrThrow(const DecodeResult& result);

// The size a picture of `stored` pixels gets for a texture edge of maxEdge.
QSize fitToEdge(QSize stored, int maxEdge);

// PNG for sending to a peer, at zlib level 1 (fast; about 10 % larger than level 6). An empty
// result means the image was null or could not be encoded.
QByteArray encodePng(const QImage& image);

// Levels 1.. of a texture's mip chain: each level half the one before (an odd edge rounds
// down, never below 1), every pixel the mean of the 2 x 2 pixels it covers, down to 1 x 1.
// Made on a worker so that the UI thread only uploads them (generating them with GL in
// software costs tens of milliseconds for a 2048-pixel picture). Empty for a null image.
QList<QImage> mipLevels(const QImage& base);

} // namespace imaging
