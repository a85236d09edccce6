#include "Mesh.h"

#include <QVector4D>
#include <algorithm>
#include <cmath>
#include <numbers>

uint32_t Mesh::addVertex(const QVector3D& p, const QVector3D& n, const QVector2D& t)
{
    positions.push_back(p);
    normals.push_back(n);
    texcoords.push_back(t);
    return uint32_t(positions.size() - 1);
}

void Mesh::addTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    indices.insert(indices.end(), {a, b, c});
}


void Mesh::append(const Mesh& other)
{
    const auto base = uint32_t(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    texcoords.insert(texcoords.end(), other.texcoords.begin(), other.texcoords.end());
    for (uint32_t i : other.indices)
        indices.push_back(base + i);
    closed = false;
}

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// Adds a triangle wound so that it faces `normal`.
void addFacing(Mesh& m, uint32_t a, uint32_t b, uint32_t c, const QVector3D& normal)
{
    const QVector3D pa = m.positions[a];
    const QVector3D face = QVector3D::crossProduct(m.positions[b] - pa, m.positions[c] - pa);
    if (QVector3D::dotProduct(face, normal) >= 0)
        m.addTriangle(a, b, c);
    else
        m.addTriangle(a, c, b);
}

// A grid patch whose (u, v) run along `uDir` (picture right) and `vDir` (picture down) as
// seen from outside; for such a patch uDir x vDir points inwards, so each quad is split
// into the triangles (00, 11, 10) and (00, 01, 11).
void addGridQuads(Mesh& m, uint32_t first, int columns, int rows)
{
    const auto at = [&](int c, int r) { return first + uint32_t(r * (columns + 1) + c); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            m.addTriangle(at(c, r), at(c + 1, r + 1), at(c + 1, r));
            m.addTriangle(at(c, r), at(c, r + 1), at(c + 1, r + 1));
        }
}

struct Face {
    QVector3D normal, uDir, vDir;
};

// The cube's six faces; uDir x vDir == -normal for each (the picture upright from outside).
constexpr int FaceCount = 6;
const Face& face(int i)
{
    static const Face faces[FaceCount] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // front, towards the viewer
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // back
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // right
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // left
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // top
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},  // bottom
    };
    return faces[i];
}

// Point on the circle of radius r at angle a: a = pi faces the viewer (-Z) and the angle
// grows to the right as seen from outside.
QVector3D ring(float a, float r, float y)
{
    return {-r * std::sin(a), y, r * std::cos(a)};
}

// A flat round cap at height y facing `normal` (+Y or -Y), the picture laid whole over
// the square -0.5..0.5 and seen upright from the cap's side.
void addCap(Mesh& m, int slices, int rings, float y, const QVector3D& normal)
{
    const float uSign = normal.y() < 0 ? 1.f : -1.f; // seen from below, X runs leftwards
    const auto tex = [&](const QVector3D& p) {
        return QVector2D(0.5f + uSign * p.x(), 0.5f - p.z());
    };
    const QVector3D centre(0, y, 0);
    const uint32_t c = m.addVertex(centre, normal, tex(centre));
    const uint32_t first = uint32_t(m.positions.size());
    for (int k = 1; k <= rings; ++k)
        for (int j = 0; j < slices; ++j) {
            const QVector3D p = ring(2 * Pi * j / slices, 0.5f * k / rings, y);
            m.addVertex(p, normal, tex(p));
        }
    const auto at = [&](int k, int j) { return first + uint32_t((k - 1) * slices + j % slices); };
    for (int j = 0; j < slices; ++j)
        addFacing(m, c, at(1, j), at(1, j + 1), normal);
    for (int k = 1; k < rings; ++k)
        for (int j = 0; j < slices; ++j) {
            addFacing(m, at(k, j), at(k + 1, j), at(k + 1, j + 1), normal);
            addFacing(m, at(k, j), at(k + 1, j + 1), at(k, j + 1), normal);
        }
}

} // namespace

namespace Meshes {

Mesh cube()
{
    Mesh m;
    for (int f = 0; f < FaceCount; ++f) {
        const Face& fc = face(f);
        const uint32_t first = uint32_t(m.positions.size());
        for (int r = 0; r <= FlatGrid; ++r)
            for (int c = 0; c <= FlatGrid; ++c) {
                const float u = float(c) / FlatGrid, v = float(r) / FlatGrid;
                m.addVertex(0.5f * fc.normal + (u - 0.5f) * fc.uDir + (v - 0.5f) * fc.vDir,
                            fc.normal, QVector2D(u, v));
            }
        addGridQuads(m, first, FlatGrid, FlatGrid);
    }
    m.closed = true;
    return m;
}

Mesh sphere(int slices, int stacks)
{
    slices = std::max(slices, 3);
    stacks = std::max(stacks, 2);
    Mesh m;
    for (int i = 0; i <= stacks; ++i) {
        const float phi = Pi * i / stacks;
        for (int j = 0; j <= slices; ++j) {
            const QVector3D p = ring(2 * Pi * j / slices, 0.5f * std::sin(phi), -0.5f * std::cos(phi));
            m.addVertex(p, (2 * p).normalized(), QVector2D(float(j) / slices, float(i) / stacks));
        }
    }
    const auto at = [&](int i, int j) { return uint32_t(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            if (i > 0) // at the top pole this triangle has no area
                m.addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            if (i < stacks - 1) // nor this one at the bottom pole
                m.addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
        }
    m.closed = true;
    return m;
}

Mesh cone(int axes, int capRings)
{
    axes = std::max(axes, 3);
    capRings = std::max(capRings, 1);
    Mesh m;
    // Side: radius grows from 0 at y = -0.5 to 0.5 at y = 0.5; the outward normal of such a
    // surface is (radial, -0.5) normalised.
    const auto sideNormal = [](float a) {
        const QVector3D radial = ring(a, 1, 0);
        return QVector3D(radial.x(), -0.5f, radial.z()).normalized();
    };
    for (int j = 0; j < axes; ++j) {
        const float a0 = 2 * Pi * j / axes, a1 = 2 * Pi * (j + 1) / axes;
        const float mid = 0.5f * (a0 + a1);
        const uint32_t apex = m.addVertex({0, -0.5f, 0}, sideNormal(mid),
                                          {(j + 0.5f) / axes, 0});
        const uint32_t b0 = m.addVertex(ring(a0, 0.5f, 0.5f), sideNormal(a0), {float(j) / axes, 1});
        const uint32_t b1 = m.addVertex(ring(a1, 0.5f, 0.5f), sideNormal(a1),
                                        {float(j + 1) / axes, 1});
        addFacing(m, apex, b0, b1, sideNormal(mid));
    }
    addCap(m, axes, capRings, 0.5f, {0, 1, 0});
    m.closed = true;
    return m;
}

Mesh roundCube(float radius, int segments)
{
    radius = std::clamp(radius, 0.f, 0.5f);
    if (radius <= 0)
        return cube();
    segments = std::max(segments, 1);
    // Grid lines across a face: `segments` steps over each rounding, FlatGrid over the flat part.
    std::vector<float> lines;
    for (int k = 0; k <= segments; ++k)
        lines.push_back(-0.5f + radius * k / segments);
    if (radius < 0.5f) {
        // The flat middle, in FlatGrid steps.
        for (int k = 1; k < FlatGrid; ++k)
            lines.push_back(-0.5f + radius + (1 - 2 * radius) * k / FlatGrid);
        for (int k = 0; k <= segments; ++k)
            lines.push_back(0.5f - radius + radius * k / segments);
    }
    else
        for (int k = 1; k <= segments; ++k)
            lines.push_back(radius * k / segments);
    const int n = int(lines.size()) - 1;
    const float inner = 0.5f - radius;

    Mesh m;
    for (int f = 0; f < FaceCount; ++f) {
        const Face& fc = face(f);
        const uint32_t first = uint32_t(m.positions.size());
        for (int r = 0; r <= n; ++r)
            for (int c = 0; c <= n; ++c) {
                // A point of the unit cube's surface, pulled onto the rounded box: the
                // nearest point of the inner box plus `radius` along the way out to it.
                const QVector3D p = 0.5f * fc.normal + lines[c] * fc.uDir + lines[r] * fc.vDir;
                const QVector3D core(std::clamp(p.x(), -inner, inner),
                                     std::clamp(p.y(), -inner, inner),
                                     std::clamp(p.z(), -inner, inner));
                const QVector3D out = (p - core).normalized();
                m.addVertex(core + radius * out, out,
                            QVector2D(lines[c] + 0.5f, lines[r] + 0.5f));
            }
        addGridQuads(m, first, n, n);
    }
    m.closed = true;
    return m;
}

Mesh disk(int slices, int capRings)
{
    slices = std::max(slices, 3);
    capRings = std::max(capRings, 1);
    Mesh m;
    addCap(m, slices, capRings, -0.5f, {0, -1, 0});
    addCap(m, slices, capRings, 0.5f, {0, 1, 0});
    const uint32_t first = uint32_t(m.positions.size());
    for (int r = 0; r <= 1; ++r)
        for (int j = 0; j <= slices; ++j) {
            const float a = 2 * Pi * j / slices;
            m.addVertex(ring(a, 0.5f, r - 0.5f), ring(a, 1, 0), {float(j) / slices, float(r)});
        }
    addGridQuads(m, first, slices, 1);
    m.closed = true;
    return m;
}

Mesh plane()
{
    Mesh m;
    const QVector3D n(0, 0, -1);
    for (int r = 0; r <= FlatGrid; ++r)
        for (int c = 0; c <= FlatGrid; ++c) {
            const float u = float(c) / FlatGrid, v = float(r) / FlatGrid;
            m.addVertex({u - 0.5f, v - 0.5f, 0}, n, QVector2D(u, v));
        }
    addGridQuads(m, 0, FlatGrid, FlatGrid);
    return m;
}

} // namespace Meshes
