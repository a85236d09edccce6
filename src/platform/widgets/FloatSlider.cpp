/*
 * Keeps an exact float in m_value while the underlying QSlider moves over integer steps 0..kSteps.
 * setValue sets m_syncing while moving the thumb, so the slider's own valueChanged does not
 * overwrite the float with a rounded one.
 */
#include "platform/widgets/FloatSlider.h"

#include <algorithm>
#include <cmath>

FloatSlider::FloatSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    QSlider::setRange(0, kSteps);
    setTracking(true); // report while dragging
    connect(this, &QSlider::valueChanged, this, &FloatSlider::fromSlider);
}

void FloatSlider::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
    setValue(m_value);
}

int FloatSlider::toSlider(float v) const
{
    if (m_max <= m_min)
        return 0;
    // In range 0..1, the value 0.33333 lands on step 3333.
    return int(std::lround(double(v - m_min) / double(m_max - m_min) * kSteps));
}

void FloatSlider::setValue(float v)
{
    const float clamped = std::clamp(v, m_min, m_max);
    const bool differs = clamped != m_value;
    m_value = clamped;
    m_syncing = true;
    QSlider::setValue(toSlider(clamped));
    m_syncing = false;
    if (differs)
        emit changed();
}

void FloatSlider::fromSlider(int position)
{
    if (m_syncing)
        return;
    const float v = float(m_min + double(m_max - m_min) * position / kSteps);
    if (v == m_value)
        return;
    m_value = v;
    emit changed();
}
