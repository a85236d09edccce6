/*
 * Scene-tree links and the 3D object's transform. Each SceneObject holds a raw parent pointer and
 * a child list, and every link change updates both sides together. notifyChanged() emits changed()
 * on the object and calls descendantChanged() up the whole chain, where a Scene3D root turns it
 * into sceneChanged(). Object3D keeps position, rotation and scale in Point3D objects whose
 * changes feed the same path.
 */
#include "platform/scene/Object3D.h"

#include <cmath>

// ---- SceneObject ----

SceneObject::SceneObject(QObject* owner) : QObject(owner) {}

SceneObject::~SceneObject()
{
    if (SceneObject* old = m_parent) {
        detachFromParent();
        // Notified after the detach, so the old parent's redraw no longer counts this object.
        old->notifyChanged(); // one object fewer to draw
    }
    // Children are unlinked, not deleted; their Qt owners still own them.
    for (SceneObject* c : std::as_const(m_children))
        c->m_parent = nullptr;
    m_children.clear();
}

SceneObject* SceneObject::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

SceneObject* SceneObject::root()
{
    SceneObject* r = this;
    while (r->m_parent)
        r = r->m_parent;
    return r;
}

void SceneObject::detachFromParent()
{
    if (!m_parent)
        return;
    m_parent->m_children.removeOne(this);
    m_parent = nullptr;
}

bool SceneObject::setParentObject(SceneObject* parent)
{
    if (parent == m_parent)
        return true;
    // Walking up from the new parent meets this object when the move would make a cycle. If A is
    // B's parent, A.setParentObject(B) walks B, then A, and refuses.
    for (SceneObject* p = parent; p; p = p->m_parent)
        if (p == this)
            return false;
    SceneObject* old = m_parent;
    detachFromParent();
    if (old)
        old->notifyChanged();
    if (parent) {
        parent->m_children.append(this);
        m_parent = parent;
    }
    // Runs before notifyChanged(), so an animation drops its cached target before the new root is
    // asked to redraw.
    parentObjectChanged();
    notifyChanged();
    return true;
}

void SceneObject::insertChild(int index, SceneObject* child)
{
    if (!child || child == this)
        return;
    for (SceneObject* p = this; p; p = p->m_parent)
        if (p == child)
            return;
    SceneObject* old = child->m_parent;
    child->detachFromParent();
    // When this object was already the parent, the notify below reaches it anyway, because it is
    // an ancestor.
    if (old && old != this)
        old->notifyChanged();
    // The index is clamped after the removal: with children A, B, C, insertChild(0, C) gives C, A,
    // B, and index 10 appends.
    m_children.insert(qBound(0, index, int(m_children.size())), child);
    child->m_parent = this;
    child->parentObjectChanged();
    child->notifyChanged();
}

void SceneObject::notifyChanged()
{
    emit changed();
    // The loop starts at this object, so a Scene3D root emits sceneChanged() for its own changes
    // too.
    for (SceneObject* p = this; p; p = p->m_parent)
        p->descendantChanged();
}

// ---- Point3D ----

Point3D::Point3D(const QVector3D& initial, QObject* parent) : QObject(parent), m_v(initial) {}

void Point3D::setX(float v)
{
    // Equal values are skipped, so writing the same value every frame emits nothing.
    if (!std::isfinite(v) || v == m_v.x())
        return;
    m_v.setX(v);
    emit changed();
}

void Point3D::setY(float v)
{
    if (!std::isfinite(v) || v == m_v.y())
        return;
    m_v.setY(v);
    emit changed();
}

void Point3D::setZ(float v)
{
    if (!std::isfinite(v) || v == m_v.z())
        return;
    m_v.setZ(v);
    emit changed();
}

void Point3D::setPoint(const QVector3D& p)
{
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()) || p == m_v)
        return;
    m_v = p;
    emit changed();
}

// ---- Object3D ----

Object3D::Object3D(QObject* owner)
    : SceneObject(owner),
      m_position(new Point3D(QVector3D(0, 0, 0), this)),
      m_rotationAngle(new Point3D(QVector3D(0, 0, 0), this)),
      m_scale(new Point3D(QVector3D(1, 1, 1), this))
{
    // The Point3D objects are Qt children, not scene children; their changes reach the scene root
    // through notifyChanged().
    for (Point3D* p : {m_position, m_rotationAngle, m_scale})
        connect(p, &Point3D::changed, this, &Object3D::notifyChanged);
}

void Object3D::applySize(const QVector3D& requested)
{
    // One non-finite component rejects the whole request, so no axis changes.
    if (!std::isfinite(requested.x()) || !std::isfinite(requested.y()) || !std::isfinite(requested.z()))
        return;
    const QVector3D s = heldSize(requested);
    // Compared after heldSize(), so a request that touches only a held axis emits nothing.
    if (s == m_size)
        return;
    m_size = s;
    notifyChanged();
}

void Object3D::setWidth(float v) { applySize({v, m_size.y(), m_size.z()}); }
void Object3D::setHeight(float v) { applySize({m_size.x(), v, m_size.z()}); }
void Object3D::setDepth(float v) { applySize({m_size.x(), m_size.y(), v}); }

Object3D* Object3D::parent3D() const { return qobject_cast<Object3D*>(parentObject()); }

void Object3D::setTwoSide(bool on)
{
    if (on == m_twoSide)
        return;
    m_twoSide = on;
    notifyChanged();
}

void Object3D::setVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    notifyChanged();
}

QMatrix4x4 Object3D::localMatrix() const
{
    // Each QMatrix4x4 call multiplies on the right, so the order of the calls is the order of the
    // product.
    QMatrix4x4 m;
    m.translate(m_position->point());
    m.rotate(m_rotationAngle->x(), 1.0f, 0.0f, 0.0f);
    m.rotate(m_rotationAngle->y(), 0.0f, 1.0f, 0.0f);
    m.rotate(m_rotationAngle->z(), 0.0f, 0.0f, 1.0f);
    m.scale(m_scale->point());
    return m;
}

QMatrix4x4 Object3D::worldMatrix() const
{
    QMatrix4x4 m = localMatrix();
    // Non-3D scene objects (an animation, a style element) between two controls do not
    // occur in practice; the walk skips to the nearest 3D ancestor.
    for (SceneObject* p = parentObject(); p; p = p->parentObject())
        if (auto* c = qobject_cast<Object3D*>(p))
            m = c->localMatrix() * m;
    return m;
}

// ---- Scene3D ----

Scene3D::Scene3D(QObject* owner) : Object3D(owner) {}

void Scene3D::setColor(Argb c)
{
    if (c == m_color)
        return;
    m_color = c;
    notifyChanged();
}
