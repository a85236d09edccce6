#pragma once
// The colour chain: a hue strip (HueStrip) drives a saturation/luminance square
// (ColorSquare), which drives a colour box (ColorSwatch). Colours are 32-bit ARGB values.
#include <QPointer>
#include <QWidget>

using Argb = quint32;

// HSL (each 0..1) to ARGB. Channels are truncated, not rounded, so hue 0, saturation 0,
// luminance 0.9 gives the light grey FFE5E5E5.
Argb hslToArgb(double h, double s, double l, double alpha = 1.0);

class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    Argb color() const { return m_color; }
    void setColor(Argb c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Argb m_color = 0xFF000000;
};

// A surface that picks a value from the pointer: on press, while dragging and on release;
// a release inside it then reports a click.
class ColorPickArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void clicked();

protected:
    virtual void pick(QPointF p) = 0;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool m_pressed = false;
};

class ColorSquare : public ColorPickArea {
    Q_OBJECT
public:
    explicit ColorSquare(QWidget* parent = nullptr);
    double hue() const { return m_hue; }
    double sat() const { return m_sat; }
    double lum() const { return m_lum; }
    double alpha() const { return m_alpha; }
    void setHue(double h);
    void setSat(double s);
    void setLum(double l);
    void setAlpha(double a);
    void setColorBox(ColorSwatch* box);
    Argb color() const { return hslToArgb(m_hue, m_sat, m_lum, m_alpha); }

signals:
    // The colour changed, by a pick or through a setter.
    void colorChanged(Argb color);

protected:
    void paintEvent(QPaintEvent*) override;
    void pick(QPointF p) override;

private:
    void update_();
    double m_hue = 0, m_sat = 0, m_lum = 0, m_alpha = 1;
    Argb m_reported = 0xFF000000u;
    QPointer<ColorSwatch> m_box;
};

class HueStrip : public ColorPickArea {
    Q_OBJECT
public:
    explicit HueStrip(QWidget* parent = nullptr);
    double hue() const { return m_hue; }
    void setHue(double h);
    void setColorQuad(ColorSquare* quad) { m_quad = quad; }

protected:
    void paintEvent(QPaintEvent*) override;
    void pick(QPointF p) override;

private:
    double m_hue = 0;
    QPointer<ColorSquare> m_quad;
};

// A colour panel: a saturation/luminance square with its hue strip at the right edge, in one
// control, without an alpha control (colours are opaque). It reports every change of its
// colour as the pointer picks.
class ColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit ColorPanel(QWidget* parent = nullptr);
    Argb color() const { return m_square->color(); }
    void setColor(Argb c);
    ColorSquare* square() const { return m_square; }
    HueStrip* hueStrip() const { return m_hueStrip; }

signals:
    void colorChanged(Argb color);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    ColorSquare* m_square;
    HueStrip* m_hueStrip;
};
