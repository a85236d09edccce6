// A picture decoded ahead: handed out once, only for the file as it was read, at the edge
// it was asked for; anything else is a miss that leaves the caller to decode.
#include "imaging/Fixtures.h"
#include "platform/imaging/PicturePrefetch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace imaging;

// Each slot builds its own PicturePrefetch, so a held picture or a hit and miss count never
// carries over from one test to the next; the fixtures are two solid 320x200 PNGs in red and blue
// and a text file that only has a .png name.
class TestPicturePrefetch : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_red, m_blue, m_text;

    // The fixtures are one solid colour, so the centre pixel gives the colour of any scaled copy
    // of them.
    static QRgb middle(const QImage& img) { return img.pixel(img.width() / 2, img.height() / 2); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage img(320, 200, QImage::Format_RGB32);
        img.fill(Qt::red);
        m_red = m_dir.filePath("red.png");
        QVERIFY(img.save(m_red));
        img.fill(Qt::blue);
        m_blue = m_dir.filePath("blue.png");
        QVERIFY(img.save(m_blue));
        m_text = m_dir.filePath("text.png");
        QVERIFY(fixtures::writeFile(m_text, "not a picture"));
    }

    // The 320x200 picture asked for at edge 128 comes out 128x80, keeping its shape (200 * 128 /
    // 320 = 80), and its first level is half that, 64x40. The failed holds calls count as nothing;
    // the one miss is the second take.
    void handsOutTheDecodedPictureOnce()
    {
        PicturePrefetch ahead;
        ahead.request(m_red, 128);
        QVERIFY(ahead.isDecoding());
        QTRY_VERIFY(ahead.holds(m_red, 128));
        QVERIFY(!ahead.holds(m_red, 256)); // another texture edge is another picture
        QVERIFY(!ahead.holds(m_blue, 128));

        QList<QImage> levels;
        const QImage image = ahead.take(m_red, 128, &levels);
        QCOMPARE(image.size(), QSize(128, 80));
        QCOMPARE(QColor(middle(image)), QColor(Qt::red));
        QVERIFY(!levels.isEmpty());
        QCOMPARE(levels.first().size(), QSize(64, 40));
        // take hands the picture over, so a second take for the same file and edge finds nothing.
        QVERIFY(ahead.take(m_red, 128).isNull()); // handed over, not kept
        QCOMPARE(ahead.hits(), 1);
        QCOMPARE(ahead.misses(), 1);
    }

    void aNewRequestReplacesTheOldOne()
    {
        PicturePrefetch ahead;
        ahead.request(m_red, 128);
        // A repeat of the path and edge under way does not restart the decode.
        ahead.request(m_red, 128); // the decode under way goes on
        ahead.request(m_blue, 128);
        QTRY_VERIFY(ahead.holds(m_blue, 128));
        // Once blue is held no decode is left running, so the red requests have not left work
        // behind.
        QVERIFY(!ahead.isDecoding());
        QVERIFY(!ahead.holds(m_red, 128));
        QCOMPARE(QColor(middle(ahead.take(m_blue, 128))), QColor(Qt::blue));
    }

    void aFailedDecodeIsNotKept()
    {
        PicturePrefetch ahead;
        ahead.request(m_text, 128);
        // The wait is on the decode ending rather than on holds, because a failed decode never
        // becomes held.
        QTRY_VERIFY(!ahead.isDecoding());
        QVERIFY(!ahead.holds(m_text, 128));
        QVERIFY(ahead.take(m_text, 128).isNull());
    }

    void aFileChangedSinceItsDecodeIsAMiss()
    {
        const QString path = m_dir.filePath("changing.png");
        QVERIFY(QFile::copy(m_red, path));
        PicturePrefetch ahead;
        ahead.request(path, 128);
        QTRY_VERIFY(ahead.holds(path, 128));
        QImage other(160, 100, QImage::Format_RGB32);
        other.fill(Qt::blue);
        // The file is rewritten at another size under the same name, so the held picture no longer
        // matches the file and take is a miss.
        QVERIFY(other.save(path, "PNG")); // rewritten in place
        QVERIFY(!ahead.holds(path, 128));
        QVERIFY(ahead.take(path, 128).isNull());
        QCOMPARE(ahead.misses(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPicturePrefetch)
#include "tst_PicturePrefetch.moc"
