#pragma once
// The colour chain: a hue strip (TColorPicker) drives a saturation/luminance square
// (TColorQuad), which drives a colour box (TColorBox). Colours are 32-bit ARGB values.
#include <QPointer>
#include <QWidget>

using TAlphaColor = quint32;

// HSL (each 0..1) to ARGB. Channels are truncated, not rounded, so hue 0, saturation 0,
// luminance 0.9 gives the light grey FFE5E5E5.
TAlphaColor hslToArgb(double h, double s, double l, double alpha = 1.0);

class TColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);
    TAlphaColor color() const { return m_color; }
    void setColor(TAlphaColor c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TAlphaColor m_color = 0xFF000000;
};

// A surface that picks a value from the pointer: on press, while dragging and on release;
// a release inside it then reports a click.
class TPickArea : public QWidget {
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

class TColorQuad : public TPickArea {
    Q_OBJECT
public:
    explicit TColorQuad(QWidget* parent = nullptr);
    double hue() const { return m_hue; }
    double sat() const { return m_sat; }
    double lum() const { return m_lum; }
    double alpha() const { return m_alpha; }
    void setHue(double h);
    void setSat(double s);
    void setLum(double l);
    void setAlpha(double a);
    void setColorBox(TColorBox* box);
    TAlphaColor color() const { return hslToArgb(m_hue, m_sat, m_lum, m_alpha); }

protected:
    void paintEvent(QPaintEvent*) override;
    void pick(QPointF p) override;

private:
    void update_();
    double m_hue = 0, m_sat = 0, m_lum = 0, m_alpha = 1;
    QPointer<TColorBox> m_box;
};

class TColorPicker : public TPickArea {
    Q_OBJECT
public:
    explicit TColorPicker(QWidget* parent = nullptr);
    double hue() const { return m_hue; }
    void setHue(double h);
    void setColorQuad(TColorQuad* quad) { m_quad = quad; }

protected:
    void paintEvent(QPaintEvent*) override;
    void pick(QPointF p) override;

private:
    double m_hue = 0;
    QPointer<TColorQuad> m_quad;
};
