// Picking without GL: rays from view points against items in world space.
#include "platform/render/Picking.h"

#include <QTest>

namespace {
const QSizeF View(945, 663);

// Where a world point shows in the view, in pixels.
QPointF onScreen(const QVector3D& p)
{
    const QVector3D ndc = Camera::viewProjection(View).map(p);
    return {(ndc.x() + 1) / 2 * View.width(), (1 - ndc.y()) / 2 * View.height()};
}

RenderItem cubeAt(const QVector3D& pos, float size, int id)
{
    static auto cube = std::make_shared<Mesh>(Meshes::cube());
    RenderItem item;
    item.mesh = cube;
    item.model.translate(pos);
    item.model.scale(size);
    item.id = reinterpret_cast<const void*>(quintptr(id));
    return item;
}

int idOf(const PickHit& hit) { return int(reinterpret_cast<quintptr>(hit.id)); }
} // namespace

class TestPicking : public QObject {
    Q_OBJECT
private slots:
    void cameraSeesTheShelfLow();
    void nearestItemWins();
    void picks_data();
    void picks();
    void singularAndDegenerateInputsMiss();
};

void TestPicking::cameraSeesTheShelfLow()
{
    QVERIFY(qFuzzyCompare(Camera::eye().y(), -6.8404f));
    QVERIFY(qFuzzyCompare(Camera::eye().z(), -18.7939f));
    // The origin is in the middle, the shelf row (Y = 8.33) in the lower part, left to right.
    const QPointF origin = onScreen({0, 0, 0});
    QVERIFY(std::abs(origin.x() - View.width() / 2) < 0.5 && std::abs(origin.y() - View.height() / 2) < 0.5);
    const QPointF left = onScreen({-9.8f, 8.33f, 0}), right = onScreen({9.0f, 8.33f, 0});
    QVERIFY(left.y() > View.height() * 0.8 && left.y() < View.height());
    QVERIFY(left.x() > 0 && left.x() < View.width() / 2 && right.x() > View.width() / 2 && right.x() < View.width());
    // Y down on screen: a point above the origin in scene terms (-Y) shows higher up.
    QVERIFY(onScreen({0, -1, 0}).y() < origin.y());
    // A point 400 units away is still inside the far plane.
    const QVector3D far = Camera::viewProjection(View).map({0, 0, 400});
    QVERIFY(far.z() < 1);
}

void TestPicking::nearestItemWins()
{
    // Three cubes one behind the other along the line of sight through the origin.
    const QVector3D away = -Camera::eye().normalized();
    RenderList list;
    list.items = {cubeAt(5 * away, 2, 1), cubeAt({0, 0, 0}, 2, 2), cubeAt(10 * away, 2, 3)};
    const PickHit hit = pick(list, Camera::viewProjection(View), onScreen({0, 0, 0}), View);
    QCOMPARE(idOf(hit), 2);
    QCOMPARE(hit.item, 1);
    // Not pickable: the ray goes through to the next one.
    list.items[1].pickable = false;
    QCOMPARE(idOf(pick(list, Camera::viewProjection(View), onScreen({0, 0, 0}), View)), 1);
}

void TestPicking::picks_data()
{
    QTest::addColumn<QVector3D>("aim");
    QTest::addColumn<int>("expected");
    // Seven unit cubes on the shelf row; aim at each centre, between two and beside the row.
    const float xs[] = {-9.8f, -6.52f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(qPrintable(QStringLiteral("shelf %1").arg(i))) << QVector3D(xs[i], 8.33f, 0) << i + 1;
    QTest::newRow("gap between two") << QVector3D(1.5f, 8.33f, 0) << 0;
    QTest::newRow("above the row") << QVector3D(0, 6.5f, 0) << 0;
    QTest::newRow("edge of the cube, inside") << QVector3D(-2.55f, 8.33f, -0.5f) << 3;
}

void TestPicking::picks()
{
    QFETCH(QVector3D, aim);
    QFETCH(int, expected);
    RenderList list;
    const float xs[] = {-9.8f, -6.52f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f};
    for (int i = 0; i < 7; ++i)
        list.items.push_back(cubeAt({xs[i], 8.33f, 0}, 1, i + 1));
    const PickHit hit = pick(list, Camera::viewProjection(View), onScreen(aim), View);
    QCOMPARE(idOf(hit), expected);
    QCOMPARE(hit.item, expected - 1);
}

void TestPicking::singularAndDegenerateInputsMiss()
{
    RenderList list;
    list.items = {cubeAt({0, 0, 0}, 0, 1)}; // Scale 0: flattened to a point
    const QPointF centre = onScreen({0, 0, 0});
    QCOMPARE(pick(list, Camera::viewProjection(View), centre, View).item, -1);
    list.items[0].model.setToIdentity();
    list.items[0].model.scale(3, 0, 3); // flat in Y only: still a square seen from above
    QCOMPARE(pick(list, Camera::viewProjection(View), centre, View).item, 0);
    // An empty view, a singular view-projection, an empty mesh, no mesh.
    QCOMPARE(pick(list, Camera::viewProjection(View), centre, QSizeF(0, 0)).item, -1);
    QCOMPARE(pick(list, QMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), centre, View).item, -1);
    list.items[0].mesh = std::make_shared<Mesh>();
    QCOMPARE(pick(list, Camera::viewProjection(View), centre, View).item, -1);
    list.items[0].mesh.reset();
    QCOMPARE(pick(list, Camera::viewProjection(View), centre, View).item, -1);
}

QTEST_GUILESS_MAIN(TestPicking)
#include "tst_picking.moc"
