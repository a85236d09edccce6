// The tools window's motion and colour controls in the real window set under Xvfb, driven
// through real input on the tools window (double-clicks and clicks in the lists, slider
// drags, pad presses, clicks in the colour strip and square), with the stage animation
// stepped by hand and the viewer's frames read back from GL.
//
// With GLIMMERLY_SCREENSHOT_DIR set, the colour test also saves the two pictures of the
// README there (colour-background.png, colour-lights.png).
#include "app/Application.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// The window set under test, made by createWindowSet().
static WindowSet windows;

namespace {
constexpr Argb White = 0xFFFFFFFFu;

QWindow* tools() { return windows.tools->windowHandle(); }

// A point of a tools window widget, in the tools window's own coordinates.
QPoint inTools(QWidget* w, QPointF p) { return w->mapTo(windows.tools, p.toPoint()); }

QPoint itemPoint(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    return inTools(list->viewport(), list->visualItemRect(item).center());
}

// A real double-click: press, release, double-click, release, as the platform delivers it.
void doubleClickItem(QListWidget* list, int row)
{
    QTest::mouseDClick(tools(), Qt::LeftButton, {}, itemPoint(list, row));
}

void clickAt(QPoint p, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(tools(), Qt::LeftButton, mods, p);
}

void clickIn(QWidget* w, QPointF fraction)
{
    clickAt(inTools(w, QPointF(fraction.x() * (w->width() - 1), fraction.y() * (w->height() - 1))));
}

// Drags a slider's thumb from where it stands to `fraction` of the groove, in a few moves.
void dragSlider(FloatSlider* t, double fraction)
{
    QStyleOptionSlider opt;
    opt.initFrom(t);
    opt.orientation = t->orientation();
    opt.minimum = t->minimum();
    opt.maximum = t->maximum();
    opt.sliderPosition = opt.sliderValue = t->QSlider::value();
    opt.singleStep = t->singleStep();
    opt.pageStep = t->pageStep();
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect handle = t->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, t);
    const QPoint from = handle.center();
    const int span = t->width() - handle.width();
    const QPoint to(handle.width() / 2 + int(fraction * span), from.y());
    QTest::mousePress(tools(), Qt::LeftButton, {}, inTools(t, from));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(tools(), inTools(t, from + (to - from) * i / 4));
    QTest::mouseRelease(tools(), Qt::LeftButton, {}, inTools(t, to));
}

float layerValue(const QString& property)
{
    Layer3D* l = windows.viewer->stageLayer;
    const QHash<QString, float> values{
        {"Height", l->height()},
        {"Width", l->width()},
        {"Position.X", l->position()->x()},
        {"Position.Y", l->position()->y()},
        {"Position.Z", l->position()->z()},
        {"RotationAngle.X", l->rotationAngle()->x()},
        {"RotationAngle.Y", l->rotationAngle()->y()},
        {"RotationAngle.Z", l->rotationAngle()->z()},
        {"Scale.X", l->scale()->x()},
        {"Scale.Y", l->scale()->y()},
        {"Scale.Z", l->scale()->z()},
    };
    return values.value(property, qQNaN());
}

QVector3D layerScale() { return windows.viewer->stageLayer->scale()->point(); }

QList<Light*> allLights() { return {windows.viewer->lowerLeftLight, windows.viewer->lowerRightLight, windows.viewer->upperRightLight, windows.viewer->upperLeftLight}; }

QColor centrePixel(const QImage& frame) { return frame.pixelColor(frame.width() / 2, frame.height() / 2); }
QColor cornerPixel(const QImage& frame) { return frame.pixelColor(5, 5); }

// The viewer's frame beside the tools window, for the README.
void saveShot(const QString& name)
{
    const QString dir = qEnvironmentVariable("GLIMMERLY_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // What the screen shows (the X root window): the viewer and the tools window beside it.
    QTest::qWait(300); // the last change's frame on screen
    const QRect viewer = windows.viewer->frameGeometry(), tools = windows.tools->frameGeometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap view = screen->grabWindow(0, viewer.x(), viewer.y(), viewer.width(), viewer.height());
    const QPixmap palette = screen->grabWindow(0, tools.x(), tools.y(), tools.width(), tools.height());
    QImage canvas(view.width() + 16 + palette.width(), qMax(view.height(), palette.height()), QImage::Format_RGB32);
    canvas.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&canvas);
    p.drawPixmap(0, 0, view);
    p.drawPixmap(view.width() + 16, 0, palette);
    p.end();
    QVERIFY(canvas.save(QDir(dir).filePath(name)));
}
}

class TestControls : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    FloatAnimation* lap = nullptr;
    FrameClock* clock = nullptr;

    QStringList listSignals;

private slots:
    void initTestCase()
    {
        FrameClock::instance()->setAutoAdvance(false); // the stage moves only when a test steps it
        clock = FrameClock::instance();
        windows = createWindowSet();
        showMainWindow(windows);
        QVERIFY(QTest::qWaitForWindowExposed(windows.tools));
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
        lap = windows.viewer->stageLap;

        // Before any click on the strip or the square: all white, the colour source as designed.
        QCOMPARE(windows.tools->colourSwatch->color(), White);
        QCOMPARE(windows.viewer->color(), White);
        for (Light* l : allLights())
            QCOMPARE(l->color(), White);
        QCOMPARE(windows.viewer->backgroundMaterial->color(), 0xFF708090u);

        // A white picture on the staged shape: what the camera sees of it is the lights' colour.
        QImage white(64, 64, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(dir.filePath("white.png")));

        for (QListWidget* list : {windows.tools->propertyList, windows.tools->easingList}) {
            connect(list, &QListWidget::itemClicked, this, [this, list] { listSignals << list->objectName() + " click"; });
            connect(list, &QListWidget::itemDoubleClicked, this,
                    [this, list] { listSignals << list->objectName() + " double-click"; });
        }
    }

    void init()
    {
        // The start settings of the stage and the lists; a cube staged at the held size.
        lap->setEnabled(false);
        Layer3D* stage = windows.viewer->stageLayer;
        stage->position()->setPoint({});
        stage->rotationAngle()->setPoint({});
        stage->scale()->setPoint({1, 1, 1});
        stage->setWidth(0.02f);
        stage->setHeight(0.02f);
        lap->setPropertyName(QStringLiteral("RotationAngle.Y"));
        lap->setInterpolation(EasingCurve::Circular);
        windows.tools->lapSecondsBox->setValue(5);
        lap->setDuration(5.0);
        windows.tools->propertyList->setCurrentRow(5);
        windows.tools->easingList->setCurrentRow(0);
        windows.viewer->settingSliders = false;
        windows.viewer->heldDepth = windows.viewer->heldHeight = windows.viewer->heldWidth = 10.0f;
        windows.viewer->stageCube(); // starts the lap: the stage's Y turn at 360
        QVERIFY(lap->running());
        listSignals.clear();
    }

    // ---- The property list ----

    void doubleClickRestartsTheLapOnTheChosenProperty_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<EasingCurve>("easing"); // set through the click on the same row
        const QStringList names{"Height",          "Position.X",      "Position.Y", "Position.Z",
                                "RotationAngle.X", "RotationAngle.Y", "RotationAngle.Z", "Scale.X",
                                "Scale.Y",         "Scale.Z",         "Width"};
        const EasingCurve easing[] = {
            EasingCurve::Linear,   EasingCurve::Cubic,     EasingCurve::Back,
            EasingCurve::Bounce,   EasingCurve::Circular,  EasingCurve::Elastic,
            EasingCurve::Exponential, EasingCurve::Quadratic, EasingCurve::Quartic,
            EasingCurve::Quintic,  EasingCurve::Sinusoidal};
        for (int row = 0; row < 11; ++row)
            QTest::newRow(qPrintable(names[row])) << row << easing[row];
    }
    void doubleClickRestartsTheLapOnTheChosenProperty()
    {
        QFETCH(int, row);
        QFETCH(EasingCurve, easing);
        const QString property = windows.tools->propertyList->item(row)->text();
        clock->advance(1.3); // somewhere in the middle of a lap on the Y turn

        doubleClickItem(windows.tools->propertyList, row);

        // Qt reports the click, then the double-click, once each.
        QCOMPARE(listSignals, QStringList({"ListBox1 click", "ListBox1 double-click"}));
        QCOMPARE(lap->propertyName(), property);
        QCOMPARE(lap->interpolation(), easing);
        QVERIFY(lap->running());
        QVERIFY(lap->hasTarget());
        QCOMPARE(layerValue(property), 360.0f); // a lap begins
        if (property != "RotationAngle.Y")
            QCOMPARE(layerValue("RotationAngle.Y"), 0.0f); // stopped at a lap's end

        // Two seconds in: 360 times the chosen curve (Out), read backwards in time.
        clock->advance(2.0);
        const float expected = float(360.0 * interpolate(easing, EasingMode::Out, 1.0 - 2.0 / 5.0));
        QVERIFY2(qAbs(layerValue(property) - expected) < 0.01f,
                 qPrintable(QString("%1 vs %2").arg(layerValue(property)).arg(expected)));
        // Near the lap's end close to 0, then back to 360 for the next lap.
        clock->advance(2.99999);
        QVERIFY2(qAbs(layerValue(property)) < 5.0f, qPrintable(QString::number(layerValue(property))));
        clock->advance(0.002);
        QVERIFY2(layerValue(property) > 350.0f, qPrintable(QString::number(layerValue(property))));
        if (property != "RotationAngle.Y")
            QCOMPARE(layerValue("RotationAngle.Y"), 0.0f); // nothing turns the stage about Y any more
    }

    void scaleYShrinksTheStage()
    {
        doubleClickItem(windows.tools->propertyList, 8);
        QCOMPARE(lap->propertyName(), QStringLiteral("Scale.Y"));
        QCOMPARE(lap->interpolation(), EasingCurve::Quartic);
        // The staged cube's height on screen: its 10 units times the stage's Y scale.
        auto worldHeight = [] {
            const QMatrix4x4 m = windows.viewer->cube->worldMatrix();
            return (m.map(QVector3D(0, 5, 0)) - m.map(QVector3D(0, -5, 0))).length();
        };
        float previous = worldHeight();
        QVERIFY(qAbs(previous - 3600.0f) < 0.1f);
        for (int i = 0; i < 9; ++i) {
            clock->advance(0.55);
            const float now = worldHeight();
            QVERIFY2(now < previous, qPrintable(QString("%1 after %2").arg(now).arg(previous)));
            previous = now;
        }
        clock->advance(0.04999);
        QVERIFY2(worldHeight() < 0.1f, qPrintable(QString::number(worldHeight()))); // nothing at the lap's end
    }

    // The stop leaves the animated property at 0; a Scale property that the lap leaves gets
    // its 1 back, so the stage does not stay flattened.
    void leavingAScalePropertySetsItBackTo1_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QVector3D>("scale"); // right after the second double-click
        QTest::addColumn<QVector3D>("position");
        QTest::newRow("Scale.X to Position.X") << 7 << 1 << QVector3D(1, 1, 1) << QVector3D(360, 0, 0);
        QTest::newRow("Scale.Y to Height") << 8 << 0 << QVector3D(1, 1, 1) << QVector3D(0, 0, 0);
        QTest::newRow("Scale.Z to Scale.X") << 9 << 7 << QVector3D(360, 1, 1) << QVector3D(0, 0, 0);
        QTest::newRow("Scale.Y again restarts it") << 8 << 8 << QVector3D(1, 360, 1) << QVector3D(0, 0, 0);
        QTest::newRow("Position.Y stays at 0") << 2 << 9 << QVector3D(1, 1, 360) << QVector3D(0, 0, 0);
    }
    void leavingAScalePropertySetsItBackTo1()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QVector3D, scale);
        QFETCH(QVector3D, position);
        doubleClickItem(windows.tools->propertyList, from);
        clock->advance(2.5);
        doubleClickItem(windows.tools->propertyList, to);
        QCOMPARE(layerScale(), scale);
        QCOMPARE(windows.viewer->stageLayer->position()->point(), position);
        clock->advance(0.5);
        QVERIFY(lap->running());
    }

    void withNothingSelectedTheLapStaysStoppedAndTheStageShowsAgainLater()
    {
        const QColor background(0x40, 0x60, 0x80);
        windows.viewer->setColor(background.rgba());
        windows.viewer->loadPicture(dir.filePath("white.png"));
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker
        QListWidget* list = windows.tools->propertyList;
        doubleClickItem(list, 7); // Scale.X
        clock->advance(1.0);
        // Ctrl+click takes the selection away; then the Open button's call finds none.
        clickAt(itemPoint(list, 7), Qt::ControlModifier);
        QVERIFY(list->selectedItems().isEmpty());
        windows.tools->restartLap();
        QVERIFY(!lap->running());
        QCOMPARE(lap->propertyName(), QStringLiteral("Scale.X"));
        QCOMPARE(layerScale(), QVector3D(0, 1, 1));
        clock->advance(1.0);
        QCOMPARE(layerScale(), QVector3D(0, 1, 1));
        // Flattened into the plane x = 0, which holds the camera: the stage is seen edge-on.
        QImage frame = windows.viewer->grabFrame();
        QCOMPARE(centrePixel(frame), background);

        // Back to the Y turn: the scale is 1 again and the cube shows.
        doubleClickItem(list, 5);
        QVERIFY(lap->running());
        QCOMPARE(layerScale(), QVector3D(1, 1, 1));
        frame = windows.viewer->grabFrame();
        QVERIFY2(centrePixel(frame) != background, qPrintable(centrePixel(frame).name()));
        windows.viewer->setColor(White);
    }

    void errorsInTheSwitchAreDropped()
    {
        // A name that leads nowhere: the lap runs on, writing nothing, and no error surfaces.
        auto* odd = new QListWidgetItem(QStringLiteral("Opacity"), windows.tools->propertyList);
        windows.tools->propertyList->setCurrentItem(odd);
        windows.tools->restartLap();
        QCOMPARE(lap->propertyName(), QStringLiteral("Opacity"));
        QVERIFY(lap->running());
        QVERIFY(!lap->hasTarget());
        clock->advance(1.0);
        delete odd;
    }

    // ---- The easing ----

    void clickSetsTheEasingWithoutRestart_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<EasingCurve>("easing");
        const EasingCurve table[] = {
            EasingCurve::Linear,   EasingCurve::Cubic,     EasingCurve::Back,
            EasingCurve::Bounce,   EasingCurve::Circular,  EasingCurve::Elastic,
            EasingCurve::Exponential, EasingCurve::Quadratic, EasingCurve::Quartic,
            EasingCurve::Quintic,  EasingCurve::Sinusoidal};
        for (int row = 0; row < 11; ++row)
            QTest::addRow("easing list, %s", qPrintable(windows.tools->easingList->item(row)->text()))
                << "ListBox2" << row << table[row];
        QTest::newRow("property list, Height") << "ListBox1" << 0 << EasingCurve::Linear;
        QTest::newRow("property list, Width") << "ListBox1" << 10 << EasingCurve::Sinusoidal;
        QTest::newRow("property list, Scale.Y") << "ListBox1" << 8 << EasingCurve::Quartic;
    }
    void clickSetsTheEasingWithoutRestart()
    {
        QFETCH(QString, list);
        QFETCH(int, row);
        QFETCH(EasingCurve, easing);
        clock->advance(1.0);
        clickAt(itemPoint(windows.tools->findChild<QListWidget*>(list), row));
        QCOMPARE(lap->interpolation(), easing);
        QCOMPARE(lap->propertyName(), QStringLiteral("RotationAngle.Y")); // a click picks no property
        QCOMPARE(lap->currentTime(), 1.0);                                 // nor restarts the lap
        clock->advance(1.0);
        const float expected = float(360.0 * interpolate(easing, EasingMode::Out, 1.0 - 2.0 / 5.0));
        QVERIFY(qAbs(windows.viewer->stageLayer->rotationAngle()->y() - expected) < 0.01f);
    }

    void itemOutsideTheTableChangesNothing()
    {
        lap->setInterpolation(EasingCurve::Bounce);
        QListWidget longer;
        for (int i = 0; i < 13; ++i)
            longer.addItem(QString::number(i));
        windows.tools->onEasingClicked(longer.item(11));
        windows.tools->onEasingClicked(longer.item(12));
        windows.tools->onEasingClicked(nullptr);
        QListWidgetItem loose(QStringLiteral("in no list"));
        windows.tools->onEasingClicked(&loose);
        QCOMPARE(lap->interpolation(), EasingCurve::Bounce);
    }

    // ---- The lap's duration ----

    void lapDurationFromTheSpinBox()
    {
        QSpinBox* spin = windows.tools->lapSecondsBox;
        spin->setFocus();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 10);
        QCOMPARE(lap->duration(), 10.0);
        // Every lap now lasts 10 seconds: half-way at 5 s, over at 10 s.
        lap->setEnabled(false);
        lap->setEnabled(true);
        const float half = float(360.0 * interpolate(EasingCurve::Circular, EasingMode::Out, 0.5));
        clock->advance(5.0);
        QVERIFY2(qAbs(windows.viewer->stageLayer->rotationAngle()->y() - half) < 0.01f,
                 qPrintable(QString::number(windows.viewer->stageLayer->rotationAngle()->y())));
        clock->advance(4.99999);
        QVERIFY(windows.viewer->stageLayer->rotationAngle()->y() < 5.0f);
        clock->advance(0.00002);
        QVERIFY(windows.viewer->stageLayer->rotationAngle()->y() > 355.0f);

        // The spin box's floor: 1 second.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(lap->duration(), 1.0);
    }

    // ---- The size sliders ----

    void sliderDragSizesTheStagedShapeAndTheHeldSize()
    {
        // The depth slider out of step with the held size, set while the viewer would.
        windows.viewer->settingSliders = true;
        windows.tools->depthSlider->setValue(4.0f);
        windows.viewer->settingSliders = false;
        QCOMPARE(windows.viewer->cube->depth(), 10.0f);

        QList<float> heightsSeen;
        const auto c = connect(windows.tools->heightSlider, &FloatSlider::changed,
                               [&] { heightsSeen << windows.viewer->cube->height(); });
        dragSlider(windows.tools->heightSlider, 0.2);
        disconnect(c);
        const float height = windows.tools->heightSlider->value();
        QVERIFY2(qAbs(height - 5.0f) < 0.5f, qPrintable(QString::number(height)));
        QVERIFY(heightsSeen.size() > 1); // followed while dragging
        // All three sliders' values, whichever one moved.
        QCOMPARE(windows.viewer->cube->size(), QVector3D(10, height, 4));
        QCOMPARE(windows.viewer->heldDepth, 4.0f);
        QCOMPARE(windows.viewer->heldHeight, height);
        QCOMPARE(windows.viewer->heldWidth, 10.0f);
        // The next shape staged gets the held size.
        windows.viewer->stageSphere();
        QCOMPARE(windows.viewer->sphere->size(), QVector3D(10, height, 4));
    }

    void thinShapeLeavesItsSliderAtTheMinimum_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QVector3D>("held"); // width, height, depth after a drag of the width slider
        QTest::newRow("disk: height") << 4 << QVector3D(0, 0.01f, 10);
        QTest::newRow("plane: depth") << 6 << QVector3D(0, 10, 0.01f);
    }
    void thinShapeLeavesItsSliderAtTheMinimum()
    {
        QFETCH(int, code);
        QFETCH(QVector3D, held);
        code == 4 ? windows.viewer->stageDisk() : windows.viewer->stagePlane();
        Shape3D* thin = code == 4 ? static_cast<Shape3D*>(windows.viewer->disk) : windows.viewer->plane;
        // Staging told the sliders 0.001, which they hold as 0.01; the held size is untouched.
        QCOMPARE(windows.viewer->heldHeight, 10.0f);
        QCOMPARE(windows.viewer->heldDepth, 10.0f);

        dragSlider(windows.tools->widthSlider, 0.5);
        const float width = windows.tools->widthSlider->value();
        QCOMPARE(windows.viewer->heldWidth, width);
        QCOMPARE(windows.viewer->heldHeight, held.y());
        QCOMPARE(windows.viewer->heldDepth, held.z());
        QCOMPARE(thin->width(), width);
        QCOMPARE(code == 4 ? thin->height() : thin->depth(), 0.001f); // still held flat
        // The cube staged next is that thin until the slider is raised.
        windows.viewer->stageCube();
        QCOMPARE(windows.viewer->cube->size(), QVector3D(width, held.y(), held.z()));
    }

    void slidersIgnoredWhileTheViewerStagesOrWithNothingStaged_data()
    {
        QTest::addColumn<bool>("staging");
        QTest::newRow("while staging") << true;
        QTest::newRow("nothing staged") << false;
    }
    void slidersIgnoredWhileTheViewerStagesOrWithNothingStaged()
    {
        QFETCH(bool, staging);
        if (staging) {
            windows.viewer->settingSliders = true;
        } else {
            windows.viewer->cube->setTag(0); // a picture loaded with nothing staged shelves all
            windows.viewer->loadPicture(dir.filePath("white.png"));
            QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker
            QCOMPARE(windows.viewer->stageLayer->childrenCount(), 2);
        }
        dragSlider(windows.tools->depthSlider, 0.8);
        QVERIFY(windows.tools->depthSlider->value() > 15.0f);
        QCOMPARE(windows.viewer->heldDepth, 10.0f);
        QCOMPARE(windows.viewer->cube->depth(), staging ? 10.0f : 1.0f);
        windows.viewer->settingSliders = false;
    }

    // ---- The pads ----

    void padClickStepsTheStage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("property");
        QTest::addColumn<float>("start");
        QTest::addColumn<float>("after");
        QTest::newRow("up") << "SBUp" << "Position.Y" << 0.0f << -1.0f;
        QTest::newRow("down") << "SBDown" << "Position.Y" << 2.5f << 3.5f;
        QTest::newRow("left") << "SBLeft" << "Position.X" << 0.0f << -1.0f;
        QTest::newRow("right") << "SBRight" << "Position.X" << -1.0f << 0.0f;
        QTest::newRow("turn up, below 0") << "ROTATEUP" << "RotationAngle.X" << 1.0f << -1.0f;
        QTest::newRow("turn down, past 360") << "ROTATEDOWN" << "RotationAngle.X" << 359.0f << 361.0f;
        QTest::newRow("turn left") << "ROTATELEFT" << "RotationAngle.Y" << 720.0f << 722.0f;
        QTest::newRow("turn right, below 0") << "ROTATERIGHT" << "RotationAngle.Y" << 0.5f << -1.5f;
        // The sum is kept as a float: a unit step is lost at 2^24.
        QTest::newRow("large, float kept") << "SBRight" << "Position.X" << 16777216.0f << 16777216.0f;
    }
    void padClickStepsTheStage()
    {
        QFETCH(QString, button);
        QFETCH(QString, property);
        QFETCH(float, start);
        QFETCH(float, after);
        doubleClickItem(windows.tools->propertyList, 3); // the lap on Position.Z, out of these rows' way
        Point3D* target = property.startsWith("Position") ? windows.viewer->stageLayer->position()
                                                              : windows.viewer->stageLayer->rotationAngle();
        const bool onX = property.endsWith(".X");
        onX ? target->setX(start) : target->setY(start);
        clickIn(windows.tools->findChild<PadButton*>(button), {0.5, 0.5});
        QCOMPARE(layerValue(property), after);
        clock->advance(0.5); // lasting while the lap runs elsewhere
        QCOMPARE(layerValue(property), after);
    }

    void repeatedPadClicks()
    {
        // Three up-moves: three units up on the screen.
        for (int i = 0; i < 3; ++i)
            clickIn(windows.tools->moveUpButton, {0.5, 0.5});
        QCOMPARE(windows.viewer->stageLayer->position()->y(), -3.0f);
        // 180 down-turns: a full turn about X, kept as 360.
        for (int i = 0; i < 180; ++i)
            clickIn(windows.tools->turnDownButton, {0.5, 0.5});
        QCOMPARE(windows.viewer->stageLayer->rotationAngle()->x(), 360.0f);
        // A click on a chevron acts as one on its button.
        clickIn(windows.tools->moveUpChevron, {0.5, 0.5});
        QCOMPARE(windows.viewer->stageLayer->position()->y(), -4.0f);
    }

    void heldPadButtonRepeats()
    {
        int clicks = 0;
        const auto c = connect(windows.tools->moveRightButton, &PadButton::clicked, [&] { ++clicks; });
        const QPoint p = inTools(windows.tools->moveRightButton, windows.tools->moveRightButton->rect().center());
        QTest::mousePress(tools(), Qt::LeftButton, {}, p);
        QTRY_VERIFY_WITH_TIMEOUT(clicks >= 3, 10000); // repeats come while it is held
        QTest::mouseRelease(tools(), Qt::LeftButton, {}, p);
        disconnect(c);
        // Every click, repeated or not, moved the stage one step.
        QCOMPARE(windows.viewer->stageLayer->position()->x(), float(clicks));
    }

    void turnsOnTheAnimatedAngleDoNotLast()
    {
        // The lap runs on the Y turn (the start setting).
        clock->advance(1.0);
        const float before = windows.viewer->stageLayer->rotationAngle()->y();
        clickIn(windows.tools->turnLeftButton, {0.5, 0.5});
        clickIn(windows.tools->turnLeftButton, {0.5, 0.5});
        QCOMPARE(windows.viewer->stageLayer->rotationAngle()->y(), before + 4.0f);
        clickIn(windows.tools->turnRightButton, {0.5, 0.5});
        clickIn(windows.tools->turnUpButton, {0.5, 0.5});
        clickIn(windows.tools->moveLeftButton, {0.5, 0.5});
        clock->advance(0.25);
        // The next frame sets the Y turn where the lap stands; the X turn and the move stay.
        const float lapValue = lap->valueAtProgress(1.25 / 5.0);
        QCOMPARE(windows.viewer->stageLayer->rotationAngle()->y(), lapValue);
        QCOMPARE(windows.viewer->stageLayer->rotationAngle()->x(), -2.0f);
        QCOMPARE(windows.viewer->stageLayer->position()->x(), -1.0f);
    }

    // ---- The colour controls ----

    void colourGoesToTheChosenTarget_data()
    {
        QTest::addColumn<bool>("lights");
        QTest::addColumn<QString>("where");  // the strip or the square
        QTest::addColumn<QPointF>("point");  // as fractions of the widget
        QTest::addColumn<QColor>("colour");  // about what the box then shows
        // The square starts saturated at hue 0 (red) and half luminance.
        QTest::newRow("background, square: red") << false << "ColorQuad1" << QPointF(1, 0.5) << QColor(Qt::red);
        QTest::newRow("background, strip: blue") << false << "ColorPicker1" << QPointF(0, 2.0 / 3) << QColor(Qt::blue);
        QTest::newRow("lights, strip: green") << true << "ColorPicker1" << QPointF(0, 1.0 / 3) << QColor(Qt::green);
        QTest::newRow("lights, square: red") << true << "ColorQuad1" << QPointF(1, 0.5) << QColor(Qt::red);
        QTest::newRow("lights, square: black") << true << "ColorQuad1" << QPointF(0.3, 1) << QColor(Qt::black);
    }
    void colourGoesToTheChosenTarget()
    {
        QFETCH(bool, lights);
        QFETCH(QString, where);
        QFETCH(QPointF, point);
        QFETCH(QColor, colour);
        windows.viewer->setColor(0xFF808080); // a grey background: lights and background both white would hide a mix-up
        const Argb keptColourSource = windows.viewer->backgroundMaterial->color();
        for (Light* l : allLights())
            l->setColor(White);
        windows.tools->colourSquare->setHue(0);
        windows.tools->colourSquare->setSat(1);
        windows.tools->colourSquare->setLum(0.5);
        windows.viewer->loadPicture(dir.filePath("white.png"));
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker
        const QImage before = windows.viewer->grabFrame();

        // Choosing the target alone changes nothing.
        clickIn(lights ? static_cast<QWidget*>(windows.tools->lightsRadio) : windows.tools->backgroundRadio, {0.1, 0.5});
        QCOMPARE(windows.tools->lightsRadio->isChecked(), lights);
        QCOMPARE(windows.viewer->color(), 0xFF808080u);
        for (Light* l : allLights())
            QCOMPARE(l->color(), White);

        clickIn(windows.tools->findChild<QWidget*>(where), point);

        const Argb box = windows.tools->colourSwatch->color();
        QCOMPARE(box, windows.tools->colourSquare->color());
        const QColor shown = QColor::fromRgba(box);
        QVERIFY2(shown.alpha() == 255 && qAbs(shown.red() - colour.red()) < 12 &&
                     qAbs(shown.green() - colour.green()) < 12 && qAbs(shown.blue() - colour.blue()) < 12,
                 qPrintable(shown.name()));
        const QImage after = windows.viewer->grabFrame();
        if (!lights) {
            QCOMPARE(windows.viewer->color(), box);
            QCOMPARE(windows.viewer->backgroundMaterial->color(), box);
            for (Light* l : allLights())
                QCOMPARE(l->color(), White);
            QCOMPARE(cornerPixel(after).rgba(), box);
            QCOMPARE(centrePixel(after), centrePixel(before)); // the lit shape as it was
        } else {
            QCOMPARE(windows.viewer->color(), 0xFF808080u);
            QCOMPARE(windows.viewer->backgroundMaterial->color(), keptColourSource);
            for (Light* l : allLights())
                QCOMPARE(l->color(), box);
            QCOMPARE(cornerPixel(after), cornerPixel(before));
            // The white picture shows in the lights' colour: black leaves it dark.
            const QColor c = centrePixel(after);
            QVERIFY2(qAbs(c.red() - colour.red()) < 100 && qAbs(c.green() - colour.green()) < 100 &&
                         qAbs(c.blue() - colour.blue()) < 100 && (colour != Qt::black || c.value() < 30),
                     qPrintable(c.name()));
        }
        for (Light* l : allLights())
            l->setColor(White);
        windows.viewer->setColor(White);
    }

    void colourAppliedIsTheBoxsAtRelease()
    {
        // Dragged through the square: the colour where the pointer is let go is applied.
        clickIn(windows.tools->backgroundRadio, {0.1, 0.5});
        windows.tools->colourSquare->setHue(0.5);
        QWidget* quad = windows.tools->colourSquare;
        const QPoint from = inTools(quad, QPoint(2, 2)), to = inTools(quad, QPoint(quad->width() - 1, quad->height() / 2));
        QTest::mousePress(tools(), Qt::LeftButton, {}, from);
        QTest::mouseMove(tools(), (from + to) / 2);
        QCOMPARE(windows.viewer->color(), White); // nothing applied while dragging
        QTest::mouseRelease(tools(), Qt::LeftButton, {}, to);
        QCOMPARE(windows.viewer->color(), windows.tools->colourSwatch->color());
        QCOMPARE(windows.viewer->color(), windows.tools->colourSquare->color());
        QVERIFY(windows.viewer->color() != White);
        windows.viewer->setColor(White);
    }

    // Background first, then lights: the pair of pictures of the README.
    void backgroundThenLights()
    {
        // The cube with its own picture again, turned a little way into its lap.
        windows.viewer->cubeMaterial->setTexture(QImage(QStringLiteral(":/textures/texture1.png")));
        clock->advance(2.2);
        for (QLineEdit* entry : windows.tools->findChildren<QLineEdit*>())
            entry->deselect(); // no selection left over from the spin box tests in the picture
        clickIn(windows.tools->backgroundRadio, {0.1, 0.5});
        clickIn(windows.tools->hueStrip, {0.5, 0.58}); // a blue hue
        clickIn(windows.tools->colourSquare, {0.8, 0.7});    // fairly saturated, dark
        const Argb background = windows.tools->colourSwatch->color();
        QCOMPARE(windows.viewer->color(), background);
        saveShot(QStringLiteral("colour-background.png"));

        clickIn(windows.tools->lightsRadio, {0.1, 0.5});
        QCOMPARE(windows.viewer->color(), background);
        clickIn(windows.tools->hueStrip, {0.5, 0.08}); // orange
        clickIn(windows.tools->colourSquare, {1.0, 0.45});
        const Argb light = windows.tools->colourSwatch->color();
        QVERIFY(light != background);
        for (Light* l : allLights())
            QCOMPARE(l->color(), light);
        QCOMPARE(windows.viewer->color(), background);
        saveShot(QStringLiteral("colour-lights.png"));
        for (Light* l : allLights())
            l->setColor(White);
        windows.viewer->setColor(White);
    }

    void cleanupTestCase() { destroyWindowSet(windows); }
};

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    // The music is not what these tests are about: the player plays silently.
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    QStringList reported;
    setErrorReporter([&](const QString& m) { reported << m; });
    TestControls t;
    const int rc = QTest::qExec(&t, argc, argv);
    if (!reported.isEmpty())
        qWarning() << "errors reported:" << reported;
    return rc || !reported.isEmpty();
}

#include "tst_controls.moc"

