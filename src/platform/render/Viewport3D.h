#pragma once
// Viewport3D: a 3D view as a control inside an ordinary window, with a scene of its own, a
// background colour and the program's fixed camera. The view draws only while it is exposed:
// nothing is drawn for a hidden window, whatever moves in its scene.
#include <QWidget>

#include "platform/scene/AlphaColor.h"

class Scene3D;
class SceneView;

class Viewport3D : public QWidget {
    Q_OBJECT
public:
    explicit Viewport3D(QWidget* parent = nullptr);
    ~Viewport3D() override;

    // The root of the viewport's scene: make its shapes scene children of it.
    Scene3D* scene() const { return m_scene; }

    // The background, ARGB.
    Argb color() const;
    void setColor(Argb argb);

    // The GL window inside the control (where mouse input arrives).
    QWindow* viewWindow() const;
    // The scene drawn once more and read back (null before the first frame or while hidden).
    QImage grabFrame();
    int framesDrawn() const;

signals:
    // The control's size changed (also on its first layout).
    void resized();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Scene3D* m_scene;
    SceneView* m_view;
};
