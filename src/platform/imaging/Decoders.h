#pragma once
// Inside the imaging module: the decoders that do not go through QImageReader, and the
// helpers they share with it.
#include "platform/imaging/Picture.h"

#include <cstddef>
#include <unistd.h>
#include <utility>

class QIODevice;

namespace imaging::detail {

// A file descriptor that is closed when it goes out of scope, unless released.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

DecodeResult failed(const QByteArray& format, const QString& reason, QSize stored = {});

// JPEG through libjpeg with DCT scaling and EXIF orientation. `bytes` holds the whole file.
DecodeResult decodeJpeg(const QByteArray& bytes, int maxEdge);
// The DCT scale, in eighths, a JPEG of `stored` pixels is decoded at for a picture of `target`
// pixels: the smallest of 1, 2, 4 and 8 whose output covers the target.
int jpegScaleEighths(QSize stored, QSize target);

// PNG through libpng, row by row, reduced to fit maxEdge as the rows come. The caller has
// checked the header against the limits.
DecodeResult decodePng(QIODevice* device, int maxEdge);

// HD Photo (.wmp, .wdp, .jxr) through libjxr, from memory, or from an open regular file of at
// most limits::MaxInMemoryBytes (the helper reads it from offset 0; the caller keeps `fd`).
DecodeResult decodeHdPhoto(const QByteArray& bytes, int maxEdge);
DecodeResult decodeHdPhotoFile(int fd, int maxEdge);

// EXIF orientation (1..8) from the payload of an APP1 segment ("Exif\0\0" + TIFF data);
// 1 when there is none or the data is malformed.
int exifOrientation(const unsigned char* data, std::size_t size);

// Turns an image stored with EXIF orientation `orientation` upright.
QImage uprightFromExif(QImage image, int orientation);

// Turns a decoded picture into the texture image: TextureFormat, opaque. A picture with
// transparency is flattened over white (the colour of the lit material it is shown on): a
// fully transparent pixel becomes white, a half transparent one half its colour, half white.
// Every decoder ends here.
QImage toTextureFormat(QImage image);

} // namespace imaging::detail
