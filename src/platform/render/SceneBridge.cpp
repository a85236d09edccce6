/*
 * Rebuilds the whole render list from the scene tree at each call. build clears the hosted layers
 * and marks every cached text mesh unseen. It then walks the tree depth-first through visit and
 * finally drops the text caches that were not seen. A Text3D that was removed or hidden therefore
 * loses its meshes. visit collects lights and layer quads and hands shapes to addShape, which
 * picks a material through materialOf and a mesh through sharedMesh. sharedMesh caches one mesh
 * per (kind, a, b) for the bridge's whole lifetime.
 */
#include "platform/render/SceneBridge.h"

#include <algorithm>

#include "platform/scene/Scene.h"

namespace {

// A null source gives the default material. A Color material gives its colour, unlit. A Texture
// material gives its picture over white diffuse, unlit. Any other kind is read as a LitMaterial
// with its full colour set and picture. The material pointer becomes textureKey, so the renderer
// keeps one texture per material.
RenderMaterial materialOf(const Material* source)
{
    RenderMaterial m;
    if (!source)
        return m; // white, lit, untextured
    if (source->kind() == Material::Kind::Color) {
        m.lit = false;
        m.diffuse = QColor::fromRgba(static_cast<const ColorMaterial*>(source)->color());
        return m;
    }
    if (source->kind() == Material::Kind::Texture) {
        const auto* t = static_cast<const TextureMaterial*>(source);
        m.lit = false; // white times the picture: the picture as it stands
        m.texture = t->texture();
        m.textureVersion = t->textureVersion();
        m.textureKey = t;
        return m;
    }
    const auto* s = static_cast<const LitMaterial*>(source);
    m.diffuse = QColor::fromRgba(s->diffuse());
    m.ambient = QColor::fromRgba(s->ambient());
    m.emissive = QColor::fromRgba(s->emissive());
    m.specular = QColor::fromRgba(s->specular());
    m.shininess = float(s->shininess());
    m.picture = s->picture();
    m.textureVersion = s->textureVersion();
    m.textureKey = s;
    return m;
}

} // namespace

std::shared_ptr<const Mesh> SceneBridge::sharedMesh(int kind, int a, int b)
{
    // operator[] inserts an empty slot on the first request for a key, and that slot is filled
    // once here. Parameterless kinds are asked for with (kind, 0, 0), so they share a single entry
    // each.
    auto& slot = m_shared[{kind, a, b}];
    if (!slot) {
        switch (Object3D::Kind(kind)) {
        case Object3D::Kind::Cube: slot = std::make_shared<Mesh>(Meshes::cube()); break;
        case Object3D::Kind::Sphere: slot = std::make_shared<Mesh>(Meshes::sphere(a, b)); break;
        case Object3D::Kind::Cone: slot = std::make_shared<Mesh>(Meshes::cone(a, b)); break;
        case Object3D::Kind::RoundCube: slot = std::make_shared<Mesh>(Meshes::roundCube()); break;
        case Object3D::Kind::Disk: slot = std::make_shared<Mesh>(Meshes::disk(a, b)); break;
        // Every kind not listed, including the Plane used for layers, gets the plane mesh.
        default: slot = std::make_shared<Mesh>(Meshes::plane()); break;
        }
    }
    return slot;
}

RenderList SceneBridge::build(const Scene3D& scene)
{
    RenderList list;
    list.background = QColor::fromRgba(scene.color());
    // The hosted layers are cleared before the walk, so hostedLayers() reflects only this build.
    m_hosted.clear();
    for (auto& t : m_text)
        t.seen = false;
    visit(scene, list);
    for (auto it = m_text.begin(); it != m_text.end();)
        it = it->seen ? std::next(it) : m_text.erase(it);
    return list;
}

void SceneBridge::visit(const Object3D& object, RenderList& list)
{
    if (!object.visible())
        return;
    // world excludes the object's size; model adds the width, height and depth scale for the mesh.
    // The layer corners use world with half sizes, so they are not scaled twice.
    const QMatrix4x4 world = object.worldMatrix();
    QMatrix4x4 model = world;
    model.scale(object.width(), object.height(), object.depth());
    switch (object.kind()) {
    case Object3D::Kind::Light: {
        const auto& light = static_cast<const Light&>(object);
        // The light's direction is taken as is; its world matrix is not applied to it.
        list.lights.push_back({light.direction(), QColor::fromRgba(light.color())});
        break;
    }
    case Object3D::Kind::Layer: {
        const auto& layer = static_cast<const Layer3D&>(object);
        RenderItem item;
        item.mesh = sharedMesh(int(Object3D::Kind::Plane), 0, 0);
        item.model = model;
        item.material.lit = false;
        item.material.diffuse = QColor::fromRgba(layer.fillColor());
        item.twoSide = true;
        item.pickable = false;
        item.id = &object;
        list.items.push_back(item);
        if (layer.hostedControl()) {
            HostedLayer h{&layer, {}};
            const float w = layer.width() / 2, hh = layer.height() / 2;
            // For a width of 4 and a height of 2, the corners sit at (+/-2, +/-1, 0) before the
            // world matrix. Negative y comes first because the camera's screen-up is along -Y.
            h.corners[0] = world.map({-w, -hh, 0});
            h.corners[1] = world.map({w, -hh, 0});
            h.corners[2] = world.map({w, hh, 0});
            h.corners[3] = world.map({-w, hh, 0});
            m_hosted.push_back(h);
        }
        break;
    }
    case Object3D::Kind::Cube:
    case Object3D::Kind::Sphere:
    case Object3D::Kind::Cone:
    case Object3D::Kind::RoundCube:
    case Object3D::Kind::Disk:
    case Object3D::Kind::Plane:
    case Object3D::Kind::Text3D:
        addShape(static_cast<const Shape3D&>(object), model, list);
        break;
    default:
        break;
    }
    // Children are visited whatever the parent's kind; an invisible parent has already returned
    // above, taking its subtree with it.
    for (SceneObject* child : object.sceneChildren())
        if (auto* c = qobject_cast<Object3D*>(child))
            visit(*c, list);
}

void SceneBridge::addShape(const Shape3D& shape, const QMatrix4x4& model, RenderList& list)
{
    RenderItem item;
    item.model = model;
    item.twoSide = shape.twoSide();
    item.id = &shape;
    // The front face uses this material; the text's back and shaft replace it below.
    item.material = materialOf(shape.materialSource());
    switch (shape.kind()) {
    case Object3D::Kind::Sphere: {
        const auto& s = static_cast<const Sphere&>(shape);
        item.mesh = sharedMesh(int(s.kind()), s.subdivisionsAxes(), s.subdivisionsHeight());
        break;
    }
    case Object3D::Kind::Cone: {
        const auto& c = static_cast<const Cone&>(shape);
        item.mesh = sharedMesh(int(c.kind()), c.subdivisionsAxes(), c.subdivisionsCap());
        break;
    }
    case Object3D::Kind::Disk: {
        const auto& d = static_cast<const Disk&>(shape);
        // Lit per vertex: a cap of one ring would light the whole face from its rim.
        item.mesh = sharedMesh(int(d.kind()), d.subdivisionsAxes(), std::max(d.subdivisionsCap(), Meshes::LitCapRings));
        break;
    }
    case Object3D::Kind::Text3D: {
        const auto& t = static_cast<const Text3D&>(shape);
        // A new entry has a null front, which forces the meshes to be built on first use.
        TextMeshes& cached = m_text[&t];
        cached.seen = true;
        if (!cached.front || cached.version != t.geometryVersion()) {
            const Meshes::TextMesh m = Meshes::text3D(t.text(), t.font(), t.stretch(), t.flatness());
            cached.version = t.geometryVersion();
            cached.front = std::make_shared<Mesh>(m.front);
            cached.back = std::make_shared<Mesh>(m.back);
            cached.shaft = std::make_shared<Mesh>(m.shaft);
        }
        const auto sides = t.sides();
        if (sides & Text3D::Front && !cached.front->isEmpty()) {
            item.mesh = cached.front;
            list.items.push_back(item);
        }
        if (sides & Text3D::Back && !cached.back->isEmpty()) {
            item.mesh = cached.back;
            // The item is reused, so the back and shaft items keep the front's model, twoSide and
            // id.
            item.material = materialOf(t.materialBackSource());
            list.items.push_back(item);
        }
        if (sides & Text3D::Shaft && !cached.shaft->isEmpty()) {
            item.mesh = cached.shaft;
            item.material = materialOf(t.materialShaftSource());
            list.items.push_back(item);
        }
        // Returning here skips the single push below; a text with no non-empty selected side adds
        // no item.
        return;
    }
    default:
        item.mesh = sharedMesh(int(shape.kind()), 0, 0);
        break;
    }
    list.items.push_back(item);
}
