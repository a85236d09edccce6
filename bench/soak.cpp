// The slide show left running for a long time: the real program, driven through its real
// file dialog, shows a generated set of pictures (every format, up to 24 MP, some corrupt,
// empty or deleted after they were chosen) at a 1 s interval while songs play. Every 15 s it
// samples the program's resident memory, open file descriptors, threads and CPU; at the end
// it prints the curve, the memory's slope after the first five minutes, and the gaps between
// slide-show ticks (median, 99th percentile, longest), and counts message boxes seen.
//
//   soak [minutes]            (default 15; run by bench/soak.sh on its own X server and sound server)
#include "imaging/Fixtures.h"
#include "media/Fixtures.h"
#include "support/ProgramDriving.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// One row of the curve: minutes since the run began, resident memory in MB, open descriptors,
// threads, and CPU use over the interval since the previous row.
struct Sample {
    double minutes;
    double rssMb;
    int fds;
    int threads;
    double cpuPercent;
};

// Gives an empty array when the file cannot be opened, e.g. once the process has gone, so every
// caller must cope with empty input.
QByteArray readProc(qint64 pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the first word after the key, so "VmRSS:   51200 kB" gives 51200 (kB). Gives -1 when no
// line starts with the key.
long statusField(const QByteArray& status, const char* key)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// utime + stime of the process, in clock ticks.
long cpuTicks(qint64 pid)
{
    // The command name sits in parentheses and may hold spaces or ')' itself, so fields are
    // counted from the last ')'.
    const QByteArray stat = readProc(pid, "stat");
    const int close = stat.lastIndexOf(')');
    // Index 0 is the state, the third field of /proc/<pid>/stat, so indexes 11 and 12 are its
    // fields 14 and 15, utime and stime.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

int openDescriptors(qint64 pid)
{
    // QDir::System is needed so that links to sockets, pipes and devices, which are not plain
    // files, are counted too.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

bool save(const QImage& image, const QString& path, const char* format, bool progressive = false)
{
    QImageWriter writer(path, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image);
}

// The pictures: what the slide show goes through, in the order they are chosen.
QStringList makePictures(const QString& dir, QStringList* deleteAfterChoosing)
{
    QStringList names;
    const auto add = [&](const QString& name, bool ok) {
        if (ok)
            names << name;
        else
            std::fprintf(stderr, "soak: could not make %s\n", qPrintable(name));
    };
    int seed = 1;
    const auto photo = [&](int w, int h) { return fixtures::photoLikeImage(w, h, unsigned(seed++)); };
    const QImage big = photo(6000, 4000); // 24 MP
    add("big-baseline.jpg", save(big, dir + "/big-baseline.jpg", "jpeg"));
    add("big-progressive.jpg", save(big, dir + "/big-progressive.jpg", "jpeg", true));
    // Scaled from 6000x4000 to 4000x3000 without keeping the aspect ratio, so a 12 MP PNG.
    add("big.png", save(big.scaled(4000, 3000), dir + "/big.png", "png"));
    add("medium.jpg", save(photo(3000, 2000), dir + "/medium.jpg", "jpeg"));
    add("medium.bmp", save(photo(2400, 1600), dir + "/medium.bmp", "bmp"));
    add("medium.tif", save(photo(2400, 1600), dir + "/medium.tif", "tiff"));
    add("small.png", save(photo(800, 600), dir + "/small.png", "png"));
    add("small.gif", fixtures::writeFile(dir + "/small.gif", fixtures::gif(photo(640, 480))));
    add("icon.ico", save(photo(128, 128), dir + "/icon.ico", "ico"));
    add("photo.wmp", fixtures::writeFile(dir + "/photo.wmp", fixtures::hdPhoto(photo(3000, 2000), dir)));
    add("portrait.jpg", save(photo(1200, 1800), dir + "/portrait.jpg", "jpeg"));
    add("small.jpg", save(photo(1024, 768), dir + "/small.jpg", "jpeg"));
    // What does not decode: cut short, not a picture at all, nothing.
    QFile cut(dir + "/medium.jpg");
    cut.open(QIODevice::ReadOnly);
    // Must come after medium.jpg is written. It keeps the first third of that file's bytes, a JPEG
    // whose data stops partway.
    add("cut.jpg", fixtures::writeFile(dir + "/cut.jpg", cut.read(cut.size() / 3)));
    QByteArray noise(50000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 3));
    add("noise.png", fixtures::writeFile(dir + "/noise.png", noise));
    add("empty.jpg", fixtures::writeFile(dir + "/empty.jpg", {}));
    add("empty.wmp", fixtures::writeFile(dir + "/empty.wmp", {}));
    // Chosen, then deleted.
    for (const char* name : {"gone1.jpg", "gone2.png"}) {
        // Index 6 is the first letter of the extension: 'j' in "gone1.jpg", 'p' in "gone2.png".
        add(name, save(photo(640, 480), dir + "/" + name, name[6] == 'j' ? "jpeg" : "png"));
        *deleteAfterChoosing << dir + "/" + name;
    }
    return names;
}

QStringList makeSongs(const QString& dir, QStringList* deleteAfterChoosing)
{
    QStringList names;
    for (int i = 0; i < 16; ++i) {
        // Zero-padded to two digits: song00.wav to song15.wav.
        const QString name = QStringLiteral("song%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        if (Fixtures::write(dir + "/" + name, Fixtures::wav(20000 + 1000 * i)))
            names << name;
    }
    Fixtures::write(dir + "/tune.mid", Fixtures::midi(15000));
    Fixtures::write(dir + "/broken.mp3", QByteArray(4000, 'x'));
    Fixtures::write(dir + "/gone.wav", Fixtures::wav(5000));
    Fixtures::write(dir + "/last.wav", Fixtures::wav(20000));
    names << "tune.mid" << "broken.mp3" << "gone.wav" << "last.wav";
    *deleteAfterChoosing << dir + "/gone.wav";
    return names;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank with rounding: p = 0.5 over 11 gaps gives index int(5 + 0.5) = 5; p = 0.99 over
    // 101 gives int(99 + 0.5) = 99.
    return values[qMin(values.size() - 1, int(p * (values.size() - 1) + 0.5))];
}

// Least-squares slope of y over x.
double slope(const QList<QPointF>& points)
{
    if (points.size() < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const QPointF& p : points) {
        sx += p.x(), sy += p.y(), sxx += p.x() * p.x(), sxy += p.x() * p.y();
    }
    const double n = points.size();
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the QGuiApplication is built, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen"); // the bench itself shows nothing
    QGuiApplication app(argc, argv);
    // A missing argument gives 15 minutes; a word that is not a number gives 0.
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 15.0;
    const QByteArray display = qgetenv("DISPLAY");
    XScreen x(display);
    if (!x.isOpen()) {
        std::fprintf(stderr, "soak: no X display (run bench/soak.sh)\n");
        return 1;
    }

    QTemporaryDir dir;
    QStringList deleteAfterChoosing;
    std::printf("soak: making pictures and songs in %s\n", qPrintable(dir.path()));
    std::fflush(stdout);
    const QStringList names = makePictures(dir.path(), &deleteAfterChoosing)
                              + makeSongs(dir.path(), &deleteAfterChoosing);

    QProcess program;
    QProcessEnvironment extra;
    // Turns on the viewer's debug lines, among them the "slide tick" lines parsed below.
    extra.insert("QT_LOGGING_RULES", "glimmerly.viewer.debug=true");
    // Puts the program's seconds since its start before each message, which the pattern at 180
    // captures, so tick gaps come out in seconds.
    extra.insert("QT_MESSAGE_PATTERN", "%{time process} %{message}");
    program::prepare(program, display, dir.path(), extra);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QList<double> ticks;
    static const QRegularExpression tickLine(QStringLiteral("^\\s*([0-9.]+) slide tick"));
    // canReadLine and readLine work on the current read channel, so it has to be standard error
    // here.
    program.setReadChannel(QProcess::StandardError);
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] {
        // Only whole lines are taken; a partial one stays buffered until the next readyRead.
        while (program.canReadLine()) {
            const auto m = tickLine.match(QString::fromLocal8Bit(program.readLine()));
            if (m.hasMatch())
                ticks << m.captured(1).toDouble();
        }
    });
    program.start(program::path(), {});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "soak: %s did not start\n", qPrintable(program::path()));
        return 1;
    }
    const qint64 pid = program.processId();
    unsigned long tools = 0;
    if (!QTest::qWaitFor([&] { return (tools = x.findWindow(QStringLiteral("Tools"))) != 0; }, 30000)) {
        std::fprintf(stderr, "soak: the tools window did not come\n");
        return 1;
    }
    QTest::qWait(1500);
    // The program's own native windows carry its name too; a message box comes on top of them.
    const unsigned long ownWindow = x.findWindow(QStringLiteral("Glimmerly"));

    // A 1 s interval, typed into the tools window's spin box.
    const QPoint origin = x.geometry(tools).topLeft();
    // Ctrl+A selects what the spin box holds so the typed "1" replaces it; Tab moves the focus
    // away so the value is taken.
    x.click(origin + QPoint(150, 587));
    x.key("a", {"Control_L"});
    x.type(QStringLiteral("1"));
    x.key("Tab");

    // Everything chosen in one go: the folder typed first, then the names.
    x.click(origin + program::OpenButton);
    unsigned long dialog = 0;
    if (!QTest::qWaitFor([&] { return (dialog = x.findWindow(program::DialogTitle)) != 0; }, 30000)) {
        std::fprintf(stderr, "soak: the file dialog did not come\n");
        return 1;
    }
    QTest::qWait(500);
    // Typing the folder and Return moves the dialog there, so the names can be bare.
    x.type(dir.path());
    x.key("Return");
    QTest::qWait(1000);
    QString typed;
    // Each name is quoted and followed by a space, e.g. "small.png" "small.gif", the form the
    // dialog takes for several files; trimmed() then drops the last space.
    for (const QString& n : names)
        typed += QStringLiteral("\"%1\" ").arg(n);
    x.type(typed.trimmed());
    x.key("Return");
    if (!QTest::qWaitFor([&] { return !x.isViewable(dialog); }, 30000)) {
        std::fprintf(stderr, "soak: the file dialog did not go\n");
        return 1;
    }
    // Done only after the dialog has closed, so these files are among those chosen but missing
    // when the slide show reaches them.
    for (const QString& gone : deleteAfterChoosing)
        QFile::remove(gone);
    std::printf("soak: %lld pictures and songs chosen; running %.1f minutes\n", qlonglong(names.size()), minutes);
    std::printf("%8s %9s %5s %8s %6s\n", "minute", "RSS MB", "fds", "threads", "CPU %");
    std::fflush(stdout);

    // Clock ticks per second, turning the tick counts from cpuTicks into seconds.
    const long hz = sysconf(_SC_CLK_TCK);
    QList<Sample> samples;
    int messageBoxes = 0;
    QElapsedTimer clock;
    clock.start();
    long lastCpu = cpuTicks(pid);
    qint64 lastAt = 0;
    const qint64 endAt = qint64(minutes * 60000);
    qint64 nextSample = 0;
    // Ends at the given time, or sooner if the program exits.
    while (clock.elapsed() <= endAt && program.state() == QProcess::Running) {
        // Checked once per one-second pass, so a box still there on later passes adds to the count
        // again.
        if (const unsigned long named = x.findWindow(QStringLiteral("Glimmerly")); named && named != ownWindow)
            ++messageBoxes;
        // nextSample starts at 0, so the first row is taken at once.
        if (clock.elapsed() >= nextSample) {
            const QByteArray status = readProc(pid, "status");
            const long cpu = cpuTicks(pid);
            const qint64 now = clock.elapsed();
            // CPU seconds over wall seconds: 150 ticks at 100 Hz over 15000 ms is 1.5 s / 15 s =
            // 10 %.
            const double cpuPercent = now > lastAt ? 100.0 * double(cpu - lastCpu) / hz / ((now - lastAt) / 1000.0) : 0;
            lastCpu = cpu, lastAt = now;
            const Sample s{now / 60000.0, statusField(status, "VmRSS:") / 1024.0, openDescriptors(pid),
                           int(statusField(status, "Threads:")), cpuPercent};
            samples << s;
            std::printf("%8.2f %9.1f %5d %8d %6.1f\n", s.minutes, s.rssMb, s.fds, s.threads, s.cpuPercent);
            std::fflush(stdout);
            // Advanced from the schedule, not from now, so rows stay on 15 s marks even when a
            // pass runs late.
            nextSample += 15000;
        }
        // Also runs the event loop, which is when the standard error handler collects ticks.
        QTest::qWait(1000);
    }
    // Taken before kill(), which would otherwise always make the state not running.
    const bool survived = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();

    // After the first five minutes (or the second half of a shorter run).
    const double settle = minutes > 10 ? 5.0 : minutes / 2;
    // Descriptors and threads come and go with the picture helper and the player: flat means
    // the highest count of the run's second half is no higher than that of its first half.
    QList<QPointF> rss;
    int fdMin = INT_MAX, fdMax = 0, thMin = INT_MAX, thMax = 0;
    int fdFirstHalf = 0, fdSecondHalf = 0, thFirstHalf = 0, thSecondHalf = 0;
    // Midpoint of the measured span: (5 + 15) / 2 = 10 for a 15-minute run.
    const double half = (settle + minutes) / 2;
    for (const Sample& s : samples) {
        if (s.minutes < settle)
            continue;
        // Minutes divided by 60 put x in hours, so the slope comes out in MB per hour.
        rss << QPointF(s.minutes / 60.0, s.rssMb);
        fdMin = qMin(fdMin, s.fds), fdMax = qMax(fdMax, s.fds);
        thMin = qMin(thMin, s.threads), thMax = qMax(thMax, s.threads);
        // Picks which half's highest count this sample may raise.
        int& fd = s.minutes < half ? fdFirstHalf : fdSecondHalf;
        int& th = s.minutes < half ? thFirstHalf : thSecondHalf;
        fd = qMax(fd, s.fds), th = qMax(th, s.threads);
    }
    QList<double> gaps;
    for (int i = 1; i < ticks.size(); ++i)
        gaps << ticks[i] - ticks[i - 1];
    const double slopeMbPerHour = slope(rss);
    const double longest = gaps.isEmpty() ? 0 : *std::max_element(gaps.begin(), gaps.end());

    std::printf("\nsoak: %s after %.1f minutes; %lld ticks\n", survived ? "still running" : "THE PROGRAM ENDED",
                clock.elapsed() / 60000.0, qlonglong(ticks.size()));
    std::printf("RSS slope after minute %.1f: %.2f MB/h\n", settle, slopeMbPerHour);
    std::printf("descriptors after minute %.1f: %d..%d; threads: %d..%d\n", settle, fdMin, fdMax, thMin, thMax);
    std::printf("tick gaps: median %.3f s, 99th percentile %.3f s, longest %.3f s\n", percentile(gaps, 0.5),
                percentile(gaps, 0.99), longest);
    std::printf("message boxes seen: %d\n", messageBoxes);
    const auto row = [](const char* figure, const QString& now, const char* goal, double ratio, bool met) {
        std::printf("ROW %s | %s | %s | %.2f | %s\n", figure, qPrintable(now), goal, ratio, met ? "yes" : "no");
    };
    // Each ROW line gives figure, value, goal, value over goal, and whether the goal is met; the
    // exit status stays 0 whatever the figures.
    row("soak: RSS slope after the first minutes", QStringLiteral("%1 MB/h").arg(slopeMbPerHour, 0, 'f', 2), "< 5 MB/h",
        slopeMbPerHour / 5.0, slopeMbPerHour < 5.0);
    row("soak: descriptors, highest in each half", QStringLiteral("%1, %2").arg(fdFirstHalf).arg(fdSecondHalf),
        "flat", fdFirstHalf ? double(fdSecondHalf) / fdFirstHalf : 0, fdSecondHalf <= fdFirstHalf);
    row("soak: threads, highest in each half", QStringLiteral("%1, %2").arg(thFirstHalf).arg(thSecondHalf), "flat",
        thFirstHalf ? double(thSecondHalf) / thFirstHalf : 0, thSecondHalf <= thFirstHalf);
    row("soak: longest tick gap", QStringLiteral("%1 s").arg(longest, 0, 'f', 3), "<= 1.5 s", longest / 1.5,
        longest <= 1.5 && !ticks.isEmpty());
    // The goal also needs the program to have been running at the end.
    row("soak: message boxes", QString::number(messageBoxes), "0", double(messageBoxes), messageBoxes == 0 && survived);
    return 0;
}
