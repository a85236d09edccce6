/*
 * Reaches an X server as a user's hands and eyes: it finds windows by title, reads their geometry
 * and state, grabs the root window's pixels, and sends window-manager requests and fake input
 * through XTEST. Each public method does nothing, or returns an empty value, when no display is
 * open. Most input and window requests end with sync(), which waits for the server to handle them
 * and then pauses 30 ms, so that successive steps reach clients as separate events. Free helpers
 * in the anonymous namespaces read window properties, walk the window tree and send EWMH client
 * messages to the root.
 */
#include "support/XScreen.h"

#include <QDebug>
#include <QThread>

// Xlib's macros (Status, Bool, None...) clash with Qt's headers: Qt's come first.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
// Between the events of one gesture: long enough for the receiver to see two events, short
// enough for two clicks to make a double-click.
constexpr int GestureStepMs = 30;

// A window property of the given type as raw items (8-bit: bytes; 32-bit: longs); empty
// when the window lacks it or holds another type.
QByteArray property(Display* d, Window w, const char* name, Atom type, long maxItems)
{
    // Only items of the requested type are kept: a mismatch leaves the result empty. maxItems
    // counts 32-bit units, as XGetWindowProperty's length does.
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray items;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, maxItems, False, type, &actualType, &format, &count,
                           &after, &data) == Success
        && data && actualType == type)
        items = QByteArray(reinterpret_cast<const char*>(data), int(count * (format == 32 ? sizeof(long) : format / 8)));
    if (data)
        XFree(data);
    return items;
}

// Prefers the UTF-8 EWMH name and falls back to WM_NAME, which is read in the local 8-bit
// encoding.
QString windowTitle(Display* d, Window w)
{
    const QByteArray netName = property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False), 1024);
    if (!netName.isEmpty())
        return QString::fromUtf8(netName);
    char* name = nullptr;
    QString title;
    if (XFetchName(d, w, &name) && name) {
        title = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return title;
}

// Depth-first search: a child whose title does not match is searched through before its lower
// siblings, and the first match ends the walk.
Window findBelow(Display* d, Window parent, const QString& title)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n))
        return 0;
    Window found = 0;
    // Topmost first: a title shown twice is the one on top.
    for (int i = int(n) - 1; i >= 0 && !found; --i) {
        XWindowAttributes a;
        // Unviewable windows are skipped along with their whole subtree.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (windowTitle(d, children[i]) == title)
            found = children[i];
        else
            found = findBelow(d, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}
} // namespace

XScreen::XScreen(const QByteArray& display)
{
    // Windows come and go while they are looked at: a request about a window that has just
    // gone fails, and the caller sees "no window" rather than Xlib ending the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    m_display = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
    if (!m_display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTEST no input can be faked, so the display is closed and isOpen() reports false.
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        qWarning() << "XScreen: the X server has no XTEST extension";
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

XScreen::~XScreen()
{
    if (m_display)
        XCloseDisplay(m_display);
}

QString XScreen::windowManager() const
{
    if (!m_display)
        return {};
    // EWMH window managers put one window ID on the root under this name, and that window carries
    // the manager's name; anything other than exactly one item means no manager announced itself.
    const QByteArray check = property(m_display, DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (check.size() != sizeof(long))
        return {};
    return windowTitle(m_display, Window(*reinterpret_cast<const unsigned long*>(check.constData())));
}

QSize XScreen::size() const
{
    if (!m_display)
        return {};
    const int s = DefaultScreen(m_display);
    return QSize(DisplayWidth(m_display, s), DisplayHeight(m_display, s));
}

QImage XScreen::grab(const QRect& wanted) const
{
    if (!m_display)
        return {};
    // The wanted area is clipped to the screen; an empty `wanted` means the whole screen.
    const QRect area = (wanted.isEmpty() ? QRect(QPoint(), size()) : wanted).intersected(QRect(QPoint(), size()));
    if (area.isEmpty())
        return {};
    // Waits for all earlier requests to be handled, so the grab shows their effect.
    XSync(m_display, False);
    XImage* x = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(), unsigned(area.width()),
                          unsigned(area.height()), AllPlanes, ZPixmap);
    if (!x)
        return {};
    QImage img(area.size(), QImage::Format_RGB32);
    // When the server's pixels already have RGB32's layout, rows are copied whole; bytes_per_line
    // may exceed width times 4, hence the row-by-row copy.
    if (x->bits_per_pixel == 32 && x->red_mask == 0xff0000 && x->green_mask == 0xff00 && x->blue_mask == 0xff) {
        for (int y = 0; y < area.height(); ++y)
            memcpy(img.scanLine(y), x->data + qsizetype(y) * x->bytes_per_line, size_t(area.width()) * 4);
    } else {
        // Otherwise each pixel is read through Xlib and its channels are taken with the server's
        // masks, shifted down by 16, 8 and 0.
        for (int y = 0; y < area.height(); ++y)
            for (int xx = 0; xx < area.width(); ++xx) {
                const unsigned long p = XGetPixel(x, xx, y);
                img.setPixel(xx, y, qRgb(int((p & x->red_mask) >> 16), int((p & x->green_mask) >> 8),
                                         int(p & x->blue_mask)));
            }
    }
    XDestroyImage(x);
    return img;
}

unsigned long XScreen::findWindow(const QString& title) const
{
    if (!m_display)
        return 0;
    // Flushes first, so windows mapped by requests just sent are found.
    XSync(m_display, False);
    return findBelow(m_display, DefaultRootWindow(m_display), title);
}

QRect XScreen::geometry(unsigned long window) const
{
    if (!m_display || !window)
        return {};
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_display, window, &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's origin to root coordinates gives its client area's place even
    // inside a manager's frame; the size is the client area's own.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

bool XScreen::isViewable(unsigned long window) const
{
    if (!m_display || !window)
        return false;
    XWindowAttributes a;
    // A window that has gone fails the attributes request, which reads as not viewable.
    return XGetWindowAttributes(m_display, window, &a) && a.map_state == IsViewable;
}

namespace {
void sendToRoot(Display* d, Window w, const char* type, long l0, long l1 = 0)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    // EWMH requests go to the root with the substructure masks, where the window manager listens;
    // `w` names the window the request is about.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}
} // namespace

void XScreen::closeWindow(unsigned long window)
{
    if (!m_display || !window)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask, XSendEvent delivers the message to the client that created the window,
    // as a close box does.
    XSendEvent(m_display, window, False, NoEventMask, &e);
    sync();
}

void XScreen::minimize(unsigned long window)
{
    if (!m_display || !window)
        return;
    XIconifyWindow(m_display, window, DefaultScreen(m_display));
    sync();
}

void XScreen::activate(unsigned long window)
{
    if (!m_display || !window)
        return;
    // Source 2: a pager or taskbar, which a window manager obeys without focus stealing checks.
    sendToRoot(m_display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    // The window is also mapped and raised, so it shows even without a window manager to act on
    // the request.
    XMapRaised(m_display, window);
    sync();
}

void XScreen::resize(unsigned long window, QSize size)
{
    if (!m_display || !window)
        return;
    XResizeWindow(m_display, window, unsigned(size.width()), unsigned(size.height()));
    sync();
}

// XSync waits until the server has processed everything sent, and the pause then gives clients
// time to react before the next step.
void XScreen::sync() const
{
    XSync(m_display, False);
    QThread::msleep(GestureStepMs);
}

void XScreen::moveTo(QPoint at)
{
    if (!m_display)
        return;
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), at.x(), at.y(), CurrentTime);
    sync();
}

void XScreen::click(QPoint at, int button)
{
    if (!m_display)
        return;
    moveTo(at);
    // Press and release go out together with no pause between them, and the sync after them ends
    // the click.
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    sync();
}

void XScreen::press(QPoint at, int button)
{
    if (!m_display)
        return;
    moveTo(at);
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    sync();
}

void XScreen::release(QPoint at, int button)
{
    if (!m_display)
        return;
    moveTo(at);
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    sync();
}

void XScreen::doubleClick(QPoint at)
{
    if (!m_display)
        return;
    moveTo(at);
    // The two press-release pairs are only flushed, not paused between, so they fall well inside a
    // double-click interval.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }
    sync();
}

void XScreen::key(const char* keysym, const QList<const char*>& modifiers)
{
    if (!m_display)
        return;
    const KeySym sym = XStringToKeysym(keysym);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
    // An unknown keysym, or one with no key on this keyboard, sends nothing at all.
    if (!code) {
        qWarning() << "XScreen: no key for" << keysym;
        return;
    }
    QList<KeyCode> held;
    // A modifier without a key is left out silently.
    for (const char* m : modifiers)
        if (KeyCode mc = XKeysymToKeycode(m_display, XStringToKeysym(m)))
            held << mc;
    for (KeyCode mc : held)
        XTestFakeKeyEvent(m_display, mc, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    // Modifiers are released in the reverse order of their presses.
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    sync();
}

void XScreen::type(const QString& text)
{
    if (!m_display)
        return;
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    for (QChar c : text) {
        // Latin-1 keysyms are the characters' own codes.
        const KeySym sym = c == QLatin1Char('\n') ? XK_Return : KeySym(c.unicode());
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (!code || c.unicode() > 0xff) {
            qWarning() << "XScreen: no key types" << c;
            continue;
        }
        // Shift is held when the key's unshifted symbol differs from the wanted one: 'A' (0x41)
        // maps to the key whose level-0 symbol is 'a' (0x61), so it is typed with Shift; 'a' is
        // not.
        const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        XSync(m_display, False);
        // A short pause per character instead of a full sync, with one sync after the whole text.
        QThread::msleep(5);
    }
    sync();
}
