// The Open button, the slide show and the playlist in the real window set: pictures and audio
// files made here, the real (non-native) file dialog driven as a user drives it, frames read
// back from the real renderer under Xvfb.
//
// The music plays through the null driver: a track plays until the test steps its clock to
// the end, so the order of events is the test's and not the machine's. What the GStreamer
// driver does with real files is tests/media's concern; one case here hands the viewer a
// GStreamer player to see a real decoder's refusal reach the error report.
//
// The timers are stopped at the start of every test: a test that is about a handler's logic
// calls the handler, a test that is about the ticking starts them (the display interval
// through the real spin box, the playlist timer at its own 3 s).
#include "app/Application.h"
#include "app/Windows.h"
#include "media/Fixtures.h"
#include "support/FileDialogDriving.h"
#include "platform/Error.h"
#include "platform/scene/FloatAnimation.h"
#include "platform/render/SceneView.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"
#include "platform/imaging/PicturePrefetch.h"
#include "platform/media/GStreamerPlayer.h"
#include "platform/media/NullPlayer.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QImageWriter>
#include <QTest>
#include <QTimer>

#include <functional>
#include <cstdio>

// The window set under test, made by createWindowSet().
static WindowSet windows;

using State = MediaPlayer::State;

namespace {

QStringList reported; // what reached the standard error report

bool writePicture(const QString& path, QColor colour, const char* format = "PNG", QSize size = {64, 48})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img.save(path, format, 95);
}

// The colour in the middle of a picture (a texture, or 0 when there is none).
QRgb middle(const QImage& image)
{
    return image.isNull() ? 0u : image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
}

// Close enough for a solid colour that went through JPEG.
bool sameColour(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 16 && qAbs(qGreen(a) - qGreen(b)) < 16 && qAbs(qBlue(a) - qBlue(b)) < 16;
}

QString describe(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Pixels of a frame where green clearly leads.
int greenPixels(const QImage& frame)
{
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb c = frame.pixel(x, y);
            n += (qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60) ? 1 : 0;
        }
    return n;
}

} // namespace

class TestShow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_dotted; // a folder whose name holds a full stop
    FileDialogDriver m_driver;
    QStringList m_photos; // twenty photos, each its own colour
    QList<QRgb> m_photoColours;

    QString path(const QString& name) const { return QDir::toNativeSeparators(m_dir.filePath(name)); }

    // What the test makes the dialog's list show when no file type shows a name to choose.
    static constexpr int EveryFile = -1;

    // Clicks Open and, in the dialog, goes to `folder`, switches the file type when `fileType`
    // is given, types `names` and presses Open (Cancel when `names` is empty). Every name is
    // one that the list shows, so typing it selects it, in the order typed.
    // Qt's dialog takes no typed name that the file type in force hides (its Open button stays
    // disabled), and none of the sixteen types shows README: with `fileType` EveryFile the test
    // itself gives the dialog a single "every file" type in place of the sixteen, so the
    // dialog reports no entry of them and the index stays as it was.
    void clickOpenAndChoose(const QStringList& names, const QString& folder, int fileType = 0)
    {
        m_driver.whenOpen([=](QFileDialog* dialog) {
            dialog->setDirectory(folder);
            if (fileType == EveryFile)
                dialog->setNameFilter(QStringLiteral("Every file (*)"));
            else if (fileType)
                chooseFileType(dialog, fileType);
            if (names.isEmpty()) {
                press(dialog, QDialogButtonBox::Cancel);
                return;
            }
            for (const QString& n : names)
                QTRY_VERIFY2(shownFiles(dialog).contains(n), qPrintable(n + QStringLiteral(" is not shown")));
            typeNames(dialog, names);
            press(dialog, QDialogButtonBox::Open);
        });
        QTest::mouseClick(windows.tools->openButton, Qt::LeftButton);
        QVERIFY(m_driver.driven());
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(!windows.viewer->isLoadingPicture()); // a picture is decoded on the worker
    }

    // The viewer's player, made by the null driver.
    static NullPlayer* silent() { return qobject_cast<NullPlayer*>(windows.viewer->player); }

    QRgb textureColour(int shapeCode) const { return middle(windows.viewer->textureForShape(Shape(shapeCode))->texture()); }

    // The show state as a test sets it for the handler under test.
    void setPictures(const QStringList& paths, int next = 0)
    {
        windows.show->pictures = paths;
        windows.show->pictureCount = int(paths.size());
        windows.show->nextPictureIndex = next;
    }
    void setTracks(const QStringList& paths, int next = 0)
    {
        windows.show->tracks = paths;
        windows.show->trackCount = int(paths.size());
        windows.show->nextTrackIndex = next;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Open
    void openChoice_data();
    void openChoice();
    void filterIndexKeptOnlyByAChoice();
    void choiceBeyondTheOldCapacities();
    void stepEightAfterEveryClick_data();
    void stepEightAfterEveryClick();
    void playerErrorAtOpenIsReported();
    void oneTrackChosenWhileAnotherPlays();

    // The slide show
    void slideShowTicks_data();
    void slideShowTicks();
    void stagingAnotherShapeWhileTheShowRuns();
    void displayInterval_data();
    void displayInterval();
    void timersTickHiddenAndInsideTheDialog();

    // The playlist
    void threeTracksInOrderThenSilence();
    void playlistOddTracks_data();
    void playlistOddTracks();
    void closingTheViewerStopsTheTrackAndTheNextStarts();

    // The picture decoded ahead
    void pictureDecodedAhead_data();
    void pictureDecodedAhead();
    void tickWaitsForTheDecodeUnderWay();
    void nextDecodeStartsOnceThePictureIsUp();

    // The whole road
    void twentyPhotosAndThreeSongs();

    void cleanupTestCase();
};

void TestShow::initTestCase()
{
    QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
    // Qt's file dialog keeps its view state in the user's settings; keep ours apart.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    FrameClock::instance()->setAutoAdvance(false); // the stage stands still: frames compare

    using namespace Fixtures;
    QVERIFY(writePicture(path("p0.png"), Qt::red));
    QVERIFY(writePicture(path("p1.png"), Qt::green));
    QVERIFY(writePicture(path("p2.png"), Qt::blue));
    QVERIFY(writePicture(path("beach.JPG"), QColor(250, 220, 40), "JPG"));
    QVERIFY(writePicture(path("README"), Qt::magenta));
    QVERIFY(write(path("notes.mp3.txt"), "a picture by its name\n"));
    QVERIFY(write(path("broken.png"), "no picture at all"));
    QVERIFY(write(path("a.wav"), wav(1000)));
    QVERIFY(write(path("b.wav"), wav(1000)));
    QVERIFY(write(path("long.wav"), wav(3000)));
    QByteArray noise(5000, '\0');
    QRandomGenerator source(7);
    for (char& c : noise)
        c = char(source.bounded(256));
    QVERIFY(write(path("bad.mp3"), noise)); // exists, but the player refuses it
    for (const auto& [name, encoder] : {std::pair{"Song.MP3", "lamemp3enc ! xingmux"},
                                        std::pair{"archive.tar.mp3", "lamemp3enc ! xingmux"},
                                        std::pair{"tone.wma", "avenc_wmav2 ! asfmux"}}) {
        const QString why = encode(path(QString::fromLatin1(name)), QString::fromLatin1(encoder), 1000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    QVERIFY(write(path("tune.mid"), midi(1000)));
    QVERIFY(write(path("tune.rmi"), rmid(infoList() + chunk("data", midi(1000)))));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("Music.2020")));
    m_dotted = path("Music.2020");
    QVERIFY(write(m_dotted + QStringLiteral("/track"), wav(500)));
    QVERIFY(writePicture(m_dotted + QStringLiteral("/photo.png"), Qt::cyan));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("photos")));
    for (int i = 0; i < 20; ++i) {
        const QColor c = QColor::fromHsv(i * 18, 255, 255);
        m_photos << QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("photos/photo%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        m_photoColours << c.rgb();
        QVERIFY(writePicture(m_photos.last(), c));
    }


    windows = createWindowSet();
    showMainWindow(windows);
    QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
    QVERIFY(silent());
    QCOMPARE(windows.viewer->slideTimer->interval(), 5000);
    QCOMPARE(windows.viewer->playlistTimer->interval(), 3000);
    QVERIFY(windows.viewer->slideTimer->isActive() && windows.viewer->playlistTimer->isActive());
}

void TestShow::init()
{
    windows.viewer->slideTimer->stop();
    windows.viewer->playlistTimer->stop();
    windows.viewer->player->setFileName(QString());
    setPictures({});
    setTracks({});
    windows.show->currentPicturePath.clear();
    windows.show->rememberedFilterIndex = 3;
    windows.tools->displaySecondsBox->setValue(5);
    windows.tools->propertyList->setCurrentRow(5); // RotationAngle.Y, the lap at start
    windows.tools->restartLap();
    if (!windows.viewer->isVisible()) {
        windows.viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
    }
    windows.viewer->stageCube();
    for (int code = 0; code < 7; ++code)
        windows.viewer->textureForShape(Shape(code))->setTexture(QImage(QStringLiteral(":/textures/texture%1.png").arg(code + 1)));
    reported.clear();
}

void TestShow::cleanup()
{
    m_driver.stop();
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QStringLiteral(" | "))));
}

// ---- Open ----

void TestShow::openChoice_data()
{
    QTest::addColumn<QStringList>("names");   // typed in this order
    QTest::addColumn<QString>("folder");      // empty: the fixture folder
    QTest::addColumn<int>("fileType");        // the entry switched to in the dialog; 0: none
    QTest::addColumn<bool>("viewerHidden");   // before the click
    QTest::addColumn<QStringList>("tracks");  // stored, in order; empty: the playlist stays
    QTest::addColumn<QStringList>("pictures"); // stored, in order; empty: the show stays
    QTest::addColumn<QRgb>("loaded");         // a lone picture's colour on the staged shape's texture; 0: none

    const QStringList none;
    const QRgb beach = qRgb(250, 220, 40);
    QTest::newRow("Song.MP3 alone") << QStringList{"Song.MP3"} << QString() << 10 << false
                                    << QStringList{"Song.MP3"} << none << 0u;
    QTest::newRow("beach.JPG alone") << QStringList{"beach.JPG"} << QString() << 0 << false << none << none << beach;
    QTest::newRow("beach.JPG alone, viewer hidden") << QStringList{"beach.JPG"} << QString() << 0 << true << none
                                                    << none << beach;
    QTest::newRow("three pictures and two tracks")
        << QStringList{"p2.png", "a.wav", "p0.png", "tone.wma", "p1.png"} << QString() << 16 << true
        << QStringList{"a.wav", "tone.wma"} << QStringList{"p2.png", "p0.png", "p1.png"} << 0u;
    QTest::newRow("two tracks only") << QStringList{"tune.rmi", "b.wav"} << QString() << 15 << false
                                     << QStringList{"tune.rmi", "b.wav"} << none << 0u;
    // A lone picture chosen with tracks goes onto the staged cube at once: a list of one is no
    // slide show, so it would never be shown otherwise.
    const QRgb green = qRgb(0, 255, 0);
    QTest::newRow("one picture and one track") << QStringList{"p1.png", "tune.mid"} << QString() << 16 << false
                                               << QStringList{"tune.mid"} << QStringList{"p1.png"} << green;
    QTest::newRow("one picture between two tracks, viewer hidden")
        << QStringList{"a.wav", "p1.png", "b.wav"} << QString() << 16 << true << QStringList{"a.wav", "b.wav"}
        << QStringList{"p1.png"} << green;
    QTest::newRow("README is a picture") << QStringList{"README", "p0.png"} << QString() << int(EveryFile) << false
                                         << none << QStringList{"README", "p0.png"} << 0u;
    QTest::newRow("archive.tar.mp3 and notes.mp3.txt")
        << QStringList{"notes.mp3.txt", "archive.tar.mp3"} << QString() << int(EveryFile) << false
        << QStringList{"archive.tar.mp3"} << QStringList{"notes.mp3.txt"} << 0u;
    QTest::newRow("no extension in a dotted folder") << QStringList{"track", "photo.png"} << QStringLiteral("Music.2020")
                                                     << int(EveryFile) << false << none
                                                     << QStringList{"track", "photo.png"} << 0u;
}

void TestShow::openChoice()
{
    QFETCH(QStringList, names);
    QFETCH(QString, folder);
    QFETCH(int, fileType);
    QFETCH(bool, viewerHidden);
    QFETCH(QStringList, tracks);
    QFETCH(QStringList, pictures);
    QFETCH(QRgb, loaded);
    const QString dir = folder.isEmpty() ? m_dir.path() : m_dir.filePath(folder);
    auto full = [&](const QStringList& list) {
        QStringList out;
        for (const QString& n : list)
            out << QDir::toNativeSeparators(QDir(dir).filePath(n));
        return out;
    };
    const bool single = names.size() == 1;

    // Before: an earlier show of three pictures at its second, a playlist of one at its end
    // (longer than what is chosen now, so that older slots stay), the sphere staged, and
    // another lap property chosen in the list.
    const QStringList oldPictures{path("p0.png"), path("p1.png"), path("p2.png")};
    const QStringList oldTracks{path("long.wav"), path("b.wav"), path("a.wav")};
    setPictures(oldPictures, 1);
    setTracks(oldTracks, 3);
    windows.show->trackCount = 1; // only the first counts; the later slots are older paths
    windows.show->currentPicturePath = path("p0.png");
    windows.viewer->stageSphere();
    const QRgb cubeBefore = textureColour(0);
    const QRgb sphereBefore = textureColour(1);
    windows.tools->propertyList->setCurrentRow(4); // RotationAngle.X, not double-clicked
    if (viewerHidden)
        windows.viewer->close();

    clickOpenAndChoose(names, dir, fileType);
    if (QTest::currentTestFailed())
        return;

    // The lists: what was chosen, in the dialog's order, at the front; the rest as it was.
    if (tracks.isEmpty()) {
        QCOMPARE(windows.show->tracks, oldTracks);
        QCOMPARE(windows.show->trackCount, 1);
    } else {
        QCOMPARE(windows.show->tracks.mid(0, tracks.size()), full(tracks));
        QCOMPARE(windows.show->tracks.mid(tracks.size()), oldTracks.mid(tracks.size()));
        QCOMPARE(windows.show->trackCount, tracks.size());
        // The player was idle: the first track plays.
        QCOMPARE(windows.show->nextTrackIndex, 1);
        QCOMPARE(windows.viewer->player->fileName(), full(tracks).first());
        QCOMPARE(windows.viewer->player->state(), State::Playing);
    }
    if (tracks.isEmpty())
        QCOMPARE(windows.show->nextTrackIndex, 3);
    if (pictures.isEmpty()) {
        QCOMPARE(windows.show->pictures, oldPictures);
        QCOMPARE(windows.show->pictureCount, 3);
        QCOMPARE(windows.show->nextPictureIndex, 1);
    } else {
        QCOMPARE(windows.show->pictures.mid(0, pictures.size()), full(pictures));
        QCOMPARE(windows.show->pictures.mid(pictures.size()), oldPictures.mid(pictures.size()));
        QCOMPARE(windows.show->pictureCount, pictures.size());
        QCOMPARE(windows.show->nextPictureIndex, 0);
    }
    QCOMPARE(windows.show->currentPicturePath, path("p0.png")); // only the slide show writes it
    QCOMPARE(windows.show->rememberedFilterIndex, fileType > 0 ? fileType : 3);

    if (single) {
        // Straight onto the stage (the sphere's texture), and the viewer is shown; a hidden
        // viewer stages the cube as it comes back, so the picture stays on the shelved sphere.
        QVERIFY(windows.viewer->isVisible());
        QCOMPARE(int(windows.show->stagedShape), viewerHidden ? 0 : 1);
        if (loaded)
            QVERIFY2(sameColour(textureColour(1), loaded), qPrintable(describe(textureColour(1))));
        else
            QCOMPARE(textureColour(1), sphereBefore);
        QCOMPARE(windows.viewer->stageLap->propertyName(), QStringLiteral("RotationAngle.Y"));
    } else {
        // A new lap on the chosen property, the cube staged, with a lone picture on it and
        // otherwise its own texture (the first of several pictures comes with the next tick),
        // and the viewer left as it was.
        QCOMPARE(windows.viewer->stageLap->propertyName(), QStringLiteral("RotationAngle.X"));
        QCOMPARE(int(windows.show->stagedShape), 0);
        QCOMPARE(windows.viewer->cube->tag(), 1);
        QCOMPARE(windows.viewer->cube->parent3D(), windows.viewer->stageLayer);
        if (loaded)
            QVERIFY2(sameColour(textureColour(0), loaded), qPrintable(describe(textureColour(0))));
        else
            QCOMPARE(textureColour(0), cubeBefore);
        QCOMPARE(textureColour(1), sphereBefore);
        QCOMPARE(windows.viewer->isVisible(), !viewerHidden);
    }
}

// The entry of the last confirmed choice opens the next dialog; a cancel keeps it even when
// the user switched entries before cancelling.
void TestShow::filterIndexKeptOnlyByAChoice()
{
    clickOpenAndChoose({QStringLiteral("Song.MP3")}, m_dir.path(), 10);
    QCOMPARE(windows.show->rememberedFilterIndex, 10);
    QCOMPARE(windows.show->trackCount, 1);

    int preselected = 0;
    m_driver.whenOpen([&](QFileDialog* dialog) {
        preselected = fileTypes(dialog)->currentIndex() + 1;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Use Shift and Control Keys for Multiple Selections"));
        QCOMPARE(fileTypes(dialog)->count(), 16);
        chooseFileType(dialog, 3);
        typeNames(dialog, {QStringLiteral("p0.png"), QStringLiteral("a.wav")});
        press(dialog, QDialogButtonBox::Cancel);
    });
    QTest::mouseClick(windows.tools->openButton, Qt::LeftButton);
    QVERIFY(m_driver.driven());
    QCOMPARE(preselected, 10);
    QCOMPARE(windows.show->rememberedFilterIndex, 10);
    QCOMPARE(windows.show->trackCount, 1);
    QCOMPARE(windows.show->pictureCount, 0);

    m_driver.whenOpen([&](QFileDialog* dialog) {
        preselected = fileTypes(dialog)->currentIndex() + 1;
        press(dialog, QDialogButtonBox::Cancel);
    });
    QTest::mouseClick(windows.tools->openButton, Qt::LeftButton);
    QCOMPARE(preselected, 10);
}

// 200 pictures and 95 tracks, all selected in the list at once: nothing is dropped, the
// lists grow, and the counts are the numbers stored.
void TestShow::choiceBeyondTheOldCapacities()
{
    QTemporaryDir many;
    QStringList pictures, tracks;
    for (int i = 0; i < 200; ++i) {
        pictures << QDir::toNativeSeparators(many.filePath(QStringLiteral("pic%1.png").arg(i, 3, 10, QLatin1Char('0'))));
        QVERIFY(writePicture(pictures.last(), QColor::fromHsv(i, 200, 200), "PNG", {4, 4}));
    }
    const QByteArray tone = Fixtures::wav(300);
    for (int i = 0; i < 95; ++i) {
        tracks << QDir::toNativeSeparators(many.filePath(QStringLiteral("song%1.wav").arg(i, 3, 10, QLatin1Char('0'))));
        QVERIFY(Fixtures::write(tracks.last(), tone));
    }
    m_driver.whenOpen([&](QFileDialog* dialog) {
        dialog->setDirectory(many.path());
        chooseFileType(dialog, 16);
        QTRY_COMPARE(shownFiles(dialog).size(), 295);
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(view);
        // The dialog sorts its list after loading it: select once it is sorted by name, so
        // that the choice comes in the list's order.
        QTRY_COMPARE(view->model()->index(0, 0, view->rootIndex()).data().toString(), QStringLiteral("pic000.png"));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        press(dialog, QDialogButtonBox::Open);
    });
    QTest::mouseClick(windows.tools->openButton, Qt::LeftButton);
    QVERIFY(m_driver.driven());
    QCOMPARE(windows.show->pictureCount, 200);
    QCOMPARE(windows.show->trackCount, 95);
    QCOMPARE(windows.show->pictures, pictures); // the list's order: by name
    QCOMPARE(windows.show->tracks, tracks);
    QCOMPARE(windows.show->nextTrackIndex, 1);
    QCOMPARE(windows.viewer->player->fileName(), tracks.first());
    // The slide show reaches the last picture and comes back to the first.
    windows.show->nextPictureIndex = 199;
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    QCOMPARE(windows.show->currentPicturePath, pictures.last());
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    QCOMPARE(windows.show->currentPicturePath, pictures.first());
    windows.viewer->player->setFileName(QString()); // before the folder goes
}

// After every click, confirmed or cancelled, the next track starts when the player is idle
// and the file is there.
void TestShow::stepEightAfterEveryClick_data()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<int>("next");
    QTest::addColumn<bool>("playing"); // a track plays at the click
    QTest::addColumn<QString>("started"); // the track started by the click; empty: none
    QTest::addColumn<int>("nextAfter");

    const QStringList two{"a.wav", "b.wav"};
    QTest::newRow("cancel, player idle: the next track starts") << two << 1 << false << "b.wav" << 2;
    QTest::newRow("cancel, a track playing: nothing starts") << two << 1 << true << QString() << 1;
    QTest::newRow("cancel, the playlist ended") << two << 2 << false << QString() << 2;
    QTest::newRow("cancel, the next file is gone") << QStringList{"a.wav", "gone.wav"} << 1 << false << QString() << 1;
    QTest::newRow("cancel, the next path is a folder") << QStringList{"a.wav", "Music.2020"} << 1 << false
                                                       << QString() << 1;
}

void TestShow::stepEightAfterEveryClick()
{
    QFETCH(QStringList, tracks);
    QFETCH(int, next);
    QFETCH(bool, playing);
    QFETCH(QString, started);
    QFETCH(int, nextAfter);
    QStringList full;
    for (const QString& t : tracks)
        full << path(t);
    setTracks(full, next);
    if (playing) {
        windows.viewer->player->setFileName(path("long.wav"));
        windows.viewer->player->play();
        QCOMPARE(windows.viewer->player->state(), State::Playing);
    }

    clickOpenAndChoose({}, m_dir.path());

    QCOMPARE(windows.show->nextTrackIndex, nextAfter);
    QCOMPARE(windows.show->trackCount, int(tracks.size()));
    if (!started.isEmpty()) {
        QCOMPARE(windows.viewer->player->fileName(), path(started));
        QCOMPARE(windows.viewer->player->state(), State::Playing);
    } else {
        QCOMPARE(windows.viewer->player->fileName(), playing ? path("long.wav") : QString());
    }
}

// A file that exists but that the player refuses: the message reaches the standard error
// report, the track is passed over (the playlist goes on after it), and what the choice set
// stays. The refusal is
// a real decoder's: the viewer plays through a GStreamer player for this case.
void TestShow::playerErrorAtOpenIsReported()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"),
             "PULSE_SERVER is not set: run the tests through scripts/test, which starts the null sink");
    GStreamerPlayer real;
    MediaPlayer* const null = windows.viewer->player;
    windows.viewer->player = &real;
    const auto restore = qScopeGuard([&] { windows.viewer->player = null; });
    clickOpenAndChoose({QStringLiteral("bad.mp3")}, m_dir.path(), 10);
    QCOMPARE(reported.size(), 1);
    QVERIFY(!reported.first().isEmpty());
    reported.clear();
    QCOMPARE(windows.show->tracks.value(0), path("bad.mp3"));
    QCOMPARE(windows.show->trackCount, 1);
    QCOMPARE(windows.show->nextTrackIndex, 1);
    QCOMPARE(windows.show->rememberedFilterIndex, 10);
    QCOMPARE(windows.viewer->player->state(), State::Unavailable);
    QVERIFY(windows.viewer->isVisible());
}

// One track chosen while another plays: the playlist becomes that one track, the playing one
// goes on to its end, and the playlist timer starts the new one after it.
void TestShow::oneTrackChosenWhileAnotherPlays()
{
    NullPlayer& silent = *TestShow::silent();
    setTracks({path("long.wav")});
    windows.viewer->onPlaylistTimer();
    QCOMPARE(silent.fileName(), path("long.wav"));
    QCOMPARE(silent.state(), State::Playing);
    QCOMPARE(windows.show->nextTrackIndex, 1);

    clickOpenAndChoose({QStringLiteral("Song.MP3")}, m_dir.path(), 10);
    QCOMPARE(windows.show->tracks.value(0), path("Song.MP3"));
    QCOMPARE(windows.show->trackCount, 1);
    QCOMPARE(windows.show->nextTrackIndex, 0);
    QCOMPARE(silent.fileName(), path("long.wav")); // the playing track goes on
    QCOMPARE(silent.state(), State::Playing);

    windows.viewer->onPlaylistTimer(); // a tick while it plays: nothing changes
    QCOMPARE(silent.fileName(), path("long.wav"));
    silent.advance(silent.duration()); // long.wav reaches its end
    QCOMPARE(silent.state(), State::Stopped);
    windows.viewer->onPlaylistTimer(); // the next tick starts the new track
    QCOMPARE(silent.fileName(), path("Song.MP3"));
    QCOMPARE(silent.state(), State::Playing);
    QCOMPARE(windows.show->nextTrackIndex, 1);
}

// ---- The slide show ----

void TestShow::slideShowTicks_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("next");     // nextPictureIndex before the first tick
    QTest::addColumn<QStringList>("shown"); // currentPicturePath after each tick
    QTest::addColumn<QList<QRgb>>("seen");  // the cube's texture after each tick; 0: as before
    const QRgb r = qRgb(255, 0, 0), g = qRgb(0, 255, 0), b = qRgb(0, 0, 255);
    const QStringList three{"p0.png", "p1.png", "p2.png"};
    QTest::newRow("three pictures: 0, 1, 2, 0") << three << 0 << QStringList{"p0.png", "p1.png", "p2.png", "p0.png"}
                                                << QList<QRgb>{r, g, b, r};
    QTest::newRow("index beyond the count wraps") << three << 7 << QStringList{"p0.png", "p1.png"} << QList<QRgb>{r, g};
    QTest::newRow("one picture is never shown") << QStringList{"p2.png"} << 0 << QStringList{"", "", ""}
                                                << QList<QRgb>{0, 0, 0};
    QTest::newRow("a failed picture changes nothing but the path")
        << QStringList{"p0.png", "broken.png", "missing.png", "p1.png"} << 0
        << QStringList{"p0.png", "broken.png", "missing.png", "p1.png"} << QList<QRgb>{r, r, r, g};
}

void TestShow::slideShowTicks()
{
    QFETCH(QStringList, pictures);
    QFETCH(int, next);
    QFETCH(QStringList, shown);
    QFETCH(QList<QRgb>, seen);
    QStringList full;
    for (const QString& p : pictures)
        full << path(p);
    setPictures(full, next);
    const QRgb before = textureColour(0);
    // The sliders' handler must see settingSliders up whenever a tick stages the shape.
    QList<bool> skipSeen;
    const auto c = connect(windows.tools->depthSlider, &FloatSlider::changed, [&] { skipSeen << windows.viewer->settingSliders; });
    windows.viewer->heldDepth = 7.0f;
    for (int i = 0; i < shown.size(); ++i) {
        windows.viewer->onSlideTimer();
        QTRY_VERIFY(!windows.viewer->isLoadingPicture());
        QCOMPARE(windows.show->currentPicturePath, shown[i].isEmpty() ? QString() : path(shown[i]));
        const QRgb expected = seen[i] ? seen[i] : before;
        QVERIFY2(sameColour(textureColour(0), expected),
                 qPrintable(QStringLiteral("tick %1: %2").arg(i).arg(describe(textureColour(0)))));
        QVERIFY(!windows.viewer->settingSliders);
    }
    disconnect(c);
    windows.viewer->heldDepth = 10.0f;
    QVERIFY(!skipSeen.contains(false));
    QCOMPARE(windows.show->pictureCount, int(pictures.size()));
}

// Staging another shape while the show runs sends the following pictures to its texture.
void TestShow::stagingAnotherShapeWhileTheShowRuns()
{
    setPictures({path("p0.png"), path("p1.png"), path("p2.png")});
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    QVERIFY(sameColour(textureColour(0), qRgb(255, 0, 0)));
    windows.viewer->stageCone();
    const int greenBefore = greenPixels(windows.viewer->grabFrame());
    const QRgb sphere = textureColour(1);
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    QVERIFY(sameColour(textureColour(2), qRgb(0, 255, 0))); // the cone's texture
    QVERIFY(sameColour(textureColour(0), qRgb(255, 0, 0))); // the cube keeps the last one it had
    QCOMPARE(textureColour(1), sphere);
    QCOMPARE(windows.viewer->cone->tag(), 1);
    QCOMPARE(int(windows.show->stagedShape), 2);
    // On screen: the staged cone shows green now.
    const int greenAfter = greenPixels(windows.viewer->grabFrame());
    QVERIFY2(greenAfter > greenBefore + 5000, qPrintable(QStringLiteral("%1 -> %2").arg(greenBefore).arg(greenAfter)));
}

void TestShow::displayInterval_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("1 s") << 1;
    QTest::newRow("10 s") << 10;
    QTest::newRow("360 s") << 360;
}

// The spin box sets the slide show's interval; a change restarts the count, so the next
// picture comes one full new interval after the change.
void TestShow::displayInterval()
{
    QFETCH(int, seconds);
    windows.viewer->slideTimer->start();
    QTest::qWait(600);
    QVERIFY(windows.viewer->slideTimer->remainingTime() <= 4700); // 5 s, less what has passed
    windows.tools->displaySecondsBox->setFocus();
    windows.tools->displaySecondsBox->selectAll();
    QTest::keyClicks(windows.tools->displaySecondsBox, QString::number(seconds));
    QCOMPARE(windows.tools->displaySecondsBox->value(), seconds);
    QCOMPARE(windows.viewer->slideTimer->interval(), seconds * 1000);
    QVERIFY(windows.viewer->slideTimer->isActive());
    // A fresh count (the timer may come up to 5 % early, being a coarse one).
    QVERIFY2(windows.viewer->slideTimer->remainingTime() > seconds * 1000 * 94 / 100 - 250,
             qPrintable(QString::number(windows.viewer->slideTimer->remainingTime())));
    if (seconds == 1) {
        // The same value again changes nothing: the count goes on where it stood (a restart
        // would set it back to the whole interval).
        QTest::qWait(600);
        const int before = windows.viewer->slideTimer->remainingTime();
        windows.tools->onDisplaySecondsChanged();
        QVERIFY(windows.viewer->slideTimer->isActive());
        QVERIFY2(windows.viewer->slideTimer->remainingTime() <= before,
                 qPrintable(QStringLiteral("%1 after, %2 before").arg(windows.viewer->slideTimer->remainingTime()).arg(before)));
    }
}

// Both timers tick with the viewer hidden, and inside the open dialog's loop.
void TestShow::timersTickHiddenAndInsideTheDialog()
{
    setPictures({path("p0.png"), path("p1.png"), path("p2.png")});
    setTracks({path("a.wav"), path("b.wav")});
    windows.tools->displaySecondsBox->setValue(1);
    QCOMPARE(windows.viewer->slideTimer->interval(), 1000);
    windows.viewer->close();
    QVERIFY(!windows.viewer->isVisible());
    windows.viewer->slideTimer->start();
    windows.viewer->playlistTimer->start();

    QList<int> shownInDialog;
    QStringList playedInDialog;
    m_driver.whenOpen([&](QFileDialog* dialog) {
        Q_UNUSED(dialog);
        // Three ticks of the slide show at 1 s and a track started, however long the machine
        // takes for them.
        QElapsedTimer clock;
        clock.start();
        QString last;
        while (clock.elapsed() < 30000 && (shownInDialog.size() < 4 || playedInDialog.isEmpty())) {
            QTest::qWait(50);
            if (shownInDialog.isEmpty() || windows.show->nextPictureIndex != shownInDialog.last())
                shownInDialog << windows.show->nextPictureIndex;
            const QString now = windows.viewer->player->fileName();
            if (!now.isEmpty() && now != last)
                playedInDialog << (last = now);
        }
        press(dialog, QDialogButtonBox::Cancel);
    });
    QTest::mouseClick(windows.tools->openButton, Qt::LeftButton);
    QVERIFY(m_driver.driven());
    // Three pictures after the one shown at first, in order, on the hidden viewer's cube.
    QVERIFY2(shownInDialog.size() >= 4, qPrintable(QString::number(shownInDialog.size())));
    for (int i = 1; i < shownInDialog.size(); ++i)
        QCOMPARE(shownInDialog[i], shownInDialog[i - 1] % 3 + 1);
    QVERIFY(!windows.show->currentPicturePath.isEmpty());
    QVERIFY(sameColour(textureColour(0), middle(QImage(windows.show->currentPicturePath))));
    // The playlist timer started the first track meanwhile.
    QVERIFY(!playedInDialog.isEmpty());
    QCOMPARE(playedInDialog.first(), path("a.wav"));
    QVERIFY(!windows.viewer->isVisible());
}

// ---- The playlist ----

// Three tracks, tick by tick: each starts at the first tick after the one before has ended
// (a tick while one plays changes nothing), and after the third nothing more plays.
void TestShow::threeTracksInOrderThenSilence()
{
    NullPlayer& player = *silent();
    const QStringList tracks{path("Song.MP3"), path("tone.wma"), path("tune.mid")};
    setTracks(tracks);
    for (int i = 0; i < 3; ++i) {
        windows.viewer->onPlaylistTimer();
        QCOMPARE(player.fileName(), tracks[i]);
        QCOMPARE(player.state(), State::Playing);
        QCOMPARE(windows.show->nextTrackIndex, i + 1);
        player.advance(player.duration() - 1);
        windows.viewer->onPlaylistTimer(); // a millisecond before its end: it goes on
        QCOMPARE(player.fileName(), tracks[i]);
        QCOMPARE(player.state(), State::Playing);
        QCOMPARE(windows.show->nextTrackIndex, i + 1);
        player.advance(1);
        QCOMPARE(player.state(), State::Stopped);
    }
    for (int tick = 0; tick < 2; ++tick) {
        windows.viewer->onPlaylistTimer();
        QCOMPARE(player.fileName(), tracks.last());
        QCOMPARE(player.state(), State::Stopped);
        QCOMPARE(windows.show->nextTrackIndex, 3);
    }
}

// Tracks that go wrong when their turn comes, driven tick by tick.
void TestShow::playlistOddTracks_data()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<QStringList>("played"); // the file held after each tick, in order
    QTest::addColumn<QList<int>>("next");   // nextTrackIndex after each tick
    // A deleted track is passed over at its turn, and the next tick starts the one after it;
    // the file coming back later in the pass does not bring it back.
    QTest::newRow("a deleted track is passed over")
        << QStringList{"deleted.wav", "a.wav"} << QStringList{"", "a.wav", "a.wav"} << QList<int>{1, 2, 2};
    // A path that exists but that the player refuses (a folder) is passed over too.
    QTest::newRow("a track the player refuses is passed over")
        << QStringList{"Music.2020", "b.wav", "a.wav"} << QStringList{"", "b.wav", "a.wav"}
        << QList<int>{1, 2, 3};
    // A track played to its end: the next tick starts the following one, and after the
    // last one nothing more starts.
    QTest::newRow("a track that ends goes on to the next")
        << QStringList{"b.wav", "a.wav"} << QStringList{"b.wav", "a.wav", "a.wav"} << QList<int>{1, 2, 2};
}

void TestShow::playlistOddTracks()
{
    QFETCH(QStringList, tracks);
    QFETCH(QStringList, played);
    QFETCH(QList<int>, next);
    QStringList full;
    for (const QString& t : tracks)
        full << path(t);
    const bool deleted = tracks.first() == QLatin1String("deleted.wav");
    if (deleted) {
        QVERIFY(Fixtures::write(full.first(), Fixtures::wav(500)));
        QVERIFY(QFile::remove(full.first()));
    }
    setTracks(full);
    for (int i = 0; i < played.size(); ++i) {
        windows.viewer->onPlaylistTimer();
        QCOMPARE(silent()->fileName(), played[i].isEmpty() ? QString() : path(played[i]));
        QCOMPARE(windows.show->nextTrackIndex, next[i]);
        silent()->advance(silent()->duration()); // whatever plays reaches its end
        if (deleted && i == 0)
            QVERIFY(Fixtures::write(full.first(), Fixtures::wav(500))); // back, too late
    }
    if (deleted)
        QVERIFY(QFile::remove(full.first()));
}

// Closing the viewer stops the track; the playlist goes on with the next one at its next
// tick, while the viewer is hidden, and the stopped track is not resumed.
void TestShow::closingTheViewerStopsTheTrackAndTheNextStarts()
{
    NullPlayer& player = *silent();
    setTracks({path("long.wav"), path("a.wav")});
    windows.viewer->onPlaylistTimer();
    QCOMPARE(player.fileName(), path("long.wav"));
    QCOMPARE(player.state(), State::Playing);
    player.advance(1000);
    QTest::keyClick(windows.viewer, Qt::Key_Escape);
    QVERIFY(!windows.viewer->isVisible());
    QCOMPARE(player.state(), State::Stopped);
    windows.viewer->onPlaylistTimer();
    QCOMPARE(player.fileName(), path("a.wav"));
    QCOMPARE(player.state(), State::Playing);
    QCOMPARE(windows.show->nextTrackIndex, 2);
    player.advance(player.duration());
    // One more tick: nothing more, long.wav is not resumed.
    windows.viewer->onPlaylistTimer();
    QCOMPARE(player.fileName(), path("a.wav"));
    QCOMPARE(player.state(), State::Stopped);
}

// ---- The picture decoded ahead ----

void TestShow::pictureDecodedAhead_data()
{
    QTest::addColumn<QString>("change"); // what happens to the next file after it was decoded ahead
    QTest::addColumn<QRgb>("seen");      // the cube's texture after the tick
    QTest::addColumn<bool>("used");      // whether the picture decoded ahead was used
    QTest::newRow("unchanged: used") << "" << qRgb(0, 255, 0) << true;
    QTest::newRow("rewritten: decoded again") << "rewrite" << qRgb(255, 255, 0) << false;
    QTest::newRow("replaced by another file: decoded again") << "replace" << qRgb(0, 255, 255) << false;
    QTest::newRow("deleted: nothing changes") << "delete" << qRgb(255, 0, 0) << false;
}

void TestShow::pictureDecodedAhead()
{
    QFETCH(QString, change);
    QFETCH(QRgb, seen);
    QFETCH(bool, used);
    QTemporaryDir work;
    const QString a = work.filePath("a.png"), b = work.filePath("b.png");
    QVERIFY(writePicture(a, Qt::red));
    QVERIFY(writePicture(b, Qt::green));
    setPictures({a, b});
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    QVERIFY(sameColour(textureColour(0), qRgb(255, 0, 0)));
    imaging::PicturePrefetch* ahead = windows.viewer->picturePrefetch();
    QTRY_VERIFY(ahead->holds(b));
    const int hits = ahead->hits();

    if (change == "rewrite") {
        QVERIFY(writePicture(b, Qt::yellow, "PNG", {80, 60}));
    } else if (change == "replace") {
        const QString other = work.filePath("other.png");
        QVERIFY(writePicture(other, Qt::cyan)); // another file (inode) under the same name
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(b).constData()) == 0);
    } else if (change == "delete") {
        QVERIFY(QFile::remove(b));
    }
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    QCOMPARE(windows.show->currentPicturePath, b);
    QVERIFY2(sameColour(textureColour(0), seen), qPrintable(describe(textureColour(0))));
    QCOMPARE(ahead->hits(), hits + (used ? 1 : 0));
    // The next one (the first again) is on its way at once.
    QTRY_VERIFY(ahead->holds(a));
}

// A tick that comes while its picture is still being decoded ahead waits for that decode
// (the screen and input go on meanwhile) and shows the picture when it is done: the file is
// decoded once.
void TestShow::tickWaitsForTheDecodeUnderWay()
{
    QTemporaryDir work;
    const QString a = work.filePath("a.png"), b = work.filePath("b.jpg");
    QVERIFY(writePicture(a, Qt::red));
    {
        // A progressive 24 MP JPEG of noise: a decode of some hundred milliseconds.
        QImage noise(6000, 4000, QImage::Format_RGB32);
        quint32 x = 2463534242u;
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int i = 0; i < noise.width(); ++i) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                row[i] = 0xff00ff00u | (x & 0x3f003fu); // green, noisy
            }
        }
        QImageWriter writer(b, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.setQuality(95);
        QVERIFY(writer.write(noise));
    }
    setPictures({a, b});
    windows.viewer->onSlideTimer();
    QTRY_VERIFY(!windows.viewer->isLoadingPicture());
    imaging::PicturePrefetch* ahead = windows.viewer->picturePrefetch();
    // The next picture starts decoding once the tick's picture is up.
    QTRY_VERIFY(ahead->isDecoding() || ahead->holds(b));
    QVERIFY2(ahead->isDecoding() && !ahead->holds(b), "the next picture should still be decoding");
    const int started = ahead->decodesStarted();

    windows.viewer->onSlideTimer();
    QVERIFY(windows.viewer->isLoadingPicture()); // waits for the decode under way
    QCOMPARE(windows.show->currentPicturePath, b);
    QTRY_VERIFY_WITH_TIMEOUT(!windows.viewer->isLoadingPicture(), 20000);
    const QRgb shown = textureColour(0);
    QVERIFY2(qGreen(shown) > 200 && qRed(shown) < 100 && qBlue(shown) < 100, qPrintable(describe(shown)));
    // One more decode only: the first picture again, ahead of the next tick.
    QTRY_VERIFY(ahead->holds(a));
    QCOMPARE(ahead->decodesStarted(), started + 1);
}

// The next picture decoded ahead starts decoding once the tick's picture is in its texture,
// not beside the frames that put it up; with no frames drawn (the viewer hidden), at the
// latest a second after the tick.
void TestShow::nextDecodeStartsOnceThePictureIsUp()
{
    QTemporaryDir work;
    const QString big = work.filePath("big.png"), small = work.filePath("small.png");
    // Several bands of texture, of a size no other picture here has (no texture kept from
    // before has storage of its size).
    QVERIFY(writePicture(big, Qt::blue, "PNG", {2300, 1700}));
    QVERIFY(writePicture(small, Qt::red));
    setPictures({small, big});
    windows.viewer->onSlideTimer(); // the small one, then the big one decoded ahead
    imaging::PicturePrefetch* ahead = windows.viewer->picturePrefetch();
    QTRY_VERIFY_WITH_TIMEOUT(ahead->holds(big), 10000);
    const int started = ahead->decodesStarted();
    auto* view = dynamic_cast<SceneView*>(windows.viewer->viewWindow());
    QVERIFY(view);
    const int takenAhead = view->storageTakenAhead();

    struct Frame {
        bool uploading;
        int decodes;
    };
    std::vector<Frame> frames;
    const auto watch = connect(windows.viewer, &SceneWindow::frameDrawn, this, [&] {
        frames.push_back({windows.viewer->uploadPending(), ahead->decodesStarted()});
    });
    windows.viewer->onSlideTimer(); // the big one, from the decode ahead
    QCOMPARE(ahead->decodesStarted(), started);
    QTRY_VERIFY_WITH_TIMEOUT(ahead->holds(small), 10000);
    disconnect(watch);
    QCOMPARE(ahead->decodesStarted(), started + 1);
    // The big picture's texture storage was made while it waited, decoded ahead.
    QCOMPARE(view->storageTakenAhead(), takenAhead + 1);
    const auto uploading = std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.uploading; });
    QVERIFY2(uploading >= 2, qPrintable(QString::number(uploading))); // the picture went up over frames
    for (const Frame& f : frames)
        if (f.uploading)
            QCOMPARE(f.decodes, started); // nothing decoded while it went up

    windows.viewer->hide();
    QTRY_VERIFY(!windows.viewer->viewWindow()->isExposed());
    QTest::qWait(100); // a frame asked for before the hide is not drawn either
    QElapsedTimer clock;
    clock.start();
    windows.viewer->onSlideTimer(); // the small one again
    QCOMPARE(ahead->decodesStarted(), started + 1);
    QTRY_VERIFY_WITH_TIMEOUT(ahead->decodesStarted() == started + 2, 5000);
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    windows.viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
}

// ---- The whole road ----

// Twenty photos and three songs chosen in one go through the real dialog: the photos follow
// each other on the stage at the chosen interval, the songs play one after another.
void TestShow::twentyPhotosAndThreeSongs()
{
    windows.tools->displaySecondsBox->setValue(1);
    windows.viewer->slideTimer->start();
    windows.viewer->playlistTimer->start();
    QStringList names;
    for (int i = 19; i >= 0; --i) // the dialog's order, not the folder's
        names << QFileInfo(m_photos[i]).fileName();
    const QStringList songs{path("Song.MP3"), path("b.wav"), path("tune.rmi")};
    for (const QString& s : songs)
        QVERIFY(QFile::copy(s, m_dir.filePath("photos/" + QFileInfo(s).fileName())));
    names.insert(3, QStringLiteral("Song.MP3"));
    names.insert(10, QStringLiteral("b.wav"));
    names << QStringLiteral("tune.rmi");
    const int hitsBefore = windows.viewer->picturePrefetch()->hits();
    clickOpenAndChoose(names, m_dir.filePath("photos"), 16);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(windows.show->pictureCount, 20);
    QCOMPARE(windows.show->trackCount, 3);
    QCOMPARE(windows.show->rememberedFilterIndex, 16);
    QCOMPARE(windows.viewer->player->fileName(), QDir::toNativeSeparators(m_dir.filePath("photos/Song.MP3")));

    // Watch the screen and the player for five ticks.
    QList<int> order;
    QStringList tracks;
    QElapsedTimer clock;
    clock.start();
    QImage lastFrame = windows.viewer->grabFrame();
    int framesChanged = 0;
    // The songs last a second each on the null driver's clock, which follows the wall clock.
    silent()->setDefaultLength(1000);
    const auto restore = qScopeGuard([] { silent()->setDefaultLength(NullPlayer::DefaultLengthMs); });
    qint64 stepped = 0;
    while (clock.elapsed() < 15000 && (order.size() < 5 || tracks.size() < 3)) {
        QTest::qWait(25);
        silent()->advance(clock.elapsed() - stepped);
        stepped = clock.elapsed();
        const int shown = int(m_photos.indexOf(windows.show->currentPicturePath));
        if (shown >= 0 && (order.isEmpty() || order.last() != shown)) {
            order << shown;
            QVERIFY(sameColour(textureColour(0), m_photoColours[shown]));
            const QImage frame = windows.viewer->grabFrame();
            framesChanged += frame != lastFrame ? 1 : 0;
            lastFrame = frame;
        }
        const QString now = QFileInfo(windows.viewer->player->fileName()).fileName();
        if (!now.isEmpty() && (tracks.isEmpty() || tracks.last() != now))
            tracks << now;
    }
    QVERIFY2(order.size() >= 5, qPrintable(QString::number(order.size())));
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(order[i], 19 - i);
    QCOMPARE(framesChanged, order.size());
    QCOMPARE(tracks, (QStringList{"Song.MP3", "b.wav", "tune.rmi"}));
    QVERIFY(windows.viewer->picturePrefetch()->hits() - hitsBefore >= order.size() - 1);
}

void TestShow::cleanupTestCase()
{
    destroyWindowSet(windows);
}

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    setErrorReporter([](const QString& m) { reported << m; });
    TestShow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_show.moc"

