#pragma once
// The move and turn pads: a layout area with four round, transparent buttons that repeat
// while held, each showing a chevron that lets clicks through, and a coral glow while the
// pointer is over the layout.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

// A closed figure stretched to the widget's size; the six points of the up chevron are
// fractions of its bounding box, turned for the other directions. Hit testing is off.
class Chevron : public QWidget {
    Q_OBJECT
public:
    enum class Direction { Up, Down, Left, Right };
    Chevron(Direction d, QWidget* parent);
    Direction direction() const { return m_direction; }
    QPolygonF figure() const; // in widget coordinates

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Direction m_direction;
};

// A speed button with the round transparent look. Held down it clicks again every
// 100 ms, the first repeat about 600 ms after the press; Qt adds one click on release.
class PadButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PadButton(QWidget* parent);
    static constexpr int kRepeatDelayMs = 600;
    static constexpr int kRepeatIntervalMs = 100;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The pad's layout. The buttons stand partly outside the designed rectangle (offsets of
// -5, one reaching 87 in an 81 high layout), and a Qt child is clipped to its parent, so
// the widget extends kMargin beyond the designed rectangle on every side and places its
// children shifted by kMargin. The glow shows while the pointer is inside the designed
// rectangle.
class PadLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    explicit PadLayout(QWidget* parent);

    // The designed rectangle, in the parent's coordinates.
    void setDesignedGeometry(int x, int y, int w, int h);
    QRect designedGeometry() const;
    // Places a child at designed coordinates relative to the designed rectangle.
    void placeChild(QWidget* child, int x, int y, int w, int h);

    bool glowing() const { return m_glowing; }

signals:
    void glowChanged(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setGlowing(bool on);
    bool m_glowing = false;
};

// Glow settings of the pads: coral, opaque, softness 0.9 (shown while the pointer is over a pad).
struct GlowEffect {
    double softness = 0.9;
    quint32 glowColor = 0xFFFF7F50;
    double opacity = 1.0;
};
