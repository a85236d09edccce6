// The slide show's tick with 24 MP JPEG photos, in the real window set at its real size:
// from the tick to the new texture on screen, with the next picture decoded ahead (as the
// program runs) and with a cold loadPicture of the same files (decoded at the call).
//
//   slideshow_bench [--ticks N] [--interval S] [--still]
//
// --ticks N: slide-show ticks measured (default 6), and as many cold loads.
// --interval S: the display interval in seconds, set through the spin box (default 5).
// --still: the stage does not turn (by default it turns, as in the program, so frames are
//          drawn all the time and the tick competes with them).
// Figures per tick: the handler's time on the UI thread, the time of the frame that shows
// the new texture (texture upload included), their sum (the UI thread's work for the tick)
// and the wall time from the tick to that frame being swapped. Medians and maxima printed;
// the goal is one frame, 17 ms, for the UI thread's work.
// The slide change's frames are the tick's frame and every frame after it until the new
// picture is wholly in its texture (the renderer has no upload pending); each is set against
// the median ordinary frame, an ordinary frame being any other frame of the same running
// slide show (the stage turning, the next picture decoded ahead, nothing going up).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" slideshow_bench
#include "BenchPhotos.h"
#include "app/Application.h"
#include "app/Windows.h"
#include "platform/scene/FloatAnimation.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"
#include "platform/render/SceneView.h"
#include "platform/imaging/PicturePrefetch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLWindow>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// The window set under test, made by createWindowSet().
static WindowSet windows;


namespace {

double ms(qint64 ns) { return double(ns) / 1e6; }

// Frames after a tick's first frame that a slide change may take, at most.
constexpr int SlideChangeFrames = 60;

// The UI thread's longest stall: a 5 ms heartbeat timer and how late it fires.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last > 0)
                longest = std::max(longest, ms(now - m_last) - 5.0);
            m_last = now;
        });
        m_timer.start(5);
    }
    double longest = 0; // ms beyond the beat

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
};

struct Sample {
    double handler = 0; // the tick's handler (or loadPicture) on the UI thread
    double frame = 0;   // the frame that shows the new texture
    double worstFrame = 0; // the dearest of the slide change's frames
    int changeFrames = 0; // the tick's frame and those after it until the picture was up
    double toScreen = 0; // wall time from the tick to that frame's swap
    bool hit = false;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The value that `share` of the samples do not pass (nearest rank).
double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(share * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// Times events on the UI thread: the timer event that runs the tick, and the update request
// in which the view draws a frame.
class Probe : public QObject {
public:
    QElapsedTimer clock;
    qint64 tickStart = -1;
    qint64 updateStart = -1;
    qint64 lastFrameNs = 0;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Timer && watched == windows.viewer->slideTimer)
            tickStart = clock.nsecsElapsed();
        if (e->type() == QEvent::UpdateRequest && watched == windows.viewer->viewWindow())
            updateStart = clock.nsecsElapsed();
        return false;
    }
};

void report(const char* what, const std::vector<Sample>& samples)
{
    std::vector<double> handler, frame, sum, toScreen;
    int hits = 0;
    for (const Sample& s : samples) {
        handler.push_back(s.handler);
        frame.push_back(s.frame);
        sum.push_back(s.handler + s.frame);
        toScreen.push_back(s.toScreen);
        hits += s.hit ? 1 : 0;
    }
    std::printf("%-28s n=%zu  decoded ahead %d/%zu\n", what, samples.size(), hits, samples.size());
    std::printf("  handler on UI thread       median %7.1f ms   max %7.1f ms\n", median(handler), maximum(handler));
    std::printf("  frame with new texture     median %7.1f ms   max %7.1f ms\n", median(frame), maximum(frame));
    std::printf("  UI thread, tick + frame    median %7.1f ms   max %7.1f ms\n", median(sum), maximum(sum));
    std::printf("  tick to frame on screen    median %7.1f ms   max %7.1f ms\n", median(toScreen), maximum(toScreen));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    GlimmerlyApplication app(argc, argv);
    int ticks = 6;
    int interval = 5;
    bool still = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--ticks" && i + 1 < argc)
            ticks = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--interval" && i + 1 < argc)
            interval = std::clamp(QByteArray(argv[++i]).toInt(), 1, 360);
        else if (a == "--still")
            still = true;
    }
    if (still)
        FrameClock::instance()->setAutoAdvance(false);

    QTemporaryDir dir;
    QStringList photos;
    std::printf("writing three 6000 x 4000 JPEG photos...\n");
    for (int i = 0; i < 3; ++i) {
        photos << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!bench::writePhoto(photos.last(), i + 1)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(photos.last()));
            return 1;
        }
        std::printf("  %s: %.1f MB\n", qPrintable(QFileInfo(photos.last()).fileName()),
                    QFileInfo(photos.last()).size() / 1e6);
    }

    windows = createWindowSet();
    showMainWindow(windows);
    windows.viewer->playlistTimer->stop(); // no music here
    auto* view = dynamic_cast<SceneView*>(windows.viewer->viewWindow());
    if (!view) {
        std::fprintf(stderr, "the viewer's 3D view is not a SceneView\n");
        return 1;
    }
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();

    Probe probe;
    probe.clock.start();
    windows.viewer->slideTimer->installEventFilter(&probe);
    windows.viewer->viewWindow()->installEventFilter(&probe);

    // Waits for the next frame swapped after `since` and returns its draw time and swap time.
    auto nextFrame = [&](qint64 since, double& frameMs, qint64& swappedAt) {
        QEventLoop loop;
        bool got = false;
        const auto c = QObject::connect(view, &QOpenGLWindow::frameSwapped, &loop, [&] {
            const qint64 now = probe.clock.nsecsElapsed();
            if (probe.updateStart >= since) {
                frameMs = ms(now - probe.updateStart);
                swappedAt = now;
                got = true;
                loop.quit();
            }
        });
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c);
        return got;
    };

    // An ordinary frame, with no new texture: the reference for the frame after a tick.
    std::vector<double> ordinary;
    for (int i = 0; i < 30; ++i) {
        const qint64 since = probe.clock.nsecsElapsed();
        view->requestUpdate();
        double frameMs = 0;
        qint64 swapped = 0;
        if (nextFrame(since, frameMs, swapped))
            ordinary.push_back(frameMs);
    }
    std::printf("ordinary frame (no new texture): median %.1f ms, max %.1f ms over %zu frames\n", median(ordinary),
                maximum(ordinary), ordinary.size());

    // The slide show as the program runs it: the real timer at the chosen interval.
    windows.tools->displaySecondsBox->setValue(interval);
    windows.show->pictures = photos;
    windows.show->pictureCount = int(photos.size());
    windows.show->nextPictureIndex = 0;
    windows.viewer->prefetchNextPicture();
    windows.viewer->slideTimer->start();
    std::printf("slide show: %d ticks at %d s (the stage %s)\n", ticks, interval, still ? "still" : "turning");

    // Every frame of the show outside slide changes.
    std::vector<double> ordinaryInShow;
    bool inSlideChange = false;
    const auto everyFrame = QObject::connect(view, &QOpenGLWindow::frameSwapped, view, [&] {
        if (!inSlideChange && probe.updateStart >= 0)
            ordinaryInShow.push_back(ms(probe.clock.nsecsElapsed() - probe.updateStart));
    });
    std::vector<double> slideFrames; // every frame of every slide change
    std::vector<Sample> ahead;
    Heartbeat heartbeat;
    imaging::PicturePrefetch* prefetch = windows.viewer->picturePrefetch();
    for (int i = 0; i < ticks; ++i) {
        const int hitsBefore = prefetch->hits();
        const quint64 versionBefore = windows.viewer->cubeMaterial->textureVersion();
        Sample s;
        QEventLoop wait;
        qint64 tickEnd = -1;
        const auto c = QObject::connect(windows.viewer->slideTimer, &QTimer::timeout, &wait, [&] {
            tickEnd = probe.clock.nsecsElapsed(); // after the program's own handler
            inSlideChange = true;
            wait.quit();
        });
        wait.exec();
        QObject::disconnect(c);
        s.handler = ms(tickEnd - probe.tickStart);
        qint64 swapped = 0;
        if (!nextFrame(tickEnd, s.frame, swapped)) {
            std::fprintf(stderr, "no frame after tick %d\n", i + 1);
            return 1;
        }
        s.toScreen = ms(swapped - probe.tickStart);
        s.worstFrame = s.frame;
        slideFrames.push_back(s.frame);
        // The frames after it while the new picture goes up.
        int changeFrames = 1;
        for (; changeFrames <= SlideChangeFrames && view->uploadPending(); ++changeFrames) {
            double frameMs = 0;
            qint64 at = 0;
            if (nextFrame(probe.clock.nsecsElapsed(), frameMs, at)) {
                s.worstFrame = std::max(s.worstFrame, frameMs);
                slideFrames.push_back(frameMs);
            }
        }
        inSlideChange = false;
        s.changeFrames = changeFrames;
        s.hit = prefetch->hits() > hitsBefore;
        if (windows.viewer->cubeMaterial->textureVersion() == versionBefore) {
            std::fprintf(stderr, "tick %d put no new texture on the cube\n", i + 1);
            return 1;
        }
        ahead.push_back(s);
        std::printf("  tick %d: handler %.1f ms, frame %.1f ms, to screen %.1f ms, %d frames to put it up, "
                    "dearest %.1f ms%s\n", i + 1, s.handler, s.frame, s.toScreen, s.changeFrames, s.worstFrame,
                    s.hit ? "" : " (not ready: decoded at the tick)");
    }
    windows.viewer->slideTimer->stop();
    QObject::disconnect(everyFrame);
    const double longestStall = heartbeat.longest;

    // Cold: loadPicture of the same files with nothing decoded ahead for them.
    std::vector<Sample> cold;
    for (int i = 0; i < ticks; ++i) {
        QEventLoop pause;
        QTimer::singleShot(300, &pause, &QEventLoop::quit);
        pause.exec();
        const QString path = photos[i % photos.size()];
        if (prefetch->holds(path))
            prefetch->take(path); // thrown away: this load is to decode at the call
        const int hitsBefore = prefetch->hits();
        Sample s;
        const qint64 start = probe.clock.nsecsElapsed();
        windows.viewer->loadPicture(path);
        const qint64 end = probe.clock.nsecsElapsed();
        s.handler = ms(end - start);
        qint64 swapped = 0;
        if (!nextFrame(end, s.frame, swapped)) {
            std::fprintf(stderr, "no frame after cold load %d\n", i + 1);
            return 1;
        }
        s.toScreen = ms(swapped - start);
        s.hit = prefetch->hits() > hitsBefore;
        cold.push_back(s);
    }

    std::printf("\n");
    report("with the next decoded ahead", ahead);
    report("cold LoadPicture", cold);
    std::vector<double> aheadSum, coldSum;
    for (const Sample& s : ahead)
        aheadSum.push_back(s.handler + s.frame);
    for (const Sample& s : cold)
        coldSum.push_back(s.handler + s.frame);
    const double a = median(aheadSum), c = median(coldSum);
    std::printf("\nUI thread per tick: %.1f ms decoded ahead vs %.1f ms cold (%.1fx); goal 17 ms: %s\n", a, c,
                a > 0 ? c / a : 0.0, a <= 17.0 ? "met" : "missed");
    std::printf("of which the new texture's upload (frame with it less an ordinary frame): %.1f ms\n",
                median(std::vector<double>([&] {
                    std::vector<double> f;
                    for (const Sample& s : ahead)
                        f.push_back(s.frame);
                    return f;
                }())) - median(ordinary));
    const double slide = maximum(slideFrames), ordinaryMedian = median(ordinaryInShow);
    const double ratio = ordinaryMedian > 0 ? slide / ordinaryMedian : 0;
    // How often an ordinary frame alone passes 1.5 x the median: the machine's own noise,
    // against which the slide change's dearest frame stands.
    const auto over = [&](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [&](double f) { return f > 1.5 * ordinaryMedian; });
    };
    std::printf("slide change frames: %zu, median %.1f ms, dearest %.1f ms; over 1.5 x the ordinary median: %zd\n",
                slideFrames.size(), median(slideFrames), slide, over(slideFrames));
    std::printf("ordinary frames of the show: %zu, median %.1f ms, dearest %.1f ms; over 1.5 x their median: %zd "
                "(%.1f %%)\n", ordinaryInShow.size(), ordinaryMedian, maximum(ordinaryInShow), over(ordinaryInShow),
                ordinaryInShow.empty() ? 0.0 : 100.0 * double(over(ordinaryInShow)) / double(ordinaryInShow.size()));
    const auto share = [&](const std::vector<double>& v) {
        return v.empty() ? 0.0 : 100.0 * double(over(v)) / double(v.size());
    };
    std::printf("95th percentile: slide change frames %.1f ms, ordinary frames %.1f ms\n", percentile(slideFrames, 0.95),
                percentile(ordinaryInShow, 0.95));
    std::printf("ROW slide change frames over 1.5 x median frame | %.1f %% vs %.1f %% of ordinary frames | (reported) "
                "| - | -\n", share(slideFrames), share(ordinaryInShow));
    std::printf("dearest frame of a slide change (the tick's frame until the picture is up, decoded ahead): %.1f ms, "
                "median ordinary frame of the show %.1f ms: %.2f x (goal <= 1.5)\n", slide, ordinaryMedian, ratio);
    std::printf("longest stall of the UI thread during the slide show (a 5 ms heartbeat's lateness): %.1f ms\n",
                longestStall);
    std::printf("ROW dearest frame of a slide change | %.1f ms vs %.1f ms median frame (%.2f x) | <= 1.5 x median frame "
                "| %.2f | %s\n", slide, ordinaryMedian, ratio, ratio / 1.5, ratio <= 1.5 ? "yes" : "no");
    const double frameMs = std::max(ordinaryMedian, 1000.0 / 60);
    std::printf("ROW UI thread never blocked longer than one frame (slide show) | longest stall %.1f ms | <= one frame "
                "(%.1f ms) | %.2f | %s\n", longestStall, frameMs, longestStall / frameMs,
                longestStall <= frameMs ? "yes" : "no");
    destroyWindowSet(windows);
    return 0;
}
