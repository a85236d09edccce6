/*
 * Converts HSL to packed ARGB and implements the picking widgets. The hue strip pushes its hue
 * into the linked square. The square recomputes its colour from hue, saturation, luminance and
 * alpha, copies it into an optional swatch, and emits colorChanged only when the packed value
 * differs from the last one it reported. ColorPickArea sends press, drag and release to each
 * subclass's pick(), which maps the pointer position to values in 0..1. ColorPanel owns one square
 * and one strip, forwards the square's signal, and lays the two out side by side.
 */
#include "platform/widgets/ColorChain.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Wraps t once into 0..1, then rises linearly from p to q over the first sixth, holds q until one
// half, and falls back to p by two thirds.
double hueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Truncates rather than rounds, then clamps, so 0.5 gives 127 and values outside 0..1 pin to 0 or
// 255.
quint32 channel(double v)
{
    return quint32(std::clamp(std::trunc(v * 255.0), 0.0, 255.0));
}

QColor toQColor(Argb c)
{
    return QColor::fromRgba(c);
}
}

Argb hslToArgb(double h, double s, double l, double alpha)
{
    double r, g, b;
    // With no saturation the hue is ignored and every channel equals the luminance.
    if (s <= 0) {
        r = g = b = l;
    } else {
        // Example: l 0.5 and s 1 give q 1 and p 0; hue 0 then yields red 1, green 0 and blue 0,
        // which is FFFF0000.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = hueToChannel(p, q, h + 1.0 / 3);
        g = hueToChannel(p, q, h);
        b = hueToChannel(p, q, h - 1.0 / 3);
    }
    // The alpha, red, green, blue byte order is the layout QColor::fromRgba reads back.
    return (channel(alpha) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// ---- ColorPickArea ----

void ColorPickArea::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    pick(e->position());
}

void ColorPickArea::mouseMoveEvent(QMouseEvent* e)
{
    if (m_pressed)
        pick(e->position());
}

void ColorPickArea::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed || e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    pick(e->position());
    // The release still picks at its position, but a click is reported only inside the widget.
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

// ---- ColorSwatch ----

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) {}

void ColorSwatch::setColor(Argb c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(toQColor(m_color));
    // The half-pixel inset keeps the one-pixel outline inside the widget's rect.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

// ---- ColorSquare: x is saturation (0 left), y is luminance (1 at the top) ----

ColorSquare::ColorSquare(QWidget* parent) : ColorPickArea(parent) {}

void ColorSquare::setHue(double h) { m_hue = std::clamp(h, 0.0, 1.0); update_(); }
void ColorSquare::setSat(double s) { m_sat = std::clamp(s, 0.0, 1.0); update_(); }
void ColorSquare::setLum(double l) { m_lum = std::clamp(l, 0.0, 1.0); update_(); }
void ColorSquare::setAlpha(double a) { m_alpha = std::clamp(a, 0.0, 1.0); update_(); }

void ColorSquare::setColorBox(ColorSwatch* box)
{
    m_box = box;
    update_();
}

void ColorSquare::update_()
{
    if (m_box)
        m_box->setColor(color());
    update();
    // Because the comparison is on the packed value, changing the hue while saturation is 0 gives
    // the same grey and emits nothing; the initial m_reported equals the default black, so
    // construction stays silent.
    if (color() != m_reported) {
        m_reported = color();
        emit colorChanged(m_reported);
    }
}

void ColorSquare::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    QLinearGradient sat(r.topLeft(), r.topRight());
    sat.setColorAt(0, toQColor(hslToArgb(m_hue, 0, 0.5)));
    sat.setColorAt(1, toQColor(hslToArgb(m_hue, 1, 0.5)));
    p.fillRect(r, sat);
    // The vertical overlay blends white at the top to transparent at mid-height to black at the
    // bottom, over the saturation gradient drawn at luminance 0.5.
    QLinearGradient lum(r.topLeft(), r.bottomLeft());
    lum.setColorAt(0, QColor(255, 255, 255, 255));
    lum.setColorAt(0.5, QColor(128, 128, 128, 0));
    lum.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(r, lum);
    // Uses the same width-1 and height-1 scale as pick(), so saturation 1 lands on the last pixel
    // column.
    const QPointF marker(m_sat * (width() - 1), (1 - m_lum) * (height() - 1));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(marker, 4, 4);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(marker, 5.5, 5.5);
}

void ColorSquare::pick(QPointF pos)
{
    // The max with 1 avoids dividing by zero on a tiny widget; a width of 101 gives w 100, so x 50
    // picks saturation 0.5.
    const double w = std::max(1, width() - 1), h = std::max(1, height() - 1);
    m_sat = std::clamp(pos.x() / w, 0.0, 1.0);
    m_lum = std::clamp(1.0 - pos.y() / h, 0.0, 1.0);
    update_();
}


// ---- HueStrip: a hue strip, hue 0 at the top ----

HueStrip::HueStrip(QWidget* parent) : ColorPickArea(parent) {}

void HueStrip::setHue(double h)
{
    m_hue = std::clamp(h, 0.0, 1.0);
    // Pushing the hue into the square can make it emit colorChanged.
    if (m_quad)
        m_quad->setHue(m_hue);
    update();
}

void HueStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // Seven stops at each sixth; the first and last are both red, so the strip wraps.
    for (int i = 0; i <= 6; ++i)
        g.setColorAt(i / 6.0, toQColor(hslToArgb(i / 6.0, 1, 0.5)));
    p.fillRect(r, g);
    const double y = m_hue * (height() - 1);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(0, y), QPointF(width(), y));
}

void HueStrip::pick(QPointF pos)
{
    // A drag past either end is pinned by setHue's clamp to hue 0 or 1.
    setHue(pos.y() / std::max(1, height() - 1));
}

// ---- ColorPanel ----

ColorPanel::ColorPanel(QWidget* parent) : QWidget(parent)
{
    m_square = new ColorSquare(this);
    m_hueStrip = new HueStrip(this);
    m_hueStrip->setColorQuad(m_square);
    m_square->setAlpha(1.0);
    connect(m_square, &ColorSquare::colorChanged, this, &ColorPanel::colorChanged);
}

void ColorPanel::setColor(Argb c)
{
    const QColor hsl = QColor::fromRgba(c).toHsl();
    // hslHueF is -1 for greys, so they map to hue 0.
    const double hue = std::max(0.0f, hsl.hslHueF());
    // Each setter runs update_, so one setColor can emit colorChanged several times with
    // intermediate colours.
    m_hueStrip->setHue(hue);
    m_square->setHue(hue);
    m_square->setSat(hsl.hslSaturationF());
    m_square->setLum(hsl.lightnessF());
}

void ColorPanel::resizeEvent(QResizeEvent*)
{
    // Width 200 gives an 18-pixel strip at x 182 and a 180-pixel square, leaving a 2-pixel gap.
    const int strip = std::min(18, width() / 4);
    m_square->setGeometry(0, 0, width() - strip - 2, height());
    m_hueStrip->setGeometry(width() - strip, 0, strip, height());
}
