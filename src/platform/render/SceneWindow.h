#pragma once
// SceneWindow: a top-level window whose whole client area is one 3D view of its scene. It has the
// life cycle of AppWindow (show/close-query/resize handlers; closing only hides) plus a key-down
// handler, a background colour and per-object double-clicks found by picking.
//
// The view is a QOpenGLWindow in a window container filling the client area: measured under
// Mesa's llvmpipe at 945 x 663, it costs about 2 ms of CPU per frame against about 13 ms for
// a QOpenGLWidget, whose every frame is composed into the window's backing store (figures
// from bench/render_bench). The price: a widget can only show over the view in a native
// window of its own. So a layer's hosted 2D control becomes a native child widget of the
// form (the only one: its siblings stay non-native), placed over the layer's rectangle at
// every frame and raised over the view whenever the form is shown; it is a real widget
// (focus, keys, editing) but it is drawn opaque, whatever its opacity.
// Keys typed while the view has focus reach formKeyDown like the form's own.
#include "platform/scene/Object3D.h"
#include "platform/widgets/AppWindow.h"

struct RenderList;
class SceneView;

class SceneWindow : public AppWindow {
    Q_OBJECT
public:
    explicit SceneWindow(QWidget* parent = nullptr);
    ~SceneWindow() override;

    // `Color`: the background, ARGB. The same value as scene()->color().
    quint32 color() const;
    void setColor(quint32 argb);

    // The root of the form's 3D scene: make shapes, layers and lights its scene children.
    // Any change below it schedules a new frame.
    Scene3D* scene() const { return m_scene; }

    // The GL view's container (a child widget filling the client area) and the GL window
    // inside it (where mouse input arrives).
    QWidget* viewport() const;
    QWindow* viewWindow() const;

    // The object under a point of the view (view pixels, top left origin); nullptr: none.
    Object3D* objectAt(const QPointF& viewPoint) const;

    // The scene as it stands, drawn once more and read back from the GL framebuffer (a null
    // image before the first frame, while hidden, or when GL is unavailable).
    QImage grabFrame();
    int framesDrawn() const;
    // Whether a changed picture is still going up into its texture (frames follow until not).
    bool uploadPending() const;
    // A picture of `size` is about to go onto a shape (decoded ahead): the view gets ready
    // to take it, so that the frames showing it cost no more than others.
    void expectPicture(QSize size);

signals:
    // A double-click picked `object` (after its own doubleClick() handler ran).
    void objectDoubleClicked(Object3D* object);
    // A frame of the view has been drawn and swapped to the screen.
    void frameDrawn();

protected:
    // Key is the key code (Escape is 27), KeyChar the typed character.
    virtual void formKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers shift)
    {
        Q_UNUSED(key); Q_UNUSED(keyChar); Q_UNUSED(shift);
    }
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void viewDoubleClicked(const QPointF& viewPoint);
    void placeHostedControls();

    Scene3D* m_scene = nullptr;
    SceneView* m_view = nullptr;
    QWidget* m_container = nullptr;
    bool m_restackHosted = false; // raise the hosted controls over the view at the next frame
};
