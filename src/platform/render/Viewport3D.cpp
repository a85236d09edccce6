/*
 * Builds the view control. The constructor makes the scene as a child of the widget and wraps a
 * SceneView window showing it in a container laid out with no margins. It connects the scene's
 * change signal to a view update request, so any edit to the scene schedules a frame. The
 * remaining methods pass straight through to the scene or the view.
 */
#include "platform/render/Viewport3D.h"
#include "platform/render/SceneView.h"
#include "platform/scene/Scene.h"

#include <QVBoxLayout>

Viewport3D::Viewport3D(QWidget* parent) : QWidget(parent)
{
    m_scene = new Scene3D(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SceneView(m_scene);
    QWidget* container = QWidget::createWindowContainer(m_view, this);
    container->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(container);
    connect(m_scene, &Scene3D::sceneChanged, m_view, [this] { m_view->requestUpdate(); });
}

Viewport3D::~Viewport3D() = default;

Argb Viewport3D::color() const
{
    return m_scene->color();
}

void Viewport3D::setColor(Argb argb)
{
    m_scene->setColor(argb);
    m_view->update();
}

QWindow* Viewport3D::viewWindow() const
{
    return m_view;
}

QImage Viewport3D::grabFrame()
{
    return m_view->grab();
}

int Viewport3D::framesDrawn() const
{
    return m_view->framesDrawn();
}

void Viewport3D::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    emit resized();
}
