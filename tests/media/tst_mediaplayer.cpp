// GStreamerPlayer with real files of all six types, played through the PulseAudio null sink
// that scripts/test starts. Every wait runs the event loop.
#include "Fixtures.h"
#include "platform/media/GStreamerPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/stat.h>

using State = GStreamerPlayer::State;

namespace {

// Watches a playing track every 20 ms until it stops playing.
struct PlaybackWatch {
    // The timer runs on the event loop, so samples are taken only while the test waits in a QTRY_
    // macro or qWait. Once the state leaves Playing, the first tick records endedAfter and later
    // ticks change nothing.
    explicit PlaybackWatch(GStreamerPlayer& player)
    {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this, &player] {
            if (player.state() != State::Playing) {
                if (endedAfter < 0)
                    endedAfter = clock.elapsed();
                return;
            }
            const qint64 t = player.currentTime();
            const qint64 d = player.duration();
            ++samples;
            // Counts ticks where the position equals the length while the state is still Playing.
            // playsToTheEnd expects none, since the end should only show together with Stopped.
            if (t == d)
                ++reachedLengthWhilePlaying;
            if (t < lastTime)
                ++wentBack;
            if (t > lastTime && lastTime >= 0)
                ++advanced;
            lastTime = t;
            // The stream count is first asked for on the first playing tick after 400 ms. A -1
            // answer leaves streams negative, so the next tick asks again.
            if (streams < 0 && clock.elapsed() > 400)
                streams = Fixtures::sinkInputs();
        });
        timer.start(20);
    }

    QTimer timer;
    QElapsedTimer clock;
    int samples = 0;
    int reachedLengthWhilePlaying = 0;
    int wentBack = 0;
    int advanced = 0;
    // Starts at -1 so that the first position read is not counted as an advance.
    qint64 lastTime = -1;
    qint64 endedAfter = -1;
    int streams = -1;
};

}

// QtTest runs initTestCase first and then the slots in the order they are declared. All slots
// share one temporary folder of fixture files made in initTestCase, and each test builds its own
// player.
class TestMediaPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void playsToTheEnd_data();
    void playsToTheEnd();
    void refusedFile_data();
    void refusedFile();
    void trackWithoutSoundEndsAtOnce();
    void emptyPlayerAndRelease();
    void stopHoldsTheFile();
    void newFileReleasesThePlayingOne();
    void secondOpenDuringTheWaitIsRefused();
    void openIsBounded();
    void soundServerLostAndBack();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void make(const QString& name, const QByteArray& bytes)
    {
        QVERIFY2(Fixtures::write(path(name), bytes), qPrintable(name));
    }
    void encode(const QString& name, const QString& encoder, int ms)
    {
        const QString why = Fixtures::encode(path(name), encoder, ms);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    // Hidden entries are included, so a dot-file left behind by the player still changes the
    // listing.
    QStringList listing(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    QString m_tmpWatch;
};

// Fails early when run outside the test script, because these tests need the sound server named by
// PULSE_SERVER and Qt's GStreamer media backend.
void TestMediaPlayer::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"),
        "PULSE_SERVER is not set: run the tests through scripts/test, which starts the null sink");
    QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
    QVERIFY(m_dir.isValid());

    using namespace Fixtures;
    make("tone.wav", wav(2000));
    make("short.wav", wav(1500));
    make("long.wav", wav(3000));
    encode("cbr.mp3", "lamemp3enc", 2000);
    encode("xing.mp3", "lamemp3enc ! xingmux", 2000);
    encode("tone.wma", "avenc_wmav2 ! asfmux", 2000);
    encode("aac.mp4", "avenc_aac ! mp4mux", 2000);
    make("tune.mid", midi(2000));
    make("long.mid", midi(6000));
    // midi(2000) is 45 bytes long, so both rmi files carry a pad byte after their data chunk.
    make("plain.rmi", rmid(chunk("data", midi(2000))));
    make("list.rmi", rmid(infoList() + chunk("data", midi(2000))));
    // The first 44 bytes of these WAV files are exactly the header: 12 for RIFF/WAVE, 24 for fmt
    // and 8 for the data chunk head. The data chunk claims 352800 bytes, but none follow.
    make("header-only.wav", wav(2000).left(44));

    QByteArray noise(5000, '\0');
    // A fixed seed gives the same noise on every run.
    QRandomGenerator noiseSource(42);
    for (char& c : noise)
        c = char(noiseSource.bounded(256));
    make("random.mp3", noise);
    make("empty.wav", {});
    make("text.wma", "hello world\n");
    QFile mp4(path("aac.mp4"));
    QVERIFY(mp4.open(QIODevice::ReadOnly));
    make("cut.mp4", mp4.read(3000));
    make("nodata.rmi", rmid(infoList()));
    // chopped(8) removes the data chunk's pad byte plus the last 7 track bytes (the note-off and
    // the end of track). The chunk still claims 45 bytes, but only 38 remain.
    make("cutdata.rmi", rmid(infoList() + chunk("data", midi(2000))).chopped(8));
    make("notmidi.rmi", rmid(chunk("data", "this is no MIDI data")));
    // A folder and a named pipe, both with audio suffixes, and neither a regular file. Opening a
    // pipe for reading blocks until something writes to it.
    QVERIFY(QDir(m_dir.path()).mkdir("folder.mp3"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.wav")).constData(), 0600), 0);

    // Whatever the player might write as a temporary file lands here, where we look.
    m_tmpWatch = path("tmp-watch");
    QVERIFY(QDir(m_dir.path()).mkdir("tmp-watch"));
    // m_dir was created before this line, so only temporary files made later land in tmp-watch.
    // The tmp-watch folder itself sits inside m_dir and so appears in every listing of it.
    qputenv("TMPDIR", QFile::encodeName(m_tmpWatch));
}

void TestMediaPlayer::playsToTheEnd_data()
{
    QTest::addColumn<QString>("file");
    // madeMs is the length the fixture was made with; the measured length must match it within 200
    // ms.
    QTest::addColumn<int>("madeMs");
    QTest::newRow("wav") << "tone.wav" << 2000;
    QTest::newRow("mp3, length known only while playing") << "cbr.mp3" << 2000;
    QTest::newRow("mp3 with a Xing header") << "xing.mp3" << 2000;
    QTest::newRow("wma") << "tone.wma" << 2000;
    QTest::newRow("mp4 (AAC)") << "aac.mp4" << 2000;
    QTest::newRow("mid") << "tune.mid" << 2000;
    QTest::newRow("mid, 6 s") << "long.mid" << 6000;
    QTest::newRow("rmi, data first") << "plain.rmi" << 2000;
    QTest::newRow("rmi, LIST before data") << "list.rmi" << 2000;
}

void TestMediaPlayer::playsToTheEnd()
{
    QFETCH(QString, file);
    QFETCH(int, madeMs);
    // Taken before the player exists, so it can be shown afterwards that playing created no file
    // beside the fixtures.
    const QStringList filesBefore = listing(m_dir.path());

    GStreamerPlayer player;
    QElapsedTimer opening;
    opening.start();
    // setFileName returns only after the open is finished, so openMs covers the whole open; it is
    // logged below.
    player.setFileName(path(file));
    const qint64 openMs = opening.elapsed();

    QCOMPARE(player.fileName(), path(file));
    QCOMPARE(player.state(), State::Stopped);
    QCOMPARE(player.currentTime(), 0);
    // Only 0 is ruled out at open, because the cbr.mp3 row's length is known only while playing.
    // lengthAtOpen is therefore logged, not checked.
    QVERIFY2(player.duration() != 0, "a held file never reads length 0");
    const qint64 lengthAtOpen = player.duration();

    player.play();
    QCOMPARE(player.state(), State::Playing);
    PlaybackWatch watch(player);
    // The timeout is three times the track length plus 5 s: 11 s for a 2 s file, 23 s for the 6 s
    // MIDI file.
    QTRY_VERIFY_WITH_TIMEOUT(player.state() != State::Playing, madeMs * 3 + 5000);
    const qint64 endedAfter = watch.clock.elapsed();

    QCOMPARE(player.state(), State::Stopped);
    QVERIFY(player.duration() > 0);
    QCOMPARE(player.currentTime(), player.duration());
    QVERIFY2(qAbs(player.duration() - madeMs) <= 200,
        qPrintable(QStringLiteral("length %1 ms").arg(player.duration())));
    // With a 20 ms tick, 10 samples mean roughly 200 ms or more were seen while Playing.
    QVERIFY2(watch.samples >= 10, qPrintable(QString::number(watch.samples)));
    QCOMPARE(watch.reachedLengthWhilePlaying, 0);
    QCOMPARE(watch.wentBack, 0);
    QVERIFY(watch.advanced > 0);
    // Every row plays for 2 s or more, long enough for the watch's query after 400 ms. At least
    // one stream shows the sound reached the server.
    QVERIFY2(watch.streams >= 1,
        qPrintable(QStringLiteral("%1 stream(s) on the sound server").arg(watch.streams)));

    // The end holds: the playlist timer reads it seconds later.
    QTest::qWait(300);
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(player.state(), State::Stopped);

    // Nothing written beside the file or as a temporary file (the rmi rows play from memory).
    QCOMPARE(listing(m_dir.path()), filesBefore);
    QCOMPARE(listing(m_tmpWatch), QStringList());

    // The signed difference shows how long after the track's length the end was seen.
    qInfo("%s: opened in %lld ms, length %lld ms at open and %lld at the end, ended %lld ms "
          "after play (%+lld ms), %d stream(s) seen",
        qPrintable(file), openMs, lengthAtOpen, player.duration(), endedAfter,
        endedAfter - player.duration(), watch.streams);
}

void TestMediaPlayer::refusedFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // Qt 6.4 now and then drops the decoder's report for some broken files (seen with a cut
    // MP4 opened after another file had loaded); the bounded wait then refuses the file.
    QTest::addColumn<bool>("mayTimeOut");
    // Builds full paths, because two of the expected texts contain the path.
    const auto p = [this](const char* name) { return path(QString::fromLatin1(name)); };
    // The decoder's texts are GStreamer's; where it gives several, the first one is wanted.
    QTest::newRow("missing file") << p("gone.mp3") << "Resource not found." << false;
    QTest::newRow("folder") << p("folder.mp3")
                            << QStringLiteral("\"%1\" is a directory.").arg(p("folder.mp3")) << false;
    QTest::newRow("no audio in an mp3") << p("random.mp3") << "Could not determine type of stream." << false;
    QTest::newRow("text as wma") << p("text.wma") << "Could not determine type of stream." << false;
    QTest::newRow("empty wav") << p("empty.wav") << "Stream contains no data." << false;
    QTest::newRow("cut mp4") << p("cut.mp4") << "This file contains no playable streams." << true;
    // The pipe row and two rmi rows expect texts from the player's own helpers rather than from
    // the decoder.
    QTest::newRow("named pipe") << p("pipe.wav") << GStreamerPlayer::notRegularFileText(p("pipe.wav")) << false;
    QTest::newRow("rmi without data") << p("nodata.rmi")
                                      << GStreamerPlayer::noMidiDataText(p("nodata.rmi")) << false;
    QTest::newRow("rmi with its data cut") << p("cutdata.rmi")
                                           << GStreamerPlayer::noMidiDataText(p("cutdata.rmi")) << false;
    QTest::newRow("rmi holding no MIDI") << p("notmidi.rmi") << "Could not determine type of stream." << false;
}

void TestMediaPlayer::refusedFile()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(bool, mayTimeOut);

    GStreamerPlayer player;
    // A file is already playing when the bad one is opened, so the refusal must also drop the
    // playing track.
    player.setFileName(path("tone.wav"));
    player.play();
    QCOMPARE(player.state(), State::Playing);

    QString raised;
    try {
        player.setFileName(file);
    } catch (const GlimmerlyError& e) {
        raised = e.message();
    }
    // A timeout counts only on rows marked for it, and only with the exact timeout text for the
    // current limit. Any other text must equal the expected message.
    if (mayTimeOut && raised == GStreamerPlayer::timeoutText(file, player.openLimit()))
        qInfo("the decoder's report was lost; the bounded wait refused the file");
    else
        QCOMPARE(raised, message);
    // A refused file leaves the player holding nothing: no name, position or length, and play()
    // does nothing.
    QCOMPARE(player.state(), State::Unavailable);
    QCOMPARE(player.fileName(), QString());
    QCOMPARE(player.currentTime(), 0);
    QCOMPARE(player.duration(), 0);
    player.play();
    QCOMPARE(player.state(), State::Unavailable);

    // Nothing of the refusal is left to spoil the next file.
    player.setFileName(path("short.wav"));
    QCOMPARE(player.state(), State::Stopped);
    QVERIFY(player.duration() > 0);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.state() != State::Playing, 10000);
    QCOMPARE(player.currentTime(), player.duration());
}

void TestMediaPlayer::trackWithoutSoundEndsAtOnce()
{
    // A WAV header with no samples: taken without an error, but nothing to play.
    GStreamerPlayer player;
    player.setFileName(path("header-only.wav"));
    QCOMPARE(player.state(), State::Stopped);
    // Position 0 differs from the length, so the header gives a nonzero length. Playing must still
    // end and report position equal to length.
    QVERIFY(player.currentTime() != player.duration());
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.state() != State::Playing, 5000);
    QCOMPARE(player.state(), State::Stopped);
    QCOMPARE(player.currentTime(), player.duration());
}

void TestMediaPlayer::emptyPlayerAndRelease()
{
    GStreamerPlayer player;
    // A new player holds nothing: Unavailable, with position and length 0, and play and stop leave
    // it that way.
    QCOMPARE(player.state(), State::Unavailable);
    QCOMPARE(player.currentTime(), 0);
    QCOMPARE(player.duration(), 0);
    player.play();
    player.stop();
    QCOMPARE(player.state(), State::Unavailable);

    player.setFileName(path("tone.wav"));
    player.play();
    // Waits until the position moves, so the empty name releases a track that is really playing.
    QTRY_VERIFY(player.currentTime() > 0);
    player.setFileName(QString());
    QCOMPARE(player.state(), State::Unavailable);
    QCOMPARE(player.fileName(), QString());
    QCOMPARE(player.currentTime(), 0);
    QCOMPARE(player.duration(), 0);
}

void TestMediaPlayer::stopHoldsTheFile()
{
    GStreamerPlayer player;
    player.setFileName(path("short.wav"));
    player.play();
    // Stops 300 ms or more into a 1500 ms track, well before its end.
    QTRY_VERIFY(player.currentTime() >= 300);
    player.stop();
    QCOMPARE(player.state(), State::Stopped);
    QCOMPARE(player.fileName(), path("short.wav"));
    QVERIFY(player.currentTime() < player.duration());

    // Stopped means stopped: past the moment the track would have ended, it has not.
    QTest::qWait(1600);
    QCOMPARE(player.state(), State::Stopped);
    QVERIFY(player.currentTime() < player.duration());

    // After a stop, play runs on to the end, where position equals length.
    player.play();
    QCOMPARE(player.state(), State::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(player.state() != State::Playing, 10000);
    QCOMPARE(player.currentTime(), player.duration());
}

void TestMediaPlayer::newFileReleasesThePlayingOne()
{
    GStreamerPlayer player;
    player.setFileName(path("short.wav"));
    player.play();
    // At least 200 ms into a 1500 ms track, so short.wav's end would fall inside the 1600 ms wait
    // below if it kept playing.
    QTRY_VERIFY(player.currentTime() >= 200);

    QElapsedTimer opening;
    opening.start();
    player.setFileName(path("long.wav"));
    const qint64 openMs = opening.elapsed();
    QCOMPARE(player.fileName(), path("long.wav"));
    QCOMPARE(player.state(), State::Stopped);
    QCOMPARE(player.currentTime(), 0);
    // long.wav is made 3000 ms long; the tolerance here is 100 ms.
    QVERIFY(qAbs(player.duration() - 3000) <= 100);

    // The end of the first track must not turn up as the end of the second.
    QTest::qWait(1600);
    QCOMPARE(player.state(), State::Stopped);
    QCOMPARE(player.currentTime(), 0);
    qInfo("opened a wav in %lld ms while another played", openMs);
}

// setFileName's wait runs the event loop, so the zero-delay timer queued below fires inside the
// open of list.rmi.
void TestMediaPlayer::secondOpenDuringTheWaitIsRefused()
{
    GStreamerPlayer player;
    bool ticked = false;
    bool wasOpening = false;
    // Starts as Playing so that the Unavailable check below proves the lambda set it.
    State stateSeen = State::Playing;
    QString refused;
    // What the playlist timer does when it ticks during the wait.
    QTimer::singleShot(0, this, [&] {
        ticked = true;
        wasOpening = player.isOpening();
        // When position and length are equal, which includes both reading 0, stop() is called
        // during the open and must not disturb it.
        if (player.currentTime() == player.duration())
            player.stop();
        stateSeen = player.state();
        if (stateSeen != State::Playing) {
            try {
                player.setFileName(path("tone.wav"));
            } catch (const GlimmerlyError& e) {
                refused = e.message();
            }
        }
    });
    player.setFileName(path("list.rmi"));

    QVERIFY(ticked);
    QVERIFY(wasOpening);
    QCOMPARE(stateSeen, State::Unavailable);
    // The nested open is refused with the busy text, and the outer open still completes with
    // list.rmi.
    QCOMPARE(refused, GStreamerPlayer::busyText());
    QCOMPARE(player.fileName(), path("list.rmi"));
    QCOMPARE(player.state(), State::Stopped);
    QVERIFY(qAbs(player.duration() - 2000) <= 200);
    QVERIFY(!player.isOpening());

    // Once the open is finished, a new file is accepted again.
    player.setFileName(path("tone.wav"));
    QCOMPARE(player.fileName(), path("tone.wav"));
}

void TestMediaPlayer::openIsBounded()
{
    GStreamerPlayer player;
    QCOMPARE(player.openLimit(), GStreamerPlayer::DefaultOpenLimitMs);
    QVERIFY(GStreamerPlayer::DefaultOpenLimitMs < 3000); // the playlist timer's interval

    // A MIDI file loads a sound font first: far longer than 1 ms.
    player.setOpenLimit(1);
    QString raised;
    try {
        player.setFileName(path("tune.mid"));
    } catch (const GlimmerlyError& e) {
        raised = e.message();
    }
    // The timeout text names the file and the limit in force, here 1 ms.
    QCOMPARE(raised, GStreamerPlayer::timeoutText(path("tune.mid"), 1));
    QCOMPARE(player.state(), State::Unavailable);
    QCOMPARE(player.fileName(), QString());
    // After a timeout the player is no longer opening, so a later open is not refused as busy.
    QVERIFY(!player.isOpening());

    // The abandoned open leaves nothing behind.
    player.setOpenLimit(GStreamerPlayer::DefaultOpenLimitMs);
    player.setFileName(path("short.wav"));
    QCOMPARE(player.state(), State::Stopped);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.state() != State::Playing, 10000);
    QCOMPARE(player.currentTime(), player.duration());
}


// The sound server killed while a track plays: the track ends where it stood (the player
// reports it stopped, at its end), and once the server is back the next track plays on it.
// The server is restarted with the command scripts/test started it with.
void TestMediaPlayer::soundServerLostAndBack()
{
    const QString restart = qEnvironmentVariable("GLIMMERLY_PULSE_RESTART");
    QVERIFY2(!restart.isEmpty(), "GLIMMERLY_PULSE_RESTART is not set: run the tests through scripts/test");
    const QString pidFile = QDir(qEnvironmentVariable("PULSE_RUNTIME_PATH")).filePath("pid");
    // 30 s long, so the track is still playing well after the kill.
    make("song.wav", Fixtures::wav(30000));

    GStreamerPlayer player;
    player.setFileName(path("song.wav"));
    player.play();
    // Exactly one stream, this player's, before the kill.
    QTRY_COMPARE(Fixtures::sinkInputs(), 1);
    QTRY_VERIFY(player.currentTime() >= 300);

    QFile pid(pidFile);
    QVERIFY2(pid.open(QIODevice::ReadOnly), qPrintable(pidFile));
    // The pid file under PULSE_RUNTIME_PATH identifies the server process. An unreadable number
    // reads as 0 and fails the next check.
    const int server = pid.readAll().trimmed().toInt();
    pid.close();
    QVERIFY(server > 0);
    // SIGKILL cannot be caught, so the server ends without closing its streams.
    QCOMPARE(::kill(server, SIGKILL), 0);

    // The lost server ends the track: Stopped, with position equal to a length now under 30 s, cut
    // where playback stood.
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), State::Stopped, 10000);
    QCOMPARE(player.currentTime(), player.duration());
    QVERIFY(player.duration() < 30000);
    player.play(); // a failed track does not start again
    QCOMPARE(player.state(), State::Stopped);
    QCOMPARE(player.fileName(), path("song.wav"));

    // While the server is away a new track is refused at once, with the reason.
    QElapsedTimer refusing;
    refusing.start();
    // The refusal comes before the open limit runs out, so the player does not wait for a server
    // that is gone.
    QVERIFY_THROWS_EXCEPTION(GlimmerlyError, player.setFileName(path("tone.wav")));
    QVERIFY(refusing.elapsed() < player.openLimit());
    QCOMPARE(player.state(), State::Unavailable);

    // The killed server may stay a zombie: its pid file would stop the new one starting.
    QFile::remove(pidFile);
    // The restart command comes from the environment and runs through sh; a nonzero exit fails the
    // test.
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), restart}), 0);
    // pactl answers -1 until the new server replies. The server then has no streams, because the
    // old one went with the killed server.
    QTRY_VERIFY(Fixtures::sinkInputs() >= 0);
    QCOMPARE(Fixtures::sinkInputs(), 0);

    player.setFileName(path("tone.wav"));
    player.play();
    QCOMPARE(player.state(), State::Playing);
    QTRY_COMPARE(Fixtures::sinkInputs(), 1);
    // tone.wav is 2 s long, so 6 s is enough to reach its end on the new server.
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), State::Stopped, 6000); // to its end
    QCOMPARE(player.currentTime(), player.duration());
}

QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
