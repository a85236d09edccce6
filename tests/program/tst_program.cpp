// The real program, end to end: started as its own process from its binary, driven through
// XTEST input as a person drives it, watched on the X screen and on the sound server. Once
// on a bare X server and once under a window manager (scripts/test starts openbox on a
// display of its own and names it in GLIMMERLY_WM_DISPLAY).
#include "media/Fixtures.h"
#include "support/ProgramDriving.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace program;

namespace {

// The shelf places of two shapes (scene units), once the viewer has been shown: the cube and
// the disk.
const QVector3D CubeOnShelf(-9.8f, 8.33f, 0);
const QVector3D DiskOnShelf(6.0f, 8.33f, 0);
} // namespace

class TestProgram : public QObject {
    Q_OBJECT

    // When a step fails, the screen as it was goes beside the test's temporary files, for a
    // person to look at.
    void keepScreenOnFailure(XScreen& x, const char* row)
    {
        if (!QTest::currentTestFailed())
            return;
        const QString file = QDir::temp().filePath(QStringLiteral("glimmerly-e2e-%1.png").arg(QLatin1String(row)));
        if (x.grab().save(file))
            qWarning("the screen at the failure: %s", qPrintable(file));
    }

private slots:
    void endToEnd_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("managed");
        QTest::newRow("bare X server") << qgetenv("DISPLAY") << false;
        QTest::newRow("openbox") << qgetenv("GLIMMERLY_WM_DISPLAY") << true;
    }

    void endToEnd()
    {
        QFETCH(QByteArray, display);
        QFETCH(bool, managed);
        if (display.isEmpty())
            QSKIP("no display for this case (scripts/test provides both)");
        XScreen x(display);
        QVERIFY2(x.isOpen(), display.constData());
        QTRY_COMPARE_WITH_TIMEOUT(x.windowManager().isEmpty(), !managed, ScreenMs);

        // Two red photos (the slide show leaves a list of one alone) and a song.
        QTemporaryDir dir;
        QImage photo(320, 240, QImage::Format_RGB32);
        const QStringList pictures{dir.filePath(QStringLiteral("red.png")), dir.filePath(QStringLiteral("crimson.png"))};
        photo.fill(Qt::red);
        QVERIFY(photo.save(pictures[0]));
        photo.fill(QColor(0xdc, 0x14, 0x3c));
        QVERIFY(photo.save(pictures[1]));
        const QString song = dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(Fixtures::write(song, Fixtures::wav(30000)));

        QProcess program;
        prepare(program, display, dir.path());
        program.start(path(), {});
        QVERIFY2(program.waitForStarted(), qPrintable(path()));
        auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });
        auto keep = qScopeGuard([&] { keepScreenOnFailure(x, managed ? "openbox" : "bare"); }); // before the stop

        // Both windows, under their own titles, and the scene on screen.
        unsigned long tools = 0, viewer = 0;
        QTRY_VERIFY_WITH_TIMEOUT((tools = x.findWindow(QStringLiteral("Tools"))) != 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT((viewer = x.findWindow(QStringLiteral("Glimmerly 4"))) != 0, 20000);
        QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs));

        // Open: the photos and the song, typed into the file dialog.
        QVERIFY(openFiles(x, tools, QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(pictures[0], pictures[1], song)));

        // The song plays; the first photo comes on the staged cube with the slide show's tick.
        QTRY_VERIFY_WITH_TIMEOUT(playsStreamOf(program.processId()), ScreenMs);
        QVERIFY(holdsSteadily([&] { return share(x.grab(x.geometry(viewer)), isRed) > 0.03; }, ScreenMs));

        // A double-click on the disk on the shelf stages it: the disk leaves its place on the
        // shelf, and the red cube takes its own. The staged cube turns, and now and then a
        // corner of it passes in front of the disk: the click waits until the disk itself shows
        // there, and a double-click that still met the cube's corner (and so staged the cube
        // again) is made once more.
        QRect view = x.geometry(viewer);
        const QPoint disk = view.topLeft() + inView(DiskOnShelf, view.size());
        const QPoint cube = view.topLeft() + inView(CubeOnShelf, view.size());
        const QRgb background = x.grab(QRect(view.topLeft() + QPoint(3, 3), QSize(1, 1))).pixel(0, 0);
        auto at = [&](QPoint p) { return x.grab(QRect(p, QSize(1, 1))).pixel(0, 0); };
        bool diskLeft = false;
        for (int attempt = 0; attempt < 3 && !diskLeft; ++attempt) {
            QVERIFY(holdsSteadily([&] { return at(disk) != background && !isRed(at(disk)); }, ScreenMs));
            x.doubleClick(disk);
            diskLeft = holdsSteadily([&] { return at(disk) == background; }, 5000);
        }
        QVERIFY(diskLeft);
        // Only now is red at the cube's shelf place the shelved cube's: before, the staged
        // cube stood in front of it.
        QVERIFY(holdsSteadily([&] { return isRed(at(cube)); }, ScreenMs));

        // Escape closes the viewer; Open with one photo shows it again, with that photo on
        // the staged disk.
        x.click(view.topLeft() + QPoint(20, 20));
        x.key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(viewer), ScreenMs);
        QVERIFY(openFiles(x, tools, pictures[0]));
        QTRY_VERIFY_WITH_TIMEOUT((viewer = x.findWindow(QStringLiteral("Glimmerly 4"))) != 0, ScreenMs);
        QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs));
        QVERIFY(holdsSteadily([&] { return share(x.grab(x.geometry(viewer)), isRed) > 0.03; }, ScreenMs));

        if (managed) {
            // Minimised and restored, then made larger: the scene on screen each time.
            x.minimize(viewer);
            QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(viewer), ScreenMs);
            x.activate(viewer);
            QTRY_VERIFY_WITH_TIMEOUT(x.isViewable(viewer), ScreenMs);
            QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs));
            x.resize(viewer, QSize(1100, 760));
            QTRY_COMPARE_WITH_TIMEOUT(x.geometry(viewer).size(), QSize(1100, 760), ScreenMs);
            view = x.geometry(viewer);
            // The view fills the larger window: its new right and bottom parts show the scene's
            // background, not a window's plain fill.
            const QRect corner(view.topLeft() + QPoint(view.width() - 4, view.height() - 4), QSize(1, 1));
            QVERIFY(holdsSteadily([&] { return x.grab(corner).pixel(0, 0) == background; }, ScreenMs));
            QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(view)); }, ScreenMs));
        }

        // Closing the tools window ends the program: Alt+F4 under the window manager, the
        // close request a window manager would send on a bare server.
        if (managed) {
            x.click(x.geometry(tools).topLeft() + EmptySpot);
            x.key("F4", {"Alt_L"});
        } else {
            x.closeWindow(tools);
        }
        QVERIFY(program.waitForFinished(ScreenMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Minimised, the viewer draws nothing (its frame count, logged as it leaves and comes
    // back to the screen, stands still while the stage turns on); restored, the scene is on
    // the screen again. Needs a window manager to minimise.
    void nothingDrawnWhileMinimised()
    {
        const QByteArray display = qgetenv("GLIMMERLY_WM_DISPLAY");
        if (display.isEmpty())
            QSKIP("no display with a window manager (scripts/test provides one)");
        XScreen x(display);
        QVERIFY2(x.isOpen(), display.constData());
        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("glimmerly.frame.debug=true"));
        prepare(program, display, dir.path(), env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(path(), {});
        QVERIFY2(program.waitForStarted(), qPrintable(path()));
        auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        auto keep = qScopeGuard([&] { keepScreenOnFailure(x, "minimised"); });
        QString log;
        // The frame count of the last "3D view <state> after N frames" line; -1: none yet.
        auto framesWhen = [&](const QString& state) {
            log += QString::fromLocal8Bit(program.readAllStandardError());
            const QRegularExpression line(QStringLiteral("3D view %1 after (\\d+) frames").arg(state));
            int frames = -1;
            for (auto it = line.globalMatch(log); it.hasNext();)
                frames = it.next().captured(1).toInt();
            return frames;
        };

        unsigned long viewer = 0;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = x.findWindow(QStringLiteral("Glimmerly 4"))) != 0, ScreenMs);
        QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs));
        x.minimize(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(viewer), ScreenMs);
        int hidden = -1;
        QTRY_VERIFY_WITH_TIMEOUT((hidden = framesWhen(QStringLiteral("not exposed"))) > 0, ScreenMs);
        log.clear();
        QTest::qWait(1500); // some 90 frames of the turning stage, were they drawn
        x.activate(viewer);
        int shown = -1;
        QTRY_VERIFY_WITH_TIMEOUT((shown = framesWhen(QStringLiteral("exposed"))) >= 0, ScreenMs);
        QCOMPARE(shown, hidden);
        QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
