#pragma once
// Turns the scene model (a TScene3D and everything below it) into a RenderList, keeping the
// unit meshes between frames: one per primitive kind and parameter set, and one per 3D text
// until its geometryVersion() changes. Each drawn item's id is its TControl3D*, which is what
// picking hands back.
#include <QHash>
#include <map>
#include <tuple>

#include "platform/render/RenderList.h"

class TControl3D;
class TScene3D;
class TShape3D;
class TText3D;
class TLayer3D;

class SceneBridge {
public:
    // Visible objects only (an invisible object hides its children too). Lights give the
    // list's lights in tree order; layers are drawn as flat, unlit quads of their fill colour
    // and are not picked; shapes with an empty mesh (a blank 3D text) give no item.
    RenderList build(const TScene3D& scene);

    // The layers that host a 2D control, with the corners of their rectangles in world space
    // (top left, top right, bottom right, bottom left), as of the last build().
    struct HostedLayer {
        const TLayer3D* layer;
        QVector3D corners[4];
    };
    const std::vector<HostedLayer>& hostedLayers() const { return m_hosted; }

    static TControl3D* objectOf(const void* id) { return static_cast<TControl3D*>(const_cast<void*>(id)); }

private:
    void visit(const TControl3D& object, RenderList& list);
    void addShape(const TShape3D& shape, const QMatrix4x4& model, RenderList& list);
    std::shared_ptr<const Mesh> sharedMesh(int kind, int a, int b);

    struct TextMeshes {
        quint64 version = 0;
        std::shared_ptr<const Mesh> front, back, shaft;
        bool seen = false;
    };
    QHash<const TText3D*, TextMeshes> m_text;
    std::map<std::tuple<int, int, int>, std::shared_ptr<const Mesh>> m_shared;
    std::vector<HostedLayer> m_hosted;
};
