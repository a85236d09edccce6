#pragma once
// A directional light. What shines is its colour along its direction(); its position and
// rotation angles are kept for reference only and play no part in the lighting.
#include <QQuaternion>

#include "platform/scene/Object3D.h"

class Light : public Object3D {
    Q_OBJECT
public:
    enum class LightType { Directional };
    Q_ENUM(LightType)

    explicit Light(QObject* owner = nullptr) : Object3D(owner) {}
    Kind kind() const override { return Kind::Light; }

    LightType lightType() const { return LightType::Directional; }

    Argb color() const { return m_color; }
    void setColor(Argb c);

    // The orientation in force, as stored (identity at creation). Stored normalised; a
    // null quaternion is ignored. Mind QQuaternion's argument order, real part first: the
    // stored (x, y, z, w) = (0.131056, 0.171926, 0.258275, 0.941572) is
    // QQuaternion(0.941572f, 0.131056f, 0.171926f, 0.258275f).
    QQuaternion orientation() const { return m_orientation; }
    void setOrientation(const QQuaternion& q);

    // The unit direction the light shines along, in world space: local +Z turned by
    // orientation(), then by the parent's world matrix (the identity for a light of the
    // form). A zero vector when a parent's scale flattens it to nothing.
    QVector3D direction() const;

private:
    Argb m_color = AlphaColors::White;
    QQuaternion m_orientation;
};
