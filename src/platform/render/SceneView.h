#pragma once
// SceneView: a GL window that draws one scene with the program's fixed camera. It builds the
// render list from the scene at each paint, so a change anywhere in the scene is drawn at the
// next frame; it paints only while it is on the screen: while its own window or the top-level
// window it stands in is not exposed (hidden, minimised, unmapped), a requested frame waits
// and is drawn once they are exposed again.
// Its owner hooks in what input and painting mean to it.
#include <QOpenGLWindow>
#include <functional>
#include <memory>

#include "platform/render/GlRenderer.h"
#include "platform/render/SceneBridge.h"

class Object3D;
class QOpenGLFramebufferObject;
class Scene3D;

class SceneView : public QOpenGLWindow {
public:
    explicit SceneView(Scene3D* scene);
    ~SceneView() override;

    // The object under a point of the view (view pixels, top left origin); nullptr: none.
    Object3D* objectAt(const QPointF& p);

    // Draws the scene once more into the back buffer and reads it back (the buffer's
    // contents after a swap are undefined, so the last shown frame cannot be read). A null
    // image before the first frame, while not exposed, or without GL.
    QImage grab();

    const std::vector<SceneBridge::HostedLayer>& hostedLayers() const { return m_bridge.hostedLayers(); }
    int framesDrawn() const { return m_frames; }
    // Whether a changed picture is still going up into its texture (more frames follow).
    bool uploadPending() const { return m_renderer.uploadPending(); }
    // A picture of `size` is to come: its texture storage may be made ahead.
    void prepareTextureStorage(QSize size) { m_renderer.prepareStorage(size); }
    int storageTakenAhead() const { return m_renderer.storageTakenAhead(); } // for tests
    // Whether a frame drawn now would reach the screen: this window and its top-level exposed.
    bool isSeen();
    // The window this view stands in at the top (itself when it has no parent).
    QWindow* topLevel();

    // What the owner does after each frame, on a double-click, on a press and on a key.
    std::function<void()> afterPaint;
    std::function<void(const QPointF&)> doubleClicked;
    std::function<void()> pressed;
    std::function<void(QKeyEvent*)> keyPressed;
    // What the owner answers to a drag over the view (enter, move, leave, drop): a native
    // window gets these itself, not through the widget that contains it.
    std::function<bool(QEvent*)> dragEvent;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void drawFrame(const QSize& pixelSize); // into the window's framebuffer, bound after

    Scene3D* m_scene;
    QMetaObject::Connection m_contextWatch;
    GlRenderer m_renderer;
    SceneBridge m_bridge;
    int m_frames = 0;
    bool m_frameWaiting = false; // a frame was asked for while not seen
    QWindow* m_watchedTop = nullptr; // the top-level window whose exposure is watched
    int m_samples = 0; // per pixel; more than 1: drawn through m_multisampled
    std::unique_ptr<QOpenGLFramebufferObject> m_multisampled;
};
