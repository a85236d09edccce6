// The music player's null driver: the contract of the real one, with no sound server and a
// clock that the test steps.
#include "Fixtures.h"
#include "platform/Error.h"
#include "platform/media/NullPlayer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using State = MediaPlayer::State;

// Each slot makes its own NullPlayer over files in one temporary folder. The player's clock moves
// only when advance() is called, so every position checked below is exact.
class TestNullPlayer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(Fixtures::write(path("tone.wav"), Fixtures::wav(1500)));
        // 4000 'x' bytes, not audio. That is enough, because any file that is not a WAV gets the
        // default length.
        QVERIFY(Fixtures::write(path("song.mp3"), QByteArray(4000, 'x')));
        QVERIFY(QDir(m_dir.path()).mkdir("folder.wav"));
    }

    void lengths_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("length");
        // The WAV length is read from the file, which was made 1500 ms long.
        QTest::newRow("a WAV file: its own") << "tone.wav" << qint64(1500);
        QTest::newRow("anything else: the default") << "song.mp3" << NullPlayer::DefaultLengthMs;
    }
    void lengths()
    {
        QFETCH(QString, file);
        QFETCH(qint64, length);
        NullPlayer player;
        player.setFileName(path(file));
        QCOMPARE(player.fileName(), path(file));
        QCOMPARE(player.state(), State::Stopped);
        QCOMPARE(player.duration(), length);
        QCOMPARE(player.currentTime(), 0);
    }

    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "gone.wav";
        QTest::newRow("a folder") << "folder.wav";
    }
    // A file is already playing when the bad name is given, so the refusal must drop it and leave
    // no name and a length of 0.
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, file);
        NullPlayer player;
        player.setFileName(path("tone.wav"));
        player.play();
        QString raised;
        try {
            player.setFileName(path(file));
        } catch (const GlimmerlyError& e) {
            raised = e.message();
        }
        QCOMPARE(raised, MediaPlayer::notRegularFileText(path(file)));
        QCOMPARE(player.state(), State::Unavailable);
        QCOMPARE(player.fileName(), QString());
        QCOMPARE(player.duration(), 0);
        player.play(); // nothing held: no effect
        QCOMPARE(player.state(), State::Unavailable);
    }

    // Trace on the 1500 ms tone: after 1000 ms of play, 2000 ms more would pass the end. The
    // player therefore stops with the position held at 1500, and further steps leave it there.
    void playsToTheEndOnTheSteppedClock()
    {
        NullPlayer player;
        player.setFileName(path("tone.wav"));
        player.advance(500); // not playing: the clock moves nothing
        QCOMPARE(player.currentTime(), 0);
        player.play();
        player.advance(1000);
        QCOMPARE(player.state(), State::Playing);
        QCOMPARE(player.currentTime(), 1000);
        QVERIFY(player.currentTime() != player.duration());
        player.advance(2000);
        QCOMPARE(player.state(), State::Stopped);
        QCOMPARE(player.currentTime(), player.duration()); // ended, and stays so
        player.advance(100);
        QCOMPARE(player.currentTime(), 1500);

        player.play(); // again from the start
        QCOMPARE(player.currentTime(), 0);
        player.advance(700);
        player.stop(); // rewinds, keeps the file
        QCOMPARE(player.state(), State::Stopped);
        QCOMPARE(player.currentTime(), 0);
        QCOMPARE(player.fileName(), path("tone.wav"));

        // Paused: the clock stands still and play() goes on from the same place; a pause
        // of a track that does not play changes nothing.
        player.pause();
        // Pausing while stopped leaves the state Stopped. Pausing at 400, then stepping 300 ms,
        // leaves the position at 400; play then adds 100 to reach 500.
        QCOMPARE(player.state(), State::Stopped);
        player.play();
        player.advance(400);
        player.pause();
        QCOMPARE(player.state(), State::Paused);
        player.advance(300);
        QCOMPARE(player.currentTime(), 400);
        player.play();
        player.advance(100);
        QCOMPARE(player.state(), State::Playing);
        QCOMPARE(player.currentTime(), 500);
        player.pause();
        player.stop(); // a paused track stops and rewinds too
        QCOMPARE(player.state(), State::Stopped);
        QCOMPARE(player.currentTime(), 0);

        player.setFileName(QString()); // releases
        QCOMPARE(player.state(), State::Unavailable);
        QCOMPARE(player.duration(), 0);
    }

    void theDriverChoiceMakesThePlayers()
    {
        // The driver choice is global. The default is GStreamer, and it is set back at the end so
        // the Null choice does not carry past this slot.
        QCOMPARE(MediaPlayer::driver(), MediaPlayer::Driver::GStreamer);
        MediaPlayer::setDriver(MediaPlayer::Driver::Null);
        // create() makes a player for the driver chosen at the time of the call, and the
        // unique_ptr owns it.
        std::unique_ptr<MediaPlayer> player(MediaPlayer::create());
        QVERIFY(qobject_cast<NullPlayer*>(player.get()));
        MediaPlayer::setDriver(MediaPlayer::Driver::GStreamer);
    }
};

QTEST_GUILESS_MAIN(TestNullPlayer)
#include "tst_nullplayer.moc"
