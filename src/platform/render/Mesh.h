#pragma once
// CPU-side meshes of the seven primitives. Every generator is a pure function: parameters
// in, a mesh out, no GL and no shared state. A unit mesh spans -0.5..0.5 on each axis; the
// renderer scales it by the object's width, height and depth.
//
// Scene axes: X right, Y down on screen, Z away from the viewer. Triangles wind
// counter-clockwise seen from the side their normals point to (right-hand rule:
// (b - a) x (c - a) points along the normal).
//
// Texture coordinates are picture coordinates: u from the picture's left edge (0) to its
// right edge (1), v from its top row (0) to its bottom row (1).
#include <QFont>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <cstdint>
#include <vector>

struct Mesh {
    std::vector<QVector3D> positions;
    std::vector<QVector3D> normals;
    std::vector<QVector2D> texcoords;
    std::vector<uint32_t> indices; // triangles, three per face
    // A watertight, outward-wound surface: its back faces can never be seen from outside,
    // so the renderer skips them even where both faces are asked for.
    bool closed = false;

    bool isEmpty() const { return indices.empty(); }
    int triangleCount() const { return int(indices.size() / 3); }
    // Appends one vertex and returns its index.
    uint32_t addVertex(const QVector3D& p, const QVector3D& n, const QVector2D& t);
    void addTriangle(uint32_t a, uint32_t b, uint32_t c);
    void append(const Mesh& other); // the result is not marked closed
};

namespace Meshes {

// Flat faces are cut into a grid of FlatGrid x FlatGrid quads: the renderer lights each
// vertex, so a large face needs inner vertices for its highlight.
inline constexpr int FlatGrid = 8;
// The fewest rings a disk's caps are drawn with, for the same reason.
inline constexpr int LitCapRings = 8;

// Six faces, the whole picture on each, upright when the face is seen from outside with
// screen-up (-Y) as up (top and bottom faces: far edge at the top of the picture).
Mesh cube();

// UV sphere: `slices` meridians, `stacks` bands from the top pole (-Y) to the bottom pole;
// the picture wraps once round it, its top row at the top pole.
Mesh sphere(int slices = 32, int stacks = 16);

// Cone with its apex at the top (-Y) and its base cap at the bottom (+Y), radius 0.5.
// `axes` segments round the axis (at least 3), `capRings` concentric rings on the cap.
// The picture wraps once round the side (top row at the apex) and lies whole on the cap.
Mesh cone(int axes = 16, int capRings = 12);

// Box with rounded edges and corners of the given radius (clamped to 0..0.5), `segments`
// steps across each rounding. The whole picture on each of the six faces.
Mesh roundCube(float radius = 0.1f, int segments = 4);

// Closed flat cylinder: a cap at the top (-Y) and one at the bottom (+Y), each the whole
// picture seen from its side, with `capRings` rings, and the rim with `slices` segments.
Mesh disk(int slices = 32, int capRings = 1);

// One quad in the Z = 0 plane facing the viewer (-Z); the whole picture on it.
Mesh plane();

// The three sides of a 3D text, drawn with three materials.
struct TextMesh {
    Mesh front; // Z = -0.5, facing the viewer
    Mesh back;  // Z = +0.5, facing away; the picture mirrored so it reads from behind
    Mesh shaft; // the walls between them; the picture runs along the outline
    bool isEmpty() const { return front.isEmpty() && shaft.isEmpty(); }
};

// The text's outline (QPainterPath::addText in `font`) tessellated into front and back
// caps and extruded into the shaft. With `stretch` the outline's bounds are stretched to
// fill -0.5..0.5 in X and Y; without it the outline keeps its proportions, fitted into the
// box and centred. `flatness` is the largest distance, in 1/64 of the font's pixel size,
// between a curve and the chords that replace it (clamped to 0.05..16).
// An empty or blank text gives empty meshes.
TextMesh text3D(const QString& text, const QFont& font = QFont(), bool stretch = true,
                float flatness = 1.0f);

} // namespace Meshes
