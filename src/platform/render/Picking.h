#pragma once
// Picking: the ray from a point of the view through the scene, tested against the triangles
// of every pickable item in world space. Only forward matrices are applied to the meshes,
// so an item flattened by a zero scale is simply missed; the view-projection (always
// invertible) is the only matrix inverted.
#include <QPointF>
#include <QSizeF>

#include "platform/render/RenderList.h"

struct Ray {
    QVector3D origin, direction; // direction normalised; a zero direction hits nothing
};

// The ray under `point` (pixels, origin at the top left) of a view of `size` pixels.
Ray rayThrough(const QMatrix4x4& viewProjection, const QPointF& point, const QSizeF& size);

// Distance along the ray to the triangle, or a negative value when it misses. Both faces.
float intersectTriangle(const Ray& ray, const QVector3D& a, const QVector3D& b, const QVector3D& c);

struct PickHit {
    int item = -1; // index into RenderList::items, -1: nothing
    const void* id = nullptr;
    float distance = 0;
};

// The nearest item under the point.
PickHit pick(const RenderList& list, const QMatrix4x4& viewProjection, const QPointF& point,
             const QSizeF& size);
