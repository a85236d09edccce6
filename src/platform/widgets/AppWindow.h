#pragma once
// AppWindow: a top-level window with the life cycle the program's windows expect.
// - formShow() runs on each hidden-to-shown change made by the program, not when a shown
//   window is asked to show again and not when the window comes back from minimised.
// - Closing asks formCloseQuery(canClose); a close that goes ahead only hides the window,
//   unless the window is the main one (setEndsProgramOnClose), which ends the event loop
//   without closing the other windows.
// - formClose() runs when a close goes ahead, whichever way the window was closed.
// - showModal() shows the window as the one window that takes input and returns once it is
//   hidden again; the program's timers and animations go on meanwhile.
// - formResize() runs on every size change.
// - Files dropped on the window go to its file-drop handler, when it has one; a drag of
//   anything that is not a local file is refused.
// - left()/top() are the outer frame's position, width()/height() the outer size.
// - Anchors: a child anchored right moves with the window's right edge, one anchored
//   left and right stretches with it (the window's designed client size is the reference).
#include <QHash>
#include <QStringList>
#include <functional>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QMimeData;
// The local files a drag carries, as full paths in its order; empty when it carries anything
// else too (a web address, a folder, a file that is gone, text alone).
QStringList localFilesOf(const QMimeData* data);

enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

class AppWindow : public QWidget {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& c) { setWindowTitle(c); }

    int left() const { return frameGeometry().x(); }
    int top() const { return frameGeometry().y(); }
    void setLeft(int x) { move(x, top()); }
    void setTop(int y) { move(left(), y); }
    int outerWidth() const { return frameGeometry().width(); }
    int outerHeight() const { return frameGeometry().height(); }
    void setOuterWidth(int w);
    void setOuterHeight(int h);

    // Places the window as designed: outer position and client size.
    void setDesignedGeometry(int x, int y, int clientWidth, int clientHeight);
    // The client size as designed, for a window the window system places: the reference of
    // the anchors.
    void setDesignedClientSize(QSize size);

    void setAnchors(QWidget* child, unsigned anchors);

    void setEndsProgramOnClose(bool on) { m_endsProgram = on; }

    void showModal();

    // Takes the files dropped on the window: `take` gets their full paths, in the drag's
    // order, once the drop is over (so the drag's source is not kept waiting). A drag is
    // accepted only when everything it carries is a local file (not a folder, a web address
    // or text); any other drag is refused, which the window system shows as "not allowed".
    void setFileDropHandler(std::function<void(const QStringList&)> take);
    // Answers a drag event (enter, move, leave, drop) that reached this window or a native
    // window inside it. True when `e` was one.
    bool handleFileDrag(QEvent* e);

protected:
    virtual void formShow() {}
    virtual void formCloseQuery(bool& canClose) { Q_UNUSED(canClose); }
    virtual void formClose() {}
    virtual void formResize() {}

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Anchored {
        QPointer<QWidget> widget;
        unsigned anchors;
        QRect designed;
    };
    std::function<void(const QStringList&)> m_takeDroppedFiles;
    QStringList m_dragFiles; // what the drag under way carries, read as it entered
    QList<Anchored> m_anchored;
    QSize m_designedClient;
    bool m_endsProgram = false;
    bool m_restoring = false;
    bool m_painted = false;
    class QEventLoop* m_modalLoop = nullptr;
};
