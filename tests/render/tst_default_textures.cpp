// The seven default pictures: painted by our own code, landscape 640 x 480, distinct, and the
// files in assets/ are exactly what the painter makes.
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

QTEST_MAIN(TestDefaultTextures)
#include "tst_default_textures.moc"
