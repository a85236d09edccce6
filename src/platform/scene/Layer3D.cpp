#include "platform/scene/Layer3D.h"

#include <cmath>

TLayer3D::TLayer3D(QObject* owner) : TControl3D(owner)
{
    applySize({1.0f, 1.0f, 0.0f});
}

void TLayer3D::setResolution(int r)
{
    r = std::max(r, 1);
    if (r == m_resolution)
        return;
    m_resolution = r;
    notifyChanged();
}

QSize TLayer3D::surfaceSize() const
{
    const auto pixels = [this](float units) {
        const double p = std::round(double(std::fabs(units)) * m_resolution);
        return int(std::clamp(p, 1.0, 16384.0));
    };
    return QSize(pixels(width()), pixels(height()));
}

void TLayer3D::setFillColor(TAlphaColor c)
{
    if (c == m_fillColor)
        return;
    m_fillColor = c;
    notifyChanged();
}

void TLayer3D::setStyleLookup(const QString& name)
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
        m_styleElement = new TStyleElement(name, this);
        insertChild(0, m_styleElement);
    }
    notifyChanged();
}

void TLayer3D::setHostedControl(QObject* control)
{
    if (control == m_hosted)
        return;
    m_hosted = control;
    notifyChanged();
}
