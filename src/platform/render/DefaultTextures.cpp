/*
 * Paints the default landscapes with QPainter from a fixed palette table and a seeded generator,
 * and converts pictures to and from the raw RGBX layout kept in the resources. paintScene() draws
 * back to front: sky, stars, sun or moon glow, far ridge, snow, water, near land, dune lines,
 * trees. Every random shape takes its numbers from one Lcg in drawing order, so a seed always
 * gives the same picture. packed() and unpacked() agree on the byte layout through chain() and
 * bytesOf(). unpacked() wraps resource memory in place and gives each image a cleanup that drops
 * its pages once the image is gone.
 */
#include "platform/render/DefaultTextures.h"
#include "platform/render/MipChain.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResource>
#include <cmath>
#include <cstring>

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A small deterministic generator, so the pictures are the same everywhere.
class Lcg {
public:
    // The seed is multiplied and offset before use; seed 0, for one, starts the state at 1.
    explicit Lcg(quint32 seed) : m_state(seed * 2654435761u + 1) {}
    double next() // 0..1
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The top 24 bits of the 32-bit state are divided by 2^24, so the result runs from 0 to at
        // most 16777215 / 16777216, never reaching 1.
        return (m_state >> 8) / double(1u << 24);
    }
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    quint32 m_state;
};

// An invalid QColor in near or water leaves that layer out (the sunset has no near land). The
// flags add stars, snow caps, trees or dune lines.
struct Palette {
    QColor skyTop, skyLow, sun, far, near, water;
    bool moon, snow, trees, dunes;
};

// Rows are indexed by material number minus one, and paint() seeds each scene with its number, so
// a row's random shapes depend on its position here.
const Palette palettes[DefaultTextures::Count] = {
    // morning hills with trees
    {QColor(90, 150, 230), QColor(220, 235, 250), QColor(255, 245, 200), QColor(110, 150, 120), QColor(60, 130, 60), QColor(), false, false, true, false},
    // sunset over the sea
    {QColor(70, 40, 120), QColor(250, 150, 80), QColor(255, 220, 120), QColor(120, 70, 110), QColor(), QColor(40, 60, 120), false, false, false, false},
    // snowy mountains
    {QColor(40, 100, 200), QColor(180, 210, 240), QColor(255, 255, 230), QColor(90, 100, 130), QColor(70, 90, 80), QColor(), false, true, true, false},
    // desert dunes
    {QColor(60, 140, 230), QColor(240, 220, 180), QColor(255, 250, 210), QColor(220, 170, 100), QColor(200, 140, 70), QColor(), false, false, false, true},
    // mountain lake
    {QColor(80, 160, 220), QColor(230, 240, 245), QColor(255, 250, 220), QColor(80, 110, 100), QColor(50, 90, 60), QColor(60, 120, 150), false, true, true, false},
    // night with moon
    {QColor(10, 15, 50), QColor(40, 50, 100), QColor(240, 240, 220), QColor(30, 40, 60), QColor(15, 25, 35), QColor(), true, false, true, false},
    // autumn valley
    {QColor(110, 160, 210), QColor(250, 230, 200), QColor(255, 230, 170), QColor(160, 110, 70), QColor(170, 80, 30), QColor(70, 100, 140), false, false, true, false},
};

// A ridge line across the picture: a filled path from y0 with bumps of the given height.
QPainterPath ridge(Lcg& rng, double y0, double bump, int peaks, bool sharp)
{
    // The path begins and ends at the bottom corners, so filling it covers everything below the
    // bumpy line. Each peak takes two numbers from rng, one for its top and one for the valley
    // after it.
    QPainterPath path;
    path.moveTo(0, DefaultTextures::Height);
    path.lineTo(0, y0);
    // With 4 peaks over 640 pixels, each step is 160 wide and each peak sits 80 pixels into its
    // step.
    const double step = DefaultTextures::Width / double(peaks);
    for (int i = 0; i < peaks; ++i) {
        const double x = i * step;
        // Peaks rise 30 to 100 percent of bump above y0, and the valleys between them rise at most
        // 30 percent.
        const double top = y0 - rng.between(0.3, 1.0) * bump;
        if (sharp) {
            path.lineTo(x + step / 2, top);
            path.lineTo(x + step, y0 - rng.between(0, 0.3) * bump);
        } else {
            // On round ridges the peak is the quadratic's control point, so the drawn crest stays
            // below top.
            path.quadTo(x + step / 2, top, x + step, y0 - rng.between(0, 0.3) * bump);
        }
    }
    path.lineTo(DefaultTextures::Width, DefaultTextures::Height);
    path.closeSubpath();
    return path;
}

} // namespace

namespace DefaultTextures {

static QImage paintScene(const Palette& pal, quint32 seed)
{
    Lcg rng{seed};
    QImage img(Width, Height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Water lowers the horizon: 0.55 * 480 = 264 pixels against 0.6 * 480 = 288 without.
    const double horizon = Height * (pal.water.isValid() ? 0.55 : 0.6);
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, pal.skyTop);
    sky.setColorAt(1, pal.skyLow);
    p.fillRect(img.rect(), sky);

    // Stars use three numbers each, 360 in all, before anything else draws from rng. The moon is
    // the same glow as the sun, drawn in the palette's pale sun colour.
    if (pal.moon) { // stars, then the moon
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 120; ++i) {
            p.setBrush(QColor(255, 255, 240, int(rng.between(90, 255))));
            p.drawEllipse(QPointF(rng.between(0, Width), rng.between(0, horizon)), 1.2, 1.2);
        }
    }
    // The sun sits 20 to 80 percent across. Vertically it is 25 to 60 percent of the way down to
    // the horizon; with the horizon at 288, that is y 72 to 172.8.
    const QPointF sunAt(rng.between(0.2, 0.8) * Width, horizon * rng.between(0.25, 0.6));
    QRadialGradient glow(sunAt, 90);
    glow.setColorAt(0, pal.sun);
    // Full colour out to 35 percent of the 90-pixel radius (31.5 pixels), then a fade to
    // transparent at the rim.
    glow.setColorAt(0.35, pal.sun);
    glow.setColorAt(1, QColor(pal.sun.red(), pal.sun.green(), pal.sun.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sunAt, 90, 90);

    // Far range, optionally snow-capped, then the near land.
    const QPainterPath far = ridge(rng, horizon, horizon * (pal.snow ? 0.6 : 0.3), pal.snow ? 5 : 4, pal.snow);
    p.setBrush(pal.far);
    p.drawPath(far);
    if (pal.snow) {
        p.save();
        // Clipped to the ridge and limited to the band above 0.62 of the horizon, the white lands
        // only on the higher peaks.
        p.setClipPath(far);
        p.fillRect(QRectF(0, 0, Width, horizon * 0.62), QColor(245, 248, 255));
        p.restore();
    }
    if (pal.water.isValid()) {
        QLinearGradient sea(0, horizon, 0, Height);
        sea.setColorAt(0, pal.water.lighter(130));
        sea.setColorAt(1, pal.water.darker(130));
        p.fillRect(QRectF(0, horizon, Width, Height - horizon), sea);
        // The reflection is 14 bars 12 pixels apart, starting 8 pixels below the horizon. Each bar
        // is 6 pixels wider than the last (30 up to 108) and centred under the sun.
        p.setBrush(QColor(255, 255, 255, 60)); // the sun's path on the water
        for (int i = 0; i < 14; ++i) {
            const double y = horizon + 8 + i * 12;
            const double w = 30 + i * 6;
            p.drawRect(QRectF(sunAt.x() - w / 2, y, w, 3));
        }
    }
    if (pal.near.isValid()) {
        // With water the near land starts lower (384 against 360), so the sea shows between the
        // far range and the shore.
        const double nearTop = pal.water.isValid() ? Height * 0.8 : Height * 0.75;
        p.setBrush(pal.near);
        p.drawPath(ridge(rng, nearTop, Height * (pal.dunes ? 0.2 : 0.1), pal.dunes ? 3 : 5, false));
    }
    // Six waves 14 pixels apart from y 384 down. The pen is reset afterwards because the trees are
    // drawn as fills without an outline.
    if (pal.dunes) {
        p.setPen(QPen(pal.near.darker(120), 2));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 6; ++i) {
            const double y = Height * 0.8 + i * 14;
            QPainterPath wave;
            wave.moveTo(0, y);
            wave.cubicTo(Width * 0.3, y - 12, Width * 0.6, y + 12, Width, y - 4);
            p.drawPath(wave);
        }
        p.setPen(Qt::NoPen);
    }
    if (pal.trees) {
        const QColor trunk(70, 50, 30);
        // Crowns darken the near land's colour, or use a fixed dark green where the palette has no
        // near land.
        const QColor crown = pal.near.isValid() ? pal.near.darker(160) : QColor(30, 60, 30);
        for (int i = 0; i < 9; ++i) {
            const double x = rng.between(10, Width - 10);
            // Bases fall between 403.2 and 470.4 pixels down. Trunks are 6 wide and 30 percent of
            // the height; the crown runs from the top down to a quarter of the height above the
            // base.
            const double base = Height * rng.between(0.84, 0.98);
            const double h = rng.between(40, 80);
            p.setBrush(trunk);
            p.drawRect(QRectF(x - 3, base - h * 0.3, 6, h * 0.3));
            p.setBrush(crown);
            QPolygonF tree;
            tree << QPointF(x, base - h) << QPointF(x - h * 0.28, base - h * 0.25)
                 << QPointF(x + h * 0.28, base - h * 0.25);
            p.drawPolygon(tree);
        }
    }
    p.end();
    return img;
}

QImage paint(int index)
{
    // Materials get seeds 1 to 7 and paintDusk() seed 8, so no two scenes share their random
    // shapes.
    if (index < 1 || index > Count)
        return {};
    return paintScene(palettes[index - 1], quint32(index));
}

QImage paintDusk()
{
    // dusk over a lake, the sun gone down behind the hills
    static const Palette dusk{QColor(30, 40, 100), QColor(240, 130, 90), QColor(255, 190, 120), QColor(70, 50, 90),
                              QColor(35, 30, 55), QColor(60, 50, 100), false, false, true, false};
    return paintScene(dusk, 8);
}

// The sizes of a Width x Height picture's mip levels, the picture's own first.
static QList<QSize> chain()
{
    // The loop ends only when nextMipSize has reached 1 x 1.
    QList<QSize> sizes{QSize(Width, Height)};
    while (sizes.last() != QSize(1, 1))
        sizes.append(nextMipSize(sizes.last()));
    return sizes;
}

static qint64 bytesOf(const QList<QSize>& sizes)
{
    qint64 n = 0;
    for (const QSize& s : sizes)
        n += qint64(s.width()) * s.height() * 4;
    return n;
}

// Whether [begin, end) lies in a read-only segment loaded from the program's file or one
// of its libraries (where compiled-in resources live): pages there are the file's, and
// letting them go loses nothing.
static bool inReadOnlyImage(quintptr begin, quintptr end)
{
    struct Range {
        quintptr begin, end;
        bool found = false;
    } range{begin, end};
    // dl_iterate_phdr calls the lambda once per loaded object. Returning 1 stops the walk once one
    // segment holds the range. Only loadable segments without the write flag count, measured by
    // their size in the file, so a zero-filled tail never matches.
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* data) {
        auto* r = static_cast<Range*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& h = info->dlpi_phdr[i];
            const quintptr from = info->dlpi_addr + h.p_vaddr, to = from + h.p_filesz;
            if (h.p_type == PT_LOAD && !(h.p_flags & PF_W) && r->begin >= from && r->end <= to) {
                r->found = true;
                return 1;
            }
        }
        return 0;
    }, &range);
    return range.found;
}

// Lets go of the whole pages inside [begin, begin + bytes) of the resource data when they
// are read-only pages of the program's file (read again from the file when touched again);
// resource data anywhere else is left alone.
static void releasePages(void* info)
{
    const auto* range = static_cast<const std::pair<const uchar*, qint64>*>(info);
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down, so only pages wholly inside the slice are
    // dropped. With 4096-byte pages, bytes 5000 to 20000 give pages 8192 to 16384.
    const quintptr begin = (quintptr(range->first) + page - 1) / page * page;
    const quintptr end = (quintptr(range->first) + quintptr(range->second)) / page * page;
    if (end > begin && inReadOnlyImage(begin, end))
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    // The pair was allocated in unpacked() for this one image, and this cleanup is its only owner.
    delete range;
}

QByteArray packed(const QImage& picture, const QList<QImage>& mipLevels)
{
    const QList<QSize> sizes = chain();
    // Levels must be absent or exactly one per chain size after the first; any mismatch gives an
    // empty array.
    if (picture.size() != sizes.first() || (!mipLevels.isEmpty() && mipLevels.size() != sizes.size() - 1))
        return {};
    QList<QImage> images{picture};
    images += mipLevels;
    QByteArray bytes;
    bytes.reserve(bytesOf(sizes));
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (images[i].size() != sizes[i])
            return {};
        // RGBX8888 gives the bytes R, G, B, 255 whatever the source format, so rows are appended
        // as they are, one after another.
        const QImage rgb = images[i].convertToFormat(QImage::Format_RGBX8888);
        for (int y = 0; y < rgb.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 4);
    }
    return bytes;
}

QImage unpacked(const QString& path, QList<QImage>* mipLevels)
{
    if (mipLevels)
        mipLevels->clear();
    const QResource resource(path);
    const QList<QSize> sizes = chain();
    // A resource the size of the whole chain holds levels, and one the size of the picture alone
    // holds none. Any other size, compression, or a missing resource gives a null image.
    const bool withLevels = resource.size() == bytesOf(sizes);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression
        || (resource.size() != bytesOf({sizes.first()}) && !withLevels))
        return {};
    // Each picture over the resource's own memory where it is aligned for 32-bit pixels
    // (rcc lays the data out so), else a copy.
    const uchar* at = resource.data();
    const bool aligned = quintptr(at) % 4 == 0;
    // next hands out consecutive slices of the resource and moves at past each one, so sizes must
    // be asked for in chain order, the picture first.
    const auto next = [&at, aligned](const QSize& s) {
        const qint64 bytes = qint64(s.width()) * s.height() * 4;
        const uchar* rows = at;
        at += bytes;
        if (!aligned) {
            QImage copy(s, QImage::Format_RGBX8888);
            std::memcpy(copy.bits(), rows, size_t(bytes));
            return copy;
        }
        // The image reads the resource memory in place. Qt calls releasePages with the pair once
        // the last copy of the image is gone, which tells it the range.
        return QImage(rows, s.width(), s.height(), s.width() * 4, QImage::Format_RGBX8888, releasePages,
                      new std::pair<const uchar*, qint64>(rows, bytes));
    };
    const QImage picture = next(sizes.first());
    if (mipLevels && withLevels)
        for (qsizetype i = 1; i < sizes.size(); ++i)
            mipLevels->append(next(sizes[i]));
    return picture;
}

} // namespace DefaultTextures
