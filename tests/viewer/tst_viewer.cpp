// The viewer inside the real window set, drawn by the real renderer under Xvfb: the shelf and
// the stage, picture loading, the caption, and the viewer's show and close.
#include "platform/render/DefaultTextures.h"
#include "app/Application.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/render/RenderList.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"
#include "platform/imaging/PicturePrefetch.h"
#include "imaging/Fixtures.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The window set under test, made by createWindowSet().
static WindowSet windows;

namespace {
// A WAV file of silence, `ms` long.
void writeSilence(const QString& path, int ms)
{
    const quint32 rate = 8000, samples = rate * ms / 1000;
    QByteArray d;
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) d.append(char(v >> (8 * i))); };
    auto u16 = [&](quint16 v) { d.append(char(v)); d.append(char(v >> 8)); };
    d.append("RIFF"); u32(36 + samples * 2); d.append("WAVEfmt "); u32(16); u16(1); u16(1); u32(rate);
    u32(rate * 2); u16(2); u16(16); d.append("data"); u32(samples * 2);
    d.append(QByteArray(int(samples * 2), '\0'));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(d);
}

QString writePicture(const QDir& dir, const QString& name, QColor colour)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    img.save(path);
    return path;
}
}

class TestViewer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString redPicture, bluePicture, notAPicture;

    QList<Shape3D*> shapes() const
    {
        return {windows.viewer->cube, windows.viewer->sphere, windows.viewer->cone, windows.viewer->roundCube,
                windows.viewer->disk, windows.viewer->text3D, windows.viewer->plane};
    }
    using Handler = void (ViewerWindow::*)();
    QList<Handler> handlers() const
    {
        return {&ViewerWindow::stageCube,      &ViewerWindow::stageSphere, &ViewerWindow::stageCone,
                &ViewerWindow::stageRoundCube, &ViewerWindow::stageDisk,   &ViewerWindow::stageText3D,
                &ViewerWindow::stagePlane};
    }
    // Where a world point shows in the view, in the view's pixels.
    QPoint onScreen(const QVector3D& world) const
    {
        const QSize size = windows.viewer->viewWindow()->size();
        const QVector3D ndc = Camera::viewProjection(size).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * size.width()), int((1 - ndc.y()) / 2 * size.height()));
    }
    QRgb centrePixel()
    {
        const QImage frame = windows.viewer->grabFrame();
        return frame.pixel(frame.width() / 2, frame.height() / 2);
    }

private slots:
    void initTestCase()
    {
        // The stage stands still unless a test steps its clock.
        FrameClock::instance()->setAutoAdvance(false);
        redPicture = writePicture(dir.path(), "red.png", Qt::red);
        bluePicture = writePicture(dir.path(), "blue.bmp", Qt::blue);
        notAPicture = dir.filePath("song.jpg");
        writeSilence(notAPicture, 100);
        windows = createWindowSet();
        showMainWindow(windows);
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
    }

    void init()
    {
        windows.viewer->heldDepth = windows.viewer->heldHeight = windows.viewer->heldWidth = 10.0f;
        windows.viewer->stageLayer->position()->setPoint({});
        windows.viewer->stageLayer->rotationAngle()->setX(0);
        windows.viewer->stageCube();
    }

    void createdAsDesigned()
    {
        // Set at creation and kept: the 3D text's size and turn, the held disk and plane sizes.
        QCOMPARE(windows.viewer->text3D->size(), QVector3D(1, 1, 1));
        QCOMPARE(windows.viewer->text3D->rotationAngle()->y(), 352.69086f);
        QCOMPARE(windows.viewer->text3D->materialBackSource(), windows.viewer->coneMaterial);
        QCOMPARE(windows.viewer->text3D->materialShaftSource(), windows.viewer->sphereMaterial);
        windows.viewer->disk->setHeight(5);
        windows.viewer->plane->setDepth(5);
        QCOMPARE(windows.viewer->disk->height(), 0.001f);
        QCOMPARE(windows.viewer->plane->depth(), 0.001f);
        QCOMPARE(windows.viewer->captionLayer->fillColor(), 0xFFFFFFFFu);
        // Each shape's own default picture, exactly as painted (the resources hold it raw).
        const LitMaterial* defaults[] = {windows.viewer->cubeMaterial, windows.viewer->sphereMaterial,
                                         windows.viewer->coneMaterial, windows.viewer->roundCubeMaterial,
                                         windows.viewer->planeMaterial, windows.viewer->diskMaterial,
                                         windows.viewer->textMaterial};
        for (int i = 0; i < DefaultTextures::Count; ++i)
            QVERIFY2(defaults[i]->texture() == DefaultTextures::paint(i + 1).convertToFormat(QImage::Format_RGBX8888), qPrintable(QString::number(i + 1)));
        // The stage's children: the style element, the animation, the staged shape last.
        QCOMPARE(windows.viewer->stageLayer->childrenCount(), 3);
        QVERIFY(windows.viewer->stageLayer->child(0)->componentName().isEmpty());
        QCOMPARE(windows.viewer->stageLayer->child(1), windows.viewer->stageLap);
        QCOMPARE(windows.viewer->stageLayer->child(2), windows.viewer->cube);
    }

    void stagingEachShape_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QVector3D>("size");
        QTest::addColumn<QVector3D>("sliders"); // depth, height, width as the sliders show them
        const QVector3D ten(10, 10, 10);
        QTest::newRow("cube") << 0 << ten << ten;
        QTest::newRow("sphere") << 1 << ten << ten;
        QTest::newRow("cone") << 2 << ten << ten;
        QTest::newRow("round cube") << 3 << ten << ten;
        // The slider's minimum is 0.01: the disk's 0.001 height shows as 0.01.
        QTest::newRow("disk") << 4 << QVector3D(10, 0.001f, 10) << QVector3D(10, 0.01f, 10);
        QTest::newRow("3D text") << 5 << ten << ten;
        QTest::newRow("plane") << 6 << QVector3D(10, 10, 0.001f) << QVector3D(0.01f, 10, 10);
    }
    void stagingEachShape()
    {
        QFETCH(int, code);
        QFETCH(QVector3D, size);
        QFETCH(QVector3D, sliders);
        Shape3D* staged = shapes()[code];
        // While the sliders are set, stagedShape still holds the previous code.
        QList<int> codesSeen;
        const auto c = connect(windows.tools->heightSlider, &FloatSlider::changed, [&] { codesSeen << int(windows.show->stagedShape); });
        (windows.viewer->*handlers()[code])();
        disconnect(c);
        if (!codesSeen.isEmpty())
            QCOMPARE(codesSeen.first(), 0);
        // Twice: to the shelf and straight back.
        (windows.viewer->*handlers()[code])();

        QCOMPARE(int(windows.show->stagedShape), code);
        QCOMPARE(staged->parent3D(), windows.viewer->stageLayer);
        QCOMPARE(windows.viewer->stageLayer->child(windows.viewer->stageLayer->childrenCount() - 1), staged);
        QCOMPARE(staged->tag(), 1);
        QCOMPARE(staged->size(), size);
        QCOMPARE(staged->position()->point(), QVector3D(0, 0, 2.5f));
        QCOMPARE(QVector3D(windows.tools->depthSlider->value(), windows.tools->heightSlider->value(), windows.tools->widthSlider->value()),
                 sliders);
        // The sliders' handler did nothing while the viewer set them: the held size stays.
        QCOMPARE(windows.viewer->heldHeight, 10.0f);
        QCOMPARE(windows.viewer->heldDepth, 10.0f);
        QVERIFY(!windows.viewer->settingSliders);
        for (Shape3D* s : shapes()) {
            if (s == staged)
                continue;
            QCOMPARE(s->tag(), 0);
            QCOMPARE(s->parent3D(), static_cast<Object3D*>(windows.viewer->scene()));
            QCOMPARE(s->position()->y(), 8.33f);
        }
        QVERIFY(windows.viewer->stageLap->running());
    }

    void doubleClickOnTheShelfStagesThatShape()
    {
        // A small staged shape keeps the stage clear of the shelf.
        windows.viewer->heldDepth = windows.viewer->heldHeight = windows.viewer->heldWidth = 0.5f;
        windows.viewer->stageCube();
        QWindow* view = windows.viewer->viewWindow();
        const QList<int> order{1, 2, 3, 6, 4, 5, 0}; // shelf order after the cube, then the cube
        for (int code : order) {
            Shape3D* s = shapes()[code];
            QCOMPARE(s->tag(), 0);
            QTest::mouseDClick(view, Qt::LeftButton, {}, onScreen(s->absolutePosition()));
            QTRY_COMPARE(int(windows.show->stagedShape), code);
            QCOMPARE(s->tag(), 1);
        }
        // The staged shape itself: staged again.
        Shape3D* cube = windows.viewer->cube;
        cube->position()->setX(0.3f);
        QTest::mouseDClick(view, Qt::LeftButton, {}, onScreen(cube->absolutePosition()));
        QTRY_COMPARE(cube->position()->x(), 0.0f);
    }

    // A picture is decoded on the imaging worker: loadPicture returns at once, with a busy
    // pointer; the picture goes onto the texture of the shape staged at the call, even when
    // another is staged meanwhile; a later call replaces one still waiting, and a failure
    // changes nothing. The pointer comes back after each.
    void pictureDecodedOffTheUiThread()
    {
        // Noise compresses badly: a decode of some hundred milliseconds.
        const QString big = dir.filePath("noise.png");
        if (!QFile::exists(big)) {
            QImage noise(3000, 2000, QImage::Format_RGB32);
            quint32 x = 2463534242u;
            for (int y = 0; y < noise.height(); ++y) {
                auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
                for (int i = 0; i < noise.width(); ++i) {
                    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                    row[i] = 0xff000000u | (x & 0xffffffu);
                }
            }
            QVERIFY(noise.save(big, "PNG", 100));
        }
        const auto busy = [] {
            return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        };
        ViewerWindow* viewer = windows.viewer;
        viewer->stageCube();
        LitMaterial* cube = viewer->cubeMaterial;
        LitMaterial* sphere = viewer->sphereMaterial;
        const quint64 cubeVersion = cube->textureVersion();
        const quint64 sphereVersion = sphere->textureVersion();

        viewer->loadPicture(big);
        QVERIFY(viewer->isLoadingPicture());
        QVERIFY(busy());
        QCOMPARE(cube->textureVersion(), cubeVersion);
        viewer->stageSphere();
        QTRY_VERIFY(!viewer->isLoadingPicture());
        QVERIFY(!busy());
        QCOMPARE(cube->textureVersion(), cubeVersion + 1);
        QCOMPARE(cube->texture().size(), QSize(2048, 1365)); // fitted to the texture edge
        QCOMPARE(sphere->textureVersion(), sphereVersion);
        QCOMPARE(viewer->sphere->tag(), 1); // the sphere stays staged

        // The noise again, then the red picture before the noise arrives: red it is.
        viewer->loadPicture(big);
        viewer->loadPicture(redPicture);
        QVERIFY(busy());
        QTRY_VERIFY(!viewer->isLoadingPicture());
        QTRY_VERIFY(!viewer->picturePrefetch()->isDecoding());
        QTest::qWait(50); // a dropped result would have been posted by now
        QCOMPARE(sphere->textureVersion(), sphereVersion + 1);
        QCOMPARE(QColor(sphere->texture().pixel(5, 5)), QColor(Qt::red));
        QVERIFY(!busy());

        // What does not decode changes nothing.
        viewer->loadPicture(notAPicture);
        QVERIFY(busy());
        QTRY_VERIFY(!viewer->isLoadingPicture());
        QVERIFY(!busy());
        QCOMPARE(sphere->textureVersion(), sphereVersion + 1);
    }

    void loadPicture_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("texture");
        QTest::newRow("cube") << 0 << "red" << true << "LightMaterialSource1";
        QTest::newRow("cone, also the text's back") << 2 << "red" << true << "LightMaterialSource3";
        QTest::newRow("sphere, also the text's shaft") << 1 << "blue" << true << "LightMaterialSource2";
        QTest::newRow("disk: code 4") << 4 << "red" << true << "LightMaterialSource6";
        QTest::newRow("plane: code 6") << 6 << "blue" << true << "LightMaterialSource5";
        QTest::newRow("missing file") << 0 << "missing" << false << "LightMaterialSource1";
        QTest::newRow("not a picture") << 3 << "song" << false << "LightMaterialSource4";
        QTest::newRow("a folder") << 5 << "folder" << false << "LightMaterialSource7";
    }
    void loadPicture()
    {
        QFETCH(int, code);
        QFETCH(QString, file);
        QFETCH(bool, loads);
        QFETCH(QString, texture);
        const QString path = file == "red" ? redPicture : file == "blue" ? bluePicture
                             : file == "song" ? notAPicture : file == "folder" ? dir.path()
                                                                                : dir.filePath("none.png");
        (windows.viewer->*handlers()[code])();
        Shape3D* staged = shapes()[code];
        auto* material = windows.viewer->findChild<LitMaterial*>(texture);
        QCOMPARE(windows.viewer->textureForShape(Shape(code)), material);
        const quint64 version = material->textureVersion();
        // The stage's own place and turn are the motion controls'; a load leaves them.
        windows.viewer->stageLayer->position()->setX(3);
        windows.viewer->stageLayer->rotationAngle()->setX(30);
        staged->position()->setZ(1.0f);
        windows.viewer->heldWidth = 6.0f;

        windows.viewer->loadPicture(path);
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker

        QCOMPARE(material->textureVersion() != version, loads);
        if (loads) {
            const QColor expected = file == "red" ? QColor(Qt::red) : QColor(Qt::blue);
            QCOMPARE(material->texture().size(), QSize(64, 48));
            QCOMPARE(QColor(material->texture().pixel(5, 5)), expected);
            // Staged anew: back at the centre at the held size, the sliders told.
            QCOMPARE(staged->position()->z(), 2.5f);
            QCOMPARE(staged->width(), 6.0f);
            QCOMPARE(windows.tools->widthSlider->value(), 6.0f);
        } else {
            QCOMPARE(staged->position()->z(), 1.0f);
            QCOMPARE(staged->width(), 10.0f);
        }
        QCOMPARE(windows.viewer->stageLayer->position()->x(), 3.0f);
        QCOMPARE(windows.viewer->stageLayer->rotationAngle()->x(), 30.0f);
    }

    // Every type of the open dialog's picture filter goes onto the stage, the right way up.
    void everyPictureTypeLoadsOntoTheStage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QImage marked = fixtures::markedImage(80, 60);
        QTest::newRow("bmp") << "p.bmp" << fixtures::encode(marked, "bmp");
        QTest::newRow("ico") << "p.ico" << fixtures::encode(marked, "ico");
        QTest::newRow("jpg") << "p.jpg" << fixtures::encode(marked, "jpg", 95);
        QTest::newRow("jpeg") << "p.jpeg" << fixtures::encode(marked, "jpg", 95);
        QTest::newRow("png") << "p.png" << fixtures::encode(marked, "png");
        QTest::newRow("gif") << "p.gif" << fixtures::gif(marked);
        QTest::newRow("tif") << "p.tif" << fixtures::encode(marked, "tiff");
        QTest::newRow("wmp") << "p.wmp" << fixtures::hdPhoto(marked, dir.path());
    }
    void everyPictureTypeLoadsOntoTheStage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const QString path = dir.filePath(name);
        QVERIFY(fixtures::writeFile(path, bytes));
        windows.viewer->stageRoundCube();
        windows.viewer->loadPicture(path);
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker
        const QImage t = windows.viewer->roundCubeMaterial->texture();
        QCOMPARE(t.size(), QSize(80, 60));
        const QColor corner(t.pixel(3, 3)), opposite(t.pixel(76, 56));
        QVERIFY2(corner.red() > 200 && corner.green() < 60, qPrintable(corner.name())); // the red mark, top left
        QVERIFY2(opposite.green() > 200, qPrintable(opposite.name()));
        QCOMPARE(windows.viewer->roundCube->tag(), 1);
    }

    void loadPictureWithNothingStagedShelves()
    {
        windows.viewer->cube->setTag(0); // as if nothing had been staged
        windows.viewer->loadPicture(redPicture);
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker
        for (Shape3D* s : shapes())
            QCOMPARE(s->tag(), 0);
        QCOMPARE(windows.viewer->cube->position()->y(), 8.33f);
    }

    void captionCommittedNotTyped()
    {
        LineEdit* edit = windows.viewer->captionEdit;
        edit->setFocus();
        QCOMPARE(windows.viewer->text3D->text(), QStringLiteral("ABC"));
        QTest::keyClick(edit, Qt::Key_Return); // nothing edited: "ABC" stays
        QCOMPARE(windows.viewer->text3D->text(), QStringLiteral("ABC"));
        QTest::keyClicks(edit, "Hello");
        QCOMPARE(windows.viewer->text3D->text(), QStringLiteral("ABC")); // typed, not committed
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(windows.viewer->text3D->text(), QStringLiteral("Hello"));
        QCOMPARE(windows.viewer->text3D->size(), QVector3D(1, 1, 1)); // shelved: unit size

        // Staged, the text keeps the held size; an empty or blank commit gives an empty text.
        windows.viewer->stageText3D();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(windows.viewer->text3D->text(), QString());
        QCOMPARE(windows.viewer->text3D->size(), QVector3D(10, 10, 10));
        edit->setText(QStringLiteral("   "));
        QCOMPARE(windows.viewer->text3D->text(), QStringLiteral("   "));
        windows.viewer->grabFrame(); // a blank text draws without trouble
        edit->setText(QStringLiteral("ABC"));
    }

    void drawnFrame()
    {
        windows.viewer->loadPicture(redPicture); // onto the staged cube, facing the camera
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // decoded on the worker
        const QImage frame = windows.viewer->grabFrame();
        QCOMPARE(QColor(frame.pixel(5, 5)), QColor(Qt::white)); // the background
        const QColor centre(centrePixel());
        QVERIFY2(centre.red() > 150 && centre.red() > centre.green() + 60 && centre.red() > centre.blue() + 60,
                 qPrintable(centre.name()));

        for (Light* l : {windows.viewer->lowerLeftLight, windows.viewer->lowerRightLight, windows.viewer->upperRightLight, windows.viewer->upperLeftLight})
            l->setColor(0xFF000000);
        const QColor dark(centrePixel());
        QVERIFY2(dark.red() < 60 && dark.green() < 60 && dark.blue() < 60, qPrintable(dark.name()));
        for (Light* l : {windows.viewer->lowerLeftLight, windows.viewer->lowerRightLight, windows.viewer->upperRightLight, windows.viewer->upperLeftLight})
            l->setColor(0xFFFFFFFF);
    }

    void stageTurnsFrom360TowardsZero()
    {
        FrameClock* clock = FrameClock::instance();
        FloatAnimation* lap = windows.viewer->stageLap;
        QVERIFY(lap->running());
        lap->setEnabled(false);
        lap->setEnabled(true); // a lap from its beginning
        QCOMPARE(windows.viewer->stageLayer->rotationAngle()->y(), 360.0f);
        clock->advance(2.5);
        // Out-circular read backwards: 360 * sqrt(1 - (0.5 - 1)^2) at the half lap.
        QVERIFY(qAbs(windows.viewer->stageLayer->rotationAngle()->y() - 360.0f * std::sqrt(0.75f)) < 0.01f);
        clock->advance(2.49);
        QVERIFY(windows.viewer->stageLayer->rotationAngle()->y() < 40.0f);
        clock->advance(0.02); // the lap ends and the next begins at 360
        QVERIFY(windows.viewer->stageLayer->rotationAngle()->y() > 350.0f);
    }

    void escapeHidesStopsMusicAndTethering()
    {
        writeSilence(dir.filePath("long.wav"), 20000);
        windows.viewer->player->setFileName(dir.filePath("long.wav"));
        windows.viewer->player->play();
        QTRY_COMPARE(windows.viewer->player->state(), MediaPlayer::State::Playing);
        QVERIFY(windows.viewer->tetheringManager->enabled() && windows.viewer->tetheringProfile->enabled());

        QTest::keyClick(windows.viewer->viewWindow(), Qt::Key_Space);
        QVERIFY(windows.viewer->isVisible());
        QTest::keyClick(windows.viewer->viewWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!windows.viewer->isVisible());
        QCOMPARE(windows.viewer->player->state(), MediaPlayer::State::Stopped);
        QVERIFY(!windows.viewer->tetheringManager->enabled() && !windows.viewer->tetheringProfile->enabled());
        QVERIFY(windows.tools->isVisible());
    }

    void eachShowingDrawsAnIdentityAndStagesTheCube()
    {
        const QRegularExpression identity(QStringLiteral("^GlimmerlyApp1:(\\d+)$"));
        QSet<int> seen;
        for (int i = 0; i < 12; ++i) {
            windows.viewer->stageSphere();
            windows.viewer->close();
            QVERIFY(!windows.viewer->isVisible());
            windows.viewer->show();
            const auto m = identity.match(windows.viewer->tetheringProfile->text);
            QVERIFY2(m.hasMatch(), qPrintable(windows.viewer->tetheringProfile->text));
            const int n = m.captured(1).toInt();
            QVERIFY(n >= 0 && n <= 149);
            seen << n;
            QCOMPARE(int(windows.show->stagedShape), 0);
            QCOMPARE(windows.viewer->cube->tag(), 1);
            QVERIFY(windows.viewer->tetheringManager->enabled() && windows.viewer->tetheringProfile->enabled());
        }
        QVERIFY(seen.size() > 1); // drawn anew each time
        // Asking the shown viewer to show again runs no show handler.
        windows.viewer->stageSphere();
        windows.viewer->show();
        QCOMPARE(int(windows.show->stagedShape), 1);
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
    TestViewer t;
    const int rc = QTest::qExec(&t, argc, argv);
    if (!reported.isEmpty())
        qWarning() << "errors reported:" << reported;
    return rc || !reported.isEmpty();
}

#include "tst_viewer.moc"

