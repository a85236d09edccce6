// Photos up to the formats' declared limits load: each is made at test time (written row by
// row, so the test never holds one uncompressed), decoded from its file, and removed.
// Flat content keeps the files small; the decoders still allocate and walk every pixel.
#include "imaging/RowFixtures.h"
#include "platform/imaging/Picture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace imaging;

class TestLargePictures : public QObject {
    Q_OBJECT

private slots:
    void loadsUpToTheLimits_data();
    void loadsUpToTheLimits();

private:
    QTemporaryDir m_dir;
};

void TestLargePictures::loadsUpToTheLimits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("fitted");
    // A progressive JPEG keeps all its coefficients: 300 MB for 50 MP at 4:4:4, 330 MB for
    // 110 MP at 4:2:0, over the decoder's former fixed cap of 256 MB.
    QTest::newRow("jpeg 50 MP progressive 4:4:4") << "jpeg-progressive-444" << QSize(8700, 5750) << QSize(2048, 1354);
    QTest::newRow("jpeg 110 MP progressive 4:2:0") << "jpeg-progressive-420" << QSize(12800, 8600) << QSize(2048, 1376);
    // PNGs beyond the former 160 MB cap on raw samples.
    QTest::newRow("png 7000 x 5000 16-bit RGB") << "png-rgb16" << QSize(7000, 5000) << QSize(2048, 1463);
    QTest::newRow("png 8000 x 8000 8-bit RGB") << "png-rgb8" << QSize(8000, 8000) << QSize(2048, 2048);
    QTest::newRow("png 10000 x 10000 8-bit RGB") << "png-rgb8" << QSize(10000, 10000) << QSize(2048, 2048);
    QTest::newRow("png interlaced 8000 x 5000") << "png-interlaced" << QSize(8000, 5000) << QSize(2048, 1280);
}

void TestLargePictures::loadsUpToTheLimits()
{
    QFETCH(QString, kind);
    QFETCH(QSize, stored);
    QFETCH(QSize, fitted);
    QVERIFY(m_dir.isValid());
    const int w = stored.width(), h = stored.height();

    QElapsedTimer made;
    made.start();
    QByteArray bytes;
    if (kind == QLatin1String("jpeg-progressive-444"))
        bytes = fixtures::jpegRows(w, h, fixtures::markedRows(w, h), true, true);
    else if (kind == QLatin1String("jpeg-progressive-420"))
        bytes = fixtures::jpegRows(w, h, fixtures::markedRows(w, h), true, false);
    else if (kind == QLatin1String("png-rgb16"))
        bytes = fixtures::pngRows(w, h, 2, 16, fixtures::markedRows(w, h, 2));
    else if (kind == QLatin1String("png-rgb8"))
        bytes = fixtures::pngRows(w, h, 2, 8, fixtures::markedRows(w, h));
    else if (kind == QLatin1String("png-interlaced"))
        bytes = fixtures::pngRows(w, h, 2, 8, fixtures::markedRows(w, h), true);
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("large"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    bytes.clear();
    qInfo("%s: made in %lld ms", qPrintable(kind), made.elapsed());

    const DecodeResult r = decodeFile(path);
    QFile::remove(path);
    QVERIFY2(r.isPicture(), qPrintable(r.reason));
    QCOMPARE(r.storedSize, stored);
    QCOMPARE(r.image.size(), fitted);
    QCOMPARE(r.image.format(), TextureFormat);
    // The red block covers the top-left quarter; the rest is white.
    const QColor mark = r.image.pixelColor(fitted.width() / 8, fitted.height() / 8);
    const QColor rest = r.image.pixelColor(fitted.width() * 3 / 4, fitted.height() * 3 / 4);
    QVERIFY2(mark.red() > 240 && mark.green() < 15 && mark.blue() < 15, qPrintable(mark.name()));
    QVERIFY2(rest.red() > 240 && rest.green() > 240 && rest.blue() > 240, qPrintable(rest.name()));
}

QTEST_GUILESS_MAIN(TestLargePictures)
#include "tst_LargePictures.moc"
