// Picture decoding figures, side by side in one run, medians of several rounds:
//  - 24 MP JPEG to a texture-ready image, against `djpeg -scale 3/8` on the same file and
//    against QImageReader's plain full decode;
//  - 24 MP HD Photo to a texture-ready image, against the helper's own decode time (measured
//    inside the helper, sent in its reply) and libjxr's full decode, with where the rest goes:
//    the helper's whole run seen from outside, its bare start (posix_spawn against QProcess),
//    the program's own part, and the CPU time of program and helper together (the wall times
//    suffer on a shared machine; the CPU times much less);
//  - seven 24 MP photos decoded for the seven textures: resident memory of the process;
//  - PNG encoding for sending (zlib level 1) against Qt's default level.
// Usage: imaging_bench [rounds]      (default 7)
#include "imaging/Fixtures.h"
#include "platform/imaging/HdPhotoWire.h"
#include "platform/imaging/Picture.h"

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
    if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
        && reply.size() >= qsizetype(imaging::hdphoto::HeaderBytes))
        t.decodeMs = qFromLittleEndian<quint32>(reply.constData() + 32) / 1000.0;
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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--seven"))
        return sevenTextures(args.mid(2));
    const int rounds = args.size() > 1 ? qMax(1, args[1].toInt()) : 7;

    QTemporaryDir dir;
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
    std::vector<double> ours, djpeg, full, hdOurs, hdFull, hdDecode, hdHelper, hdCpu, hdBytes, startSpawn, startQProcess;
    QSize jpegSize, hdSize;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(timeMs([&] { jpegSize = imaging::decodeFile(jpeg).image.size(); }));
        djpeg.push_back(runProcessMs(QStringLiteral("djpeg"), {"-scale", "3/8", "-outfile", "/dev/null", jpeg}));
        full.push_back(timeMs([&] { QImageReader r(jpeg); r.read(); }));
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
    const double mOurs = median(ours), mDjpeg = median(djpeg), mFull = median(full);
    const double mHd = median(hdOurs), mHdFull = median(hdFull), mHdDecode = median(hdDecode);
    const double mHdBytes = median(hdBytes), mHdHelper = median(hdHelper);
    std::printf("24 MP JPEG -> texture (%dx%d), median of %d:\n", jpegSize.width(), jpegSize.height(), rounds);
    std::printf("  ours                     %7.1f ms\n", mOurs);
    std::printf("  djpeg -scale 3/8         %7.1f ms   ours / djpeg = %.2f   (target <= 1.10)\n", mDjpeg, mOurs / mDjpeg);
    std::printf("  QImageReader full decode %7.1f ms   full / ours  = %.2f   (target >= 1.40)\n\n", mFull, mFull / mOurs);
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
    return 0;
}
