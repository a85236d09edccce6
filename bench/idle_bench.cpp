// Drawing while not seen: the real window set with the stage turning, the viewer's window
// taken off the screen as a window manager does when it minimises it (unmapped), then put
// back. Prints the frames drawn and the CPU used while unmapped, and whether drawing came back.
//
//   idle_bench [--seconds S]
//
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" idle_bench
#include "app/Application.h"
#include "app/Windows.h"
#include "viewer/ViewerWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <X11/Xlib.h>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    GlimmerlyApplication app(argc, argv);
    double seconds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::clamp(QByteArray(argv[++i]).toDouble(), 1.0, 60.0);
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "idle_bench: no X display\n");
        return 1;
    }
    WindowSet windows = createWindowSet();
    showMainWindow(windows);
    windows.viewer->playlistTimer->stop();
    wait(1500);
    const auto viewer = Window(windows.viewer->winId());

    // Seen: the reference rate.
    int before = windows.viewer->framesDrawn();
    double cpu = cpuSeconds();
    wait(int(seconds * 1000));
    const double seenFps = (windows.viewer->framesDrawn() - before) / seconds;
    const double seenCpu = (cpuSeconds() - cpu) / seconds * 100;

    // Unmapped: nothing of the viewer is on the screen.
    XUnmapWindow(x, viewer);
    XSync(x, False);
    wait(500); // the unmap reaches the program
    before = windows.viewer->framesDrawn();
    cpu = cpuSeconds();
    wait(int(seconds * 1000));
    const int unseenFrames = windows.viewer->framesDrawn() - before;
    const double unseenCpu = (cpuSeconds() - cpu) / seconds * 100;

    // Mapped again: drawing resumes.
    XMapWindow(x, viewer);
    XSync(x, False);
    before = windows.viewer->framesDrawn();
    QElapsedTimer back;
    back.start();
    while (windows.viewer->framesDrawn() == before && back.elapsed() < 5000)
        wait(10);
    const bool resumed = windows.viewer->framesDrawn() > before;

    std::printf("idle_bench: stage turning, %.0f s per phase\n", seconds);
    std::printf("  seen:     %.1f frames/s, %.0f %% of a core\n", seenFps, seenCpu);
    std::printf("  unmapped: %d frames (%.1f frames/s), %.0f %% of a core\n", unseenFrames, unseenFrames / seconds,
                unseenCpu);
    std::printf("  mapped again: %s (%lld ms)\n", resumed ? "drawing resumed" : "no frame", back.elapsed());
    std::printf("ROW frames drawn while the viewer is unmapped | %d in %.0f s (%.0f %% CPU)%s | 0, resumes when mapped "
                "| %s | %s\n", unseenFrames, seconds, unseenCpu, resumed ? "" : ", not resumed",
                unseenFrames == 0 ? "0" : "inf", unseenFrames == 0 && resumed ? "yes" : "no");
    destroyWindowSet(windows);
    XCloseDisplay(x);
    return 0;
}
