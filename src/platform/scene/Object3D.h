#pragma once
// The scene tree and its 3D objects.
//
// Ownership and the scene tree are separate things. Every object is owned the Qt way (the
// QObject parent given at construction, usually the window that declares it). The scene
// tree is an ordered, non-owning list of children kept by each SceneObject: the order is
// the order in which children were appended, and the program reads it ("the layer's third
// child"). Destroying an object takes it out of its scene parent and leaves its scene
// children without a parent; it never deletes them.
//
// Coordinates: X grows to the right, Y grows downward on the screen, Z grows away from the
// viewer. An object's Position is its centre in its parent's frame. Angles are in degrees
// and turn by the right-hand rule about each axis of that frame.
//
// Matrices (column vectors, as QMatrix4x4 uses them):
//   localMatrix() = T(Position) * Rx(RotationAngle.X) * Ry(RotationAngle.Y) * Rz(RotationAngle.Z)
//                   * S(Scale)
//   worldMatrix() = parent's worldMatrix() * localMatrix(); the scene root is the identity.
// A point of the object is thus turned about Z first, then about Y, then about X. The X
// turn is the outermost on purpose: the stage layer is tilted with RotationAngle.X while an
// animation spins it with RotationAngle.Y, and with X outermost the tilt stays put on the
// screen while the shape keeps circling in the tilted stage's own plane. Were Y outermost,
// the tilt axis itself would swing round with every lap and the stage would wobble.
//
// Width, Height and Depth are NOT part of either matrix, so a parent's size never scales its
// children (the stage layer is 0.02 units wide). A primitive's mesh is a unit mesh spanning
// -0.5..0.5 on each axis; it is drawn with
//   worldMatrix() * QMatrix4x4::scale(width(), height(), depth()).
// A Scale or a size of 0 is legal (an animation lap passes through it): these matrices are
// then singular, and nothing in the model inverts them.
#include <QList>
#include <QMatrix4x4>
#include <QObject>
#include <QVector3D>

#include "platform/scene/AlphaColor.h"

// A node of the scene tree: 3D objects, layers, lights, animations and style elements.
// objectName() is the component name ("Cube1"); a style element's name is empty.
class SceneObject : public QObject {
    Q_OBJECT
public:
    explicit SceneObject(QObject* owner = nullptr);
    ~SceneObject() override;

    QString componentName() const { return objectName(); }

    SceneObject* parentObject() const { return m_parent; }
    // Makes `parent` this object's scene parent and appends this object as its last child.
    // Setting the parent it already has changes nothing (the order stays). nullptr takes the
    // object out of the tree. Returns false, changing nothing, when `parent` is this object or
    // one of its descendants.
    bool setParentObject(SceneObject* parent);

    int childrenCount() const { return int(m_children.size()); }
    SceneObject* child(int index) const; // nullptr when index is out of range
    int indexOfChild(const SceneObject* child) const { return int(m_children.indexOf(child)); }
    const QList<SceneObject*>& sceneChildren() const { return m_children; }

    // The topmost ancestor (this object when it has no parent).
    SceneObject* root();

    // Asks for a new frame: emits changed() here and sceneChanged() at the scene root.
    void repaint() { notifyChanged(); }

signals:
    // Something about this object that affects the picture changed.
    void changed();

protected:
    // Inserts `child` at `index` (clamped) of this object's children; used by a layer to
    // keep its style element first.
    void insertChild(int index, SceneObject* child);
    void notifyChanged();
    // Called on every ancestor when a descendant changed; the root forwards it.
    virtual void descendantChanged() {}
    // Called after this object's scene parent changed.
    virtual void parentObjectChanged() {}

private:
    void detachFromParent();

    SceneObject* m_parent = nullptr;
    QList<SceneObject*> m_children;
};

// Position, RotationAngle and Scale: three floats that can each be set alone, so that an
// animation or the program can write "Position.X" without touching Y and Z.
// Non-finite values are ignored (the old value stays).
class Point3D : public QObject {
    Q_OBJECT
    Q_PROPERTY(float x READ x WRITE setX)
    Q_PROPERTY(float y READ y WRITE setY)
    Q_PROPERTY(float z READ z WRITE setZ)
public:
    explicit Point3D(const QVector3D& initial, QObject* parent = nullptr);

    float x() const { return m_v.x(); }
    float y() const { return m_v.y(); }
    float z() const { return m_v.z(); }
    void setX(float v);
    void setY(float v);
    void setZ(float v);
    QVector3D point() const { return m_v; }
    void setPoint(const QVector3D& p);

signals:
    void changed();

private:
    QVector3D m_v;
};

// A 3D object of the scene. Sizes are 1 at creation, Position and RotationAngle 0, Scale 1,
// Tag 0, TwoSide false, Visible true. Non-finite sizes are ignored.
class Object3D : public SceneObject {
    Q_OBJECT
    Q_PROPERTY(float width READ width WRITE setWidth)
    Q_PROPERTY(float height READ height WRITE setHeight)
    Q_PROPERTY(float depth READ depth WRITE setDepth)
    Q_PROPERTY(Point3D* position READ position CONSTANT)
    Q_PROPERTY(Point3D* rotationAngle READ rotationAngle CONSTANT)
    Q_PROPERTY(Point3D* scale READ scale CONSTANT)
public:
    // What a renderer needs to know to draw an object.
    enum class Kind { Scene, Dummy, Layer, Light, Cube, Sphere, Cone, RoundCube, Disk, Plane, Text3D };
    Q_ENUM(Kind)

    explicit Object3D(QObject* owner = nullptr);
    virtual Kind kind() const { return Kind::Dummy; }

    float width() const { return m_size.x(); }
    float height() const { return m_size.y(); }
    float depth() const { return m_size.z(); }
    void setWidth(float v);
    void setHeight(float v);
    void setDepth(float v);
    QVector3D size() const { return m_size; }

    Point3D* position() const { return m_position; }
    Point3D* rotationAngle() const { return m_rotationAngle; }
    Point3D* scale() const { return m_scale; }

    // The scene parent when it is a 3D object (nullptr otherwise). Re-parenting moves the
    // object into the new parent's frame as it stands: its own Position, RotationAngle,
    // Scale and sizes are kept, and it becomes the new parent's last child.
    Object3D* parent3D() const;
    bool setParent3D(Object3D* parent) { return setParentObject(parent); }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool twoSide() const { return m_twoSide; }
    void setTwoSide(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);

    // T(Position) * Rx * Ry * Rz * S(Scale); see the top of this file.
    virtual QMatrix4x4 localMatrix() const;
    QMatrix4x4 worldMatrix() const;
    // The object's centre in world space.
    QVector3D absolutePosition() const { return worldMatrix().map(QVector3D()); }

    // Fired by picking when the user double-clicks the object; emits doubleClicked().
    void doubleClick() { emit doubleClicked(); }

signals:
    void doubleClicked();

protected:
    // Lets a primitive hold one of its sizes (a disk's height, a plane's depth).
    virtual QVector3D heldSize(const QVector3D& requested) const { return requested; }
    void applySize(const QVector3D& requested);

private:
    QVector3D m_size{1.0f, 1.0f, 1.0f};
    Point3D* m_position;
    Point3D* m_rotationAngle;
    Point3D* m_scale;
    int m_tag = 0;
    bool m_twoSide = false;
    bool m_visible = true;
};

// The viewer form as the root of its scene: the parent of the shapes, layers and lights.
// Its own matrices are the identity whatever its properties hold. Any change anywhere below
// it emits sceneChanged(): connect it to the window's update request.
class Scene3D : public Object3D {
    Q_OBJECT
public:
    explicit Scene3D(QObject* owner = nullptr);
    Kind kind() const override { return Kind::Scene; }
    QMatrix4x4 localMatrix() const override { return QMatrix4x4(); }

    // The background colour (`Color`), white at creation.
    Argb color() const { return m_color; }
    void setColor(Argb c);

signals:
    void sceneChanged();

protected:
    void descendantChanged() override { emit sceneChanged(); }

private:
    Argb m_color = AlphaColors::White;
};
