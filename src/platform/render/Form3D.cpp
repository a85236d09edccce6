/*
 * Shows a TScene3D in a QOpenGLWidget that fills its TForm3D. Each paint builds a render list from
 * the scene through SceneBridge, draws it with GlRenderer, and then lays hosted 2D controls over
 * the screen rectangles of their layers. A scene change schedules a repaint. Picking builds its
 * own list and maps a hit back to its TControl3D. Double-clicks and key presses reach the form's
 * handlers, which run inside runGuarded.
 */
#include "platform/render/Form3D.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Picking.h"
#include "platform/render/SceneBridge.h"
#include "platform/scene/Scene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPolygonF>
#include <QVBoxLayout>

// The 3D view: builds the render list from the form's scene at each paint and draws it.
class Form3DView : public QOpenGLWidget {
public:
    explicit Form3DView(TForm3D* form) : QOpenGLWidget(form), m_form(form)
    {
        // The format has to be set before the widget first initializes, so it is set here: a 3.3
        // core context with a 24-bit depth buffer.
        QSurfaceFormat f = format();
        f.setVersion(3, 3);
        f.setProfile(QSurfaceFormat::CoreProfile);
        f.setDepthBufferSize(24);
        f.setSamples(samplesWanted());
        setFormat(f);
        setFocusPolicy(Qt::NoFocus); // keys go to the form (or to a hosted control)
    }
    ~Form3DView() override
    {
        // The context outlives this part of the object: it must not call back into it.
        disconnect(m_contextWatch);
        // GL objects can only be freed with the context current.
        makeCurrent();
        m_renderer.release();
        doneCurrent();
    }

    // Multisampling where the context offers it: 4 samples unless GLIMMERLY_MSAA says
    // otherwise (0 switches it off).
    static int samplesWanted()
    {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("GLIMMERLY_MSAA", &ok);
        // An unset or non-numeric value gives 4; 32 is clamped to 16, and -1 to 0.
        return ok ? std::clamp(n, 0, 16) : 4;
    }

    TControl3D* objectAt(const QPointF& p)
    {
        // The list is built fresh, so picking sees the scene as it is now rather than as last
        // painted.
        RenderList list = m_bridge.build(*m_form->scene());
        const PickHit hit = pick(list, Camera::viewProjection(QSizeF(size())), p, QSizeF(size()));
        // A hit id of 0 means nothing was hit.
        return hit.id ? SceneBridge::objectOf(hit.id) : nullptr;
    }

    // Counts paints; TForm3D::grabFrame() returns a null image while it is 0.
    int frames = 0;

protected:
    void initializeGL() override
    {
        // Any earlier watch is dropped first, so only the current context triggers a cleanup.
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
        // Once the context watch has released the renderer, the next paint with a current context
        // starts it again.
        if (!m_renderer.isReady() && QOpenGLContext::currentContext())
            m_renderer.initialize(); // after a context loss
        const RenderList list = m_bridge.build(*m_form->scene());
        // The renderer works in device pixels: a 640 x 480 widget at ratio 2 renders 1280 x 960.
        m_renderer.render(list, size() * devicePixelRatio());
        ++frames;
        // Controls are placed from the hosted layers this paint's build collected.
        placeHostedControls();
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_form->viewDoubleClicked(e->position());
        e->accept();
    }

private:
    // Puts each hosted 2D control over its layer's rectangle as seen from the camera.
    void placeHostedControls()
    {
        const QMatrix4x4 vp = Camera::viewProjection(QSizeF(size()));
        for (const SceneBridge::HostedLayer& h : m_bridge.hostedLayers()) {
            auto* w = qobject_cast<QWidget*>(h.layer->hostedControl());
            if (!w)
                continue;
            QPolygonF outline;
            bool inFront = true;
            for (const QVector3D& c : h.corners) {
                const QVector4D clip = vp * QVector4D(c, 1);
                // A control is shown only when every corner is in front of the near plane; a
                // corner behind the camera gives no usable projection.
                inFront &= clip.w() > Camera::NearPlane;
                const QVector3D ndc = clip.toVector3DAffine();
                // NDC runs -1..1 with y up, and widget pixels run with y down. NDC (0.5, 0.5) on a
                // 640 x 480 view lands at (480, 120).
                outline << QPointF((ndc.x() + 1) / 2 * width(), (1 - ndc.y()) / 2 * height());
            }
            // Reparenting onto the view puts the control's geometry in view coordinates, where the
            // outline was computed.
            if (w->parentWidget() != this)
                w->setParent(this);
            const QRect r = outline.boundingRect().toAlignedRect();
            if (!inFront || !r.isValid()) {
                w->hide();
                continue;
            }
            if (w->geometry() != r)
                w->setGeometry(r);
            // Only a layer marked visible gets its control shown here.
            if (!w->isVisible() && h.layer->visible())
                w->show();
        }
    }

    TForm3D* m_form;
    QMetaObject::Connection m_contextWatch;
    GlRenderer m_renderer;
    SceneBridge m_bridge;
};

TForm3D::TForm3D(QWidget* parent) : TForm(parent)
{
    m_scene = new TScene3D(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new Form3DView(this);
    layout->addWidget(m_view);
    setFocusPolicy(Qt::StrongFocus);
    // Each sceneChanged schedules a repaint; update() merges several into one paint.
    connect(m_scene, &TScene3D::sceneChanged, m_view, qOverload<>(&QWidget::update));
}

TForm3D::~TForm3D() = default;

QWidget* TForm3D::viewport() const
{
    return m_view;
}

quint32 TForm3D::color() const
{
    return m_scene->color();
}

void TForm3D::setColor(quint32 argb)
{
    m_scene->setColor(argb);
    m_view->update();
}

TControl3D* TForm3D::objectAt(const QPointF& viewPoint) const
{
    return m_view->objectAt(viewPoint);
}

QImage TForm3D::grabFrame()
{
    // Before the first paint nothing has been drawn, so a null image is returned instead.
    return m_view->frames > 0 ? m_view->grabFramebuffer() : QImage();
}

int TForm3D::framesDrawn() const
{
    return m_view->frames;
}

void TForm3D::viewDoubleClicked(const QPointF& viewPoint)
{
    QPointer<TControl3D> object = m_view->objectAt(viewPoint);
    if (!object)
        return;
    qCDebug(lcRender) << "double-click on" << object->componentName();
    // The object's own handler runs first, and the signal follows only for an object that survives
    // it.
    runGuarded([&object] { object->doubleClick(); });
    if (object) // the handler may have destroyed it
        emit objectDoubleClicked(object);
}

void TForm3D::keyPressEvent(QKeyEvent* e)
{
    // Escape is passed on as 27 and other keys as their Qt key codes. ch is the first character
    // typed, or a null QChar for keys that give no text.
    int key = e->key() == Qt::Key_Escape ? 27 : e->key();
    QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
    runGuarded([&] { formKeyDown(key, ch, e->modifiers()); });
}
