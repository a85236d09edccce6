/*
 * Builds images and encoded byte streams for the imaging tests: plain and noisy pictures,
 * encodings made through Qt's image writers, a hand-built GIF, JPEGs with an inserted Exif
 * orientation or a rewritten frame size, a PNG whose header promises far more pixels than it
 * holds, and an HD Photo made by an external encoder. The functions share no state and can be
 * called in any order. Most return an empty QByteArray when a step fails, so callers should check
 * for empty. hdPhoto needs a writable work directory and JxrEncApp on the search path.
 */
#include "imaging/Fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace fixtures {

// Gives a white image with a red block over its top-left quarter, at least one pixel even for tiny
// sizes: 10x3 gives a red block of 2x1, because height / 4 is 0 and qMax raises it to 1.
QImage markedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, qMax(1, width / 4), qMax(1, height / 4), Qt::red);
    return image;
}

// The generator is seeded, so the same seed and size always give the same pixels: sine and cosine
// bands plus noise, then 200 filled ellipses.
QImage photoLikeImage(int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            // The noise n lies in -45..44 and is added to red, halved for green and subtracted
            // from blue, so the channels drift apart; qBound keeps each in 0..255.
            const int n = int(rng.bounded(90)) - 45;
            const int r = int(128 + 100 * std::sin(fx * 17 + fy * 3)) + n;
            const int g = int(128 + 90 * std::cos(fy * 23 - fx * 5)) + n / 2;
            const int b = int(128 + 80 * std::sin((fx + fy) * 31)) - n;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 200; ++i) {
        p.setBrush(QColor::fromRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
        // The + 1 keeps the bound positive for sizes under 8, and the + 4 makes every ellipse at
        // least 4 pixels across.
        p.drawEllipse(int(rng.bounded(width)), int(rng.bounded(height)),
                      int(rng.bounded(width / 8 + 1)) + 4, int(rng.bounded(height / 8 + 1)) + 4);
    }
    return image;
}

// A negative quality or compression leaves the writer's default, and a failed write gives an empty
// array.
QByteArray encode(const QImage& image, const char* format, int quality, int compression)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    return writer.write(image) ? out : QByteArray();
}

// Asks the TIFF writer to record a 90-degree rotation transformation alongside the image.
QByteArray tiffTurned90(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    return writer.write(image) ? out : QByteArray();
}

QByteArray gif(const QImage& source)
{
    // Palette: white, red, then a 6x6x6 colour cube; every pixel maps to the nearest entry.
    QList<QRgb> palette = {qRgb(255, 255, 255), qRgb(255, 0, 0)};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.append(qRgb(r * 51, g * 51, b * 51));
    // The header byte below declares a 256-entry table, so the unused entries are padded with
    // black.
    while (palette.size() < 256)
        palette.append(qRgb(0, 0, 0));
    auto index = [&](QRgb c) {
        if (c == palette[0]) return 0;
        if (c == palette[1]) return 1;
        // Each channel is rounded to the nearest step of 51: a red channel of 200 gives (200 + 25)
        // / 51 = 4, that is 204. The largest index is 2 + 215 = 217.
        return 2 + (qRed(c) + 25) / 51 * 36 + (qGreen(c) + 25) / 51 * 6 + (qBlue(c) + 25) / 51;
    };
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();

    QByteArray out("GIF89a");
    auto u16 = [&](int v) { out.append(char(v & 0xFF)); out.append(char((v >> 8) & 0xFF)); };
    u16(w); u16(h);
    out.append(char(0xF7)); // global table, 8 bits, 256 entries
    out.append('\0'); out.append('\0');
    for (QRgb c : palette) {
        out.append(char(qRed(c))); out.append(char(qGreen(c))); out.append(char(qBlue(c)));
    }
    // The image descriptor places one frame at 0,0 covering the whole image, with no local colour
    // table.
    out.append(','); u16(0); u16(0); u16(w); u16(h); out.append('\0');
    out.append(char(8)); // LZW minimum code size

    // Nine-bit codes throughout: a clear code before the table would need ten bits.
    QByteArray codes;
    quint32 acc = 0;
    int bits = 0;
    // Packs each 9-bit code least significant bit first and moves out every whole byte at once.
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 9;
        while (bits >= 8) { codes.append(char(acc & 0xFF)); acc >>= 8; bits -= 8; }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // A decoder adds a table entry for each code after the first one following a clear.
            // After 250 codes the next free code is 258 + 249 = 507, still below 512, so the code
            // width never grows to 10 bits.
            if (sinceClear == 250) { put(256); sinceClear = 0; }
            put(index(line[x]));
            ++sinceClear;
        }
    }
    put(257);
    // Pads the remaining bits of the last code out to a full byte.
    if (bits > 0) codes.append(char(acc & 0xFF));
    // The data is split into sub-blocks of at most 255 bytes, each preceded by its length. A zero
    // block ends the data and ';' ends the file.
    for (int i = 0; i < codes.size(); i += 255) {
        const int n = qMin(255, int(codes.size() - i));
        out.append(char(n));
        out.append(codes.constData() + i, n);
    }
    out.append('\0');
    out.append(';');
    return out;
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    // Builds a big-endian TIFF block of 26 bytes: the header, then one IFD with a single
    // Orientation entry, then a zero next-IFD offset.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff.append("\0\x01", 2);                                   // one entry
    tiff.append("\x01\x12\0\x03\0\0\0\x01", 8);                 // Orientation, SHORT, 1
    // A SHORT value sits in the first two bytes of the 4-byte value field, high byte first, so
    // only orientations 0..255 fit.
    tiff.append(char(0)); tiff.append(char(orientation)); tiff.append("\0\0", 2);
    tiff.append("\0\0\0\0", 4);                                 // no next IFD
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own 2 bytes, the 6-byte Exif tag and the 26-byte TIFF block,
    // giving 34.
    const int len = 2 + 6 + int(tiff.size());
    app1.append(char(len >> 8)); app1.append(char(len & 0xFF));
    app1.append("Exif\0\0", 6);
    app1.append(tiff);
    // The segment goes directly after the two SOI bytes.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray withJpegSize(const QByteArray& jpeg, int width, int height)
{
    QByteArray out = jpeg;
    // Walks the marker segments after SOI. The result is empty if a segment does not start with
    // 0xFF, or if no SOF0 or SOF2 frame header is found.
    for (int i = 2; i + 9 < out.size();) {
        if (uchar(out[i]) != 0xFF) return {};
        const uchar marker = uchar(out[i + 1]);
        const int len = (uchar(out[i + 2]) << 8) | uchar(out[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            // In a frame header, the 2-byte length and the 1-byte precision come before height,
            // then width, each a 16-bit big-endian value.
            out[i + 5] = char(height >> 8); out[i + 6] = char(height & 0xFF);
            out[i + 7] = char(width >> 8);  out[i + 8] = char(width & 0xFF);
            return out;
        }
        // Skips the 2 marker bytes plus the segment length, which counts itself.
        i += 2 + len;
    }
    return {};
}

// Builds a PNG chunk: big-endian data length, then type, then data, then a CRC-32 over type and
// data.
static QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    chunk.resize(4);
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    // CRC-32 over type and data.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : body) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray c(4, '\0');
    qToBigEndian<quint32>(crc ^ 0xFFFFFFFFu, c.data());
    return chunk + c;
}

QByteArray pngBomb(int width, int height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8;  // depth
    ihdr[9] = 2;  // RGB
    QByteArray row(1 + 3 * 64, '\0');
    // The header claims width x height 8-bit RGB pixels, but IDAT holds only the compressed form
    // of one zero row: a filter byte and 64 pixels. mid(4) drops the length prefix that qCompress
    // adds, leaving the zlib stream that IDAT expects.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr)
        + pngChunk("IDAT", qCompress(row).mid(4)) + pngChunk("IEND", {});
}

QByteArray hdPhoto(const QImage& image, const QString& workDir, double quality, int orientation)
{
    const QString bmp = workDir + QStringLiteral("/hdphoto-source.bmp");
    const QString out = workDir + QStringLiteral("/hdphoto-out.jxr");
    if (!image.convertToFormat(QImage::Format_RGB888).save(bmp, "BMP"))
        return {};
    QStringList args = {QStringLiteral("-i"), bmp, QStringLiteral("-o"), out};
    // A quality of 1.0 or more passes no -q and leaves the encoder's default.
    if (quality < 1.0)
        args << QStringLiteral("-q") << QString::number(quality);
    QProcess enc;
    enc.start(QStringLiteral("JxrEncApp"), args);
    // Waits at most 120 s; a timeout or a nonzero exit gives an empty result.
    if (!enc.waitForFinished(120000) || enc.exitCode() != 0)
        return {};
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    QFile::remove(bmp);
    QFile::remove(out);
    // An orientation of 0 returns the encoder's bytes untouched.
    if (orientation) {
        // The container is a little-endian IFD; JxrEncApp writes the transformation tag
        // (0xBC02) with value 0.
        const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
        const int count = qFromLittleEndian<quint16>(bytes.constData() + ifd);
        for (int i = 0; i < count; ++i) {
            const int e = int(ifd) + 2 + 12 * i;
            if (qFromLittleEndian<quint16>(bytes.constData() + e) == 0xBC02) {
                bytes[e + 8] = char(orientation);
                return bytes;
            }
        }
        return {};
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Gives true only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace fixtures
