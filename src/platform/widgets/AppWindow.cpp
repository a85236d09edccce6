#include "platform/widgets/AppWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHideEvent>
#include <QShowEvent>

AppWindow::AppWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void AppWindow::setDesignedGeometry(int x, int y, int clientWidth, int clientHeight)
{
    setDesignedClientSize(QSize(clientWidth, clientHeight));
    move(x, y); // QWidget::move places the frame's top-left corner
}

void AppWindow::setDesignedClientSize(QSize size)
{
    m_designedClient = size;
    resize(size);
}

void AppWindow::setOuterWidth(int w)
{
    resize(width() + (w - outerWidth()), height());
}

void AppWindow::setOuterHeight(int h)
{
    resize(width(), height() + (h - outerHeight()));
}

void AppWindow::setAnchors(QWidget* child, unsigned anchors)
{
    m_anchored.append({child, anchors, child->geometry()});
}

void AppWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous show event comes from the window system (restored from minimised);
    // the program's own show of a hidden window sends a non-spontaneous one, once.
    if (e->spontaneous() || m_restoring) {
        m_restoring = false;
        return;
    }
    qCDebug(lcFrame) << objectName() << "shown";
    runGuarded([this] { formShow(); });
}

void AppWindow::changeEvent(QEvent* e)
{
    // Restoring from minimised through showNormal() can send a non-spontaneous show
    // event; it is not a hidden-to-shown change of the program's window.
    if (e->type() == QEvent::WindowStateChange) {
        auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        if ((sc->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized) && isVisible())
            m_restoring = true;
    }
    QWidget::changeEvent(e);
}

QStringList localFilesOf(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile())
            return {};
        files << info.absoluteFilePath();
    }
    return files;
}

void AppWindow::setFileDropHandler(std::function<void(const QStringList&)> take)
{
    m_takeDroppedFiles = std::move(take);
    setAcceptDrops(bool(m_takeDroppedFiles));
}

bool AppWindow::handleFileDrag(QEvent* e)
{
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drag = static_cast<QDropEvent*>(e);
        // What the drag carries is read (from its source, and the files looked up) as it
        // enters and at the drop, not at every move of the pointer.
        if (e->type() != QEvent::DragMove)
            m_dragFiles = m_takeDroppedFiles ? localFilesOf(drag->mimeData()) : QStringList();
        const QStringList files = m_dragFiles;
        // The files are read, never moved: a copy where the source offers it, else a link.
        const Qt::DropActions offered = drag->possibleActions();
        const Qt::DropAction action = offered & Qt::CopyAction ? Qt::CopyAction
                                      : offered & Qt::LinkAction ? Qt::LinkAction
                                                                 : Qt::IgnoreAction;
        if (files.isEmpty() || action == Qt::IgnoreAction) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(action);
        drag->accept();
        if (e->type() == QEvent::Drop) {
            qCDebug(lcFrame) << objectName() << "files dropped:" << files;
            QTimer::singleShot(0, this, guarded([this, files] { m_takeDroppedFiles(files); }));
        }
        return true;
    }
    case QEvent::DragLeave:
        e->accept();
        return true;
    default:
        return false;
    }
}

bool AppWindow::event(QEvent* e)
{
    if (handleFileDrag(e))
        return true;
    const bool firstPaint = e->type() == QEvent::Paint && !m_painted;
    const bool handled = QWidget::event(e);
    if (firstPaint) { // marked once painted, for the start-up bench
        m_painted = true;
        qCDebug(lcFrame) << objectName() << "first paint";
    }
    return handled;
}

void AppWindow::closeEvent(QCloseEvent* e)
{
    if (m_endsProgram) {
        // The main window: end the event loop without closing (and so without running the
        // close handlers of) the other windows. QCoreApplication::quit() would close them.
        e->accept();
        qCDebug(lcFrame) << objectName() << "closed: ending the program";
        QCoreApplication::exit(0);
        return;
    }
    bool canClose = true;
    runGuarded([&] { formCloseQuery(canClose); });
    if (!canClose) {
        e->ignore();
        return;
    }
    runGuarded([this] { formClose(); });
    e->accept(); // hides the window; nothing is destroyed
}

void AppWindow::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Minimising hides spontaneously; only the program's own hide ends a modal showing.
    if (m_modalLoop && !e->spontaneous())
        m_modalLoop->quit();
}

void AppWindow::showModal()
{
    QEventLoop loop;
    m_modalLoop = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
}

void AppWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_designedClient.isValid()) {
        const int dx = width() - m_designedClient.width();
        const int dy = height() - m_designedClient.height();
        for (const Anchored& a : m_anchored) {
            if (!a.widget)
                continue;
            QRect r = a.designed;
            // Per axis: both edges anchored stretches, the far edge alone moves, the near
            // edge alone stays, and neither keeps the control centred in the change.
            const bool l = a.anchors & AnchorLeft, rt = a.anchors & AnchorRight;
            const bool t = a.anchors & AnchorTop, b = a.anchors & AnchorBottom;
            if (l && rt)
                r.setWidth(r.width() + dx);
            else if (rt)
                r.moveLeft(r.left() + dx);
            else if (!l)
                r.moveLeft(r.left() + dx / 2);
            if (t && b)
                r.setHeight(r.height() + dy);
            else if (b)
                r.moveTop(r.top() + dy);
            else if (!t)
                r.moveTop(r.top() + dy / 2);
            // Only the anchored edges are ours: keep sizes another handler set on free axes.
            if (!(l && rt))
                r.setWidth(a.widget->width());
            if (!(t && b))
                r.setHeight(a.widget->height());
            a.widget->setGeometry(r);
        }
    }
    runGuarded([this] { formResize(); });
}
