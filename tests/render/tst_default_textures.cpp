// The seven default pictures: painted by our own code, landscape 640 x 480, distinct, and the
// files in assets/ are exactly what the painter makes; the program's resources hold them raw
// with their mip levels.
#include "platform/imaging/Picture.h"
#include "platform/render/DefaultTextures.h"

#include <QDir>
#include <QImageReader>
#include <QTest>

class TestDefaultTextures : public QObject {
    Q_OBJECT
private slots:
    void paintedPictures();
    void assetsMatchThePainter_data();
    void assetsMatchThePainter();
    void rawResourcesHoldThePicturesAndLevels();
    void packedRefusesWhatIsNoChain();
};

void TestDefaultTextures::paintedPictures()
{
    QList<QImage> all;
    for (int i = 1; i <= DefaultTextures::Count; ++i) {
        const QImage img = DefaultTextures::paint(i);
        QCOMPARE(img.size(), QSize(640, 480));
        QCOMPARE(img, DefaultTextures::paint(i)); // the same pixels every time
        for (const QImage& other : all)
            QVERIFY(img != other);
        // A picture, not a flat fill: many colours in it.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); y += 8)
            for (int x = 0; x < img.width(); x += 8)
                colours.insert(img.pixel(x, y));
        QVERIFY2(colours.size() > 100, qPrintable(QString::number(colours.size())));
        all.append(img);
    }
    QVERIFY(DefaultTextures::paint(0).isNull());
    QVERIFY(DefaultTextures::paint(8).isNull());
    QVERIFY(DefaultTextures::paint(-1).isNull());
}

void TestDefaultTextures::assetsMatchThePainter_data()
{
    QTest::addColumn<int>("index");
    for (int i = 1; i <= DefaultTextures::Count; ++i)
        QTest::newRow(qPrintable(QStringLiteral("texture%1").arg(i))) << i;
}

void TestDefaultTextures::assetsMatchThePainter()
{
    QFETCH(int, index);
    const QString path = QDir(qEnvironmentVariable("GLIMMERLY_SOURCE_DIR"))
                             .filePath(QStringLiteral("assets/texture%1.png").arg(index));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage file = reader.read().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!file.isNull(), qPrintable(path + ": " + reader.errorString()));
    QVERIFY2(file == DefaultTextures::paint(index),
             "assets/ is out of date: run gl_make_textures assets");
}

// Each resource unpacks to the painted picture and the levels the imaging module makes of it;
// a changed copy leaves the resource alone, and a picture unpacked again after every copy of
// the first is gone (its pages let go) is still the same.
void TestDefaultTextures::rawResourcesHoldThePicturesAndLevels()
{
    for (int i = 1; i <= DefaultTextures::Count; ++i) {
        const QString path = QStringLiteral(":/raw/texture%1.rgb").arg(i);
        const QImage painted = DefaultTextures::paint(i).convertToFormat(QImage::Format_RGBX8888);
        QList<QImage> expectedLevels;
        for (const QImage& level : imaging::mipLevels(DefaultTextures::paint(i)))
            expectedLevels << level.convertToFormat(QImage::Format_RGBX8888);
        QCOMPARE(expectedLevels.size(), 9); // 320 x 240 down to 1 x 1
        for (int round = 0; round < 2; ++round) {
            QList<QImage> levels;
            QImage picture = DefaultTextures::unpacked(path, &levels);
            QCOMPARE(picture.format(), QImage::Format_RGBX8888);
            QVERIFY2(picture == painted, qPrintable(path));
            QCOMPARE(levels.size(), expectedLevels.size());
            for (qsizetype l = 0; l < levels.size(); ++l)
                QVERIFY2(levels[l] == expectedLevels[l], qPrintable(QStringLiteral("%1 level %2").arg(path).arg(l + 1)));
            picture.setPixel(0, 0, 0xff123456);
            levels.first().fill(Qt::red);
            QList<QImage> again;
            QVERIFY(DefaultTextures::unpacked(path, &again) == painted);
            QVERIFY(again.first() == expectedLevels.first());
        }
        QVERIFY(DefaultTextures::unpacked(path) == painted); // without asking for the levels
    }
    QVERIFY(DefaultTextures::unpacked(QStringLiteral(":/raw/missing.rgb")).isNull());
}

void TestDefaultTextures::packedRefusesWhatIsNoChain()
{
    const QImage picture = DefaultTextures::paint(1);
    const QList<QImage> levels = imaging::mipLevels(picture);
    QCOMPARE(DefaultTextures::packed(picture).size(), 640 * 480 * 4);
    QVERIFY(DefaultTextures::packed(picture, levels).size() > 640 * 480 * 4);
    QVERIFY(DefaultTextures::packed(picture.scaled(320, 240)).isEmpty());
    QVERIFY(DefaultTextures::packed(picture, levels.mid(1)).isEmpty()); // a level missing
    QList<QImage> wrongSize = levels;
    wrongSize[2] = wrongSize[2].scaled(wrongSize[2].size() + QSize(1, 0));
    QVERIFY(DefaultTextures::packed(picture, wrongSize).isEmpty());
}

QTEST_MAIN(TestDefaultTextures)
#include "tst_default_textures.moc"
