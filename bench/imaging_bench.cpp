// Picture decoding figures, side by side in one run, medians of several rounds:
//  - JPEG of 6, 24 and 50 MP, baseline and progressive, to a texture-ready image, against
//    `djpeg -scale M/8` at the scale our decoder chose and against a full decode (Qt's reader);
//  - 24 MP HD Photo to a texture-ready image, against the helper's own decode time (measured
//    inside the helper, sent in its reply) and libjxr's full decode, with where the rest goes:
//    the helper's whole run seen from outside, its bare start (posix_spawn against QProcess),
//    the program's own part, and the CPU time of program and helper together (the wall times
//    suffer on a shared machine; the CPU times much less);
//  - seven 24 MP photos decoded for the seven textures: resident memory of the process;
//  - PNG encoding for sending (zlib level 1) against Qt's default level;
//  - a file of each format at its declared limit: the peak memory and time of its decode, each
//    in a fresh process.
// Lines "ROW figure | value | goal | ratio | met" are the ones bench/run-all collects.
// Usage: imaging_bench [rounds]            every figure (default 7 rounds)
//        imaging_bench --jpeg [rounds]     the JPEG rows only
//        imaging_bench --limits            the format-limit rows only
//        imaging_bench --files FILE...     decode the given files: time, size, peak memory
#include "imaging/Fixtures.h"
#include "platform/imaging/HdPhotoReply.h"
#include "platform/imaging/HdPhotoWire.h"
#include "imaging/RowFixtures.h"
#include "platform/imaging/Decoders.h"
#include "platform/imaging/Picture.h"
#include "platform/imaging/PictureLimits.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

double runProcessMs(const QString& program, const QStringList& args, const QString& input = {})
{
    QProcess p;
    if (!input.isEmpty())
        p.setStandardInputFile(input);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0)
        std::printf("  !! %s failed\n", qPrintable(program));
    return ms;
}

// One run of the HD Photo helper as the program starts it (posix_spawn, the file on stdin, the
// reply through a 1 MB pipe): its wall time from outside and, from its reply, its own decode
// time (-1 when it gave no picture). With no input (/dev/null) this is the bare cost of
// starting, loading and ending the helper.
struct HelperTiming {
    double wallMs = 0;
    double decodeMs = -1;
};

HelperTiming runHelper(const QString& input, int maxEdge)
{
    HelperTiming t;
    QElapsedTimer clock;
    clock.start();
    const int in = ::open(QFile::encodeName(input).constData(), O_RDONLY | O_CLOEXEC);
    int out[2];
    if (in < 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return t;
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // "not a readable HD Photo"
    const QByteArray program = GLIMMERLY_HDPHOTO_HELPER, edge = QByteArray::number(maxEdge);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(edge.constData()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    ::close(out[1]);
    QByteArray reply;
    std::vector<char> chunk(1 << 20);
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], chunk.data(), chunk.size())) > 0;)
        if (reply.size() < qsizetype(imaging::hdphoto::HeaderBytes))
            reply.append(chunk.data(), n);
    ::close(out[0]);
    int status = 0;
    if (spawned == 0)
        ::waitpid(pid, &status, 0);
    t.wallMs = double(clock.nsecsElapsed()) / 1e6;
    if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        const auto head = imaging::hdphoto::readReplyHeader(reply, maxEdge);
        if (head.ok)
            t.decodeMs = head.header.decodeMicroseconds / 1000.0;
    }
    return t;
}

// CPU time of this process and its waited-for children, in ms.
double cpuMs()
{
    rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Child mode: decode the given files and keep every picture, as seven textures do.
int sevenTextures(const QStringList& files)
{
    const long before = statusKb("VmRSS:");
    std::vector<QImage> textures;
    for (const QString& f : files) {
        imaging::DecodeResult r = imaging::decodeFile(f);
        if (!r.isPicture())
            return 1;
        textures.push_back(r.image);
    }
    qint64 bytes = 0;
    for (const QImage& t : textures)
        bytes += t.sizeInBytes();
    std::printf("%ld %ld %ld %lld\n", before, statusKb("VmRSS:"), statusKb("VmHWM:"), bytes);
    return 0;
}

QImage variant(const QImage& base, unsigned seed)
{
    QImage img = base.copy();
    QPainter p(&img);
    QRandomGenerator rng(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
        p.drawRect(int(rng.bounded(img.width())), int(rng.bounded(img.height())), 300, 200);
    }
    return img;
}

// One collected row: `figure | value | goal | ratio | met`. `ratio` is value / reference,
// met when it is at most `goal`.
void figureRow(const QString& figure, const QString& value, double goal, double ratio)
{
    std::printf("ROW %s | %s | <= %.2f | %.2f | %s\n", qPrintable(figure), qPrintable(value), goal,
                ratio, ratio <= goal ? "yes" : "no");
    std::fflush(stdout);
}

// Child mode: decode one file in this fresh process; print its time, the picture size and
// the peak resident memory before and after.
int decodeForPeak(const QString& file)
{
    const long before = statusKb("VmHWM:");
    QElapsedTimer t;
    t.start();
    const imaging::DecodeResult r = imaging::decodeFile(file);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%ld %ld %.1f %d %d %s\n", before, statusKb("VmHWM:"), ms, r.image.width(), r.image.height(),
                r.isPicture() ? "picture" : qPrintable(QStringLiteral("failed:") + r.reason.simplified().replace(' ', '_')));
    return r.isPicture() ? 0 : 1;
}

struct Peak {
    bool ok = false;
    long startKb = 0, peakKb = 0;
    double ms = 0;
    QSize size;
    QString note;
};

Peak peakOf(const QString& file)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), file});
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    Peak p;
    if (f.size() == 6) {
        p.startKb = f[0].toLong();
        p.peakKb = f[1].toLong();
        p.ms = f[2].toDouble();
        p.size = QSize(f[3].toInt(), f[4].toInt());
        p.ok = f[5] == "picture";
        p.note = QString::fromLatin1(f[5]);
    }
    return p;
}

// --files: every given file decoded in a fresh process.
int decodeFiles(const QStringList& files)
{
    for (const QString& f : files) {
        const Peak p = peakOf(f);
        std::printf("%s: %s %dx%d in %.1f ms, peak %ld MB (process start %ld MB)\n", qPrintable(f),
                    p.ok ? "picture" : qPrintable(p.note), p.size.width(), p.size.height(), p.ms,
                    p.peakKb / 1024, p.startKb / 1024);
    }
    return 0;
}

// The JPEG rows: our decode against djpeg at the scale we chose and against a full decode,
// interleaved round by round so that the machine's load falls on all three alike.
void jpegFigures(const QString& dir, int rounds)
{
    struct Case { const char* name; int w, h; bool progressive; };
    const Case cases[] = {
        {"6 MP baseline", 3000, 2000, false},   {"6 MP progressive", 3000, 2000, true},
        {"24 MP baseline", 6000, 4000, false},  {"24 MP progressive", 6000, 4000, true},
        {"50 MP baseline", 8660, 5773, false},  {"50 MP progressive", 8660, 5773, true},
    };
    QImageReader::setAllocationLimit(1024); // Qt's full decode of 50 MP
    std::printf("JPEG to a texture, photo-like content at quality 90, 4:2:0, median of %d:\n", rounds);
    for (const Case& c : cases) {
        const QString file = dir + QStringLiteral("/jpeg-%1x%2-%3.jpg").arg(c.w).arg(c.h).arg(c.progressive);
        fixtures::writeFile(file, fixtures::jpegRows(c.w, c.h, fixtures::photoRows(c.w, c.h), c.progressive, false));
        const QSize stored(c.w, c.h);
        const int m = imaging::detail::jpegScaleEighths(stored, imaging::fitToEdge(stored, imaging::DefaultMaxEdge));
        const QString scale = QStringLiteral("%1/8").arg(m);
        std::vector<double> ours, djpeg, full;
        for (int i = 0; i < rounds; ++i) {
            ours.push_back(timeMs([&] { imaging::decodeFile(file); }));
            djpeg.push_back(runProcessMs(QStringLiteral("djpeg"), {"-scale", scale, "-outfile", "/dev/null", file}));
            full.push_back(timeMs([&] { QImageReader r(file); r.read(); }));
        }
        const double o = median(ours), d = median(djpeg), f = median(full);
        std::printf("  %-18s scale %s: ours %7.1f ms, djpeg %7.1f ms, full decode %7.1f ms\n", c.name,
                    qPrintable(scale), o, d, f);
        figureRow(QStringLiteral("jpeg %1 decode / djpeg -scale %2").arg(QLatin1String(c.name), scale),
                  QStringLiteral("%1 ms vs %2 ms").arg(o, 0, 'f', 1).arg(d, 0, 'f', 1), 1.10, o / d);
        figureRow(QStringLiteral("jpeg %1 decode / full decode").arg(QLatin1String(c.name)),
                  QStringLiteral("%1 ms vs %2 ms").arg(o, 0, 'f', 1).arg(f, 0, 'f', 1), 1.00, o / f);
        QFile::remove(file);
    }
    std::printf("\n");
}

// A 24-bit BMP written row by row (bottom-up), so a large one is never held in memory.
bool writeBmp(const QString& path, int w, int h, const fixtures::RowFiller& rgbRows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const int stride = (w * 3 + 3) & ~3;
    QByteArray header(54, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, header.data() + at); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, quint32(54 + qint64(stride) * h));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    qToLittleEndian<quint16>(1, header.data() + 26);
    qToLittleEndian<quint16>(24, header.data() + 28);
    f.write(header);
    std::vector<uchar> rows(size_t(stride) * size_t(h));
    std::vector<uchar> rgb(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        rgbRows(y, rgb.data());
        uchar* out = rows.data() + size_t(stride) * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            out[3 * x] = rgb[size_t(3 * x + 2)];
            out[3 * x + 1] = rgb[size_t(3 * x + 1)];
            out[3 * x + 2] = rgb[size_t(3 * x)];
        }
    }
    return f.write(reinterpret_cast<const char*>(rows.data()), qint64(rows.size())) == qint64(rows.size());
}

// An icon file whose one entry is a PNG (Qt's icon writer stops at 256 x 256).
QByteArray iconWithPng(const QByteArray& png)
{
    QByteArray entry(16, '\0');
    qToLittleEndian<quint16>(1, entry.data() + 4);  // planes
    qToLittleEndian<quint16>(32, entry.data() + 6); // bits
    qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
    qToLittleEndian<quint32>(22, entry.data() + 12);
    return QByteArray("\0\0\1\0\1\0", 6) + entry + png;
}

// A file of each format at its declared limit, decoded in a fresh process each: peak memory.
// Flat content (a white picture with a red block) keeps the making quick; what a decode holds
// in memory does not depend on the content.
void limitFigures(const QString& dir)
{
    struct Limit { const char* name; const char* kind; int w, h; };
    const Limit limits[] = {
        {"JPEG 200 MP progressive 4:4:4", "jpeg-444", 17320, 11547},
        {"JPEG 200 MP baseline 4:2:0", "jpeg-420", 17320, 11547},
        {"PNG 100 MP 8-bit RGB", "png-rgb8", 10000, 10000},
        {"PNG 100 MP 16-bit RGBA", "png-rgba16", 10000, 10000},
        {"PNG interlaced 40 MP 8-bit RGB", "png-interlaced", 8000, 5000},
        {"BMP 64 MP 24-bit", "bmp", 8000, 8000},
        {"TIFF 64 MP RGB", "tiff", 8000, 8000},
        {"GIF 32 MP", "gif", 8000, 4000},
        {"ICO 1024 x 1024 (PNG entry)", "ico", 1024, 1024},
    };
    std::printf("A file of each format at its declared limit, decoded in a fresh process:\n");
    for (const Limit& l : limits) {
        const QString kind = QLatin1String(l.kind);
        const QString file = dir + QStringLiteral("/limit-") + kind;
        const auto rows = fixtures::markedRows(l.w, l.h);
        QElapsedTimer made;
        made.start();
        bool written = false;
        if (kind == QLatin1String("jpeg-444") || kind == QLatin1String("jpeg-420")) {
            written = fixtures::writeFile(file, fixtures::jpegRows(l.w, l.h, rows, kind == QLatin1String("jpeg-444"),
                                                                   kind == QLatin1String("jpeg-444")));
        } else if (kind == QLatin1String("png-rgb8") || kind == QLatin1String("png-interlaced")) {
            written = fixtures::writeFile(file, fixtures::pngRows(l.w, l.h, 2, 8, rows, kind == QLatin1String("png-interlaced")));
        } else if (kind == QLatin1String("png-rgba16")) {
            const auto& rgb = rows;
            std::vector<uchar> line(size_t(l.w) * 3);
            written = fixtures::writeFile(file, fixtures::pngRows(l.w, l.h, 6, 16, [&](int y, uchar* out) {
                rgb(y, line.data());
                for (int x = 0; x < l.w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        *out++ = line[size_t(3 * x + c)];
                        *out++ = uchar(x);
                    }
                    *out++ = uchar(y);
                    *out++ = 0;
                }
            }));
        } else if (kind == QLatin1String("bmp")) {
            written = writeBmp(file, l.w, l.h, rows);
        } else {
            const QImage image = fixtures::markedImage(l.w, l.h);
            if (kind == QLatin1String("gif"))
                written = fixtures::writeFile(file, fixtures::gif(image));
            else if (kind == QLatin1String("ico"))
                written = fixtures::writeFile(file, iconWithPng(fixtures::encode(image, "png")));
            else
                written = fixtures::writeFile(file, fixtures::encode(image, l.kind, -1, kind == QLatin1String("tiff") ? 1 : -1));
        }
        const double madeMs = double(made.elapsed());
        if (!written) {
            std::printf("  %-32s !! could not be made\n", l.name);
            continue;
        }
        const qint64 bytes = QFile(file).size();
        const Peak p = peakOf(file);
        QFile::remove(file);
        std::printf("  %-32s %s %dx%d from %lld MB in %.0f ms; peak %ld MB (process start %ld MB); made in %.0f ms\n",
                    l.name, p.ok ? "loads" : qPrintable(p.note), p.size.width(), p.size.height(), bytes >> 20,
                    p.ms, p.peakKb / 1024, p.startKb / 1024, madeMs);
        std::printf("ROW %s peak memory | %ld MB | loads | - | %s\n", l.name, p.peakKb / 1024, p.ok ? "yes" : "no");
        std::fflush(stdout);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window: runs without a display
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--seven"))
        return sevenTextures(args.mid(2));
    if (args.size() == 3 && args[1] == QLatin1String("--peak"))
        return decodeForPeak(args[2]);
    if (args.size() > 2 && args[1] == QLatin1String("--files"))
        return decodeFiles(args.mid(2));
    QTemporaryDir dir;
    if (args.size() > 1 && args[1] == QLatin1String("--jpeg")) {
        jpegFigures(dir.path(), args.size() > 2 ? qMax(1, args[2].toInt()) : 7);
        return 0;
    }
    if (args.size() > 1 && args[1] == QLatin1String("--limits")) {
        limitFigures(dir.path());
        return 0;
    }
    const int rounds = args.size() > 1 ? qMax(1, args[1].toInt()) : 7;
    jpegFigures(dir.path(), rounds);
    std::printf("making 24 MP fixtures (6000 x 4000) ...\n");
    std::fflush(stdout);
    const QImage photo = fixtures::photoLikeImage(6000, 4000, 24);
    const QString jpeg = dir.filePath("photo24.jpg");
    const QString wmp = dir.filePath("photo24.wmp");
    fixtures::writeFile(jpeg, fixtures::encode(photo, "jpeg", 90));
    fixtures::writeFile(wmp, fixtures::hdPhoto(photo, dir.path(), 0.9));
    QStringList seven;
    for (unsigned i = 0; i < 7; ++i) {
        seven << dir.filePath(QStringLiteral("seven%1.jpg").arg(i));
        fixtures::writeFile(seven.last(), fixtures::encode(variant(photo, i + 1), "jpeg", 90));
    }
    std::printf("JPEG %lld bytes, HD Photo %lld bytes\n\n", QFile(jpeg).size(), QFile(wmp).size());

    QImageReader::setAllocationLimit(0);
    std::vector<double> hdOurs, hdFull, hdDecode, hdHelper, hdCpu, hdBytes, startSpawn, startQProcess;
    QSize hdSize;
    for (int i = 0; i < rounds; ++i) {
        const double cpuBefore = cpuMs();
        hdOurs.push_back(timeMs([&] { hdSize = imaging::decodeFile(wmp).image.size(); }));
        hdCpu.push_back(cpuMs() - cpuBefore);
        const HelperTiming helper = runHelper(wmp, imaging::DefaultMaxEdge);
        hdHelper.push_back(helper.wallMs);
        hdDecode.push_back(helper.decodeMs);
        QFile f(wmp);
        const QByteArray wmpBytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        hdBytes.push_back(timeMs([&] { imaging::decodeBytes(wmpBytes); }));
        startSpawn.push_back(runHelper(QStringLiteral("/dev/null"), imaging::DefaultMaxEdge).wallMs);
        startQProcess.push_back(timeMs([] { // the helper refuses the empty input: exit 1 expected
            QProcess p;
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(QStringLiteral(GLIMMERLY_HDPHOTO_HELPER), {"2048"});
            p.waitForFinished(-1);
        }));
        // libjxr's full decode: the same helper asked for an edge that keeps every pixel.
        hdFull.push_back(runHelper(wmp, 100000).decodeMs);
    }
    const double mHd = median(hdOurs), mHdFull = median(hdFull), mHdDecode = median(hdDecode);
    const double mHdBytes = median(hdBytes), mHdHelper = median(hdHelper);
    std::printf("24 MP HD Photo -> texture (%dx%d), median of %d:\n", hdSize.width(), hdSize.height(), rounds);
    std::printf("  ours, file to texture    %7.1f ms   (target <= 150 ms, or ours / helper's decode <= 1.25)\n", mHd);
    std::printf("  helper's own decode      %7.1f ms   ours / decode = %.2f\n", mHdDecode, mHd / mHdDecode);
    std::printf("  libjxr full decode       %7.1f ms   full / ours  = %.2f   (target >= 4.00)\n", mHdFull, mHdFull / mHd);
    std::printf("  where the time goes:\n");
    std::printf("    helper's whole run, outside    %7.1f ms   (start, map the file, decode, reply through the pipe)\n", mHdHelper);
    std::printf("    helper start and end alone     %7.1f ms   with posix_spawn, no picture (QProcess: %.1f ms)\n",
                median(startSpawn), median(startQProcess));
    std::printf("    left to the program            %7.1f ms   (reading the reply, texture format)\n", mHd - mHdHelper);
    std::printf("    CPU, program and helper        %7.1f ms   (wall / CPU = %.2f: the rest is waiting for a core)\n",
                median(hdCpu), mHd / median(hdCpu));
    std::printf("    the same bytes from memory     %7.1f ms   (a memory file for the helper to map, in addition)\n\n", mHdBytes);
    {
        const double ratio = mHd / mHdDecode;
        const bool met = mHd <= 150.0 || ratio <= 1.25;
        std::printf("ROW 24 MP HD Photo, file to texture | %.1f ms (helper's decode %.1f ms) | <= 150 ms or <= 1.25 x the "
                    "helper's decode | %.2f | %s\n\n", mHd, mHdDecode, ratio, met ? "yes" : "no");
    }

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{"--seven"} + seven);
    child.waitForFinished(-1);
    const QList<QByteArray> mem = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() == 0 && mem.size() == 4) {
        std::printf("Seven 24 MP JPEGs decoded and kept as the seven textures' images (fresh process):\n");
        std::printf("  resident before %5ld MB, after %5ld MB, peak %5ld MB   (target <= 250 MB)\n",
                    mem[0].toLong() / 1024, mem[1].toLong() / 1024, mem[2].toLong() / 1024);
        std::printf("  the seven images hold %lld MB; full-size they would hold %lld MB\n\n",
                    mem[3].toLongLong() >> 20, (7LL * 6000 * 4000 * 4) >> 20);
    } else {
        std::printf("  !! seven-texture run failed\n\n");
    }

    const QImage send = photo.scaled(2048, 1536).convertToFormat(imaging::TextureFormat);
    std::vector<double> fast, slow;
    qsizetype fastBytes = 0, slowBytes = 0;
    for (int i = 0; i < rounds; ++i) {
        fast.push_back(timeMs([&] { fastBytes = imaging::encodePng(send).size(); }));
        slow.push_back(timeMs([&] {
            QByteArray out;
            QBuffer b(&out);
            b.open(QIODevice::WriteOnly);
            QImageWriter w(&b, "png");
            w.write(send.convertToFormat(QImage::Format_RGBX8888));
            slowBytes = out.size();
        }));
    }
    std::printf("PNG for sending, 2048 x 1536, median of %d:\n", rounds);
    std::printf("  encodePng (zlib 1)       %7.1f ms  %8lld bytes\n", median(fast), qlonglong(fastBytes));
    std::printf("  Qt default level         %7.1f ms  %8lld bytes   time ratio %.2f, size of ours %+.1f %%\n",
                median(slow), qlonglong(slowBytes), median(slow) / median(fast),
                100.0 * (double(fastBytes) / double(slowBytes) - 1));
    std::printf("\n");
    limitFigures(dir.path());
    return 0;
}
