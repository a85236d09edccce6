// The 3D text: the glyph outlines of QPainterPath::addText, tessellated by GLU into the
// front and back caps, and extruded into the shaft.
#include "Mesh.h"

#include <GL/glu.h>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

namespace {

#ifndef CALLBACK
#define CALLBACK
#endif
using TessCallback = void(CALLBACK*)();

// What the GLU tessellator hands back: triangles in the plane.
struct TessOutput {
    std::deque<std::array<GLdouble, 3>> vertexStore; // stable addresses for GLU
    std::vector<QPointF> triangles;                  // three points per triangle
    std::vector<QPointF> current;
    GLenum primitive = GL_TRIANGLES;
    bool failed = false;
};

void CALLBACK onBegin(GLenum type, void* data)
{
    auto* out = static_cast<TessOutput*>(data);
    out->primitive = type;
    out->current.clear();
}

void CALLBACK onVertex(void* vertex, void* data)
{
    auto* out = static_cast<TessOutput*>(data);
    const auto* v = static_cast<const GLdouble*>(vertex);
    out->current.emplace_back(v[0], v[1]);
}

void CALLBACK onEnd(void* data)
{
    auto* out = static_cast<TessOutput*>(data);
    // With an edge-flag callback set, GLU emits plain GL_TRIANGLES only.
    if (out->primitive == GL_TRIANGLES)
        out->triangles.insert(out->triangles.end(), out->current.begin(), out->current.end());
    out->current.clear();
}

void CALLBACK onEdgeFlag(GLboolean, void*) {}

void CALLBACK onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** result, void* data)
{
    auto* out = static_cast<TessOutput*>(data);
    out->vertexStore.push_back({coords[0], coords[1], coords[2]});
    *result = out->vertexStore.back().data();
}

void CALLBACK onError(GLenum, void* data)
{
    static_cast<TessOutput*>(data)->failed = true;
}

// Triangulates the region that the contours fill under the non-zero winding rule (the fill
// rule of text outlines).
TessOutput tessellate(const QList<QPolygonF>& contours)
{
    TessOutput out;
    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tess(gluNewTess(), gluDeleteTess);
    if (!tess) {
        out.failed = true;
        return out;
    }
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, TessCallback(onBegin));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, TessCallback(onVertex));
    gluTessCallback(tess.get(), GLU_TESS_END_DATA, TessCallback(onEnd));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, TessCallback(onCombine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, TessCallback(onError));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, TessCallback(onEdgeFlag));
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess.get(), 0, 0, 1);

    gluTessBeginPolygon(tess.get(), &out);
    for (const QPolygonF& contour : contours) {
        gluTessBeginContour(tess.get());
        for (const QPointF& p : contour) {
            out.vertexStore.push_back({p.x(), p.y(), 0});
            gluTessVertex(tess.get(), out.vertexStore.back().data(), out.vertexStore.back().data());
        }
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    return out;
}

// The text's outline at 64 pixels per em as closed contours, each point once; curves are
// flattened at a scale chosen so that one unit of `flatness` is one 64th of the em.
QList<QPolygonF> outlineContours(const QString& text, const QFont& font, float flatness)
{
    QFont f = font;
    f.setPixelSize(64);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(0, 0, f, text);
    flatness = std::clamp(flatness, 0.05f, 16.f);
    const qreal detail = 1.0 / flatness; // QPainterPath flattens at about 1/4 unit
    QList<QPolygonF> contours = path.toSubpathPolygons(QTransform::fromScale(detail, detail));
    for (QPolygonF& c : contours) {
        // Closed polygons repeat their first point; the tessellator wants each point once.
        if (c.size() > 1 && c.first() == c.last())
            c.removeLast();
    }
    contours.removeIf([](const QPolygonF& c) { return c.size() < 3; });
    return contours;
}

// Outline coordinates (Y down like the scene's) into the unit box centred on the origin,
// stretched to fill it or keeping the outline's proportions.
struct UnitBox {
    QPointF centre;
    qreal sx = 1, sy = 1;
    UnitBox(const QRectF& bounds, bool stretch)
        : centre(bounds.center()), sx(1.0 / bounds.width()), sy(1.0 / bounds.height())
    {
        if (!stretch)
            sx = sy = std::min(sx, sy);
    }
    QVector2D operator()(const QPointF& p) const
    {
        return QVector2D(float((p.x() - centre.x()) * sx), float((p.y() - centre.y()) * sy));
    }
};

using Triangle = std::array<QPointF, 3>;

// The front (Z -0.5) and back (Z 0.5) caps from the tessellated triangles, each facing out;
// returns the triangles kept (degenerate ones in the box are dropped).
std::vector<Triangle> addCaps(Meshes::TextMesh& result, const std::vector<QPointF>& triangles, const UnitBox& toBox)
{
    std::vector<Triangle> kept;
    const QVector3D frontN(0, 0, -1), backN(0, 0, 1);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        QVector2D q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = toBox(triangles[i + k]);
        const float area = (q[1].x() - q[0].x()) * (q[2].y() - q[0].y())
                         - (q[2].x() - q[0].x()) * (q[1].y() - q[0].y());
        if (std::abs(area) < 1e-12f)
            continue;
        kept.push_back({triangles[i], triangles[i + 1], triangles[i + 2]});
        uint32_t fv[3], bv[3];
        for (int k = 0; k < 3; ++k) {
            const float x = q[k].x(), y = q[k].y();
            fv[k] = result.front.addVertex({x, y, -0.5f}, frontN, {x + 0.5f, y + 0.5f});
            bv[k] = result.back.addVertex({x, y, 0.5f}, backN, {0.5f - x, y + 0.5f});
        }
        // area > 0: (q1 - q0) x (q2 - q0) points along +Z.
        if (area > 0) {
            result.front.addTriangle(fv[0], fv[2], fv[1]);
            result.back.addTriangle(bv[0], bv[1], bv[2]);
        } else {
            result.front.addTriangle(fv[0], fv[1], fv[2]);
            result.back.addTriangle(bv[0], bv[2], bv[1]);
        }
    }
    return kept;
}

// An edge of the caps' boundary; inside is the third corner of the edge's triangle.
struct BoundaryEdge {
    QPointF a, b, inside;
    bool used = false;
};

// The edges of the caps' boundary (the edges that only one cap triangle uses), and their
// order chained into loops.
std::pair<std::vector<BoundaryEdge>, std::vector<std::vector<size_t>>> boundaryLoops(const std::vector<Triangle>& caps)
{
    const auto less = [](const QPointF& p, const QPointF& q) {
        return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y());
    };
    using PointPair = std::pair<QPointF, QPointF>;
    const auto pairLess = [&](const PointPair& p, const PointPair& q) {
        if (p.first != q.first)
            return less(p.first, q.first);
        return less(p.second, q.second);
    };
    std::map<PointPair, int, decltype(pairLess)> uses(pairLess);
    for (const auto& t : caps)
        for (int k = 0; k < 3; ++k)
            ++uses[{t[k], t[(k + 1) % 3]}];
    std::vector<BoundaryEdge> edges;
    std::multimap<QPointF, size_t, decltype(less)> startingAt(less);
    for (const auto& t : caps)
        for (int k = 0; k < 3; ++k) {
            const QPointF a = t[k], b = t[(k + 1) % 3];
            if (uses.count({b, a}) == 0 && uses[{a, b}] == 1) {
                startingAt.insert({a, edges.size()});
                edges.push_back({a, b, t[(k + 2) % 3]});
            }
        }
    std::vector<std::vector<size_t>> loops;
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].used)
            continue;
        std::vector<size_t> loop;
        for (size_t e = first; !edges[e].used;) {
            edges[e].used = true;
            loop.push_back(e);
            auto [lo, hi] = startingAt.equal_range(edges[e].b);
            auto next = std::find_if(lo, hi, [&](const auto& kv) { return !edges[kv.second].used; });
            if (next == hi)
                break;
            e = next->second;
        }
        loops.push_back(std::move(loop));
    }
    return {std::move(edges), std::move(loops)};
}

// The shaft: one outward-facing quad per boundary edge, from Z -0.5 to 0.5, the picture
// running once along the whole outline, loop by loop.
void addShaft(Mesh& m, const std::vector<BoundaryEdge>& edges, const std::vector<std::vector<size_t>>& loops,
              const UnitBox& toBox)
{
    double perimeter = 0;
    for (const BoundaryEdge& e : edges)
        perimeter += (toBox(e.b) - toBox(e.a)).length();
    if (perimeter <= 0)
        return;
    double run = 0;
    for (const auto& loop : loops)
        for (size_t index : loop) {
            const BoundaryEdge& e = edges[index];
            const QVector2D a = toBox(e.a), b = toBox(e.b), d = b - a;
            const float len = d.length();
            QVector3D n = QVector3D(d.y(), -d.x(), 0).normalized();
            if (QVector2D::dotProduct(n.toVector2D(), toBox(e.inside) - a) > 0)
                n = -n;
            const float u0 = float(run / perimeter), u1 = float(std::min(1.0, (run + len) / perimeter));
            run += len;
            const uint32_t a0 = m.addVertex({a.x(), a.y(), -0.5f}, n, {u0, 0});
            const uint32_t b0 = m.addVertex({b.x(), b.y(), -0.5f}, n, {u1, 0});
            const uint32_t a1 = m.addVertex({a.x(), a.y(), 0.5f}, n, {u0, 1});
            const uint32_t b1 = m.addVertex({b.x(), b.y(), 0.5f}, n, {u1, 1});
            const QVector3D face = QVector3D::crossProduct(m.positions[b0] - m.positions[a0],
                                                           m.positions[b1] - m.positions[a0]);
            if (QVector3D::dotProduct(face, n) >= 0) {
                m.addTriangle(a0, b0, b1);
                m.addTriangle(a0, b1, a1);
            } else {
                m.addTriangle(a0, b1, b0);
                m.addTriangle(a0, a1, b1);
            }
        }
}

} // namespace

namespace Meshes {

TextMesh text3D(const QString& text, const QFont& font, bool stretch, float flatness)
{
    TextMesh result;
    if (text.trimmed().isEmpty())
        return result;
    const QList<QPolygonF> contours = outlineContours(text, font, flatness);
    QRectF bounds;
    for (const QPolygonF& c : contours)
        bounds |= c.boundingRect();
    if (contours.isEmpty() || bounds.width() <= 0 || bounds.height() <= 0)
        return result;
    const UnitBox toBox(bounds, stretch);
    const TessOutput tessellated = tessellate(contours);
    if (tessellated.failed)
        return result;
    const std::vector<Triangle> caps = addCaps(result, tessellated.triangles, toBox);
    const auto [edges, loops] = boundaryLoops(caps);
    addShaft(result.shaft, edges, loops, toBox);
    return result;
}

} // namespace Meshes
