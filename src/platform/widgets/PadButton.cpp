/*
 * Draws the pads. PadLayout is a translucent area grown by kMargin on every side, so PadButtons
 * placed partly outside the designed rectangle are not clipped, and it paints a radial halo behind
 * each visible button child while the pointer is inside the designed rectangle. PadButton paints
 * only a ring whose alpha follows its pressed and hover state, and it repeats its click while
 * held. Chevron sits inside a button, fills a six-point figure scaled to its own size in the
 * button text colour, and lets mouse events through to the button underneath.
 */
#include "platform/widgets/PadButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

// ---- Chevron ----

Chevron::Chevron(Direction d, QWidget* parent) : QWidget(parent), m_direction(d)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the button
}

QPolygonF Chevron::figure() const
{
    // The up chevron, as fractions of its box (x right, y down).
    static const QPointF up[6] = {{0, 0.71}, {0.50, 0}, {1, 0.72}, {0.82, 1}, {0.50, 0.59}, {0.19, 1}};
    // Each fraction is scaled to the chevron's current size, so resizing the widget stretches the
    // figure. Left and Right swap the axes, for example Down sends (0, 0.71) to (1, 0.29).
    QPolygonF poly;
    for (const QPointF& p : up) {
        QPointF q;
        switch (m_direction) {
        case Direction::Up: q = p; break;
        case Direction::Down: q = QPointF(1 - p.x(), 1 - p.y()); break;          // turned 180
        case Direction::Left: q = QPointF(p.y(), 1 - p.x()); break;              // point left
        case Direction::Right: q = QPointF(1 - p.y(), p.x()); break;             // point right
        }
        // Width and height scale separately. The up apex (0.50, 0) in a 24x20 box lands at (12,
        // 0).
        poly << QPointF(q.x() * width(), q.y() * height());
    }
    return poly;
}

void Chevron::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::ButtonText));
    p.drawPolygon(figure());
}

// ---- PadButton ----

PadButton::PadButton(QWidget* parent) : QAbstractButton(parent)
{
    setAutoRepeat(true);
    setAutoRepeatDelay(kRepeatDelayMs);
    setAutoRepeatInterval(kRepeatIntervalMs);
    // A pad button never takes keyboard focus, so a click leaves focus where it was and the button
    // stays out of the tab chain.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true); // unpressed moves go on to the pad layout for its glow
    setObjectName(QString());
}

void PadButton::paintEvent(QPaintEvent*)
{
    // Transparent: only a faint ring, stronger while pressed or hovered.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the 1-wide pen, which is centred on the ellipse edge, inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor ring = palette().color(QPalette::ButtonText);
    // Pressed wins over hover, so a held button under the pointer shows 0.6 and not 0.35.
    ring.setAlphaF(isDown() ? 0.6 : (underMouse() ? 0.35 : 0.15));
    p.setPen(QPen(ring, 1));
    QColor fill = ring;
    fill.setAlphaF(isDown() ? 0.25 : 0.0);
    p.setBrush(fill);
    p.drawEllipse(r);
}

// ---- PadLayout ----

PadLayout::PadLayout(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PadLayout::setDesignedGeometry(int x, int y, int w, int h)
{
    // Designed (124, 8, 76, 81) becomes the widget rectangle (112, -4, 100, 105).
    setGeometry(x - kMargin, y - kMargin, w + 2 * kMargin, h + 2 * kMargin);
}

QRect PadLayout::designedGeometry() const
{
    return geometry().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

void PadLayout::placeChild(QWidget* child, int x, int y, int w, int h)
{
    // Designed (-5, 24) lands at (7, 36), inside the enlarged widget.
    child->setGeometry(x + kMargin, y + kMargin, w, h);
}

void PadLayout::setGlowing(bool on)
{
    // Only a real change repaints and emits, so repeated moves inside the rectangle send
    // glowChanged once.
    if (on == m_glowing)
        return;
    m_glowing = on;
    update();
    emit glowChanged(on);
}

void PadLayout::mouseMoveEvent(QMouseEvent* e)
{
    // The margin strip is excluded, so the pointer glows only over the designed rectangle.
    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    setGlowing(inner.contains(e->position().toPoint()));
    QWidget::mouseMoveEvent(e);
}

void PadLayout::enterEvent(QEnterEvent* e)
{
    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The pointer can enter through the margin, so the position is tested here too rather than
    // assuming inside.
    setGlowing(inner.contains(e->position().toPoint()));
}

void PadLayout::leaveEvent(QEvent*)
{
    setGlowing(false);
}

void PadLayout::paintEvent(QPaintEvent*)
{
    // With the background translucent and nothing painted, the layout is invisible when not
    // glowing.
    if (!m_glowing)
        return;
    // A soft coral halo around each button of the pad.
    const GlowEffect glow;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Chevrons are children of the buttons, not of the layout, so only the buttons get a halo.
    for (QObject* o : children()) {
        auto* b = qobject_cast<QAbstractButton*>(o);
        if (!b || !b->isVisible())
            continue;
        const QRectF r = b->geometry();
        // For a 32-wide button: 16 + 12 * 0.9 = 26.8.
        const double radius = r.width() / 2 + kMargin * glow.softness;
        QRadialGradient g(r.center(), radius);
        QColor c = QColor::fromRgba(glow.glowColor);
        c.setAlphaF(glow.opacity * 0.8);
        // The stop sits at 16 / 26.8 * 0.8 ≈ 0.48. The colour is solid out to about 12.8 px and
        // fades to clear at 26.8 px.
        g.setColorAt(r.width() / 2 / radius * 0.8, c);
        c.setAlphaF(0);
        g.setColorAt(1, c);
        p.setBrush(g);
        p.drawEllipse(r.center(), radius, radius);
    }
}
