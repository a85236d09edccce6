#pragma once
// The seven primitives. Each is drawn from a unit mesh (spanning -0.5..0.5, see Control3D.h)
// that depends only on the primitive's kind() and its geometry parameters; sizes scale it.
// geometryVersion() grows whenever a parameter that changes the unit mesh changes (text,
// font, subdivisions...), and geometryChanged() is emitted then: a renderer rebuilds the
// mesh when the version it holds differs.
#include <QFont>
#include <QPointer>
#include <QString>

#include "platform/scene/Object3D.h"
#include "platform/scene/Materials.h"

class Shape3D : public Object3D {
    Q_OBJECT
public:
    explicit Shape3D(QObject* owner = nullptr) : Object3D(owner) {}

    // The front material (the only one, except on Text3D). nullptr: the renderer's default.
    // A material destroyed while in use reads back as nullptr.
    Material* materialSource() const { return m_material.source; }
    void setMaterialSource(Material* m) { setMaterial(m_material, m); }

    quint64 geometryVersion() const { return m_geometryVersion; }

signals:
    void geometryChanged();

protected:
    // One material of a shape, watched so that its changes ask for a new frame.
    struct MaterialSlot {
        QPointer<Material> source;
        QMetaObject::Connection watch;
    };
    void setMaterial(MaterialSlot& slot, Material* m);
    void bumpGeometry();

private:
    MaterialSlot m_material;
    quint64 m_geometryVersion = 0;
};

class Cube : public Shape3D {
    Q_OBJECT
public:
    explicit Cube(QObject* owner = nullptr) : Shape3D(owner) {}
    Kind kind() const override { return Kind::Cube; }
};

class RoundCube : public Shape3D {
    Q_OBJECT
public:
    explicit RoundCube(QObject* owner = nullptr) : Shape3D(owner) {}
    Kind kind() const override { return Kind::RoundCube; }
};

// Subdivisions: 32 round the axis, 16 from pole to pole. Values below the minimum (3 round,
// 2 along) are raised to it.
class Sphere : public Shape3D {
    Q_OBJECT
public:
    explicit Sphere(QObject* owner = nullptr) : Shape3D(owner) {}
    Kind kind() const override { return Kind::Sphere; }
    int subdivisionsAxes() const { return m_axes; }
    int subdivisionsHeight() const { return m_height; }
    void setSubdivisionsAxes(int n);
    void setSubdivisionsHeight(int n);

private:
    int m_axes = 32;
    int m_height = 16;
};

// Apex at Y = -0.5 (up on the screen), base cap at Y = +0.5. Subdivisions: 16 round the axis,
// 12 rings on the cap, 1 along the side. Minimums 3, 1, 1.
class Cone : public Shape3D {
    Q_OBJECT
public:
    explicit Cone(QObject* owner = nullptr) : Shape3D(owner) {}
    Kind kind() const override { return Kind::Cone; }
    int subdivisionsAxes() const { return m_axes; }
    int subdivisionsCap() const { return m_cap; }
    int subdivisionsHeight() const { return m_height; }
    void setSubdivisionsAxes(int n);
    void setSubdivisionsCap(int n);
    void setSubdivisionsHeight(int n);

private:
    int m_axes = 16;
    int m_cap = 12;
    int m_height = 1;
};

// A flat round disk in the XZ plane. Its height is held at 0.001 whatever is set.
// Subdivisions: 32 round the axis, 1 ring on the cap. Minimums 3, 1.
class Disk : public Shape3D {
    Q_OBJECT
public:
    static constexpr float HeldHeight = 0.001f;
    explicit Disk(QObject* owner = nullptr);
    Kind kind() const override { return Kind::Disk; }
    int subdivisionsAxes() const { return m_axes; }
    int subdivisionsCap() const { return m_cap; }
    void setSubdivisionsAxes(int n);
    void setSubdivisionsCap(int n);

protected:
    QVector3D heldSize(const QVector3D& r) const override { return {r.x(), HeldHeight, r.z()}; }

private:
    int m_axes = 32;
    int m_cap = 1;
};

// A flat rectangle in the XY plane, facing the viewer. Its depth is held at 0.001.
class Plane : public Shape3D {
    Q_OBJECT
public:
    static constexpr float HeldDepth = 0.001f;
    explicit Plane(QObject* owner = nullptr);
    Kind kind() const override { return Kind::Plane; }

protected:
    QVector3D heldSize(const QVector3D& r) const override { return {r.x(), r.y(), HeldDepth}; }
};

// Extruded text. With stretch() the text's outline fills the unit box (and so the object's
// Width x Height x Depth); without it the text keeps its own proportions inside the box.
// Front faces the viewer (-Z side), back the +Z side, the shaft joins them.
// materialSource() is the front; back and shaft have materials of their own.
class Text3D : public Shape3D {
    Q_OBJECT
public:
    enum Side { Front = 0x1, Back = 0x2, Shaft = 0x4 };
    Q_DECLARE_FLAGS(Sides, Side)
    Q_FLAG(Sides)

    explicit Text3D(QObject* owner = nullptr) : Shape3D(owner) {}
    Kind kind() const override { return Kind::Text3D; }

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    // How closely curves are followed; 1.0 at creation, clamped to 0.1..10.
    float flatness() const { return m_flatness; }
    void setFlatness(float f);
    QFont font() const { return m_font; }
    void setFont(const QFont& f);
    Sides sides() const { return m_sides; }
    void setSides(Sides s);

    Material* materialBackSource() const { return m_back.source; }
    void setMaterialBackSource(Material* m) { setMaterial(m_back, m); }
    Material* materialShaftSource() const { return m_shaft.source; }
    void setMaterialShaftSource(Material* m) { setMaterial(m_shaft, m); }

private:
    QString m_text;
    bool m_stretch = false;
    bool m_wordWrap = false;
    float m_flatness = 1.0f;
    QFont m_font;
    Sides m_sides = Sides(Front | Back | Shaft);
    MaterialSlot m_back;
    MaterialSlot m_shaft;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Text3D::Sides)
