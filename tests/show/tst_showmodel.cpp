// The show as a model, alone: no window, no sound server (the player's null driver).
#include "media/Fixtures.h"
#include "platform/Error.h"
#include "platform/media/NullPlayer.h"
#include "show/Show.h"

#include <QTemporaryDir>
#include <QTest>

class TestShowModel : public QObject {
    Q_OBJECT

private slots:
    void aChoiceFillsTheListFromItsStart()
    {
        Show show;
        show.choosePictures({"a", "b", "c"});
        show.nextPictureIndex = 2;
        show.choosePictures({"x"});
        QCOMPARE(show.pictures, (QStringList{"x", "b", "c"})); // beyond the count: kept, unused
        QCOMPARE(show.pictureCount, 1);
        QCOMPARE(show.nextPictureIndex, 0);
        show.choosePictures({}); // an empty choice changes nothing
        QCOMPARE(show.pictureCount, 1);
        show.chooseTracks({"t1", "t2"});
        QCOMPARE(show.tracks, (QStringList{"t1", "t2"}));
        QCOMPARE(show.trackCount, 2);
        QCOMPARE(show.pictureCount, 1); // the picture list is another list
    }

    void slides_data()
    {
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<int>("next");
        QTest::addColumn<QStringList>("shown"); // by takeNextSlide(), in turn
        QTest::newRow("three: round and again") << QStringList{"a", "b", "c"} << 0 << QStringList{"a", "b", "c", "a"};
        QTest::newRow("a position beyond the count: from the first") << QStringList{"a", "b"} << 7
                                                                      << QStringList{"a", "b", "a"};
        QTest::newRow("one picture: never") << QStringList{"a"} << 0 << QStringList{"", ""};
        QTest::newRow("none") << QStringList{} << 0 << QStringList{""};
    }
    void slides()
    {
        QFETCH(QStringList, pictures);
        QFETCH(int, next);
        QFETCH(QStringList, shown);
        Show show;
        show.choosePictures(pictures);
        show.nextPictureIndex = next;
        for (const QString& expected : shown) {
            QCOMPARE(show.nextSlide(), expected); // what the tick will show, asked ahead
            QCOMPARE(show.takeNextSlide(), expected);
            if (!expected.isEmpty())
                QCOMPARE(show.currentPicturePath, expected);
        }
        if (pictures.size() < 2)
            QCOMPARE(show.nextPictureIndex, next); // nothing moved
    }

    void theNextTrackStartsAndTheListMovesOn()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.wav"), gone = dir.filePath("gone.wav");
        QVERIFY(Fixtures::write(a, Fixtures::wav(500)));
        Show show;
        NullPlayer player;
        show.chooseTracks({a, gone});
        QVERIFY(show.hasTrackToStart());
        show.startNextTrack(player);
        QCOMPARE(player.fileName(), a);
        QCOMPARE(player.state(), MediaPlayer::State::Playing);
        QCOMPARE(show.nextTrackIndex, 1);

        // A track the player refuses: its error, and the position moves past it, so the
        // playlist has ended here.
        QString raised;
        try {
            show.startNextTrack(player);
        } catch (const GlimmerlyError& e) {
            raised = e.message();
        }
        QCOMPARE(raised, MediaPlayer::notRegularFileText(gone));
        QCOMPARE(show.nextTrackIndex, 2);
        QVERIFY(!show.hasTrackToStart());
    }
};

QTEST_GUILESS_MAIN(TestShowModel)
#include "tst_showmodel.moc"
