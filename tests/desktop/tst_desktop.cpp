// How the real program meets the desktop, end to end: started as its own process from its
// binary with files on its command line, files dragged onto its windows by another program
// through the window system's own drag and drop, and shown on a high-DPI screen. Watched on
// the X screen and on the sound server, driven by XTEST input.
#include "media/Fixtures.h"
#include "support/ProgramDriving.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cmath>
#include <memory>

using namespace program;

#ifndef GLIMMERLY_DRAGSOURCE_PATH
#error "GLIMMERLY_DRAGSOURCE_PATH names the drag source's binary"
#endif

namespace {

// The program's environment with no display and no window system chosen, as on a console.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// The shelf places of the cube and the disk (scene units) once the viewer has been shown.
const QVector3D CubeOnShelf(-9.8f, 8.33f, 0);
const QVector3D DiskOnShelf(6.0f, 8.33f, 0);
// The tools window's and the viewer's client sizes as designed (logical pixels).
const QSize ToolsSize(207, 678);
const QSize ViewerSize(945, 663);

// An X server of the test's own: the high-DPI cases need a screen larger than the shared one.
class PrivateXServer {
public:
    bool start(QSize size)
    {
        if (!m_numberFile.open())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Xvfb picks a free display number and writes it to fd 3.
        m_process.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1x%2x24 -nolisten tcp -noreset 3>\"$0\" 2>/dev/null")
                             .arg(size.width())
                             .arg(size.height()),
                         m_numberFile.fileName()});
        if (!m_process.waitForStarted())
            return false;
        QByteArray number;
        const bool up = QTest::qWaitFor([&] {
            QFile f(m_numberFile.fileName());
            number = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
            return !number.isEmpty();
        }, 20000);
        m_display = up ? ":" + number : QByteArray();
        return up;
    }
    QByteArray display() const { return m_display; }
    ~PrivateXServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    QTemporaryFile m_numberFile;
    QByteArray m_display;
};

// The program running on a display, ended with the test however the test ends.
struct RunningProgram {
    QProcess process;
    ~RunningProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// The mean difference of two images of one size, per channel (0 to 255).
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

// For an image twice the size of what was drawn: the share of 2 x 2 blocks at even places
// that are not of one colour, against that of the blocks one pixel off. A picture drawn at
// half the pixels and blown up has uniform blocks at even places (the first share near 0);
// one drawn at every pixel has its edges anywhere (the two shares alike).
QPair<double, double> blockDetail(const QImage& img)
{
    auto share = [&](int offset) {
        qint64 mixed = 0, blocks = 0;
        for (int y = offset; y + 1 < img.height(); y += 2)
            for (int x = offset; x + 1 < img.width(); x += 2) {
                const QRgb c = img.pixel(x, y);
                mixed += (img.pixel(x + 1, y) != c || img.pixel(x, y + 1) != c || img.pixel(x + 1, y + 1) != c);
                ++blocks;
            }
        return blocks ? double(mixed) / double(blocks) : 0.0;
    };
    return {share(0), share(1)};
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The test's own connection to the shared display, open from start to end: an X server
    // left without clients between two cases resets itself, and a connection made meanwhile
    // fails.
    std::unique_ptr<XScreen> m_screen;
    QStringList m_photos; // two red photos
    QString m_song;

    // Starts the program on `display` with `arguments`; false when it did not start or its
    // two windows did not come on screen.
    bool startProgram(RunningProgram& program, XScreen& x, const QByteArray& display, const QStringList& arguments,
                      const QProcessEnvironment& extra = {}, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        prepare(program.process, display, m_dir.path(), extra);
        program.process.setProcessChannelMode(channels);
        program.process.start(path(), arguments);
        if (!program.process.waitForStarted())
            return false;
        return QTest::qWaitFor([&] { return x.findWindow(QStringLiteral("Tools")) && x.findWindow(QStringLiteral("Glimmerly 4")); },
                               ScreenMs);
    }

    // Closes the tools window as a window manager asks it to; the program ends with status 0.
    void closeProgram(RunningProgram& program, XScreen& x)
    {
        x.closeWindow(x.findWindow(QStringLiteral("Tools")));
        QVERIFY(program.process.waitForFinished(ScreenMs));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    void keepScreenOnFailure(XScreen& x, const QString& name)
    {
        if (!QTest::currentTestFailed())
            return;
        const QString file = QDir::temp().filePath(QStringLiteral("glimmerly-desktop-%1.png").arg(name));
        if (x.grab().save(file))
            qWarning("the screen at the failure: %s", qPrintable(file));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_screen = std::make_unique<XScreen>();
        QVERIFY(m_screen->isOpen());
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(Qt::red);
        m_photos << m_dir.filePath(QStringLiteral("red.png")) << m_dir.filePath(QStringLiteral("crimson.png"));
        QVERIFY(photo.save(m_photos[0]));
        photo.fill(QColor(0xdc, 0x14, 0x3c));
        QVERIFY(photo.save(m_photos[1]));
        m_song = m_dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(Fixtures::write(m_song, Fixtures::wav(30000)));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    }

    // --help and --version answer on a console; a bad option and a name that is no file are
    // told on standard error; without a display the program says so and ends.
    void commandLineWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // in standard output; empty: nothing there
        QTest::addColumn<QStringList>("err"); // each in standard error; none: nothing there
        QTest::addColumn<bool>("wayland"); // a Wayland session's variable is set

        const QString usage = QStringLiteral("Usage: glimmerly [OPTION...] [FILE...]");
        const QString version = QStringLiteral("Glimmerly 1.0\n");
        const QString noDisplay = QStringLiteral("glimmerly: no X display");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QStringList{} << false;
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QStringList{} << false;
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QStringList{} << false;
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QStringList{} << false;
        QTest::newRow("--help after Qt's options and files")
            << QStringList{"-platform", "xcb", "-style", "fusion", "/nowhere/a.png", "--help"} << 0 << usage
            << QStringList{} << false;
        QTest::newRow("an unknown option") << QStringList{"--shuffle", "a.png"} << 2 << QString()
                                           << QStringList{"Unknown option 'shuffle'", "glimmerly --help"} << false;
        QTest::newRow("an unknown short option") << QStringList{"-x"} << 2 << QString()
                                                 << QStringList{"Unknown option 'x'"} << false;
        QTest::newRow("-platform without its value") << QStringList{"-platform"} << 2 << QString()
                                                     << QStringList{"Missing value after '-platform'"} << false;
        QTest::newRow("no display") << QStringList{} << 1 << QString() << QStringList{noDisplay} << false;
        // On a Wayland desktop the program asks for X11 all the same (through XWayland).
        QTest::newRow("a Wayland session without X") << QStringList{} << 1 << QString() << QStringList{noDisplay}
                                                     << true;
        QTest::newRow("names that are no files, no display")
            << QStringList{"/nowhere/x.png", "http://127.0.0.1:9/y.png", "folder", "--", "-z.mp3"} << 1 << QString()
            << QStringList{"glimmerly: /nowhere/x.png: no such file, skipped",
                           "glimmerly: http://127.0.0.1:9/y.png: not a file on this computer, skipped",
                           "glimmerly: folder: a folder, not a file, skipped",
                           "glimmerly: -z.mp3: no such file, skipped", noDisplay}
            << false;
    }

    void commandLineWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        QFETCH(bool, wayland);
        QProcess program;
        QProcessEnvironment env = withoutDisplay();
        if (wayland) {
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_dir.path());
        program.start(path(), arguments);
        QVERIFY(program.waitForFinished(20000));
        const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort
        QCOMPARE(program.exitCode(), status);
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        if (err.isEmpty())
            QCOMPARE(stdErr, QString());
        for (const QString& e : err)
            QVERIFY2(stdErr.contains(e), qPrintable(stdErr));
    }

    // With a display, --help prints and ends too: no window comes.
    void helpWithADisplay()
    {
        XScreen& x = *m_screen;
        QProcess program;
        prepare(program, qgetenv("DISPLAY"), m_dir.path());
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(path(), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("Usage: glimmerly"));
        QCOMPARE(x.findWindow(QStringLiteral("Tools")), 0ul);
    }

    // Files named on the command line are taken as an Open choice once the windows are up.
    void filesOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "red", "crimson", "song" stand for the fixtures' paths, "red-url" for a file:// address
        QTest::addColumn<bool>("song");             // the song plays
        QTest::addColumn<QStringList>("skipped");   // told on standard error
        QTest::newRow("two photos and a song, one missing, one web address")
            << QStringList{"red", "missing.png", "crimson", "song", "http://127.0.0.1:9/z.png"} << true
            << QStringList{"missing.png: no such file", "http://127.0.0.1:9/z.png: not a file"};
        // A list of one picture is no slide show: the photo goes on stage at once.
        QTest::newRow("a song and one photo as a file:// address") << QStringList{"song", "red-url"} << true << QStringList{};
        QTest::newRow("one photo, named from the working folder") << QStringList{"./red.png"} << false
                                                                  << QStringList{};
    }

    void filesOnTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, song);
        QFETCH(QStringList, skipped);
        for (QString& a : arguments)
            a = a == QLatin1String("red")       ? m_photos[0]
                : a == QLatin1String("red-url") ? QUrl::fromLocalFile(m_photos[0]).toString()
                : a == QLatin1String("crimson") ? m_photos[1]
                : a == QLatin1String("song")    ? m_song
                                                : a;
        XScreen& x = *m_screen;
        RunningProgram program;
        auto keep = qScopeGuard([&] { keepScreenOnFailure(x, QStringLiteral("command-line")); });
        QVERIFY(startProgram(program, x, qgetenv("DISPLAY"), arguments, {}, QProcess::SeparateChannels));
        const unsigned long viewer = x.findWindow(QStringLiteral("Glimmerly 4"));

        // The photo on stage (with several, from the slide show's first tick), the song on
        // the sound server.
        QVERIFY(holdsSteadily([&] { return share(x.grab(x.geometry(viewer)), isRed) > 0.03; }, ScreenMs));
        if (song)
            QTRY_VERIFY_WITH_TIMEOUT(playsStreamOf(program.process.processId()), ScreenMs);
        else
            QVERIFY(!playsStreamOf(program.process.processId()));
        closeProgram(program, x);
        const QString err = QString::fromLocal8Bit(program.process.readAllStandardError());
        for (const QString& s : skipped)
            QVERIFY2(err.contains(s), qPrintable(err));
    }

    // Another program drags onto a window through XDND, as a file manager or a browser does:
    // local files are taken as an Open choice; anything else is refused, with the "not
    // allowed" cursor over the window.
    void drop_data()
    {
        QTest::addColumn<QString>("target");  // "view": the viewer's 3D view; "tools": the tools window
        QTest::addColumn<QStringList>("drag"); // the drag source's arguments
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("song"); // the song plays after the drop

        const auto url = [this](const QString& file) { return QUrl::fromLocalFile(file).toString(); };
        QTest::newRow("a photo and a song on the 3D view")
            << "view" << QStringList{"--urls", url(m_photos[0]), url(m_song)} << true << true;
        QTest::newRow("a photo on the tools window") << "tools" << QStringList{"--urls", url(m_photos[0])} << true
                                                     << false;
        QTest::newRow("a web address on the 3D view")
            << "view" << QStringList{"--urls", "http://127.0.0.1:9/red.png"} << false << false;
        QTest::newRow("a file with a web address on the tools window")
            << "tools" << QStringList{"--urls", url(m_photos[0]), "http://127.0.0.1:9/red.png"} << false << false;
        QTest::newRow("text on the tools window") << "tools" << QStringList{"--text", m_photos[0]} << false << false;
        QTest::newRow("a folder on the 3D view") << "view" << QStringList{"--urls", url(m_dir.filePath("folder"))}
                                                 << false << false;
    }

    void drop()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, drag);
        QFETCH(bool, taken);
        QFETCH(bool, song);
        XScreen& x = *m_screen;
        RunningProgram program;
        auto keep = qScopeGuard([&] { keepScreenOnFailure(x, QStringLiteral("drop")); });
        QVERIFY(startProgram(program, x, qgetenv("DISPLAY"), {}));
        const unsigned long viewer = x.findWindow(QStringLiteral("Glimmerly 4"));
        const unsigned long tools = x.findWindow(QStringLiteral("Tools"));
        QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs));

        QProcess source;
        prepare(source, qgetenv("DISPLAY"), m_dir.path());
        source.setProcessChannelMode(QProcess::SeparateChannels);
        source.start(QStringLiteral(GLIMMERLY_DRAGSOURCE_PATH), drag);
        auto stopSource = qScopeGuard([&] {
            if (source.state() != QProcess::NotRunning) {
                source.kill();
                source.waitForFinished();
            }
        });
        unsigned long sourceWindow = 0;
        QTRY_VERIFY_WITH_TIMEOUT((sourceWindow = x.findWindow(QStringLiteral("Drag source"))) != 0, ScreenMs);
        QTest::qWait(300);

        // Pressed on the source, carried in steps to the target, held there, let go.
        const QRect view = x.geometry(viewer);
        const QPoint to = target == QLatin1String("view") ? view.topLeft() + QPoint(view.width() / 2, view.height() / 3)
                                                          : x.geometry(tools).topLeft() + EmptySpot;
        const QPoint from = x.geometry(sourceWindow).center();
        x.press(from);
        for (int i = 1; i <= 10; ++i)
            x.moveTo(from + (to - from) * i / 10);
        QTest::qWait(500);
        x.moveTo(to + QPoint(2, 2)); // a last move: the target's answer to it is the cursor shown
        QTest::qWait(500);
        x.release(to + QPoint(2, 2));
        QVERIFY(source.waitForFinished(ScreenMs));
        const QStringList answer = QString::fromLatin1(source.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(answer.value(0), taken ? QStringLiteral("copy") : QStringLiteral("ignore"));
        QCOMPARE(answer.value(1), taken ? QStringLiteral("allowed") : QStringLiteral("forbidden"));

        // A taken photo comes on stage (one picture, or one with a song: at once); a refused
        // drag changes nothing.
        if (taken) {
            QVERIFY(holdsSteadily([&] { return share(x.grab(x.geometry(viewer)), isRed) > 0.03; }, ScreenMs));
        } else {
            QTest::qWait(1000);
            QCOMPARE(share(x.grab(x.geometry(viewer)), isRed), 0.0);
        }
        if (song)
            QTRY_VERIFY_WITH_TIMEOUT(playsStreamOf(program.process.processId()), ScreenMs);
        else
            QVERIFY(!playsStreamOf(program.process.processId()));
        closeProgram(program, x);
    }

    // On a high-DPI screen (Qt's scale factor): the tools window is the same window, larger;
    // the 3D view fills the viewer at every device pixel, drawn at that resolution, not
    // blown up; a double-click still stages the shape under the pointer; the Open button is
    // where it is drawn.
    void highDpi_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("2") << 2.0;
        QTest::newRow("1.5") << 1.5;
    }

    void highDpi()
    {
        QFETCH(double, scale);
        PrivateXServer server;
        QVERIFY(server.start(QSize(3840, 2400)));
        XScreen x(server.display());
        QVERIFY(x.isOpen());
        auto keep = qScopeGuard([&] { keepScreenOnFailure(x, QStringLiteral("high-dpi")); });

        // The tools window at scale 1, for reference.
        QImage reference;
        {
            RunningProgram program;
            QVERIFY(startProgram(program, x, server.display(), {}));
            const unsigned long tools = x.findWindow(QStringLiteral("Tools"));
            QCOMPARE(x.geometry(tools).size(), ToolsSize);
            // Painted once its controls stand still: two grabs a second apart alike, and not
            // one flat colour (a slow machine or a sanitizer build takes its time).
            QVERIFY(QTest::qWaitFor([&] {
                const QImage before = x.grab(x.geometry(tools));
                QTest::qWait(1000);
                reference = x.grab(x.geometry(tools));
                return reference == before && reference.pixel(5, 5) != reference.pixel(46, 620);
            }, ScreenMs));
            closeProgram(program, x);
        }

        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        RunningProgram program;
        QVERIFY(startProgram(program, x, server.display(), {}, env));
        const unsigned long tools = x.findWindow(QStringLiteral("Tools"));
        const unsigned long viewer = x.findWindow(QStringLiteral("Glimmerly 4"));
        auto scaled = [scale](QSize s) { return QSize(int(std::round(s.width() * scale)), int(std::round(s.height() * scale))); };

        // The tools window: its size times the scale, and, brought back to scale 1, the
        // picture of the same controls in the same places.
        QCOMPARE(x.geometry(tools).size(), scaled(ToolsSize));
        const auto backToScale1 = [&] {
            const QImage large = x.grab(x.geometry(tools));
            return meanDifference(large.scaled(ToolsSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), reference);
        };
        QTest::qWaitFor([&] { return backToScale1() < 12; }, ScreenMs); // once painted
        const double difference = backToScale1();
        qInfo("tools window at %.1fx, brought back to 1x: mean difference %.1f of 255", scale, difference);
        QVERIFY2(difference < 12, qPrintable(QString::number(difference)));

        // The viewer: its size times the scale, the scene over all of it (the background
        // colour in its bottom-right corner, not a window's fill or black).
        QRect view = x.geometry(viewer);
        QCOMPARE(view.size(), scaled(ViewerSize));
        QVERIFY(holdsSteadily([&] { return looksLikeTheScene(x.grab(view)); }, ScreenMs));
        const QRgb background = x.grab(QRect(view.topLeft() + QPoint(3, 3), QSize(1, 1))).pixel(0, 0);
        const QRect corner(view.bottomRight() - QPoint(3, 3), QSize(1, 1));
        QVERIFY(holdsSteadily([&] { return x.grab(corner).pixel(0, 0) == background; }, ScreenMs));
        if (scale == 2.0) {
            const auto [even, odd] = blockDetail(x.grab(view));
            qInfo("2 x 2 blocks not of one colour: %.4f at even places, %.4f one pixel off", even, odd);
            QVERIFY2(even > 0.5 * odd && even > 0.005, qPrintable(QStringLiteral("%1 %2").arg(even).arg(odd)));
        }

        // A double-click on the disk on the shelf (device pixels) stages it: it leaves its place.
        const QPoint disk = view.topLeft() + inView(DiskOnShelf, view.size());
        const QPoint cube = view.topLeft() + inView(CubeOnShelf, view.size());
        QVERIFY(x.grab(QRect(disk, QSize(1, 1))).pixel(0, 0) != background);
        x.doubleClick(disk);
        QVERIFY(holdsSteadily([&] { return x.grab(QRect(disk, QSize(1, 1))).pixel(0, 0) == background; }, ScreenMs));
        QVERIFY(holdsSteadily([&] { return x.grab(QRect(cube, QSize(1, 1))).pixel(0, 0) != background; }, ScreenMs));

        // The Open button where the scale puts it: a click opens the file dialog.
        x.click(x.geometry(tools).topLeft() + OpenButton * scale);
        unsigned long dialog = 0;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = x.findWindow(DialogTitle)) != 0, ScreenMs);
        QTest::qWait(300);
        x.key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(dialog), ScreenMs);
        closeProgram(program, x);
    }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
