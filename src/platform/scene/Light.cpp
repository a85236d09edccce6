/*
 * Setters for the light's colour and orientation, and the world direction derived from them.
 */
#include "platform/scene/Light.h"

#include <cmath>

void Light::setColor(Argb c)
{
    if (c == m_color)
        return;
    m_color = c;
    notifyChanged();
}

void Light::setOrientation(const QQuaternion& q)
{
    if (q.isNull() || !std::isfinite(q.lengthSquared()))
        return;
    m_orientation = q.normalized();
    notifyChanged();
}

QVector3D Light::direction() const
{
    QVector3D d = m_orientation.rotatedVector(QVector3D(0.0f, 0.0f, 1.0f));
    if (const Object3D* p = parent3D())
        d = p->worldMatrix().mapVector(d);
    return d.lengthSquared() > 0.0f ? d.normalized() : QVector3D();
}
