// The full viewer scene at 945 x 663 (seven shapes with the default pictures, the cube staged at 10 units on
// the turning stage, four lights), drawn for a while; prints frames per second and the
// median CPU milliseconds per frame (process CPU time, so Mesa's llvmpipe threads count).
//
//   render_bench [--view window|widget] [--msaa N] [--seconds S] [--flat-out] [--bare]
//
// --view window: the 3D form as the program uses it (a QOpenGLWindow in a window container).
// --view widget: the same renderer in a QOpenGLWidget, the alternative the form was
//                measured against.
// --msaa N: samples per pixel (default 0, what the form picks on a software rasteriser).
// Without --flat-out the stage animation's frame clock paces the frames (as in the
// program); with it every finished frame asks for the next at once.
// --save PATH: also writes the last frame drawn to PATH (a picture of the scene).
// --bare: no shapes (the background only), to separate the view's own cost from drawing.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" render_bench
#include "render/ShelfScene.h"
#include "platform/render/DefaultTextures.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneBridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The alternative view: the same renderer and scene in a QOpenGLWidget.
class WidgetView : public QOpenGLWidget {
public:
    explicit WidgetView(Scene3D* scene) : m_scene(scene) {}
    ~WidgetView() override
    {
        makeCurrent();
        m_renderer.release();
        doneCurrent();
    }

protected:
    void initializeGL() override { m_renderer.initialize(); }
    void paintGL() override
    {
        const RenderList list = m_bridge.build(*m_scene);
        m_renderer.render(list, size() * devicePixelRatio());
    }

private:
    Scene3D* m_scene;
    GlRenderer m_renderer;
    SceneBridge m_bridge;
};

} // namespace

int main(int argc, char** argv)
{
    QString view = "window";
    int msaa = 0;
    double seconds = 10;
    bool flatOut = false;
    bool bare = false;
    QString savePath;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--view" && i + 1 < argc)
            view = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--msaa" && i + 1 < argc)
            msaa = std::clamp(QString::fromLocal8Bit(argv[++i]).toInt(), 0, 16);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::clamp(QString::fromLocal8Bit(argv[++i]).toDouble(), 1.0, 600.0);
        else if (a == "--flat-out")
            flatOut = true;
        else if (a == "--bare")
            bare = true;
        else if (a == "--save" && i + 1 < argc)
            savePath = QString::fromLocal8Bit(argv[++i]);
    }
    qputenv("GLIMMERLY_MSAA", QByteArray::number(msaa));
    QApplication app(argc, argv);

    SceneWindow form;
    form.setDesignedGeometry(0, 0, 945, 663);
    ShelfScene scene(&form, {DefaultTextures::paint(1), DefaultTextures::paint(2), DefaultTextures::paint(3),
                             DefaultTextures::paint(4), DefaultTextures::paint(5), DefaultTextures::paint(6),
                             DefaultTextures::paint(7)});
    scene.stageShape(scene.cube);
    if (bare)
        for (Shape3D* shape : scene.shelf())
            shape->setVisible(false);

    std::vector<double> cpuPerFrame;
    double lastCpu = 0;
    int frames = 0;
    bool measuring = false;
    auto onFrame = [&] {
        const double now = cpuMs();
        if (measuring) {
            cpuPerFrame.push_back(now - lastCpu);
            ++frames;
        }
        lastCpu = now;
    };

    std::function<void()> requestFrame;
    if (view == "widget") {
        // The form's own GL view is replaced by a QOpenGLWidget drawing the same scene.
        form.viewport()->hide();
        auto* glView = new WidgetView(form.scene());
        QSurfaceFormat f;
        f.setVersion(3, 3);
        f.setProfile(QSurfaceFormat::CoreProfile);
        f.setDepthBufferSize(24);
        f.setSamples(msaa);
        glView->setFormat(f);
        form.layout()->addWidget(glView);
        QObject::connect(form.scene(), &Scene3D::sceneChanged, glView, [glView] { glView->update(); });
        QObject::connect(glView, &QOpenGLWidget::frameSwapped, onFrame);
        requestFrame = [glView] { glView->update(); };
        if (flatOut)
            QObject::connect(glView, &QOpenGLWidget::frameSwapped, glView, [glView] { glView->update(); }, Qt::QueuedConnection);
    } else {
        auto* glWindow = static_cast<QOpenGLWindow*>(form.viewWindow());
        QObject::connect(glWindow, &QOpenGLWindow::frameSwapped, onFrame);
        requestFrame = [glWindow] { glWindow->update(); };
        if (flatOut)
            QObject::connect(glWindow, &QOpenGLWindow::frameSwapped, glWindow, [glWindow] { glWindow->update(); }, Qt::QueuedConnection);
    }

    form.show();
    if (!flatOut)
        scene.startLap();
    // Two seconds to settle (first uploads, shader compile), then the measured run.
    QTimer::singleShot(2000, [&] {
        measuring = true;
        lastCpu = cpuMs();
        requestFrame();
    });
    QElapsedTimer wall;
    QTimer::singleShot(2000, [&] { wall.start(); });
    QTimer::singleShot(int(2000 + seconds * 1000), &app, [&] {
        if (!savePath.isEmpty() && view == "window" && !form.grabFrame().save(savePath))
            std::fprintf(stderr, "render_bench: cannot write %s\n", qPrintable(savePath));
        app.quit();
    });
    requestFrame();
    app.exec();
    const double elapsed = wall.elapsed() / 1000.0;

    std::vector<double> sorted = cpuPerFrame;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double fps = elapsed > 0 ? frames / elapsed : 0;
    std::printf("render_bench view=%s msaa=%d pacing=%s scene=%s size=945x663 seconds=%.1f\n",
                qPrintable(view), msaa, flatOut ? "flat-out" : "animation", bare ? "bare" : "full", elapsed);
    std::printf("  frames %d  fps %.1f  median CPU ms/frame %.2f  (goal: >= 60 fps, <= 8 ms; ratio to goal %.2f)\n",
                frames, fps, median, median > 0 ? median / 8.0 : 0.0);
    return frames > 0 ? 0 : 1;
}
