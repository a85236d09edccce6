#pragma once
// TForm3D: a top-level window whose whole client area is one 3D view of its scene. It has the
// life cycle of TForm (show/close-query/resize handlers; closing only hides) plus a key-down
// handler, a background colour and per-object double-clicks found by picking.
//
// The view is a QOpenGLWidget filling the window (chosen over a QOpenGLWindow in a
// container: see docs/render.md). Layers that host a 2D control get that control as a real
// child widget over the view, placed over the layer's rectangle at every frame, so a text
// entry there takes focus and keys like any other and keeps its own opacity.
#include "platform/scene/Control3D.h"
#include "platform/widgets/Form.h"

struct RenderList;

class TForm3D : public TForm {
    Q_OBJECT
public:
    explicit TForm3D(QWidget* parent = nullptr);
    ~TForm3D() override;

    // `Color`: the background, ARGB. The same value as scene()->color().
    quint32 color() const;
    void setColor(quint32 argb);

    // The root of the form's 3D scene: make shapes, layers and lights its scene children.
    // Any change below it schedules a new frame.
    TScene3D* scene() const { return m_scene; }

    // The GL view (a child widget filling the client area).
    QWidget* viewport() const;

    // The object under a point of the view (view pixels, top left origin); nullptr: none.
    TControl3D* objectAt(const QPointF& viewPoint) const;

    // The last frame drawn, read back from the GL framebuffer (a null image before the
    // first frame or when GL is unavailable).
    QImage grabFrame();
    int framesDrawn() const;

signals:
    // A double-click picked `object` (after its own doubleClick() handler ran).
    void objectDoubleClicked(TControl3D* object);

protected:
    // Key is the key code (Escape is 27), KeyChar the typed character.
    virtual void formKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers shift)
    {
        Q_UNUSED(key); Q_UNUSED(keyChar); Q_UNUSED(shift);
    }
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class Form3DView;
    void viewDoubleClicked(const QPointF& viewPoint);

    TScene3D* m_scene = nullptr;
    class Form3DView* m_view = nullptr;
};
