#include "platform/render/SceneView.h"
#include "platform/Log.h"
#include "platform/render/Picking.h"
#include "platform/scene/Scene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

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

SceneView::SceneView(Scene3D* scene) : m_scene(scene)
{
    QSurfaceFormat f;
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(24);
    f.setSamples(samplesWanted());
    setFormat(f);
    connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
        if (m_frames == 1) // marked for the start-up bench
            qCDebug(lcFrame) << "3D view first frame";
    });
}

SceneView::~SceneView()
{
    // The context outlives this part of the object: it must not call back into it.
    disconnect(m_contextWatch);
    if (context()) {
        makeCurrent();
        m_renderer.release();
        doneCurrent();
    }
}

Object3D* SceneView::objectAt(const QPointF& p)
{
    RenderList list = m_bridge.build(*m_scene);
    const PickHit hit = pick(list, Camera::viewProjection(QSizeF(size())), p, QSizeF(size()));
    return hit.id ? SceneBridge::objectOf(hit.id) : nullptr;
}

QImage SceneView::grab()
{
    if (m_frames == 0 || !context() || !isExposed())
        return {};
    makeCurrent();
    QOpenGLFunctions* f = context()->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    const QSize px = size() * devicePixelRatio();
    m_renderer.render(m_bridge.build(*m_scene), px);
    QImage img(px, QImage::Format_RGBA8888);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, px.width(), px.height(), GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
    doneCurrent();
    return img.mirrored().convertToFormat(QImage::Format_RGB32);
}

void SceneView::initializeGL()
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

void SceneView::paintGL()
{
    if (!m_renderer.isReady() && QOpenGLContext::currentContext())
        m_renderer.initialize(); // after a context loss
    const RenderList list = m_bridge.build(*m_scene);
    m_renderer.render(list, size() * devicePixelRatio());
    ++m_frames;
    if (afterPaint)
        afterPaint();
}

void SceneView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && doubleClicked)
        doubleClicked(e->position());
    e->accept();
}

void SceneView::mousePressEvent(QMouseEvent* e)
{
    if (pressed)
        pressed();
    e->accept();
}

void SceneView::keyPressEvent(QKeyEvent* e)
{
    if (keyPressed)
        keyPressed(e);
    else
        QOpenGLWindow::keyPressEvent(e);
}
