// Invariants of the seven mesh generators, checked without GL.
#include "platform/render/Mesh.h"

#include <QTest>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace {

// Positions welded on a fine grid, so that seams (duplicated vertices for texture and
// normal breaks) join up.
using Key = std::tuple<long, long, long>;
Key weld(const QVector3D& p)
{
    return {std::lround(p.x() * 1e4), std::lround(p.y() * 1e4), std::lround(p.z() * 1e4)};
}

// A closed surface: after welding, every directed edge is met exactly once and its reverse
// exactly once (watertight and consistently wound). Returns the first offending edge
// count, or an empty string.
QString closedProblem(const Mesh& m)
{
    std::map<std::pair<Key, Key>, int> edges;
    for (size_t i = 0; i < m.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const Key a = weld(m.positions[m.indices[i + k]]);
            const Key b = weld(m.positions[m.indices[i + (k + 1) % 3]]);
            if (a == b)
                return QStringLiteral("degenerate edge in triangle %1").arg(i / 3);
            ++edges[{a, b}];
        }
    for (const auto& [e, count] : edges) {
        const auto rev = edges.find({e.second, e.first});
        if (count != 1 || rev == edges.end() || rev->second != 1)
            return QStringLiteral("edge used %1 times, reverse %2 times")
                .arg(count)
                .arg(rev == edges.end() ? 0 : rev->second);
    }
    return {};
}

// Volume enclosed (positive when the triangles face outwards).
double signedVolume(const Mesh& m)
{
    double v = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const QVector3D a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                        c = m.positions[m.indices[i + 2]];
        v += QVector3D::dotProduct(a, QVector3D::crossProduct(b, c)) / 6.0;
    }
    return v;
}

Mesh allOf(const Meshes::TextMesh& t)
{
    Mesh m = t.front;
    m.append(t.back);
    m.append(t.shaft);
    return m;
}

// The vertex nearest to p among those whose normal is n.
QVector2D texAt(const Mesh& m, const QVector3D& p, const QVector3D& n)
{
    float best = 1e9f;
    QVector2D t(-1, -1);
    for (size_t i = 0; i < m.positions.size(); ++i)
        if (QVector3D::dotProduct(m.normals[i], n) > 0.99f && (m.positions[i] - p).length() < best) {
            best = (m.positions[i] - p).length();
            t = m.texcoords[i];
        }
    return t;
}

} // namespace

class TestMeshes : public QObject {
    Q_OBJECT
private slots:
    void invariants_data();
    void invariants();
    void coneCounts();
    void sphereIsRound();
    void pictureUpright();
    void textStretchedToBox_data();
    void textStretchedToBox();
    void textKeepsProportionsWithoutStretch();
    void textFlatness();
    void blankTextIsEmpty_data();
    void blankTextIsEmpty();
};

void TestMeshes::invariants_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<double>("volume"); // expected enclosed volume; 0 for open meshes
    QTest::addColumn<double>("tolerance");
    const double pi = std::numbers::pi;
    QTest::newRow("cube") << 0 << true << 1.0 << 1e-6;
    QTest::newRow("sphere") << 1 << true << pi / 6 << 0.02;
    QTest::newRow("cone 16/12") << 2 << true << pi * 0.25 / 3 << 0.01;
    // (1 - 2r)^3 + 6 r (1 - 2r)^2 + 3 pi r^2 (1 - 2r) + 4/3 pi r^3 with r = 0.1
    QTest::newRow("rounded cube") << 3 << true << 0.97558 << 0.003;
    QTest::newRow("disk 1 ring") << 4 << true << pi * 0.25 << 0.02;
    QTest::newRow("plane") << 5 << false << 0.0 << 0.0;
    QTest::newRow("text ABC") << 6 << true << -1.0 << 0.0;  // volume only > 0
    QTest::newRow("text with holes: O8%") << 7 << true << -1.0 << 0.0;
    QTest::newRow("rounded cube r=0.5") << 8 << true << pi / 6 << 0.03;
}

static Mesh make(int which)
{
    switch (which) {
    case 0: return Meshes::cube();
    case 1: return Meshes::sphere();
    case 2: return Meshes::cone(16, 12);
    case 3: return Meshes::roundCube();
    case 4: return Meshes::disk(32, 1);
    case 5: return Meshes::plane();
    case 6: return allOf(Meshes::text3D("ABC"));
    case 7: return allOf(Meshes::text3D("O8%"));
    default: return Meshes::roundCube(0.5f, 8);
    }
}

void TestMeshes::invariants()
{
    QFETCH(int, which);
    QFETCH(bool, closed);
    QFETCH(double, volume);
    QFETCH(double, tolerance);
    const Mesh m = make(which);

    QVERIFY(!m.isEmpty());
    if (which < 6 || which == 8) // the text's sides are closed only together
        QCOMPARE(m.closed, closed);
    QCOMPARE(m.indices.size() % 3, size_t(0));
    QCOMPARE(m.normals.size(), m.positions.size());
    QCOMPARE(m.texcoords.size(), m.positions.size());
    QVector3D lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    QVector2D tlo(1e9, 1e9), thi(-1e9, -1e9);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const QVector3D p = m.positions[i];
        const QVector2D t = m.texcoords[i];
        QVERIFY2(std::abs(m.normals[i].length() - 1) < 1e-4, "normal not of unit length");
        QVERIFY2(t.x() >= 0 && t.x() <= 1 && t.y() >= 0 && t.y() <= 1, "texcoord out of range");
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        for (int k = 0; k < 2; ++k) {
            tlo[k] = std::min(tlo[k], t[k]);
            thi[k] = std::max(thi[k], t[k]);
        }
    }
    // Unit size: spans -0.5..0.5 (the plane is flat in Z).
    for (int k = 0; k < 3; ++k) {
        if (which == 5 && k == 2)
            continue;
        QVERIFY2(std::abs(lo[k] + 0.5f) < 1e-4 && std::abs(hi[k] - 0.5f) < 1e-4,
                 qPrintable(QStringLiteral("axis %1 spans %2..%3").arg(k).arg(lo[k]).arg(hi[k])));
    }
    // The whole picture is used.
    QVERIFY(tlo.x() < 1e-4 && tlo.y() < 1e-4 && thi.x() > 1 - 1e-4 && thi.y() > 1 - 1e-4);
    // Every triangle index is valid, and each triangle faces the way its vertex normals say.
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k)
            QVERIFY(m.indices[i + k] < m.positions.size());
        const QVector3D a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                        c = m.positions[m.indices[i + 2]];
        const QVector3D face = QVector3D::crossProduct(b - a, c - a);
        const QVector3D n = m.normals[m.indices[i]] + m.normals[m.indices[i + 1]]
                          + m.normals[m.indices[i + 2]];
        QVERIFY2(QVector3D::dotProduct(face, n) > 0,
                 qPrintable(QStringLiteral("triangle %1 faces against its normals").arg(i / 3)));
    }
    if (closed) {
        const QString problem = closedProblem(m);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const double v = signedVolume(m);
        if (volume < 0)
            QVERIFY2(v > 0.05, qPrintable(QString::number(v)));
        else
            QVERIFY2(std::abs(v - volume) <= tolerance, qPrintable(QString::number(v)));
    }
}

void TestMeshes::coneCounts()
{
    // 16 side triangles; the cap: 16 round the centre plus two per segment in each of the
    // 11 further rings.
    const Mesh m = Meshes::cone(16, 12);
    QCOMPARE(m.triangleCount(), 16 + 16 + 2 * 16 * 11);
    // A disk with one ring per cap: two fans of 32 and the rim's 64.
    QCOMPARE(Meshes::disk(32, 1).triangleCount(), 32 + 32 + 64);
}

void TestMeshes::sphereIsRound()
{
    const Mesh m = Meshes::sphere(24, 12);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        QVERIFY(std::abs(m.positions[i].length() - 0.5f) < 1e-5);
        QVERIFY((m.normals[i] - 2 * m.positions[i]).length() < 1e-4);
    }
}

// Seen from the viewer (-Z), the picture's top-left corner sits at the shape's top-left
// (-X, -Y) on the faces that face the viewer; the 3D text's back shows it mirrored so that it
// reads from behind.
void TestMeshes::pictureUpright()
{
    const QVector3D toViewer(0, 0, -1);
    QCOMPARE(texAt(Meshes::cube(), {-0.5f, -0.5f, -0.5f}, toViewer), QVector2D(0, 0));
    QCOMPARE(texAt(Meshes::cube(), {0.5f, 0.5f, -0.5f}, toViewer), QVector2D(1, 1));
    QVERIFY((texAt(Meshes::roundCube(), {-0.4f, -0.4f, -0.5f}, toViewer) - QVector2D(0.1f, 0.1f)).length() < 1e-5);
    QCOMPARE(texAt(Meshes::plane(), {-0.5f, -0.5f, 0}, toViewer), QVector2D(0, 0));
    // The cube's back face, seen from behind: its left is +X.
    QCOMPARE(texAt(Meshes::cube(), {0.5f, -0.5f, 0.5f}, {0, 0, 1}), QVector2D(0, 0));
    // The top of the picture on the sphere and the cone is at the top (-Y).
    const Mesh s = Meshes::sphere();
    for (size_t i = 0; i < s.positions.size(); ++i)
        QVERIFY(std::abs(s.texcoords[i].y() - (std::acos(-2 * s.positions[i].y()) / std::numbers::pi)) < 1e-3);
    // The 3D text's front carries the picture laid over its box as seen from the viewer,
    // the back the same picture seen from behind.
    const auto text = Meshes::text3D("ABC");
    for (size_t i = 0; i < text.front.positions.size(); ++i) {
        const QVector3D p = text.front.positions[i];
        QVERIFY((text.front.texcoords[i] - QVector2D(p.x() + 0.5f, p.y() + 0.5f)).length() < 1e-5);
    }
    for (size_t i = 0; i < text.back.positions.size(); ++i) {
        const QVector3D p = text.back.positions[i];
        QVERIFY((text.back.texcoords[i] - QVector2D(0.5f - p.x(), p.y() + 0.5f)).length() < 1e-5);
    }
}

void TestMeshes::textStretchedToBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ABC") << "ABC";
    QTest::newRow("one narrow letter") << "i";
    QTest::newRow("punctuation only") << ".,";
    QTest::newRow("leading and trailing blanks") << "  W  ";
    QTest::newRow("non-Latin") << QString::fromUtf8("Жü");
}

void TestMeshes::textStretchedToBox()
{
    QFETCH(QString, text);
    const auto t = Meshes::text3D(text);
    QVERIFY(!t.front.isEmpty() && !t.back.isEmpty() && !t.shaft.isEmpty());
    QCOMPARE(t.front.triangleCount(), t.back.triangleCount());
    QVector3D lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (const QVector3D& p : allOf(t).positions)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    for (int k = 0; k < 3; ++k) {
        QVERIFY(std::abs(lo[k] + 0.5f) < 1e-4);
        QVERIFY(std::abs(hi[k] - 0.5f) < 1e-4);
    }
    for (const QVector3D& p : t.front.positions)
        QCOMPARE(p.z(), -0.5f);
    for (const QVector3D& p : t.back.positions)
        QCOMPARE(p.z(), 0.5f);
    QVERIFY(closedProblem(allOf(t)).isEmpty());
}

void TestMeshes::textKeepsProportionsWithoutStretch()
{
    // "l" is much taller than wide: without stretching it fills the height only.
    const Mesh m = Meshes::text3D("l", QFont(), false).front;
    float xlo = 1, xhi = -1, ylo = 1, yhi = -1;
    for (const QVector3D& p : m.positions) {
        xlo = std::min(xlo, p.x()), xhi = std::max(xhi, p.x());
        ylo = std::min(ylo, p.y()), yhi = std::max(yhi, p.y());
    }
    QVERIFY(std::abs(yhi - ylo - 1) < 1e-4);
    QVERIFY(xhi - xlo < 0.5f);
    QVERIFY(std::abs(xhi + xlo) < 1e-4); // centred
}

void TestMeshes::textFlatness()
{
    // Finer flattening gives more shaft segments round the curves of "O".
    const int coarse = Meshes::text3D("O", QFont(), true, 4.f).shaft.triangleCount();
    const int fine = Meshes::text3D("O", QFont(), true, 0.25f).shaft.triangleCount();
    QVERIFY2(fine > coarse, qPrintable(QStringLiteral("%1 vs %2").arg(fine).arg(coarse)));
    // Out-of-range flatness is clamped, not divided by.
    QVERIFY(!Meshes::text3D("O", QFont(), true, 0.f).isEmpty());
    QVERIFY(!Meshes::text3D("O", QFont(), true, -3.f).isEmpty());
}

void TestMeshes::blankTextIsEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << "   ";
    QTest::newRow("tab and newline") << "\t\n";
    QTest::newRow("no-break space") << QString(QChar(0x00A0));
}

void TestMeshes::blankTextIsEmpty()
{
    QFETCH(QString, text);
    const auto t = Meshes::text3D(text);
    QVERIFY(t.isEmpty());
    QVERIFY(t.back.isEmpty());
}

QTEST_MAIN(TestMeshes)
#include "tst_meshes.moc"
