#pragma once
// The X screen as a person meets it: what the root window shows (grabbed from the X server,
// whatever windows are mapped over whatever), top-level windows found by their titles, and
// input through the XTEST extension, which the server delivers exactly like a real mouse
// and keyboard (pointer motion, focus, grabs and the window manager all take part).
//
// It opens its own connection to a display, so a test can drive its own process's windows
// (the display of DISPLAY) or a separate program on another display.
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTest>

class XScreen {
public:
    // Opens `display` (empty: the DISPLAY variable's). isOpen() tells whether it worked.
    explicit XScreen(const QByteArray& display = {});
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // The running window manager's name, as it announces itself (EWMH); empty: none.
    QString windowManager() const;
    QSize size() const;

    // The root window's pixels in `area` (root coordinates; empty: the whole screen).
    QImage grab(const QRect& area = {}) const;

    // The mapped top-level window whose title (EWMH name, else WM_NAME) is exactly `title`,
    // searched below the root at any depth (a window manager reparents into its frames);
    // 0 when there is none.
    unsigned long findWindow(const QString& title) const;
    // A window's client area in root coordinates (empty when it does not exist).
    QRect geometry(unsigned long window) const;
    // Whether the window exists and is mapped (viewable).
    bool isViewable(unsigned long window) const;

    // What a window manager or a taskbar asks of a top-level window: closed as by its close
    // box (WM_DELETE_WINDOW), minimised (iconified), restored and activated, resized.
    void closeWindow(unsigned long window);
    void minimize(unsigned long window);
    void activate(unsigned long window);
    void resize(unsigned long window, QSize size);

    // Pointer input at a root position; button 1 is the left one.
    void click(QPoint at, int button = 1);
    void doubleClick(QPoint at);
    void moveTo(QPoint at);
    // A button held down and let go, each at a root position (a drag between them).
    void press(QPoint at, int button = 1);
    void release(QPoint at, int button = 1);

    // Key input by keysym name ("Escape", "Return", "F4", "a"), with modifiers pressed
    // around it ("Alt_L", "Shift_L", "Control_L").
    void key(const char* keysym, const QList<const char*>& modifiers = {});
    // Types Latin-1 text key by key (Shift where the keyboard map needs it).
    void type(const QString& text);

private:
    void sync() const;
    struct _XDisplay* m_display = nullptr;
};

// Waits, running the event loop, until `condition` holds at `times` checks in a row 50 ms
// apart, at most `timeoutMs`. What the screen shows passes through states on its way (a
// window shown or resized is filled with its background before its next frame arrives), so
// one true check is not yet what the user sees.
template <typename Condition>
bool holdsSteadily(Condition condition, int timeoutMs, int times = 3)
{
    QElapsedTimer clock;
    clock.start();
    int inARow = 0;
    while (clock.elapsed() < timeoutMs) {
        inARow = condition() ? inARow + 1 : 0;
        if (inARow >= times)
            return true;
        QTest::qWait(50);
    }
    return false;
}
