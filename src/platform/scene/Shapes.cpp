/*
 * Setters for the primitives' geometry parameters and materials. Each setter returns early when
 * the stored value would not change. Otherwise it stores the value and calls bumpGeometry, which
 * raises the geometry version, emits geometryChanged and then notifyChanged. Material setters go
 * through setMaterial instead: it rewires the slot's single watch connection so that later changes
 * to the material call notifyChanged, and the geometry version is left alone.
 */
#include "platform/scene/Shapes.h"

#include <cmath>

void Shape3D::setMaterial(MaterialSlot& slot, Material* m)
{
    // Returning here keeps a repeated set from dropping and remaking the connection, and from
    // asking for a frame.
    if (slot.source == m)
        return;
    // The old watch goes first, so a material that was swapped out no longer triggers
    // notifyChanged; a null m leaves the slot without a new watch.
    disconnect(slot.watch);
    slot.source = m;
    if (m)
        slot.watch = connect(m, &Material::changed, this, &Shape3D::notifyChanged);
    notifyChanged();
}

void Shape3D::bumpGeometry()
{
    ++m_geometryVersion;
    emit geometryChanged();
    notifyChanged();
}

namespace {
// Stores max(n, minimum) and reports whether the field changed.
bool setCount(int& field, int n, int minimum)
{
    // Example: setSubdivisionsAxes(1) on a Sphere stores 3 and bumps the geometry; a later
    // setSubdivisionsAxes(2) also maps to 3, returns false and bumps nothing.
    n = std::max(n, minimum);
    if (field == n)
        return false;
    field = n;
    return true;
}
}

void Sphere::setSubdivisionsAxes(int n) { if (setCount(m_axes, n, 3)) bumpGeometry(); }
void Sphere::setSubdivisionsHeight(int n) { if (setCount(m_height, n, 2)) bumpGeometry(); }

void Cone::setSubdivisionsAxes(int n) { if (setCount(m_axes, n, 3)) bumpGeometry(); }
void Cone::setSubdivisionsCap(int n) { if (setCount(m_cap, n, 1)) bumpGeometry(); }
void Cone::setSubdivisionsHeight(int n) { if (setCount(m_height, n, 1)) bumpGeometry(); }

Disk::Disk(QObject* owner) : Shape3D(owner) { applySize(size()); }
void Disk::setSubdivisionsAxes(int n) { if (setCount(m_axes, n, 3)) bumpGeometry(); }
void Disk::setSubdivisionsCap(int n) { if (setCount(m_cap, n, 1)) bumpGeometry(); }

Plane::Plane(QObject* owner) : Shape3D(owner) { applySize(size()); }

void Text3D::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    bumpGeometry();
}

void Text3D::setStretch(bool on)
{
    if (on == m_stretch)
        return;
    m_stretch = on;
    bumpGeometry();
}

void Text3D::setWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    bumpGeometry();
}

void Text3D::setFlatness(float f)
{
    // NaN is rejected before the clamp because std::clamp would pass it through unchanged; after
    // that 20 becomes 10 and 0.05 becomes 0.1.
    if (!std::isfinite(f))
        return;
    f = std::clamp(f, 0.1f, 10.0f);
    if (f == m_flatness)
        return;
    m_flatness = f;
    bumpGeometry();
}

void Text3D::setFont(const QFont& f)
{
    if (f == m_font)
        return;
    m_font = f;
    bumpGeometry();
}

void Text3D::setSides(Sides s)
{
    if (s == m_sides)
        return;
    m_sides = s;
    bumpGeometry();
}
