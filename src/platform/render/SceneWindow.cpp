#include "platform/render/SceneWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/render/SceneView.h"
#include "platform/scene/Scene.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPolygonF>
#include <QVBoxLayout>

SceneWindow::SceneWindow(QWidget* parent) : AppWindow(parent)
{
    m_scene = new Scene3D(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SceneView(m_scene);
    m_view->afterPaint = [this] { placeHostedControls(); };
    connect(m_view, &QOpenGLWindow::frameSwapped, this, &SceneWindow::frameDrawn);
    m_view->doubleClicked = [this](const QPointF& p) { viewDoubleClicked(p); };
    m_view->pressed = [this] {
        // A click on the scene takes the focus from a hosted entry, as on a plain window.
        if (QWidget* focus = focusWidget(); focus && focus != this)
            focus->clearFocus();
        setFocus(Qt::MouseFocusReason);
    };
    m_view->keyPressed = [this](QKeyEvent* e) { keyPressEvent(e); };
    m_view->dragEvent = [this](QEvent* e) { return handleFileDrag(e); }; // files dropped on the view
    m_container = QWidget::createWindowContainer(m_view, this);
    m_container->setFocusPolicy(Qt::NoFocus); // keys go to the form (or to a hosted control)
    layout->addWidget(m_container);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_scene, &Scene3D::sceneChanged, m_view, [this] { m_view->requestUpdate(); });
}

SceneWindow::~SceneWindow() = default;

QWidget* SceneWindow::viewport() const
{
    return m_container;
}

QWindow* SceneWindow::viewWindow() const
{
    return m_view;
}

quint32 SceneWindow::color() const
{
    return m_scene->color();
}

void SceneWindow::setColor(quint32 argb)
{
    m_scene->setColor(argb);
    m_view->update();
}

Object3D* SceneWindow::objectAt(const QPointF& viewPoint) const
{
    return m_view->objectAt(viewPoint);
}

QImage SceneWindow::grabFrame()
{
    return m_view->grab();
}

int SceneWindow::framesDrawn() const
{
    return m_view->framesDrawn();
}

bool SceneWindow::uploadPending() const
{
    return m_view->uploadPending();
}

void SceneWindow::expectPicture(QSize size)
{
    m_view->prepareTextureStorage(size);
}

void SceneWindow::placeHostedControls()
{
    const QSizeF size = m_container->size();
    const QMatrix4x4 vp = Camera::viewProjection(size);
    for (const SceneBridge::HostedLayer& h : m_view->hostedLayers()) {
        auto* w = qobject_cast<QWidget*>(h.layer->hostedControl());
        if (!w)
            continue;
        if (w->parentWidget() != this) {
            // The control gets a native window of its own so that it can stand over the GL
            // view. By default Qt would then make every sibling native too, the view's
            // container among them, whose own window (painted with the form's background)
            // would cover the GL window, a direct child of the top-level. Only the hosted
            // controls get windows of their own.
            QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
            w->setParent(this);
            w->setAttribute(Qt::WA_NativeWindow); // to show over the GL window
            m_restackHosted = true;
        }
        QPolygonF outline;
        bool inFront = true;
        for (const QVector3D& c : h.corners) {
            const QVector4D clip = vp * QVector4D(c, 1);
            inFront &= clip.w() > Camera::NearPlane;
            const QVector3D ndc = clip.toVector3DAffine();
            outline << QPointF((ndc.x() + 1) / 2 * size.width(), (1 - ndc.y()) / 2 * size.height());
        }
        const QRect r = outline.boundingRect().toAlignedRect().translated(m_container->pos());
        if (!inFront || !r.isValid() || !h.layer->visible()) {
            w->hide();
            continue;
        }
        if (w->geometry() != r)
            w->setGeometry(r);
        if (!w->isVisible()) {
            w->show();
            m_restackHosted = true;
        }
        // Sibling X windows keep the stacking order they were given, and a top-level shown
        // again after a close gets new windows for its children in an order of the window
        // system's choosing. QWidget::raise() does nothing for a widget that is already its
        // parent's last child, so the control's own window is raised directly.
        if (m_restackHosted && w->windowHandle())
            w->windowHandle()->raise();
    }
    m_restackHosted = false;
}

void SceneWindow::showEvent(QShowEvent* e)
{
    m_restackHosted = true; // at the next frame, when the view and its controls are placed
    AppWindow::showEvent(e);
}

void SceneWindow::viewDoubleClicked(const QPointF& viewPoint)
{
    QPointer<Object3D> object = m_view->objectAt(viewPoint);
    if (!object)
        return;
    qCDebug(lcRender) << "double-click on" << object->componentName();
    runGuarded([&object] { object->doubleClick(); });
    if (object) // the handler may have destroyed it
        emit objectDoubleClicked(object);
}

void SceneWindow::keyPressEvent(QKeyEvent* e)
{
    int key = e->key() == Qt::Key_Escape ? 27 : e->key();
    QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
    runGuarded([&] { formKeyDown(key, ch, e->modifiers()); });
}
