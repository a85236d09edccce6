// The 3D window (SceneWindow) on a real X display (Xvfb): frames read back, double-clicks through real mouse
// events, the hosted text entry, pictures changed while hidden.
#include "render/ShelfScene.h"
#include "platform/render/RenderList.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {
const QSize ClientSize(945, 663);

QPoint onScreen(const QVector3D& p)
{
    const QVector3D ndc = Camera::viewProjection(QSizeF(ClientSize)).map(p);
    return QPointF((ndc.x() + 1) / 2 * ClientSize.width(), (1 - ndc.y()) / 2 * ClientSize.height()).toPoint();
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString str(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// How close in hue a pixel is to a picture colour, whatever the lighting did to its
// brightness: the largest channel of each must be the same channel, and the pixel not grey.
bool sameHue(const QColor& pixel, const QColor& picture)
{
    return pixel.hsvSaturation() > 80 && std::abs(pixel.hsvHue() - picture.hsvHue()) < 25;
}
// A form that records its key-down calls.
class KeyForm : public SceneWindow {
public:
    QList<std::pair<int, QChar>> keys;

protected:
    void formKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers) override { keys.append({key, keyChar}); }
};
} // namespace

class TestSceneWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstFrameShowsTheSceneOnWhite();
    void stagedShapeShowsItsPictureAtTheCentre();
    void blackLightsLeaveShapesDark();
    void doubleClickPicksEachShelfShape_data();
    void doubleClickPicksEachShelfShape();
    void doubleClickPicksTheStagedShape();
    void pictureChangedWhileHiddenShowsAtNextShowing();
    void zeroScaleLapDoesNotBreakDrawingOrPicking();
    void hostedEntryTakesFocusAndText();
    void closeOnlyHides();
    void keysFromTheViewReachTheForm();

private:
    QImage frame();
    std::unique_ptr<KeyForm> m_form;
    std::unique_ptr<ShelfScene> m_scene;
};

void TestSceneWindow::init()
{
    m_form = std::make_unique<KeyForm>();
    m_form->setDesignedGeometry(0, 0, ClientSize.width(), ClientSize.height());
    m_scene = std::make_unique<ShelfScene>(m_form.get());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTRY_VERIFY(m_form->framesDrawn() > 0);
    QCOMPARE(m_form->viewport()->size(), ClientSize);
}

void TestSceneWindow::cleanup()
{
    m_scene.reset();
    m_form.reset();
}

QImage TestSceneWindow::frame()
{
    const int before = m_form->framesDrawn();
    m_form->scene()->repaint();
    [&] { QTRY_VERIFY(m_form->framesDrawn() > before); }();
    return m_form->grabFrame();
}

void TestSceneWindow::firstFrameShowsTheSceneOnWhite()
{
    const QImage img = frame();
    QCOMPARE(img.size(), ClientSize);
    for (QPoint p : {QPoint(3, 3), QPoint(940, 5), QPoint(472, 200)})
        QVERIFY2(near(img.pixelColor(p), Qt::white, 0), qPrintable(str(img.pixelColor(p))));
    // Each shelf shape shows its own picture's hue at its centre, lit by the four lights.
    for (int i = 0; i < 6; ++i) { // the 3D text's centre may fall between letters
        const QPoint p = onScreen({ShelfScene::ShelfX[i], ShelfScene::ShelfY, 0});
        QVERIFY2(sameHue(img.pixelColor(p), ShelfScene::colourOf(i)),
                 qPrintable(QStringLiteral("shape %1 at (%2, %3): %4").arg(i).arg(p.x()).arg(p.y()).arg(str(img.pixelColor(p)))));
    }
    if (qEnvironmentVariableIsSet("GLIMMERLY_SAVE_FRAME"))
        img.save(qEnvironmentVariable("GLIMMERLY_SAVE_FRAME"));
    m_form->setColor(0xFF102030u);
    QVERIFY(near(frame().pixelColor(3, 3), QColor(0x10, 0x20, 0x30), 0));
}

void TestSceneWindow::stagedShapeShowsItsPictureAtTheCentre()
{
    QVERIFY(!sameHue(frame().pixelColor(ClientSize.width() / 2, ClientSize.height() / 2), ShelfScene::colourOf(0)));
    m_scene->stageShape(m_scene->cube);
    QImage img = frame();
    const QPoint centre(ClientSize.width() / 2, ClientSize.height() / 2);
    QVERIFY2(sameHue(img.pixelColor(centre), ShelfScene::colourOf(0)), qPrintable(str(img.pixelColor(centre))));
    QVERIFY(img.pixelColor(centre).value() > 120); // lit, not dark
    // The stage turns a quarter: the cube swings round, and still covers the centre.
    m_scene->stage->rotationAngle()->setY(90);
    img = frame();
    QVERIFY(sameHue(img.pixelColor(centre), ShelfScene::colourOf(0)));
    // Stage the sphere instead: its picture shows.
    m_scene->cube->setParentObject(m_form->scene());
    m_scene->stageShape(m_scene->sphere);
    img = frame();
    QVERIFY2(sameHue(img.pixelColor(centre), ShelfScene::colourOf(1)), qPrintable(str(img.pixelColor(centre))));
}

void TestSceneWindow::blackLightsLeaveShapesDark()
{
    m_scene->stageShape(m_scene->cube);
    for (Light* l : m_scene->lights)
        l->setColor(0xFF000000u);
    const QImage img = frame();
    const QColor c = img.pixelColor(ClientSize.width() / 2, ClientSize.height() / 2);
    QVERIFY2(near(c, Qt::black, 2), qPrintable(str(c)));
    for (int i = 1; i < 6; ++i) { // the cube is on the stage
        const QColor s = img.pixelColor(onScreen({ShelfScene::ShelfX[i], ShelfScene::ShelfY, 0}));
        QVERIFY2(near(s, Qt::black, 2), qPrintable(str(s)));
    }
    QVERIFY(near(img.pixelColor(3, 3), Qt::white, 0)); // the background is not lit
}

void TestSceneWindow::doubleClickPicksEachShelfShape_data()
{
    QTest::addColumn<int>("index");
    const char* names[] = {"cube", "sphere", "cone", "rounded cube", "plane", "disk", "3D text"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << i;
}

void TestSceneWindow::doubleClickPicksEachShelfShape()
{
    QFETCH(int, index);
    Shape3D* shape = m_scene->shelf()[index];
    QSignalSpy own(shape, &Object3D::doubleClicked);
    QSignalSpy form(m_form.get(), &SceneWindow::objectDoubleClicked);
    // The disk is seen nearly edge-on from above: aim at its upper face, the 3D text at the
    // stem of its "A"... simplest: at a point that the shape covers in the frame.
    QPoint p = onScreen({ShelfScene::ShelfX[index], ShelfScene::ShelfY, 0});
    if (shape == m_scene->text)
        p = onScreen({ShelfScene::ShelfX[index] - 0.35f, ShelfScene::ShelfY + 0.3f, 0});
    QCOMPARE(m_form->objectAt(p), shape);
    QTest::mouseDClick(m_form->viewWindow(), Qt::LeftButton, {}, p);
    QTRY_COMPARE(own.size(), 1);
    QCOMPARE(form.size(), 1);
    QCOMPARE(form.at(0).at(0).value<Object3D*>(), shape);
    for (Shape3D* other : m_scene->shelf())
        if (other != shape)
            QVERIFY(m_form->objectAt(p) != other);
    // A double-click on the background picks nothing.
    QTest::mouseDClick(m_form->viewWindow(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(50);
    QCOMPARE(form.size(), 1);
}

void TestSceneWindow::doubleClickPicksTheStagedShape()
{
    m_scene->stageShape(m_scene->cone);
    m_scene->stage->rotationAngle()->setY(200);
    QSignalSpy own(m_scene->cone, &Object3D::doubleClicked);
    // Aim at the cone's centre wherever the stage turned it.
    const QPoint p = onScreen(m_scene->cone->absolutePosition());
    QTest::mouseDClick(m_form->viewWindow(), Qt::LeftButton, {}, p);
    QTRY_COMPARE(own.size(), 1);
}

void TestSceneWindow::pictureChangedWhileHiddenShowsAtNextShowing()
{
    m_scene->stageShape(m_scene->cube);
    frame();
    m_form->close();
    QVERIFY(!m_form->isVisible());
    // No GL context is current here; the material keeps the picture on the CPU side.
    QImage green(640, 480, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 40));
    m_scene->materials[0]->setTexture(green);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QColor c = frame().pixelColor(ClientSize.width() / 2, ClientSize.height() / 2);
    QVERIFY2(sameHue(c, QColor(20, 200, 40)), qPrintable(str(c)));
}

void TestSceneWindow::zeroScaleLapDoesNotBreakDrawingOrPicking()
{
    m_scene->stageShape(m_scene->cube);
    m_scene->stage->scale()->setX(0);
    m_scene->stage->scale()->setY(0);
    m_scene->stage->scale()->setZ(0);
    const QImage img = frame();
    const QPoint centre(ClientSize.width() / 2, ClientSize.height() / 2);
    QVERIFY(near(img.pixelColor(centre), Qt::white, 0));
    QCOMPARE(m_form->objectAt(centre), nullptr);
    // The shelf still draws and picks.
    const QPoint sphere = onScreen({ShelfScene::ShelfX[1], ShelfScene::ShelfY, 0});
    QVERIFY(sameHue(img.pixelColor(sphere), ShelfScene::colourOf(1)));
    QCOMPARE(m_form->objectAt(sphere), m_scene->sphere);
}

void TestSceneWindow::hostedEntryTakesFocusAndText()
{
    auto* edit = new QLineEdit;
    m_scene->caption->setHostedControl(edit);
    frame();
    QCOMPARE(edit->parentWidget(), m_form.get());
    QVERIFY(edit->isVisible());
    // Over the caption layer's place in the view.
    const QPoint layerCentre = onScreen(m_scene->caption->absolutePosition());
    QVERIFY2(edit->geometry().contains(layerCentre), qPrintable(QStringLiteral("%1,%2").arg(edit->x()).arg(edit->y())));
    QVERIFY(std::abs(edit->width() - 4.39941 / 1.32283 * edit->height()) < 0.25 * edit->width());
    // A real click focuses it and typed keys go into it, not to the form.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "Hi");
    QCOMPARE(edit->text(), QStringLiteral("Hi"));
    QVERIFY(m_form->keys.isEmpty());
    // A click on the scene takes the focus back to the form.
    QTest::mouseClick(m_form->viewWindow(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!edit->hasFocus());
    delete edit; // a destroyed control simply drops out
    frame();
}

void TestSceneWindow::closeOnlyHides()
{
    QPointer<QWidget> view = m_form->viewport();
    m_form->close();
    QVERIFY(!m_form->isVisible());
    QVERIFY(view);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(near(frame().pixelColor(3, 3), Qt::white, 0));
}

void TestSceneWindow::keysFromTheViewReachTheForm()
{
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::keyClick(m_form->viewWindow(), Qt::Key_Escape);
    QTest::keyClick(m_form.get(), Qt::Key_A, Qt::NoModifier);
    QCOMPARE(m_form->keys.size(), 2);
    QCOMPARE(m_form->keys[0].first, 27);
    QCOMPARE(m_form->keys[1].first, int(Qt::Key_A));
    QCOMPARE(m_form->keys[1].second, QChar('a'));
}

QTEST_MAIN(TestSceneWindow)
#include "tst_scenewindow.moc"
