// Decoding on the worker thread: results arrive on the loader's thread, matched to their
// request and to the file that was read.
#include "imaging/Fixtures.h"
#include "platform/imaging/PictureLoader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace imaging;

class TestPictureLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void deliversEachResultOnTheOwnThread();
    void identityTellsAChangedFile();
    void cancelledRequestsAreNotReported();
    void destroyedWhileDecoding();

private:
    QTemporaryDir m_dir;
    QString m_photo, m_text;
};

void TestPictureLoader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = m_dir.filePath("photo.jpg");
    m_text = m_dir.filePath("text.jpg");
    QVERIFY(fixtures::writeFile(m_photo, fixtures::encode(fixtures::photoLikeImage(3000, 2000), "jpeg", 90)));
    QVERIFY(fixtures::writeFile(m_text, "not a picture"));
}

void TestPictureLoader::deliversEachResultOnTheOwnThread()
{
    PictureLoader loader;
    QList<PictureTicket> tickets;
    QList<DecodeResult> results;
    bool onOwnThread = true;
    connect(&loader, &PictureLoader::decoded, this, [&](const PictureTicket& t, const DecodeResult& r) {
        onOwnThread = onOwnThread && QThread::currentThread() == loader.thread();
        tickets.append(t);
        results.append(r);
    });

    const quint64 a = loader.requestFile(m_photo, 1024);
    const quint64 b = loader.requestFile(m_text);
    const quint64 c = loader.requestBytes(fixtures::encode(fixtures::markedImage(64, 48), "png"));
    const quint64 d = loader.requestBytes(QByteArray());
    QVERIFY(a != b && b != c && c != d);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 4, 30000);
    QVERIFY(onOwnThread);

    // One worker: results come in request order.
    QCOMPARE(tickets[0].id, a);
    QCOMPARE(tickets[0].path, m_photo);
    QVERIFY(results[0].isPicture());
    QCOMPARE(results[0].image.size(), QSize(1024, 683));
    QCOMPARE(tickets[0].identity, FileIdentity::of(m_photo));
    QCOMPARE(tickets[1].id, b);
    QVERIFY(results[1].isFailed());
    QCOMPARE(tickets[2].id, c);
    QVERIFY(tickets[2].path.isEmpty());
    QCOMPARE(results[2].image.size(), QSize(64, 48));
    QCOMPARE(tickets[3].id, d);
    QVERIFY(results[3].isNoBytes());
}

void TestPictureLoader::identityTellsAChangedFile()
{
    const QString path = m_dir.filePath("changing.png");
    QVERIFY(fixtures::writeFile(path, fixtures::encode(fixtures::markedImage(64, 48), "png")));
    PictureLoader loader;
    QSignalSpy spy(&loader, &PictureLoader::decoded);
    loader.requestFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 30000);
    const auto ticket = spy[0][0].value<PictureTicket>();
    QVERIFY(ticket.identity.isValid());
    QCOMPARE(ticket.identity, FileIdentity::of(path));

    // Replaced by another file under the same name: the old result no longer matches.
    QVERIFY(QFile::remove(path));
    QVERIFY(fixtures::writeFile(path, fixtures::encode(fixtures::markedImage(80, 40), "png")));
    QVERIFY(!(ticket.identity == FileIdentity::of(path)));
    QVERIFY(!FileIdentity::of(m_dir.filePath("absent.png")).isValid());
}

void TestPictureLoader::cancelledRequestsAreNotReported()
{
    PictureLoader loader;
    QSignalSpy spy(&loader, &PictureLoader::decoded);
    for (int i = 0; i < 5; ++i)
        loader.requestFile(m_photo);
    loader.cancelAll();
    const quint64 after = loader.requestFile(m_photo, 256);
    // One worker delivers in request order: once a last request's result is in, nothing
    // asked for earlier can still come.
    const quint64 last = loader.requestBytes(fixtures::encode(fixtures::markedImage(16, 16), "png"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 30000);
    QCOMPARE(spy[0][0].value<PictureTicket>().id, after);
    QCOMPARE(spy[0][1].value<DecodeResult>().image.size(), QSize(256, 171));
    QCOMPARE(spy[1][0].value<PictureTicket>().id, last);
}

void TestPictureLoader::destroyedWhileDecoding()
{
    // Results of a loader that is gone go nowhere; nothing crashes, nothing is left running.
    int delivered = 0;
    {
        PictureLoader loader;
        connect(&loader, &PictureLoader::decoded, this, [&] { ++delivered; });
        for (int i = 0; i < 3; ++i)
            loader.requestFile(m_photo);
        QThread::msleep(20); // a decode under way when the loader goes
    }
    // The loader waited for its worker: whatever it posted is in the event queue now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
}

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_PictureLoader.moc"
