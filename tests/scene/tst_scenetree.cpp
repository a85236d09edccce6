// The scene tree: parenting, the frames objects live in, held sizes, layers, lights and the
// change notifications a renderer relies on.
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/Scene.h"

namespace {

// Rotation matrices written out by hand (right-hand rule, column vectors), so the tests do
// not lean on QMatrix4x4::rotate.
using M3 = std::array<std::array<double, 3>, 3>;
M3 rx(double deg)
{
    const double a = qDegreesToRadians(deg), c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
M3 ry(double deg)
{
    const double a = qDegreesToRadians(deg), c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
M3 rz(double deg)
{
    const double a = qDegreesToRadians(deg), c = std::cos(a), s = std::sin(a);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
QVector3D turn(const M3& m, const QVector3D& v)
{
    QVector3D r;
    for (int i = 0; i < 3; ++i)
        r[i] = float(m[i][0] * v.x() + m[i][1] * v.y() + m[i][2] * v.z());
    return r;
}

bool near(const QVector3D& a, const QVector3D& b, float eps = 1e-4f)
{
    return (a - b).length() <= eps;
}

#define COMPARE_VEC(actual, expected)                                                            \
    do {                                                                                          \
        const QVector3D a_ = (actual), e_ = (expected);                                           \
        if (!near(a_, e_))                                                                        \
            QFAIL(qPrintable(QStringLiteral("got (%1, %2, %3), expected (%4, %5, %6)")            \
                                 .arg(a_.x()).arg(a_.y()).arg(a_.z())                            \
                                 .arg(e_.x()).arg(e_.y()).arg(e_.z())));                         \
    } while (0)

// The viewer's stage in miniature: a form, a 0.02-unit layer with its style element and
// animation, and a shape that can be staged on it.
struct Stage {
    FrameClock clock;
    Scene3D form;
    Layer3D layer;
    FloatAnimation animation{nullptr, &clock};
    Cube cube;

    Stage()
    {
        layer.setObjectName("Layer3D3");
        animation.setObjectName("FloatAnimation1");
        cube.setObjectName("Cube1");
        layer.setWidth(0.02f);
        layer.setHeight(0.02f);
        layer.setParent3D(&form);
        layer.setStyleLookup("backgroundstyle");
        animation.setParentObject(&layer);
        cube.setParent3D(&form);
    }
    void stage(float size)
    {
        cube.setParent3D(&layer);
        cube.setDepth(size);
        cube.setHeight(size);
        cube.setWidth(size);
        cube.position()->setPoint({0.0f, 0.0f, 2.5f});
    }
};

} // namespace

class TestSceneTree : public QObject {
    Q_OBJECT
private slots:
    void reparentingKeepsValuesAndAppendsLast();
    void reparentingRefusesCyclesAndSurvivesDestruction();
    void childWorldPosition_data();
    void childWorldPosition();
    void rotationOrder_data();
    void rotationOrder();
    void heldSizes_data();
    void heldSizes();
    void layerStyleElementAndSurface();
    void lightDirection_data();
    void lightDirection();
    void changesReachTheScene();
    void textureAndGeometryVersions();
};

void TestSceneTree::reparentingKeepsValuesAndAppendsLast()
{
    Stage s;
    QCOMPARE(s.layer.childrenCount(), 2);
    QCOMPARE(s.layer.child(0)->componentName(), QString()); // the style element
    QCOMPARE(s.layer.child(1), &s.animation);

    s.cube.position()->setPoint({-9.8f, 8.33f, 0.0f});
    s.cube.rotationAngle()->setPoint({10.0f, 20.0f, 30.0f});
    s.cube.scale()->setPoint({1.5f, 2.0f, 0.5f});
    s.cube.setWidth(3.0f);
    s.cube.setTag(7);
    const QMatrix4x4 localBefore = s.cube.localMatrix();

    QVERIFY(s.cube.setParent3D(&s.layer));
    QCOMPARE(s.cube.parent3D(), &s.layer);
    QCOMPARE(s.layer.childrenCount(), 3);
    QCOMPARE(s.layer.child(2), &s.cube);
    QCOMPARE(s.layer.child(2)->componentName(), QStringLiteral("Cube1"));
    QCOMPARE(s.form.indexOfChild(&s.cube), -1);
    // Own values untouched: the object is simply seen through the new parent's frame.
    QCOMPARE(s.cube.position()->point(), QVector3D(-9.8f, 8.33f, 0.0f));
    QCOMPARE(s.cube.rotationAngle()->point(), QVector3D(10.0f, 20.0f, 30.0f));
    QCOMPARE(s.cube.scale()->point(), QVector3D(1.5f, 2.0f, 0.5f));
    QCOMPARE(s.cube.width(), 3.0f);
    QCOMPARE(s.cube.tag(), 7);
    QCOMPARE(s.cube.localMatrix(), localBefore);

    // Back to the form: last child there, the layer down to its two own children.
    Sphere sphere(&s.form);
    sphere.setParent3D(&s.form);
    s.cube.setParent3D(&s.form);
    QCOMPARE(s.form.sceneChildren().last(), &s.cube);
    QCOMPARE(s.form.indexOfChild(&sphere), s.form.childrenCount() - 2);
    QCOMPARE(s.layer.childrenCount(), 2);
    QCOMPARE(s.layer.child(2), nullptr);

    // The parent it already has: no move to the end.
    s.layer.setParent3D(&s.form);
    QCOMPARE(s.form.sceneChildren().last(), &s.cube);
}

void TestSceneTree::reparentingRefusesCyclesAndSurvivesDestruction()
{
    Stage s;
    s.stage(10.0f);
    QVERIFY(!s.layer.setParent3D(&s.cube)); // the cube is the layer's child
    QVERIFY(!s.layer.setParent3D(&s.layer));
    QCOMPARE(s.layer.parent3D(), &s.form);

    auto shape = std::make_unique<Sphere>();
    shape->setParent3D(&s.layer);
    QCOMPARE(s.layer.childrenCount(), 4);
    shape.reset();
    QCOMPARE(s.layer.childrenCount(), 3);
    QCOMPARE(s.layer.child(2), &s.cube);

    auto layer = std::make_unique<Layer3D>();
    Disk disk;
    disk.setParent3D(layer.get());
    layer.reset();
    QCOMPARE(disk.parentObject(), nullptr);
    QCOMPARE(disk.worldMatrix(), disk.localMatrix());
}

void TestSceneTree::childWorldPosition_data()
{
    QTest::addColumn<QVector3D>("layerPosition");
    QTest::addColumn<QVector3D>("layerAngles");
    QTest::addColumn<QVector3D>("layerScale");
    QTest::addColumn<float>("layerSize");
    QTest::addColumn<QVector3D>("centre");
    QTest::addColumn<QVector3D>("corner"); // the staged 10-unit cube's (+0.5, +0.5, +0.5) corner

    const QVector3D zero(0, 0, 0), one(1, 1, 1);
    QTest::newRow("at rest") << zero << zero << one << 0.02f << QVector3D(0, 0, 2.5f) << QVector3D(5, 5, 7.5f);
    QTest::newRow("layer 100 wide: no effect") << zero << zero << one << 100.0f << QVector3D(0, 0, 2.5f) << QVector3D(5, 5, 7.5f);
    QTest::newRow("turned 90 about Y") << zero << QVector3D(0, 90, 0) << one << 0.02f << QVector3D(2.5f, 0, 0) << QVector3D(7.5f, 5, -5);
    QTest::newRow("turned 180 about Y") << zero << QVector3D(0, 180, 0) << one << 0.02f << QVector3D(0, 0, -2.5f) << QVector3D(-5, 5, -7.5f);
    QTest::newRow("turned 360 about Y") << zero << QVector3D(0, 360, 0) << one << 0.02f << QVector3D(0, 0, 2.5f) << QVector3D(5, 5, 7.5f);
    QTest::newRow("turned 90 about X") << zero << QVector3D(90, 0, 0) << one << 0.02f << QVector3D(0, -2.5f, 0) << QVector3D(5, -7.5f, 5);
    QTest::newRow("moved") << QVector3D(1, -3, 0) << zero << one << 0.02f << QVector3D(1, -3, 2.5f) << QVector3D(6, 2, 7.5f);
    QTest::newRow("scaled 2") << zero << zero << QVector3D(2, 2, 2) << 0.02f << QVector3D(0, 0, 5) << QVector3D(10, 10, 15);
    QTest::newRow("moved, turned, scaled") << QVector3D(1, 2, 3) << QVector3D(0, 90, 0) << QVector3D(2, 1, 1) << 0.02f
                                           << QVector3D(3.5f, 2, 3) << QVector3D(8.5f, 7, -7);
    QTest::newRow("flattened in Y") << zero << zero << QVector3D(1, 0, 1) << 0.02f << QVector3D(0, 0, 2.5f) << QVector3D(5, 0, 7.5f);
}

void TestSceneTree::childWorldPosition()
{
    QFETCH(QVector3D, layerPosition);
    QFETCH(QVector3D, layerAngles);
    QFETCH(QVector3D, layerScale);
    QFETCH(float, layerSize);
    QFETCH(QVector3D, centre);
    QFETCH(QVector3D, corner);

    Stage s;
    s.stage(10.0f);
    s.layer.position()->setPoint(layerPosition);
    s.layer.rotationAngle()->setPoint(layerAngles);
    s.layer.scale()->setPoint(layerScale);
    s.layer.setWidth(layerSize);
    s.layer.setHeight(layerSize);
    s.layer.setDepth(layerSize);

    COMPARE_VEC(s.cube.absolutePosition(), centre);
    // How the renderer places the unit mesh: world matrix times the object's own size.
    QMatrix4x4 drawn = s.cube.worldMatrix();
    drawn.scale(s.cube.width(), s.cube.height(), s.cube.depth());
    COMPARE_VEC(drawn.map(QVector3D(0.5f, 0.5f, 0.5f)), corner);
}

void TestSceneTree::rotationOrder_data()
{
    QTest::addColumn<QVector3D>("angles");
    QTest::addColumn<QVector3D>("expected"); // the staged cube's centre in world space

    // The turn pad tilts X while a lap turns Y: the shape keeps circling in the tilted
    // stage's plane and the tilt axis stays put. Worked by hand with X = 30 degrees:
    // Y turns (0, 0, 2.5) first, then the tilt turns the result about X.
    const float s30 = 2.5f * 0.5f, c30 = 2.5f * std::sqrt(3.0f) / 2.0f;
    QTest::newRow("tilt 30, lap at 0") << QVector3D(30, 0, 0) << QVector3D(0, -s30, c30);
    // The other order (Y outermost) would put the shape at (2.165, -1.25, 0) here.
    QTest::newRow("tilt 30, lap at 90") << QVector3D(30, 90, 0) << QVector3D(2.5f, 0, 0);
    QTest::newRow("tilt 30, lap at 180") << QVector3D(30, 180, 0) << QVector3D(0, s30, -c30);
    QTest::newRow("tilt 30, lap at 270") << QVector3D(30, 270, 0) << QVector3D(-2.5f, 0, 0);
    // Z is the innermost turn: a Z turn alone leaves a point on the Z axis where it is,
    // before Y carries it round.
    QTest::newRow("Z then Y") << QVector3D(0, 90, 45) << QVector3D(2.5f, 0, 0);
    QTest::newRow("all three") << QVector3D(25, -60, 75)
                               << turn(rx(25), turn(ry(-60), turn(rz(75), QVector3D(0, 0, 2.5f))));
    QTest::newRow("all three, past 360") << QVector3D(390, 420, -300)
                                         << turn(rx(30), turn(ry(60), turn(rz(60), QVector3D(0, 0, 2.5f))));
}

void TestSceneTree::rotationOrder()
{
    QFETCH(QVector3D, angles);
    QFETCH(QVector3D, expected);
    Stage s;
    s.stage(10.0f);
    s.layer.rotationAngle()->setPoint(angles);
    COMPARE_VEC(s.cube.absolutePosition(), expected);

    // The same order inside the shape itself: its own turn acts on its mesh.
    Cube probe;
    probe.rotationAngle()->setPoint(angles);
    COMPARE_VEC(probe.localMatrix().map(QVector3D(0, 0, 2.5f)), expected);
    const QVector3D p(0.3f, -0.4f, 0.5f);
    COMPARE_VEC(probe.localMatrix().map(p),
                turn(rx(angles.x()), turn(ry(angles.y()), turn(rz(angles.z()), p))));
}

void TestSceneTree::heldSizes_data()
{
    QTest::addColumn<float>("value");
    QTest::newRow("10") << 10.0f;
    QTest::newRow("1") << 1.0f;
    QTest::newRow("0") << 0.0f;
    QTest::newRow("negative") << -4.0f;
    QTest::newRow("0.001") << 0.001f;
}

void TestSceneTree::heldSizes()
{
    QFETCH(float, value);
    Disk disk;
    Plane plane;
    Cube cube;
    QCOMPARE(disk.height(), 0.001f);
    QCOMPARE(plane.depth(), 0.001f);

    disk.setDepth(value);
    disk.setHeight(value);
    disk.setWidth(value);
    plane.setDepth(value);
    plane.setHeight(value);
    plane.setWidth(value);
    cube.setHeight(value);

    QCOMPARE(disk.size(), QVector3D(value, 0.001f, value));
    QCOMPARE(plane.size(), QVector3D(value, value, 0.001f));
    QCOMPARE(cube.height(), value);

    // Not a number or infinite: refused, the old value stays.
    cube.setHeight(std::nanf(""));
    cube.position()->setX(INFINITY);
    QCOMPARE(cube.height(), value);
    QCOMPARE(cube.position()->x(), 0.0f);
}

void TestSceneTree::layerStyleElementAndSurface()
{
    Scene3D form;
    Layer3D layer;
    FrameClock clock;
    FloatAnimation animation(nullptr, &clock);
    animation.setParentObject(&layer);
    Plane plane;
    plane.setParent3D(&layer);

    // Styling after children exist still puts the element first.
    layer.setStyleLookup("backgroundstyle");
    QCOMPARE(layer.childrenCount(), 3);
    QVERIFY(qobject_cast<StyleElement*>(layer.child(0)));
    QCOMPARE(layer.child(0)->componentName(), QString());
    QCOMPARE(layer.styleElement()->styleName(), QStringLiteral("backgroundstyle"));
    QCOMPARE(layer.child(1), &animation);
    QCOMPARE(layer.child(2), &plane);

    layer.setStyleLookup("otherstyle"); // no second element
    QCOMPARE(layer.childrenCount(), 3);
    QCOMPARE(layer.styleElement()->styleName(), QStringLiteral("otherstyle"));
    layer.setStyleLookup(QString());
    QCOMPARE(layer.childrenCount(), 2);
    QCOMPARE(layer.child(0), &animation);
    QCOMPARE(layer.styleElement(), nullptr);

    // The caption layer: 4.39941 x 1.32283 at 50 pixels a unit.
    layer.setWidth(4.39941f);
    layer.setHeight(1.32283f);
    QCOMPARE(layer.surfaceSize(), QSize(220, 66));
    layer.setResolution(0);
    QCOMPARE(layer.resolution(), 1);
    layer.setWidth(0.0f);
    QCOMPARE(layer.surfaceSize(), QSize(1, 1));

    // A hosted control is not a scene child and is forgotten when it goes.
    auto control = std::make_unique<QObject>();
    layer.setHostedControl(control.get());
    QCOMPARE(layer.hostedControl(), control.get());
    QCOMPARE(layer.childrenCount(), 2);
    control.reset();
    QCOMPARE(layer.hostedControl(), nullptr);
}

void TestSceneTree::lightDirection_data()
{
    QTest::addColumn<QQuaternion>("orientation");
    QTest::addColumn<QVector3D>("parentAngles");
    QTest::addColumn<QVector3D>("expected");
    const float h = std::sqrt(0.5f);
    QTest::newRow("identity") << QQuaternion() << QVector3D() << QVector3D(0, 0, 1);
    // (x, y, z, w) = (0, sin 45, 0, cos 45): a quarter turn about Y takes +Z to +X.
    QTest::newRow("quarter turn about Y") << QQuaternion(h, 0, h, 0) << QVector3D() << QVector3D(1, 0, 0);
    QTest::newRow("quarter turn about X") << QQuaternion(h, h, 0, 0) << QVector3D() << QVector3D(0, -1, 0);
    QTest::newRow("stored unnormalised") << QQuaternion(2, 0, 2, 0) << QVector3D() << QVector3D(1, 0, 0);
    QTest::newRow("half turn about Z: +Z stays") << QQuaternion(0, 0, 0, 1) << QVector3D() << QVector3D(0, 0, 1);
    QTest::newRow("under a turned parent") << QQuaternion(h, 0, h, 0) << QVector3D(0, 90, 0) << QVector3D(0, 0, -1);
}

void TestSceneTree::lightDirection()
{
    QFETCH(QQuaternion, orientation);
    QFETCH(QVector3D, parentAngles);
    QFETCH(QVector3D, expected);
    Scene3D form;
    Layer3D parent;
    parent.rotationAngle()->setPoint(parentAngles);
    parent.setParent3D(&form);
    Light light;
    light.setParent3D(&parent);
    light.rotationAngle()->setPoint({89.85095f, 355.36197f, 0.0f}); // for reference only
    light.setOrientation(orientation);
    light.setOrientation(QQuaternion(0, 0, 0, 0)); // null: ignored
    COMPARE_VEC(light.direction(), expected);
    QCOMPARE(light.lightType(), Light::LightType::Directional);
}

void TestSceneTree::changesReachTheScene()
{
    Stage s;
    LitMaterial material;
    s.cube.setMaterialSource(&material);
    s.stage(10.0f);
    QSignalSpy frames(&s.form, &Scene3D::sceneChanged);

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"Position.X of the staged cube", [&] { s.cube.position()->setX(1.0f); }},
        {"RotationAngle.Y of the layer", [&] { s.layer.rotationAngle()->setY(12.0f); }},
        {"a size", [&] { s.cube.setDepth(3.0f); }},
        {"a texture", [&] { material.setTexture(QImage(4, 4, QImage::Format_RGB32)); }},
        {"the material's colour", [&] { material.setDiffuse(0xFF112233u); }},
        {"the background", [&] { s.form.setColor(0xFF000000u); }},
        {"Repaint", [&] { s.cube.repaint(); }},
        {"shelving", [&] { s.cube.setParent3D(&s.form); }},
    };
    for (const auto& [what, change] : changes) {
        frames.clear();
        change();
        QVERIFY2(frames.count() >= 1, what);
    }

    // A staged shape that goes away asks for a frame without it.
    {
        Sphere passing;
        passing.setParent3D(&s.layer);
        frames.clear();
    }
    QCOMPARE(frames.count(), 1);

    // Off the scene: no frames asked of it; a replaced material is no longer watched.
    LitMaterial other;
    s.cube.setMaterialSource(&other);
    s.cube.setParent3D(nullptr);
    frames.clear();
    s.cube.position()->setX(5.0f);
    material.setDiffuse(0xFF000000u);
    QCOMPARE(frames.count(), 0);
    s.cube.setParent3D(&s.form);
    frames.clear();
    material.setDiffuse(0xFFFFFFFFu);
    QCOMPARE(frames.count(), 0);
    other.setDiffuse(0xFF000000u);
    QCOMPARE(frames.count(), 1);
}

void TestSceneTree::textureAndGeometryVersions()
{
    // Textures change with no GL anywhere: the version tells the renderer to upload again.
    LitMaterial material;
    QCOMPARE(material.textureVersion(), quint64(0));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::red);
    material.setTexture(picture);
    QCOMPARE(material.textureVersion(), quint64(1));
    QCOMPARE(material.texture().size(), QSize(640, 480));
    material.setTexture(picture); // the same picture again still counts: it was reloaded
    QCOMPARE(material.textureVersion(), quint64(2));
    material.clearTexture();
    QVERIFY(!material.hasTexture());
    QCOMPARE(material.textureVersion(), quint64(3));
    material.clearTexture();
    QCOMPARE(material.textureVersion(), quint64(3));

    // The text's mesh depends on its text, not on its size.
    Text3D text;
    QSignalSpy geometry(&text, &Shape3D::geometryChanged);
    text.setText("ABC");
    const quint64 v = text.geometryVersion();
    text.setWidth(5.0f);
    text.setDepth(0.3f);
    text.setText("ABC");
    QCOMPARE(text.geometryVersion(), v);
    text.setText(QString());
    text.setFlatness(0.0f); // clamped to 0.1
    QCOMPARE(text.flatness(), 0.1f);
    QCOMPARE(geometry.count(), 3);
    QVERIFY(text.geometryVersion() > v);

    Cone cone;
    QCOMPARE(cone.subdivisionsAxes(), 16);
    QCOMPARE(cone.subdivisionsCap(), 12);
    cone.setSubdivisionsAxes(0);
    QCOMPARE(cone.subdivisionsAxes(), 3);
    Disk disk;
    QCOMPARE(disk.subdivisionsCap(), 1);
}

QTEST_MAIN(TestSceneTree)
#include "tst_scenetree.moc"
