/*
 * Keeps the tree of 3D scene objects. TSceneObject holds a parent pointer and an ordered child
 * list beside QObject ownership, and it refuses any move that would create a cycle. It reports
 * each change through notifyChanged, which emits changed() and then calls descendantChanged() on
 * the object and on every ancestor. TPosition3D is a vector that signals only finite, different
 * values. TControl3D forwards the changes of its position, rotation and scale vectors and composes
 * them into local and world matrices, and TScene3D adds a background colour.
 */
#include "platform/scene/Control3D.h"

#include <cmath>

// ---- TSceneObject ----

TSceneObject::TSceneObject(QObject* owner) : QObject(owner) {}

// Leaves the parent's list first and tells the old parent. The children are then only unlinked,
// not deleted, so none is left pointing at a destroyed parent.
TSceneObject::~TSceneObject()
{
    if (TSceneObject* old = m_parent) {
        detachFromParent();
        old->notifyChanged(); // one object fewer to draw
    }
    for (TSceneObject* c : std::as_const(m_children))
        c->m_parent = nullptr;
    m_children.clear();
}

TSceneObject* TSceneObject::child(int index) const
{
    // Any out-of-range index, negative ones included, yields nullptr.
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

TSceneObject* TSceneObject::root()
{
    TSceneObject* r = this;
    while (r->m_parent)
        r = r->m_parent;
    return r;
}

void TSceneObject::detachFromParent()
{
    if (!m_parent)
        return;
    m_parent->m_children.removeOne(this);
    m_parent = nullptr;
}

bool TSceneObject::setParentObject(TSceneObject* parent)
{
    if (parent == m_parent)
        return true;
    // Walks up from the new parent. Meeting this object means the move would place it inside its
    // own subtree, so the move is refused; for example, making A's grandchild the parent of A
    // fails.
    for (TSceneObject* p = parent; p; p = p->m_parent)
        if (p == this)
            return false;
    // The old parent is told after the detach, so it sees one child fewer. The new parent learns
    // of the move through notifyChanged's walk up from this object.
    TSceneObject* old = m_parent;
    detachFromParent();
    if (old)
        old->notifyChanged();
    if (parent) {
        parent->m_children.append(this);
        m_parent = parent;
    }
    parentObjectChanged();
    notifyChanged();
    return true;
}

void TSceneObject::insertChild(int index, TSceneObject* child)
{
    if (!child || child == this)
        return;
    // The same cycle test as in setParentObject, except that the call simply returns instead of
    // reporting false.
    for (TSceneObject* p = this; p; p = p->m_parent)
        if (p == child)
            return;
    TSceneObject* old = child->m_parent;
    child->detachFromParent();
    // When the child already belongs here, the notifyChanged call below reaches this object
    // anyway, so no separate notice is sent.
    if (old && old != this)
        old->notifyChanged();
    // The index counts positions after the child has left this list, and it is clamped. With 3
    // children, index 10 appends at position 3, and a negative index puts the child first.
    m_children.insert(qBound(0, index, int(m_children.size())), child);
    child->m_parent = this;
    child->parentObjectChanged();
    child->notifyChanged();
}

void TSceneObject::notifyChanged()
{
    emit changed();
    for (TSceneObject* p = this; p; p = p->m_parent)
        p->descendantChanged();
}

// ---- TPosition3D ----

TPosition3D::TPosition3D(const QVector3D& initial, QObject* parent) : QObject(parent), m_v(initial) {}

void TPosition3D::setX(float v)
{
    // NaN, infinities and unchanged values are ignored, so changed() fires only when the value
    // really moves; setY and setZ behave the same way.
    if (!std::isfinite(v) || v == m_v.x())
        return;
    m_v.setX(v);
    emit changed();
}

void TPosition3D::setY(float v)
{
    if (!std::isfinite(v) || v == m_v.y())
        return;
    m_v.setY(v);
    emit changed();
}

void TPosition3D::setZ(float v)
{
    if (!std::isfinite(v) || v == m_v.z())
        return;
    m_v.setZ(v);
    emit changed();
}

void TPosition3D::setPoint(const QVector3D& p)
{
    // One non-finite component rejects the whole point, and nothing is stored.
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()) || p == m_v)
        return;
    m_v = p;
    emit changed();
}

// ---- TControl3D ----

TControl3D::TControl3D(QObject* owner)
    : TSceneObject(owner),
      m_position(new TPosition3D(QVector3D(0, 0, 0), this)),
      m_rotationAngle(new TPosition3D(QVector3D(0, 0, 0), this)),
      m_scale(new TPosition3D(QVector3D(1, 1, 1), this))
{
    // Any move, turn or rescale of these vectors becomes a change of this control and of its
    // ancestors.
    for (TPosition3D* p : {m_position, m_rotationAngle, m_scale})
        connect(p, &TPosition3D::changed, this, &TControl3D::notifyChanged);
}

void TControl3D::applySize(const QVector3D& requested)
{
    if (!std::isfinite(requested.x()) || !std::isfinite(requested.y()) || !std::isfinite(requested.z()))
        return;
    // The comparison is made against the size heldSize returns, so a request that maps to the
    // current size changes nothing.
    const QVector3D s = heldSize(requested);
    if (s == m_size)
        return;
    m_size = s;
    notifyChanged();
}

// Each setter keeps the other two dimensions and goes through applySize's checks.
void TControl3D::setWidth(float v) { applySize({v, m_size.y(), m_size.z()}); }
void TControl3D::setHeight(float v) { applySize({m_size.x(), v, m_size.z()}); }
void TControl3D::setDepth(float v) { applySize({m_size.x(), m_size.y(), v}); }

TControl3D* TControl3D::parent3D() const { return qobject_cast<TControl3D*>(parentObject()); }

void TControl3D::setTwoSide(bool on)
{
    if (on == m_twoSide)
        return;
    m_twoSide = on;
    notifyChanged();
}

void TControl3D::setVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    notifyChanged();
}

// Applied to a point, this scales first, then rotates about Z, then Y, then X (angles in degrees),
// and translates last.
QMatrix4x4 TControl3D::localMatrix() const
{
    QMatrix4x4 m;
    m.translate(m_position->point());
    m.rotate(m_rotationAngle->x(), 1.0f, 0.0f, 0.0f);
    m.rotate(m_rotationAngle->y(), 0.0f, 1.0f, 0.0f);
    m.rotate(m_rotationAngle->z(), 0.0f, 0.0f, 1.0f);
    m.scale(m_scale->point());
    return m;
}

QMatrix4x4 TControl3D::worldMatrix() const
{
    // Each 3D ancestor's local matrix is multiplied on the left, so the root's transform is
    // applied last; a child at x 1 under a parent at x 2 lands at x 3.
    QMatrix4x4 m = localMatrix();
    // Non-3D scene objects (an animation, a style element) between two controls do not
    // occur in practice; the walk skips to the nearest 3D ancestor.
    for (TSceneObject* p = parentObject(); p; p = p->parentObject())
        if (auto* c = qobject_cast<TControl3D*>(p))
            m = c->localMatrix() * m;
    return m;
}

// ---- TScene3D ----

TScene3D::TScene3D(QObject* owner) : TControl3D(owner) {}

void TScene3D::setColor(TAlphaColor c)
{
    if (c == m_color)
        return;
    m_color = c;
    notifyChanged();
}
