// The music player as the desktop's media keys reach it: published on a private session bus
// and steered with gdbus, the command-line client of the bus. The window set is the real one
// with the GStreamer player, playing WAV files made here to the test's PulseAudio null sink;
// one case starts the real program and finds it on the bus, one starts it with no bus at all.
//
// The test runs itself again under dbus-run-session, so the bus is its own and ends with it.
#include "app/Application.h"
#include "app/MediaKeysWiring.h"
#include "app/Windows.h"
#include "media/Fixtures.h"
#include "platform/Error.h"
#include "platform/desktop/MediaKeys.h"
#include "platform/media/MediaPlayer.h"
#include "show/Show.h"
#include "support/ProgramDriving.h"
#include "viewer/ViewerWindow.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using State = MediaPlayer::State;

namespace {

constexpr const char* PrivateBusMark = "GLIMMERLY_TEST_PRIVATE_BUS";
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");

QStringList reported; // what reached the standard error report

// Runs gdbus with `args` while this process's event loop goes on (the player it asks may be
// this very process). Its output, or "failed: ..." when it failed.
QString gdbus(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("gdbus"), args);
    if (!p.waitForStarted(5000))
        return QStringLiteral("failed: gdbus not started");
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("failed: gdbus did not finish");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString callMethod(const QString& dest, const QString& interface, const QString& method, const QStringList& args = {})
{
    return gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), dest,
                             QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2"),
                             QStringLiteral("--method"), interface + QLatin1Char('.') + method}
                 + args);
}

// A property as gdbus prints it, unwrapped from its tuple and variant: 'Playing', true, {...}.
QString busProperty(const QString& dest, const QString& interface, const QString& name)
{
    const QString out = callMethod(dest, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {interface, name});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\(<(.*)>,\\)$")).match(out);
    return m.hasMatch() ? m.captured(1) : out;
}

// One entry of a Metadata map as gdbus prints it ('xesam:title': <'Tune'>): the inside of
// its variant.
QString entry(const QString& metadata, const QString& key)
{
    const QRegularExpression re(QStringLiteral("'%1': <([^>]*)>").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch m = re.match(metadata);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Whether the sound server has a stream of this process, and whether it is corked (paused).
enum class Stream { None, Running, Corked };
Stream ownStream()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return Stream::None;
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    for (const QString& block : QString::fromUtf8(pactl.readAllStandardOutput()).split(QStringLiteral("Sink Input #"))) {
        if (block.contains(pid))
            return block.contains(QStringLiteral("Corked: yes")) ? Stream::Corked : Stream::Running;
    }
    return Stream::None;
}

// Whether `name` has an owner on the bus.
bool hasOwner(const QString& name)
{
    return gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"), name})
        == QStringLiteral("(true,)");
}

} // namespace

class TestMediaKeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowSet m_windows;
    MediaKeys* m_keys = nullptr;
    QString m_name; // the bus name the window set's player has

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString status() { return busProperty(m_name, PlayerInterface, QStringLiteral("PlaybackStatus")); }
    QString metadata() { return busProperty(m_name, PlayerInterface, QStringLiteral("Metadata")); }
    QString command(const char* method) { return callMethod(m_name, PlayerInterface, QLatin1String(method)); }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet(PrivateBusMark))
            QSKIP("dbus-run-session is missing: no private session bus for the media keys (scripts/setup installs dbus)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty(), "gdbus is missing (scripts/setup installs libglib2.0-bin)");
        QVERIFY(m_dir.isValid());
        // Two 30 s songs: the first with a title in its tags, the second without.
        QByteArray tagged = Fixtures::wav(30000);
        // The INFO list goes before the sound data, and the RIFF size grows by it.
        const qsizetype data = tagged.indexOf("data", 12);
        QVERIFY(data > 0);
        tagged.insert(data, Fixtures::infoList());
        const quint32 riffSize = quint32(tagged.size() - 8);
        for (int i = 0; i < 4; ++i)
            tagged[4 + i] = char((riffSize >> (8 * i)) & 0xFF);
        QVERIFY(Fixtures::write(path(QStringLiteral("first.wav")), tagged));
        QVERIFY(Fixtures::write(path(QStringLiteral("second song.wav")), Fixtures::wav(30000)));

        m_windows = createWindowSet();
        showMainWindow(m_windows);
        // The commands and the test step the playlist; its timer would too, at its own time.
        m_windows.viewer->playlistTimer->stop();
        m_windows.viewer->slideTimer->stop();
        m_keys = publishMediaKeys(m_windows);
        m_name = m_keys->busName();
        QCOMPARE(m_name, MediaKeys::serviceName());
        QVERIFY(hasOwner(m_name));
    }

    void cleanupTestCase()
    {
        if (!qEnvironmentVariableIsSet(PrivateBusMark))
            return;
        delete m_keys;
        destroyWindowSet(m_windows);
    }

    // What a sound menu reads before anything plays.
    void identity()
    {
        QCOMPARE(busProperty(m_name, RootInterface, QStringLiteral("Identity")), QStringLiteral("'Glimmerly'"));
        QCOMPARE(busProperty(m_name, RootInterface, QStringLiteral("DesktopEntry")), QStringLiteral("'org.glimmerly.Glimmerly'"));
        QCOMPARE(busProperty(m_name, RootInterface, QStringLiteral("CanQuit")), QStringLiteral("false"));
        QCOMPARE(busProperty(m_name, RootInterface, QStringLiteral("CanRaise")), QStringLiteral("true"));
        QVERIFY(busProperty(m_name, RootInterface, QStringLiteral("SupportedMimeTypes")).contains(QStringLiteral("'audio/x-wav'")));
        QCOMPARE(status(), QStringLiteral("'Stopped'"));
        QCOMPARE(entry(metadata(), QStringLiteral("mpris:trackid")),
                 QStringLiteral("objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'"));
        // With no playlist the keys change nothing.
        QCOMPARE(command("PlayPause"), QStringLiteral("()"));
        QCOMPARE(command("Next"), QStringLiteral("()"));
        QCOMPARE(status(), QStringLiteral("'Stopped'"));
        QCOMPARE(m_windows.viewer->player->state(), State::Unavailable);
    }

    // Two songs through the keys: play, pause and go on, next, stop and play, next after the
    // last; the playlist's own tick in between, and what the bus announced meanwhile.
    void keysSteerThePlaylist()
    {
        ViewerWindow* const viewer = m_windows.viewer;
        MediaPlayer* const player = viewer->player;
        QProcess monitor;
        monitor.start(QStringLiteral("gdbus"), {QStringLiteral("monitor"), QStringLiteral("--session"),
                                                QStringLiteral("--dest"), m_name});
        QVERIFY(monitor.waitForStarted());
        auto stopMonitor = qScopeGuard([&] {
            monitor.kill();
            monitor.waitForFinished();
        });
        QTest::qWait(500); // the monitor subscribes

        // The choice of two songs; the playlist starts the first as at its tick.
        m_windows.show->chooseTracks({path(QStringLiteral("first.wav")), path(QStringLiteral("second song.wav"))});
        viewer->onPlaylistTimer();
        QCOMPARE(player->state(), State::Playing);
        QCOMPARE(status(), QStringLiteral("'Playing'"));
        QString meta = metadata();
        QCOMPARE(entry(meta, QStringLiteral("xesam:title")), QStringLiteral("'Tune'")); // from its tags
        const QString firstId = entry(meta, QStringLiteral("mpris:trackid"));
        QVERIFY2(firstId.startsWith(QStringLiteral("objectpath '/org/glimmerly/Track/")), qPrintable(meta));
        QVERIFY2(entry(meta, QStringLiteral("mpris:length")).contains(QStringLiteral("30000000")), qPrintable(meta));
        QCOMPARE(busProperty(m_name, PlayerInterface, QStringLiteral("CanGoNext")), QStringLiteral("true"));
        QTRY_COMPARE_WITH_TIMEOUT(ownStream(), Stream::Running, 10000);

        // PlayPause pauses: the stream is corked, the place kept, and the playlist's tick
        // leaves the paused song alone.
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 500, 10000);
        QCOMPARE(command("PlayPause"), QStringLiteral("()"));
        QCOMPARE(player->state(), State::Paused);
        QCOMPARE(status(), QStringLiteral("'Paused'"));
        QTRY_COMPARE_WITH_TIMEOUT(ownStream(), Stream::Corked, 10000);
        const qint64 pausedAt = player->currentTime();
        QVERIFY2(pausedAt >= 500, qPrintable(QString::number(pausedAt)));
        viewer->onPlaylistTimer();
        QTest::qWait(700);
        QCOMPARE(player->state(), State::Paused);
        QCOMPARE(player->fileName(), path(QStringLiteral("first.wav")));
        QVERIFY(qAbs(player->currentTime() - pausedAt) < 100);

        // Play goes on from there.
        QCOMPARE(command("Play"), QStringLiteral("()"));
        QCOMPARE(status(), QStringLiteral("'Playing'"));
        QTRY_COMPARE_WITH_TIMEOUT(ownStream(), Stream::Running, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > pausedAt + 200, 10000);
        QVERIFY(player->currentTime() < pausedAt + 5000);

        // Next: the second song, named by its file for want of tags; the last of the list.
        QCOMPARE(command("Next"), QStringLiteral("()"));
        QCOMPARE(player->fileName(), path(QStringLiteral("second song.wav")));
        QCOMPARE(status(), QStringLiteral("'Playing'"));
        meta = metadata();
        QCOMPARE(entry(meta, QStringLiteral("xesam:title")), QStringLiteral("'second song.wav'"));
        QVERIFY(entry(meta, QStringLiteral("mpris:trackid")) != firstId);
        QCOMPARE(busProperty(m_name, PlayerInterface, QStringLiteral("CanGoNext")), QStringLiteral("false"));

        // Stop: stopped and rewound, and the playlist's tick does not start anything.
        QCOMPARE(command("Stop"), QStringLiteral("()"));
        QCOMPARE(status(), QStringLiteral("'Stopped'"));
        viewer->onPlaylistTimer();
        QCOMPARE(player->state(), State::Stopped);
        QCOMPARE(player->currentTime(), 0);
        // Play starts the stopped song again.
        QCOMPARE(command("PlayPause"), QStringLiteral("()"));
        QCOMPARE(status(), QStringLiteral("'Playing'"));
        QCOMPARE(player->fileName(), path(QStringLiteral("second song.wav")));

        // Next after the last song: the music stops, as the playlist ends.
        QCOMPARE(command("Next"), QStringLiteral("()"));
        QCOMPARE(status(), QStringLiteral("'Stopped'"));
        viewer->onPlaylistTimer();
        QCOMPARE(player->state(), State::Stopped);
        QTRY_VERIFY_WITH_TIMEOUT(ownStream() != Stream::Running, 10000);

        // Every change went out on the bus as it happened.
        QTest::qWait(500);
        const QString seen = QString::fromUtf8(monitor.readAllStandardOutput());
        for (const char* change : {"'PlaybackStatus': <'Playing'>", "'PlaybackStatus': <'Paused'>",
                                   "'PlaybackStatus': <'Stopped'>", "'xesam:title': <'second song.wav'>",
                                   "'CanGoNext': <false>"})
            QVERIFY2(seen.contains(QLatin1String(change)), change);
        QVERIFY(reported.isEmpty());
    }

    // The real program publishes its player by itself; as this test already holds the name,
    // under a name of its own instance. With no bus it runs on without a word about it.
    void realProgram_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("on the private bus") << true;
        QTest::newRow("no session bus") << false;
    }

    void realProgram()
    {
        QFETCH(bool, withBus);
        QProcess program;
        QProcessEnvironment extra;
        if (!withBus)
            extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path(QStringLiteral("no-bus")));
        program::prepare(program, qgetenv("DISPLAY"), m_dir.path(), extra);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(program::path(), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program::path()));
        auto stop = qScopeGuard([&] {
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished();
            }
        });
        if (withBus) {
            const QString name = MediaKeys::serviceName() + QStringLiteral(".instance%1").arg(program.processId());
            QTRY_VERIFY_WITH_TIMEOUT(hasOwner(name), 20000);
            QCOMPARE(busProperty(name, RootInterface, QStringLiteral("Identity")), QStringLiteral("'Glimmerly'"));
            QCOMPARE(busProperty(name, PlayerInterface, QStringLiteral("PlaybackStatus")), QStringLiteral("'Stopped'"));
            QCOMPARE(callMethod(name, PlayerInterface, QStringLiteral("PlayPause")), QStringLiteral("()"));
            QCOMPARE(program.state(), QProcess::Running);
        } else {
            QTest::qWait(4000);
            QCOMPARE(program.state(), QProcess::Running);
            const QString err = QString::fromLocal8Bit(program.readAllStandardError());
            QVERIFY2(!err.contains(QStringLiteral("bus"), Qt::CaseInsensitive), qPrintable(err));
        }
    }
};

int main(int argc, char** argv)
{
    // Again under a private session bus, when dbus-run-session is there.
    if (!qEnvironmentVariableIsSet(PrivateBusMark)) {
        const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (!runner.isEmpty()) {
            qputenv(PrivateBusMark, "1");
            std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
            for (int i = 0; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            const QByteArray file = runner.toLocal8Bit();
            execv(file.constData(), args.data());
            perror("dbus-run-session");
            return 1;
        }
    }
    GlimmerlyApplication app(argc, argv);
    MediaPlayer::setDriver(MediaPlayer::Driver::GStreamer);
    setErrorReporter([](const QString& m) { reported << m; });
    TestMediaKeys t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mediakeys.moc"
