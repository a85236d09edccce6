#include "platform/render/SceneView.h"
#include "platform/Log.h"
#include "platform/render/Picking.h"
#include "platform/scene/Scene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

namespace {

// Multisampling where the context offers it at a fair price: 4 samples on a GPU, none on
// a software rasteriser (llvmpipe: 4 samples doubled the CPU cost of a frame). Which one it
// is shows only once the view's own context exists, so the window's framebuffer has no
// samples and a frame is drawn through a multisampled framebuffer of the view's when
// samples are wanted. The GLIMMERLY_MSAA environment variable overrides the choice (0
// switches it off).
int samplesWanted(QOpenGLContext* ctx)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("GLIMMERLY_MSAA", &ok);
    if (ok)
        return std::clamp(n, 0, 16);
    const auto* renderer = reinterpret_cast<const char*>(ctx->functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    const bool software = name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
    qCDebug(lcRender) << "GL renderer" << name << (software ? "(software: no multisampling)" : "");
    return software ? 0 : 4;
}

} // namespace

SceneView::SceneView(Scene3D* scene) : m_scene(scene)
{
    QSurfaceFormat f;
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(24);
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
        m_multisampled.reset();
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
    const QSize px = size() * devicePixelRatio();
    drawFrame(px);
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    QImage img(px, QImage::Format_RGBA8888);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, px.width(), px.height(), GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
    doneCurrent();
    return img.mirrored().convertToFormat(QImage::Format_RGB32);
}

QWindow* SceneView::topLevel()
{
    QWindow* top = this;
    while (top->parent())
        top = top->parent();
    return top;
}

bool SceneView::isSeen()
{
    return isExposed() && topLevel()->isExposed();
}

bool SceneView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (dragEvent)
            return dragEvent(e);
        e->ignore();
        return true;
    default:
        break;
    }
    if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) {
        // The window system may leave a child window "exposed" while its top-level is
        // unmapped or minimised: the top-level's exposure is watched as well.
        QWindow* const top = topLevel();
        if (top != this && top != m_watchedTop) {
            if (m_watchedTop)
                m_watchedTop->removeEventFilter(this);
            m_watchedTop = top;
            top->installEventFilter(this);
            connect(top, &QObject::destroyed, this, [this, top] {
                if (m_watchedTop == top)
                    m_watchedTop = nullptr;
            });
        }
        if (!isSeen()) {
            m_frameWaiting = true;
            return true; // not drawn: no one would see it
        }
        m_frameWaiting = false;
    }
    return QOpenGLWindow::event(e);
}

void SceneView::exposeEvent(QExposeEvent* e)
{
    if (isSeen())
        QOpenGLWindow::exposeEvent(e); // draws a frame at once
    else
        m_frameWaiting = true;
}

bool SceneView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_watchedTop && e->type() == QEvent::Expose) {
        const bool seen = m_watchedTop->isExposed();
        qCDebug(lcFrame) << "3D view" << (seen ? "exposed" : "not exposed") << "after" << m_frames << "frames";
        if (seen && m_frameWaiting)
            requestUpdate();
    }
    return QOpenGLWindow::eventFilter(watched, e);
}

void SceneView::initializeGL()
{
    disconnect(m_contextWatch);
    m_contextWatch = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        m_renderer.release();
        m_multisampled.reset();
        doneCurrent();
    }, Qt::DirectConnection);
    m_samples = samplesWanted(context());
    if (!m_renderer.initialize())
        qCWarning(lcRender) << "3D view without a renderer:" << m_renderer.errorString();
}

void SceneView::drawFrame(const QSize& pixelSize)
{
    const RenderList list = m_bridge.build(*m_scene);
    QOpenGLExtraFunctions* f = context()->extraFunctions();
    if (m_samples > 0 && QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
        if (!m_multisampled || m_multisampled->size() != pixelSize) {
            QOpenGLFramebufferObjectFormat format;
            format.setSamples(m_samples);
            format.setAttachment(QOpenGLFramebufferObject::Depth);
            m_multisampled = std::make_unique<QOpenGLFramebufferObject>(pixelSize, format);
        }
        m_multisampled->bind();
        m_renderer.render(list, pixelSize);
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_multisampled->handle());
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        f->glBlitFramebuffer(0, 0, pixelSize.width(), pixelSize.height(), 0, 0, pixelSize.width(),
                             pixelSize.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        return;
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    m_renderer.render(list, pixelSize);
}

void SceneView::paintGL()
{
    if (!m_renderer.isReady() && QOpenGLContext::currentContext())
        m_renderer.initialize(); // after a context loss
    drawFrame(size() * devicePixelRatio());
    ++m_frames;
    if (m_renderer.uploadPending())
        requestUpdate(); // the next band of a new picture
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
