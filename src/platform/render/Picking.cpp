/*
 * Finds what lies under a point of the view. rayThrough turns the pixel into normalised device
 * coordinates and unprojects it at depths -1 and +1 through the inverse view-projection. The ray
 * runs from the near-plane point toward the far-plane point. pick maps each pickable item's mesh
 * into world space with its model matrix and tests every index triple with intersectTriangle,
 * keeping the smallest non-negative distance. An empty size or a singular matrix gives a default
 * Ray, whose zero direction pick reads as "nothing hit".
 */
#include "platform/render/Picking.h"

#include <cmath>

Ray rayThrough(const QMatrix4x4& viewProjection, const QPointF& point, const QSizeF& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    bool invertible = false;
    const QMatrix4x4 inv = viewProjection.inverted(&invertible);
    if (!invertible)
        return {};
    // Pixels grow downward and NDC y grows upward, hence the flip: in an 800 x 600 view, (0, 0)
    // gives (-1, 1) and (400, 300) gives (0, 0).
    const float x = float(2 * point.x() / size.width() - 1);
    const float y = float(1 - 2 * point.y() / size.height());
    const QVector4D nearH = inv * QVector4D(x, y, -1, 1);
    const QVector4D farH = inv * QVector4D(x, y, 1, 1);
    if (nearH.w() == 0 || farH.w() == 0)
        return {};
    const QVector3D nearP = nearH.toVector3DAffine(), farP = farH.toVector3DAffine();
    return {nearP, (farP - nearP).normalized()};
}

float intersectTriangle(const Ray& ray, const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    // Möller-Trumbore.
    const QVector3D e1 = b - a, e2 = c - a;
    const QVector3D p = QVector3D::crossProduct(ray.direction, e2);
    const float det = QVector3D::dotProduct(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane.
    if (!(std::abs(det) > 1e-12f)) // also rejects NaN
        return -1;
    const float invDet = 1 / det;
    const QVector3D s = ray.origin - a;
    const float u = QVector3D::dotProduct(s, p) * invDet;
    // u and v are barycentric weights; outside [0, 1] or with u + v > 1 the crossing point falls
    // outside the triangle.
    if (u < 0 || u > 1)
        return -1;
    const QVector3D q = QVector3D::crossProduct(s, e1);
    const float v = QVector3D::dotProduct(ray.direction, q) * invDet;
    if (v < 0 || u + v > 1)
        return -1;
    const float t = QVector3D::dotProduct(e2, q) * invDet;
    // A negative t lies behind the ray's origin on the near plane.
    return std::isfinite(t) && t >= 0 ? t : -1;
}

PickHit pick(const RenderList& list, const QMatrix4x4& viewProjection, const QPointF& point,
             const QSizeF& size)
{
    PickHit best;
    const Ray ray = rayThrough(viewProjection, point, size);
    if (ray.direction.isNull())
        return best;
    std::vector<QVector3D> world;
    for (size_t i = 0; i < list.items.size(); ++i) {
        const RenderItem& item = list.items[i];
        if (!item.pickable || !item.mesh || item.mesh->isEmpty())
            continue;
        // One buffer is reused across items and only resized, so it is not reallocated for each
        // mesh.
        world.resize(item.mesh->positions.size());
        for (size_t k = 0; k < world.size(); ++k)
            world[k] = item.model.map(item.mesh->positions[k]);
        const auto& idx = item.mesh->indices;
        // Indices are read in triples; a trailing incomplete triple is skipped.
        for (size_t k = 0; k + 2 < idx.size(); k += 3) {
            const float t = intersectTriangle(ray, world[idx[k]], world[idx[k + 1]], world[idx[k + 2]]);
            // Strict < keeps the earlier item on an exact tie in distance.
            if (t >= 0 && (best.item < 0 || t < best.distance)) {
                best.item = int(i);
                best.id = item.id;
                best.distance = t;
            }
        }
    }
    return best;
}
