#pragma once
// Turns the scene model (a Scene3D and everything below it) into a RenderList, keeping the
// unit meshes between frames: one per primitive kind and parameter set, and one per 3D text
// until its geometryVersion() changes. Each drawn item's id is its Object3D*, which is what
// picking hands back.
#include <QHash>
#include <map>
#include <tuple>

#include "platform/render/RenderList.h"

class Object3D;
class Scene3D;
class Shape3D;
class Text3D;
class Layer3D;

class SceneBridge {
public:
    // Visible objects only (an invisible object hides its children too). Lights give the
    // list's lights in tree order; layers are drawn as flat, unlit quads of their fill colour
    // and are not picked; shapes with an empty mesh (a blank 3D text) give no item.
    RenderList build(const Scene3D& scene);

    // The layers that host a 2D control, with the corners of their rectangles in world space
    // (top left, top right, bottom right, bottom left), as of the last build().
    struct HostedLayer {
        const Layer3D* layer;
        QVector3D corners[4];
    };
    const std::vector<HostedLayer>& hostedLayers() const { return m_hosted; }

    static Object3D* objectOf(const void* id) { return static_cast<Object3D*>(const_cast<void*>(id)); }

private:
    void visit(const Object3D& object, RenderList& list);
    void addShape(const Shape3D& shape, const QMatrix4x4& model, RenderList& list);
    std::shared_ptr<const Mesh> sharedMesh(int kind, int a, int b);

    struct TextMeshes {
        quint64 version = 0;
        std::shared_ptr<const Mesh> front, back, shaft;
        bool seen = false;
    };
    QHash<const Text3D*, TextMeshes> m_text;
    std::map<std::tuple<int, int, int>, std::shared_ptr<const Mesh>> m_shared;
    std::vector<HostedLayer> m_hosted;
};
