// HD Photo through the glimmerly-hdphoto helper process (HdPhotoHelper.cpp): libjxr crashes
// and hangs on hostile data, so it runs apart, under a CPU and memory limit, and a helper
// that dies, fails or overruns its time is one more refused picture.
#include "platform/imaging/Decoders.h"
#include "platform/imaging/HdPhotoWire.h"
#include "platform/imaging/PictureLimits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTransform>
#include <QtEndian>

#include <cstring>

namespace imaging::detail {
namespace {

namespace wire = imaging::hdphoto;

// Qt's format for each layout of the helper's reply, in the order of wire::PixelLayout.
const QImage::Format kFormats[] = {
    QImage::Format_RGB888,   QImage::Format_BGR888,
    QImage::Format_RGB32,    QImage::Format_ARGB32, // RGB32: the fourth byte comes as 0
    QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888,
    QImage::Format_RGBA8888_Premultiplied, QImage::Format_Grayscale8,
    QImage::Format_Grayscale16, QImage::Format_RGBA64,
    QImage::Format_RGBA64_Premultiplied,
};
static_assert(std::size(kFormats) == wire::PixelLayoutCount);

QString helperPath()
{
    // Installed, in its libexec folder (found from the program's own folder, so that an
    // installation can move as a whole), or next to the program; in the build tree otherwise.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        for (const QString& candidate : {programDir + QStringLiteral(GLIMMERLY_HDPHOTO_INSTALLED),
                                         programDir + QStringLiteral("glimmerly-hdphoto")}) {
            if (QFileInfo(candidate).isExecutable())
                return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return QStringLiteral(GLIMMERLY_HDPHOTO_HELPER);
}

// The container's flags are flip-vertical (bit 0), flip-horizontal (bit 1) and turn
// clockwise (bit 2); as the HD Photo readers we know of read them, the flips come first and
// then the turn, which is Qt's own order for its transformations.
QImage upright(QImage image, int o)
{
    const bool flipV = o & 1, flipH = o & 2, turn = o & 4;
    if (flipV || flipH)
        image = std::move(image).mirrored(flipH, flipV);
    if (turn)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace

DecodeResult decodeHdPhoto(const QByteArray& bytes, int maxEdge)
{
    if (bytes.size() > limits::MaxInMemoryBytes)
        return failed("hdphoto", QStringLiteral("HD Photo too large to read into memory"));

    QProcess helper;
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(helperPath(), {QString::number(maxEdge)});
    if (!helper.waitForStarted(wire::HostTimeoutMs))
        return failed("hdphoto", QStringLiteral("HD Photo decoder not started: %1").arg(helper.errorString()));
    helper.write(bytes);
    helper.closeWriteChannel();
    if (!helper.waitForFinished(wire::HostTimeoutMs)) {
        helper.kill();
        helper.waitForFinished(2000);
        return failed("hdphoto", QStringLiteral("HD Photo decoder took too long"));
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        QString why = QString::fromLocal8Bit(helper.readAllStandardError()).trimmed();
        if (why.isEmpty())
            why = QStringLiteral("HD Photo data rejected by the decoder");
        return failed("hdphoto", why);
    }

    const QByteArray out = helper.readAllStandardOutput();
    const qsizetype headerBytes = wire::HeaderBytes;
    if (out.size() < headerBytes)
        return failed("hdphoto", QStringLiteral("HD Photo decoder gave no picture"));
    quint32 word[wire::HeaderWords];
    for (int i = 0; i < wire::HeaderWords; ++i)
        word[i] = qFromLittleEndian<quint32>(out.constData() + 4 * i);
    const quint32 layout = word[1], width = word[2], height = word[3], stride = word[4];
    const QSize stored{int(word[5]), int(word[6])};
    const int orientation = int(word[7] & 7);
    if (word[0] != wire::Magic || layout >= wire::PixelLayoutCount || width < 1 || height < 1
        || width > 65535 || height > 65535 || qint64(out.size()) != headerBytes + qint64(stride) * height)
        return failed("hdphoto", QStringLiteral("HD Photo decoder gave a malformed picture"));

    QImage image(int(width), int(height), kFormats[layout]);
    if (image.isNull() || qsizetype(stride) < qsizetype(width) * image.depth() / 8)
        return failed("hdphoto", QStringLiteral("out of memory for the HD Photo image"), stored);
    for (int y = 0; y < int(height); ++y)
        std::memcpy(image.scanLine(y), out.constData() + headerBytes + qsizetype(y) * stride,
                    size_t(qsizetype(width) * image.depth() / 8));
    if (image.format() == QImage::Format_RGB32) {
        // 32bppBGR leaves its fourth byte 0; Qt's RGB32 wants 0xFF there.
        for (int y = 0; y < image.height(); ++y) {
            auto* p = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                p[x] |= 0xFF000000u;
        }
    }

    const QSize target = fitToEdge(image.size(), maxEdge);
    if (image.size() != target) {
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image = upright(toTextureFormat(std::move(image)), orientation);

    DecodeResult r;
    r.outcome = Outcome::Picture;
    r.image = std::move(image);
    r.format = "hdphoto";
    r.storedSize = stored;
    return r;
}

} // namespace imaging::detail
