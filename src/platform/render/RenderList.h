#pragma once
// What the GL renderer draws: a plain list, built from the scene model each frame (see
// SceneBridge.h) or by hand in tests. Nothing here refers to GL.
#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QVector3D>
#include <memory>
#include <vector>

#include "platform/render/Mesh.h"
#include "platform/scene/TexturePicture.h"

struct RenderMaterial {
    QColor diffuse = Qt::white;
    QColor ambient = Qt::black;
    QColor emissive = QColor(0, 0, 0, 0);
    QColor specular = QColor(0x60, 0x60, 0x60);
    float shininess = 30;
    bool lit = true; // false: the diffuse colour as it stands (a colour material)
    // The picture; a null image means none (the colours alone). The renderer keeps one GL
    // texture per textureKey (the material it comes from; nullptr: the image's own
    // cacheKey) and uploads again when textureVersion or the image changes.
    QImage texture;
    QList<QImage> mipLevels; // levels 1.. made ahead; empty: the renderer makes them
    // A picture whose pixels the renderer may move into its texture (a lit material's); when
    // set, it is the picture instead of `texture` and `mipLevels`.
    std::shared_ptr<TexturePicture> picture;
    quint64 textureVersion = 0;
    const void* textureKey = nullptr;
};

// A directional light: its colour shines along `direction` (world space; need not be
// normalised; a zero vector lights nothing).
struct RenderLight {
    QVector3D direction{0, 0, 1};
    QColor color = Qt::white;
};

struct RenderItem {
    std::shared_ptr<const Mesh> mesh;
    QMatrix4x4 model; // unit mesh to world; may be singular
    RenderMaterial material;
    bool twoSide = false;
    bool pickable = true;
    const void* id = nullptr; // returned by picking
};

struct RenderList {
    QColor background = Qt::white;
    std::vector<RenderLight> lights; // the first four are used
    std::vector<RenderItem> items;
};

// The scene's fixed camera: at (0, 0, -20) on an arm turned -20 degrees about X through the
// origin, that is at (0, -6.84, -18.79), looking at the origin with screen-up along -Y turned
// the same way; 45 degrees vertical field of view.
namespace Camera {
inline constexpr float FieldOfView = 45.0f;
inline constexpr float NearPlane = 0.5f;
inline constexpr float FarPlane = 2000.0f; // a Position.Z lap runs out to 360 units

inline QVector3D eye()
{
    return QQuaternion::fromAxisAndAngle(1, 0, 0, -20).rotatedVector({0, 0, -20});
}

inline QMatrix4x4 view()
{
    const QVector3D up = QQuaternion::fromAxisAndAngle(1, 0, 0, -20).rotatedVector({0, -1, 0});
    QMatrix4x4 m;
    m.lookAt(eye(), QVector3D(0, 0, 0), up);
    return m;
}

// `size` in pixels; an empty size gives an aspect of 1.
inline QMatrix4x4 viewProjection(const QSizeF& size)
{
    const float aspect = size.width() > 0 && size.height() > 0
                             ? float(size.width() / size.height()) : 1.0f;
    QMatrix4x4 p;
    p.perspective(FieldOfView, aspect, NearPlane, FarPlane);
    return p * view();
}
} // namespace Camera
