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

} // namespace

namespace Meshes {

TextMesh text3D(const QString& text, const QFont& font, bool stretch, float flatness)
{
    TextMesh result;
    if (text.trimmed().isEmpty())
        return result;

    // The outline at 64 pixels per em; curves are flattened at a scale chosen so that one
    // unit of `flatness` is one 64th of the em.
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
    QRectF bounds;
    for (const QPolygonF& c : contours)
        bounds |= c.boundingRect();
    if (contours.isEmpty() || bounds.width() <= 0 || bounds.height() <= 0)
        return result;

    // Outline coordinates (Y down like the scene's) into the unit box.
    qreal sx = 1.0 / bounds.width(), sy = 1.0 / bounds.height();
    if (!stretch)
        sx = sy = std::min(sx, sy);
    const QPointF centre = bounds.center();
    const auto toBox = [&](const QPointF& p) {
        return QVector2D(float((p.x() - centre.x()) * sx), float((p.y() - centre.y()) * sy));
    };

    const TessOutput caps = tessellate(contours);
    if (caps.failed)
        return result;
    std::vector<std::array<QPointF, 3>> capTriangles;

    const QVector3D frontN(0, 0, -1), backN(0, 0, 1);
    for (size_t i = 0; i + 2 < caps.triangles.size(); i += 3) {
        QVector2D q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = toBox(caps.triangles[i + k]);
        const float area = (q[1].x() - q[0].x()) * (q[2].y() - q[0].y())
                         - (q[2].x() - q[0].x()) * (q[1].y() - q[0].y());
        if (std::abs(area) < 1e-12f)
            continue;
        capTriangles.push_back({caps.triangles[i], caps.triangles[i + 1], caps.triangles[i + 2]});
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

    // Shaft: one quad per edge of the cap's boundary (the edges that only one cap
    // triangle uses), chained into loops so the picture runs along the whole outline.
    struct Edge {
        QPointF a, b, inside; // inside: the third corner of the edge's triangle
        bool used = false;
    };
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
    for (const auto& t : capTriangles)
        for (int k = 0; k < 3; ++k)
            ++uses[{t[k], t[(k + 1) % 3]}];
    std::vector<Edge> edges;
    std::multimap<QPointF, size_t, decltype(less)> startingAt(less);
    for (const auto& t : capTriangles)
        for (int k = 0; k < 3; ++k) {
            const QPointF a = t[k], b = t[(k + 1) % 3];
            if (uses.count({b, a}) == 0 && uses[{a, b}] == 1) {
                startingAt.insert({a, edges.size()});
                edges.push_back({a, b, t[(k + 2) % 3]});
            }
        }
    std::vector<std::vector<size_t>> chains;
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].used)
            continue;
        std::vector<size_t> chain;
        for (size_t e = first; !edges[e].used;) {
            edges[e].used = true;
            chain.push_back(e);
            auto [lo, hi] = startingAt.equal_range(edges[e].b);
            auto next = std::find_if(lo, hi, [&](const auto& kv) { return !edges[kv.second].used; });
            if (next == hi)
                break;
            e = next->second;
        }
        chains.push_back(std::move(chain));
    }
    double perimeter = 0;
    for (const Edge& e : edges)
        perimeter += (toBox(e.b) - toBox(e.a)).length();
    if (perimeter <= 0)
        return result;
    double run = 0;
    for (const auto& chain : chains)
        for (size_t index : chain) {
            const Edge& e = edges[index];
            const QVector2D a = toBox(e.a), b = toBox(e.b), d = b - a;
            const float len = d.length();
            QVector3D n = QVector3D(d.y(), -d.x(), 0).normalized();
            if (QVector2D::dotProduct(n.toVector2D(), toBox(e.inside) - a) > 0)
                n = -n;
            const float u0 = float(run / perimeter), u1 = float(std::min(1.0, (run + len) / perimeter));
            run += len;
            Mesh& m = result.shaft;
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
    return result;
}

} // namespace Meshes
