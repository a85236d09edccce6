#include "platform/scene/Shapes.h"

#include <cmath>

void TShape3D::setMaterial(MaterialSlot& slot, TMaterialSource* m)
{
    if (slot.source == m)
        return;
    disconnect(slot.watch);
    slot.source = m;
    if (m)
        slot.watch = connect(m, &TMaterialSource::changed, this, &TShape3D::notifyChanged);
    notifyChanged();
}

void TShape3D::bumpGeometry()
{
    ++m_geometryVersion;
    emit geometryChanged();
    notifyChanged();
}

namespace {
// Stores max(n, minimum) and reports whether the field changed.
bool setCount(int& field, int n, int minimum)
{
    n = std::max(n, minimum);
    if (field == n)
        return false;
    field = n;
    return true;
}
}

void TSphere::setSubdivisionsAxes(int n) { if (setCount(m_axes, n, 3)) bumpGeometry(); }
void TSphere::setSubdivisionsHeight(int n) { if (setCount(m_height, n, 2)) bumpGeometry(); }

void TCone::setSubdivisionsAxes(int n) { if (setCount(m_axes, n, 3)) bumpGeometry(); }
void TCone::setSubdivisionsCap(int n) { if (setCount(m_cap, n, 1)) bumpGeometry(); }
void TCone::setSubdivisionsHeight(int n) { if (setCount(m_height, n, 1)) bumpGeometry(); }

TDisk::TDisk(QObject* owner) : TShape3D(owner) { applySize(size()); }
void TDisk::setSubdivisionsAxes(int n) { if (setCount(m_axes, n, 3)) bumpGeometry(); }
void TDisk::setSubdivisionsCap(int n) { if (setCount(m_cap, n, 1)) bumpGeometry(); }

TPlane::TPlane(QObject* owner) : TShape3D(owner) { applySize(size()); }

void TText3D::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    bumpGeometry();
}

void TText3D::setStretch(bool on)
{
    if (on == m_stretch)
        return;
    m_stretch = on;
    bumpGeometry();
}

void TText3D::setWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    bumpGeometry();
}

void TText3D::setFlatness(float f)
{
    if (!std::isfinite(f))
        return;
    f = std::clamp(f, 0.1f, 10.0f);
    if (f == m_flatness)
        return;
    m_flatness = f;
    bumpGeometry();
}

void TText3D::setFont(const QFont& f)
{
    if (f == m_font)
        return;
    m_font = f;
    bumpGeometry();
}

void TText3D::setSides(Sides s)
{
    if (s == m_sides)
        return;
    m_sides = s;
    bumpGeometry();
}
