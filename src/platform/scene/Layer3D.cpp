/*
 * Layer setters that store the surface's resolution, fill colour, style and hosted control and ask
 * for a new frame through notifyChanged(); all but setStyleLookup return early on an unchanged
 * value.
 */
#include "platform/scene/Layer3D.h"

#include <cmath>

Layer3D::Layer3D(QObject* owner) : Object3D(owner)
{
    applySize({1.0f, 1.0f, 0.0f});
}

void Layer3D::setResolution(int r)
{
    r = std::max(r, 1);
    if (r == m_resolution)
        return;
    m_resolution = r;
    notifyChanged();
}

QSize Layer3D::surfaceSize() const
{
    const auto pixels = [this](float units) {
        // fabs makes a negative size give a positive side. Width 0.005 at resolution 50 gives
        // 0.25, which rounds to 0 and is raised to 1; the cap keeps each side at most 16384.
        const double p = std::round(double(std::fabs(units)) * m_resolution);
        return int(std::clamp(p, 1.0, 16384.0));
    };
    return QSize(pixels(width()), pixels(height()));
}

void Layer3D::setFillColor(Argb c)
{
    if (c == m_fillColor)
        return;
    m_fillColor = c;
    notifyChanged();
}

void Layer3D::setStyleLookup(const QString& name)
{
    m_styleLookup = name;
    if (name.isEmpty()) {
        delete m_styleElement; // its destructor takes it out of the children
        notifyChanged();
        return;
    }
    if (m_styleElement) {
        m_styleElement->setStyleName(name);
    } else {
        m_styleElement = new StyleElement(name, this);
        // The element is owned by the layer the Qt way and, apart from that, placed first among
        // its scene children.
        insertChild(0, m_styleElement);
    }
    notifyChanged();
}

void Layer3D::setHostedControl(QObject* control)
{
    if (control == m_hosted)
        return;
    m_hosted = control;
    notifyChanged();
}
