#include "platform/render/SceneWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Picking.h"
#include "platform/render/SceneBridge.h"
#include "platform/scene/Scene.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QPointer>
#include <QPolygonF>
#include <QVBoxLayout>

namespace {

// Multisampling where the context offers it at a fair price: 4 samples on a GPU, none on
// a software rasteriser (llvmpipe: 4 samples doubled the CPU cost of a frame). The
// GLIMMERLY_MSAA environment variable overrides the choice (0 switches it off).
int samplesWanted()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("GLIMMERLY_MSAA", &ok);
    if (ok)
        return std::clamp(n, 0, 16);
    static const int probed = [] {
        QOpenGLContext ctx;
        QOffscreenSurface surface;
        surface.create();
        if (!ctx.create() || !ctx.makeCurrent(&surface))
            return 0;
        const auto* renderer = reinterpret_cast<const char*>(ctx.functions()->glGetString(GL_RENDERER));
        const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
        ctx.doneCurrent();
        const bool software = name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
        qCDebug(lcRender) << "GL renderer" << name << (software ? "(software: no multisampling)" : "");
        return software ? 0 : 4;
    }();
    return probed;
}

} // namespace

// The 3D view: builds the render list from the form's scene at each paint and draws it.
class SceneView : public QOpenGLWindow {
public:
    explicit SceneView(SceneWindow* form) : m_form(form)
    {
        QSurfaceFormat f;
        f.setVersion(3, 3);
        f.setProfile(QSurfaceFormat::CoreProfile);
        f.setDepthBufferSize(24);
        f.setSamples(samplesWanted());
        setFormat(f);
    }
    ~SceneView() override
    {
        // The context outlives this part of the object: it must not call back into it.
        disconnect(m_contextWatch);
        if (context()) {
            makeCurrent();
            m_renderer.release();
            doneCurrent();
        }
    }

    Object3D* objectAt(const QPointF& p)
    {
        RenderList list = m_bridge.build(*m_form->scene());
        const PickHit hit = pick(list, Camera::viewProjection(QSizeF(size())), p, QSizeF(size()));
        return hit.id ? SceneBridge::objectOf(hit.id) : nullptr;
    }

    // Draws the scene once more into the back buffer and reads it back (the buffer's
    // contents after a swap are undefined, so the last shown frame cannot be read).
    QImage grab()
    {
        if (frames == 0 || !context() || !isExposed())
            return {};
        makeCurrent();
        QOpenGLFunctions* f = context()->functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        const QSize px = size() * devicePixelRatio();
        m_renderer.render(m_bridge.build(*m_form->scene()), px);
        QImage img(px, QImage::Format_RGBA8888);
        f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        f->glReadPixels(0, 0, px.width(), px.height(), GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
        doneCurrent();
        return img.mirrored().convertToFormat(QImage::Format_RGB32);
    }

    const std::vector<SceneBridge::HostedLayer>& hostedLayers() const { return m_bridge.hostedLayers(); }

    int frames = 0;

protected:
    void initializeGL() override
    {
        disconnect(m_contextWatch);
        m_contextWatch = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            m_renderer.release();
            doneCurrent();
        }, Qt::DirectConnection);
        if (!m_renderer.initialize())
            qCWarning(lcRender) << "3D view without a renderer:" << m_renderer.errorString();
    }

    void paintGL() override
    {
        if (!m_renderer.isReady() && QOpenGLContext::currentContext())
            m_renderer.initialize(); // after a context loss
        const RenderList list = m_bridge.build(*m_form->scene());
        m_renderer.render(list, size() * devicePixelRatio());
        ++frames;
        m_form->placeHostedControls();
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_form->viewDoubleClicked(e->position());
        e->accept();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // A click on the scene takes the focus from a hosted entry, as on a plain window.
        if (QWidget* focus = m_form->focusWidget(); focus && focus != m_form)
            focus->clearFocus();
        m_form->setFocus(Qt::MouseFocusReason);
        e->accept();
    }

    void keyPressEvent(QKeyEvent* e) override { m_form->keyPressEvent(e); }

private:
    SceneWindow* m_form;
    QMetaObject::Connection m_contextWatch;
    GlRenderer m_renderer;
    SceneBridge m_bridge;
};

SceneWindow::SceneWindow(QWidget* parent) : AppWindow(parent)
{
    m_scene = new Scene3D(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SceneView(this);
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
    return m_view->frames;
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
