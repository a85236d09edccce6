// The viewer inside the real window set, drawn by the real renderer under Xvfb: the shelf and
// the stage, picture loading, the caption, and the viewer's show and close.
#include "app/Application.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/render/RenderList.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"
#include "imaging/Fixtures.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
        return {Glimmerly1->Cube1, Glimmerly1->Sphere1, Glimmerly1->Cone1, Glimmerly1->RoundCube1,
                Glimmerly1->Disk1, Glimmerly1->Text3D1, Glimmerly1->Plane1};
    }
    using Handler = void (TGlimmerly1::*)(QObject*);
    QList<Handler> handlers() const
    {
        return {&TGlimmerly1::Cube1DblClick,      &TGlimmerly1::Sphere1DblClick, &TGlimmerly1::Cone1DblClick,
                &TGlimmerly1::RoundCube1DblClick, &TGlimmerly1::Disk1DblClick,   &TGlimmerly1::Text3D1DblClick,
                &TGlimmerly1::Plane1DblClick};
    }
    // Where a world point shows in the view, in the view's pixels.
    QPoint onScreen(const QVector3D& world) const
    {
        const QSize size = Glimmerly1->viewWindow()->size();
        const QVector3D ndc = Camera::viewProjection(size).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * size.width()), int((1 - ndc.y()) / 2 * size.height()));
    }
    QRgb centrePixel()
    {
        const QImage frame = Glimmerly1->grabFrame();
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
        createWindowSet();
        showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(Glimmerly1));
    }

    void init()
    {
        Glimmerly1->HLDDEPTH = Glimmerly1->HLDHEIGHT = Glimmerly1->HLDWIDTH = 10.0f;
        Glimmerly1->Layer3D3->position()->setPoint({});
        Glimmerly1->Layer3D3->rotationAngle()->setX(0);
        Glimmerly1->Cube1DblClick(nullptr);
    }

    void createdAsDesigned()
    {
        // Set at creation and kept: the 3D text's size and turn, the held disk and plane sizes.
        QCOMPARE(Glimmerly1->Text3D1->size(), QVector3D(1, 1, 1));
        QCOMPARE(Glimmerly1->Text3D1->rotationAngle()->y(), 352.69086f);
        QCOMPARE(Glimmerly1->Text3D1->materialBackSource(), Glimmerly1->LightMaterialSource3);
        QCOMPARE(Glimmerly1->Text3D1->materialShaftSource(), Glimmerly1->LightMaterialSource2);
        Glimmerly1->Disk1->setHeight(5);
        Glimmerly1->Plane1->setDepth(5);
        QCOMPARE(Glimmerly1->Disk1->height(), 0.001f);
        QCOMPARE(Glimmerly1->Plane1->depth(), 0.001f);
        QCOMPARE(Glimmerly1->Layer3D4->fillColor(), 0xFFFFFFFFu);
        for (auto* m : {Glimmerly1->LightMaterialSource1, Glimmerly1->LightMaterialSource7})
            QCOMPARE(m->texture().size(), QSize(640, 480));
        // The stage's children: the style element, the animation, the staged shape last.
        QCOMPARE(Glimmerly1->Layer3D3->childrenCount(), 3);
        QVERIFY(Glimmerly1->Layer3D3->child(0)->componentName().isEmpty());
        QCOMPARE(Glimmerly1->Layer3D3->child(1), Glimmerly1->FloatAnimation1);
        QCOMPARE(Glimmerly1->Layer3D3->child(2), Glimmerly1->Cube1);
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
        // While the sliders are set, SHAPE_FLG still holds the previous code.
        QList<int> codesSeen;
        const auto c = connect(Control1->TrackBar2, &FloatSlider::changed, [&] { codesSeen << Glimmerly1->SHAPE_FLG; });
        (Glimmerly1->*handlers()[code])(nullptr);
        disconnect(c);
        if (!codesSeen.isEmpty())
            QCOMPARE(codesSeen.first(), 0);
        // Twice: to the shelf and straight back.
        (Glimmerly1->*handlers()[code])(nullptr);

        QCOMPARE(Glimmerly1->SHAPE_FLG, code);
        QCOMPARE(staged->parent3D(), Glimmerly1->Layer3D3);
        QCOMPARE(Glimmerly1->Layer3D3->child(Glimmerly1->Layer3D3->childrenCount() - 1), staged);
        QCOMPARE(staged->tag(), 1);
        QCOMPARE(staged->size(), size);
        QCOMPARE(staged->position()->point(), QVector3D(0, 0, 2.5f));
        QCOMPARE(QVector3D(Control1->TrackBar1->value(), Control1->TrackBar2->value(), Control1->TrackBar3->value()),
                 sliders);
        // The sliders' handler did nothing while the viewer set them: the held size stays.
        QCOMPARE(Glimmerly1->HLDHEIGHT, 10.0f);
        QCOMPARE(Glimmerly1->HLDDEPTH, 10.0f);
        QVERIFY(!Glimmerly1->SKIP_FLG);
        for (Shape3D* s : shapes()) {
            if (s == staged)
                continue;
            QCOMPARE(s->tag(), 0);
            QCOMPARE(s->parent3D(), static_cast<Object3D*>(Glimmerly1->scene()));
            QCOMPARE(s->position()->y(), 8.33f);
        }
        QVERIFY(Glimmerly1->FloatAnimation1->running());
    }

    void doubleClickOnTheShelfStagesThatShape()
    {
        // A small staged shape keeps the stage clear of the shelf.
        Glimmerly1->HLDDEPTH = Glimmerly1->HLDHEIGHT = Glimmerly1->HLDWIDTH = 0.5f;
        Glimmerly1->Cube1DblClick(nullptr);
        QWindow* view = Glimmerly1->viewWindow();
        const QList<int> order{1, 2, 3, 6, 4, 5, 0}; // shelf order after the cube, then the cube
        for (int code : order) {
            Shape3D* s = shapes()[code];
            QCOMPARE(s->tag(), 0);
            QTest::mouseDClick(view, Qt::LeftButton, {}, onScreen(s->absolutePosition()));
            QTRY_COMPARE(Glimmerly1->SHAPE_FLG, code);
            QCOMPARE(s->tag(), 1);
        }
        // The staged shape itself: staged again.
        Shape3D* cube = Glimmerly1->Cube1;
        cube->position()->setX(0.3f);
        QTest::mouseDClick(view, Qt::LeftButton, {}, onScreen(cube->absolutePosition()));
        QTRY_COMPARE(cube->position()->x(), 0.0f);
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
        (Glimmerly1->*handlers()[code])(nullptr);
        Shape3D* staged = shapes()[code];
        auto* material = Glimmerly1->findChild<LitMaterial*>(texture);
        QCOMPARE(Glimmerly1->textureForShape(code), material);
        const quint64 version = material->textureVersion();
        // The stage's own place and turn are the motion controls'; a load leaves them.
        Glimmerly1->Layer3D3->position()->setX(3);
        Glimmerly1->Layer3D3->rotationAngle()->setX(30);
        staged->position()->setZ(1.0f);
        Glimmerly1->HLDWIDTH = 6.0f;

        Glimmerly1->LoadPicture(path);

        QCOMPARE(material->textureVersion() != version, loads);
        if (loads) {
            const QColor expected = file == "red" ? QColor(Qt::red) : QColor(Qt::blue);
            QCOMPARE(material->texture().size(), QSize(64, 48));
            QCOMPARE(QColor(material->texture().pixel(5, 5)), expected);
            // Staged anew: back at the centre at the held size, the sliders told.
            QCOMPARE(staged->position()->z(), 2.5f);
            QCOMPARE(staged->width(), 6.0f);
            QCOMPARE(Control1->TrackBar3->value(), 6.0f);
        } else {
            QCOMPARE(staged->position()->z(), 1.0f);
            QCOMPARE(staged->width(), 10.0f);
        }
        QCOMPARE(Glimmerly1->Layer3D3->position()->x(), 3.0f);
        QCOMPARE(Glimmerly1->Layer3D3->rotationAngle()->x(), 30.0f);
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
        Glimmerly1->RoundCube1DblClick(nullptr);
        Glimmerly1->LoadPicture(path);
        const QImage t = Glimmerly1->LightMaterialSource4->texture();
        QCOMPARE(t.size(), QSize(80, 60));
        const QColor corner(t.pixel(3, 3)), opposite(t.pixel(76, 56));
        QVERIFY2(corner.red() > 200 && corner.green() < 60, qPrintable(corner.name())); // the red mark, top left
        QVERIFY2(opposite.green() > 200, qPrintable(opposite.name()));
        QCOMPARE(Glimmerly1->RoundCube1->tag(), 1);
    }

    void loadPictureWithNothingStagedShelves()
    {
        Glimmerly1->Cube1->setTag(0); // as if nothing had been staged
        Glimmerly1->LoadPicture(redPicture);
        for (Shape3D* s : shapes())
            QCOMPARE(s->tag(), 0);
        QCOMPARE(Glimmerly1->Cube1->position()->y(), 8.33f);
    }

    void captionCommittedNotTyped()
    {
        LineEdit* edit = Glimmerly1->Edit1;
        edit->setFocus();
        QCOMPARE(Glimmerly1->Text3D1->text(), QStringLiteral("ABC"));
        QTest::keyClick(edit, Qt::Key_Return); // nothing edited: "ABC" stays
        QCOMPARE(Glimmerly1->Text3D1->text(), QStringLiteral("ABC"));
        QTest::keyClicks(edit, "Hello");
        QCOMPARE(Glimmerly1->Text3D1->text(), QStringLiteral("ABC")); // typed, not committed
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(Glimmerly1->Text3D1->text(), QStringLiteral("Hello"));
        QCOMPARE(Glimmerly1->Text3D1->size(), QVector3D(1, 1, 1)); // shelved: unit size

        // Staged, the text keeps the held size; an empty or blank commit gives an empty text.
        Glimmerly1->Text3D1DblClick(nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(Glimmerly1->Text3D1->text(), QString());
        QCOMPARE(Glimmerly1->Text3D1->size(), QVector3D(10, 10, 10));
        edit->setText(QStringLiteral("   "));
        QCOMPARE(Glimmerly1->Text3D1->text(), QStringLiteral("   "));
        Glimmerly1->grabFrame(); // a blank text draws without trouble
        edit->setText(QStringLiteral("ABC"));
    }

    void drawnFrame()
    {
        Glimmerly1->LoadPicture(redPicture); // onto the staged cube, facing the camera
        const QImage frame = Glimmerly1->grabFrame();
        QCOMPARE(QColor(frame.pixel(5, 5)), QColor(Qt::white)); // the background
        const QColor centre(centrePixel());
        QVERIFY2(centre.red() > 150 && centre.red() > centre.green() + 60 && centre.red() > centre.blue() + 60,
                 qPrintable(centre.name()));

        for (Light* l : {Glimmerly1->Light1, Glimmerly1->Light2, Glimmerly1->Light3, Glimmerly1->Light4})
            l->setColor(0xFF000000);
        const QColor dark(centrePixel());
        QVERIFY2(dark.red() < 60 && dark.green() < 60 && dark.blue() < 60, qPrintable(dark.name()));
        for (Light* l : {Glimmerly1->Light1, Glimmerly1->Light2, Glimmerly1->Light3, Glimmerly1->Light4})
            l->setColor(0xFFFFFFFF);
    }

    void stageTurnsFrom360TowardsZero()
    {
        FrameClock* clock = FrameClock::instance();
        FloatAnimation* lap = Glimmerly1->FloatAnimation1;
        QVERIFY(lap->running());
        lap->setEnabled(false);
        lap->setEnabled(true); // a lap from its beginning
        QCOMPARE(Glimmerly1->Layer3D3->rotationAngle()->y(), 360.0f);
        clock->advance(2.5);
        // Out-circular read backwards: 360 * sqrt(1 - (0.5 - 1)^2) at the half lap.
        QVERIFY(qAbs(Glimmerly1->Layer3D3->rotationAngle()->y() - 360.0f * std::sqrt(0.75f)) < 0.01f);
        clock->advance(2.49);
        QVERIFY(Glimmerly1->Layer3D3->rotationAngle()->y() < 40.0f);
        clock->advance(0.02); // the lap ends and the next begins at 360
        QVERIFY(Glimmerly1->Layer3D3->rotationAngle()->y() > 350.0f);
    }

    void escapeHidesStopsMusicAndTethering()
    {
        writeSilence(dir.filePath("long.wav"), 20000);
        Glimmerly1->MediaPlayer1->setFileName(dir.filePath("long.wav"));
        Glimmerly1->MediaPlayer1->play();
        QTRY_COMPARE(Glimmerly1->MediaPlayer1->state(), MediaPlayer::State::Playing);
        QVERIFY(Glimmerly1->TethMangr1->enabled() && Glimmerly1->TetheringAppProfile1->enabled());

        QTest::keyClick(Glimmerly1->viewWindow(), Qt::Key_Space);
        QVERIFY(Glimmerly1->isVisible());
        QTest::keyClick(Glimmerly1->viewWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!Glimmerly1->isVisible());
        QCOMPARE(Glimmerly1->MediaPlayer1->state(), MediaPlayer::State::Stopped);
        QVERIFY(!Glimmerly1->TethMangr1->enabled() && !Glimmerly1->TetheringAppProfile1->enabled());
        QVERIFY(Control1->isVisible());
    }

    void eachShowingDrawsAnIdentityAndStagesTheCube()
    {
        const QRegularExpression identity(QStringLiteral("^GlimmerlyApp1:(\\d+)$"));
        QSet<int> seen;
        for (int i = 0; i < 12; ++i) {
            Glimmerly1->Sphere1DblClick(nullptr);
            Glimmerly1->close();
            QVERIFY(!Glimmerly1->isVisible());
            Glimmerly1->show();
            const auto m = identity.match(Glimmerly1->TetheringAppProfile1->Text);
            QVERIFY2(m.hasMatch(), qPrintable(Glimmerly1->TetheringAppProfile1->Text));
            const int n = m.captured(1).toInt();
            QVERIFY(n >= 0 && n <= 149);
            seen << n;
            QCOMPARE(Glimmerly1->SHAPE_FLG, 0);
            QCOMPARE(Glimmerly1->Cube1->tag(), 1);
            QVERIFY(Glimmerly1->TethMangr1->enabled() && Glimmerly1->TetheringAppProfile1->enabled());
        }
        QVERIFY(seen.size() > 1); // drawn anew each time
        // Asking the shown viewer to show again runs no show handler.
        Glimmerly1->Sphere1DblClick(nullptr);
        Glimmerly1->show();
        QCOMPARE(Glimmerly1->SHAPE_FLG, 1);
    }

    void cleanupTestCase() { destroyWindowSet(); }
};

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    QStringList reported;
    setErrorReporter([&](const QString& m) { reported << m; });
    TestViewer t;
    const int rc = QTest::qExec(&t, argc, argv);
    if (!reported.isEmpty())
        qWarning() << "errors reported:" << reported;
    return rc || !reported.isEmpty();
}

#include "tst_viewer.moc"
