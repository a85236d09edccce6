#pragma once
// FloatSlider: a horizontal slider over a float range. It holds any value set within the
// range exactly (not rounded to a slider step), clamps values outside it, and reports
// every change of its value, while the thumb is dragged too.
#include <QSlider>

class FloatSlider : public QSlider {
    Q_OBJECT
public:
    explicit FloatSlider(QWidget* parent = nullptr);

    void setRange(float min, float max);
    float min() const { return m_min; }
    float max() const { return m_max; }
    float value() const { return m_value; }
    void setValue(float v);

signals:
    void changed();

private:
    static constexpr int kSteps = 10000;
    void fromSlider(int position);
    int toSlider(float v) const;

    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_value = 0.0f;
    bool m_syncing = false;
};
