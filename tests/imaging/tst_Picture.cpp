// Decoding pictures from files and bytes: every format, which way up, fitted to the texture
// edge, and a defined answer for every broken or hostile input.
#include "imaging/Fixtures.h"
#include "imaging/RowFixtures.h"
#include "platform/Error.h"
#include "platform/imaging/Decoders.h"
#include "platform/imaging/Picture.h"
#include "platform/imaging/PictureLimits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

#include <sys/stat.h>

using namespace imaging;

namespace {

// The four corners that redCorner can report, plus NoCheck, which the data rows use for "do not
// look for the mark" and which redCorner returns when the mark is absent or ambiguous.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight, NoCheck };

// Where the red mark of fixtures::markedImage ended up.
Corner redCorner(const QImage& image)
{
    // Each probe is inset by a sixteenth of the edge, so it samples inside the mark rather than on
    // the border; for 64 x 48 the probes are (4,3), (59,3), (4,44) and (59,44).
    const int w = image.width(), h = image.height();
    const QPoint probes[] = {{w / 16, h / 16}, {w - 1 - w / 16, h / 16},
                             {w / 16, h - 1 - h / 16}, {w - 1 - w / 16, h - 1 - h / 16}};
    // The index of the single red probe, or -1 while none has matched.
    int found = -1;
    for (int i = 0; i < 4; ++i) {
        const QColor c = image.pixelColor(probes[i]);
        // A loose red test, so JPEG loss and resampling still count as red.
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
            if (found >= 0)
                return NoCheck; // more than one: not a marked picture
            found = i;
        }
    }
    // The probe order matches the Corner enumerators, so an index converts directly to a Corner.
    return found < 0 ? NoCheck : Corner(found);
}

} // namespace

// Every file it decodes lives in one temporary directory that initTestCase fills and that is
// removed with the object.
class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesFilesAndBytes_data();
    void decodesFilesAndBytes();
    void fitsToTheGivenEdge_data();
    void fitsToTheGivenEdge();
    void fitToEdge_data();
    void fitToEdge();
    void jpegScale_data();
    void jpegScale();
    void flattenedOverWhite_data();
    void flattenedOverWhite();
    void reducesToTheMeanOfEachArea();
    void errorTrapConvenience();
    void pngForSending_data();
    void pngForSending();
    void mipLevelsHalveAndAverage();

private:
    // Every file name a test uses is resolved inside m_dir.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void make(const QString& name, const QByteArray& bytes)
    {
        // Only fixtures whose name starts with "empty" may be zero bytes; any other empty encoding
        // means the fixture step failed, so the test fails at once instead of later in a confusing
        // decode.
        QVERIFY2(!bytes.isEmpty() || name.startsWith(QLatin1String("empty")), qPrintable(name));
        QVERIFY(fixtures::writeFile(path(name), bytes));
    }

    QTemporaryDir m_dir;
};

// Qt runs this once before any test function, so every fixture below exists for all the data rows
// that name it by file.
void TestPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage marked = fixtures::markedImage(64, 48);

    make("marked.bmp", fixtures::encode(marked, "bmp"));
    // The icon is scaled to 48 x 36, which the "ico" row expects as the decoded size.
    make("marked.ico", fixtures::encode(marked.scaled(48, 36), "ico"));
    make("marked.jpg", fixtures::encode(marked, "jpeg", 95));
    make("marked.png", fixtures::encode(marked, "png"));
    make("marked.gif", fixtures::gif(marked));
    make("marked.tif", fixtures::encode(marked, "tiff"));
    make("turned.tif", fixtures::tiffTurned90(marked));
    make("marked.wmp", fixtures::hdPhoto(marked, m_dir.path()));
    // The trailing 4 requests a picture stored turned 90 degrees clockwise, so its decoded size is
    // 48 x 64 with the mark at the top right.
    make("turned.wmp", fixtures::hdPhoto(marked, m_dir.path(), 1.0, 4)); // rotate 90 clockwise
    // EXIF orientation 6 turns the picture 90 degrees clockwise and 8 turns it counter-clockwise,
    // so the mark ends top right and bottom left respectively.
    make("exif6.jpg", fixtures::withExifOrientation(fixtures::encode(marked, "jpeg", 95), 6));
    make("exif8.jpg", fixtures::withExifOrientation(fixtures::encode(marked, "jpeg", 95), 8));
    make("marked640.jpg", fixtures::encode(fixtures::markedImage(640, 480), "jpeg", 95));
    // Progressive 4:4:4 JPEG written row by row; the same helper makes the large-picture fixtures.
    make("marked640-progressive.jpg", fixtures::jpegRows(640, 480, fixtures::markedRows(640, 480), true, true));
    make("marked-interlaced.png", fixtures::pngRows(64, 48, 2, 8, fixtures::markedRows(64, 48), true));
    make("marked16.png", fixtures::pngRows(64, 48, 2, 16, fixtures::markedRows(64, 48, 2)));

    // An icon file with a small entry first and a larger one after it.
    {
        // Two single-entry icons supply the directory entries and image data to splice into one
        // two-entry icon.
        QByteArray small = fixtures::encode(marked.scaled(16, 12), "ico");
        QByteArray large = fixtures::encode(marked.scaled(64, 48), "ico");
        // A single-entry icon is a 6-byte header plus one 16-byte directory entry, so its image
        // data starts at byte 22; anything shorter has no data to splice.
        QVERIFY(small.size() > 22 && large.size() > 22);
        // The icon header: reserved 0, type 1 (icon), and an entry count of 2, all little-endian
        // 16-bit.
        QByteArray two("\0\0\1\0\2\0", 6);
        QByteArray e1 = small.mid(6, 16), e2 = large.mid(6, 16);
        // With two 16-byte entries the header ends at 6 + 32 = 38, so the first image starts there
        // and the second starts right after the first image's data, which is the small file's size
        // minus its 22 header bytes.
        const quint32 off1 = 6 + 32, off2 = off1 + quint32(small.size() - 22);
        // Bytes 12 to 15 of each directory entry hold the image's file offset; the copied entries
        // still point at 22 and must be rewritten.
        qToLittleEndian<quint32>(off1, e1.data() + 12);
        qToLittleEndian<quint32>(off2, e2.data() + 12);
        // Expected to decode as the larger, 64 x 48, entry even though the small one comes first.
        make("two-entries.ico", two + e1 + e2 + small.mid(22) + large.mid(22));
    }

    // Over Qt's default allocation limit (128 MB, about 33 MP): must still load.
    const QImage big = fixtures::markedImage(7000, 5000);
    // 7000 x 5000 fits to 2048 x 1463, because 5000 x 2048 / 7000 = 1462.86 rounds to the nearest
    // row.
    make("35mp.jpg", fixtures::encode(big, "jpeg", 90));
    // The -1 and 1 arguments go to fixtures::encode as they stand; the 40 MP TIFF fits to 2048 x
    // 1280.
    make("40mp.tif", fixtures::encode(fixtures::markedImage(8000, 5000), "tiff", -1, 1));
    make("35mp-exif6.jpg", fixtures::withExifOrientation(fixtures::encode(big, "jpeg", 90), 6));

    // Bombs: small files that declare huge sizes.
    make("bomb.png", fixtures::pngBomb(30000, 30000));
    // The real data is only 64 x 48; withJpegSize rewrites just the declared size.
    const QByteArray smallJpeg = fixtures::encode(marked, "jpeg", 90);
    // 65000 on each edge is refused from the header alone, with "over the limit".
    make("bomb-huge.jpg", fixtures::withJpegSize(smallJpeg, 65000, 65000));
    // 12000 x 12000 passes the size check, so the decoder starts and then runs out of data, giving
    // "premature end" instead of a size refusal.
    make("bomb-inlimit.jpg", fixtures::withJpegSize(smallJpeg, 12000, 12000));
    // Progressive: the decoder's memory is sized from the declared 196 MP, yet the file ends
    // at once (its coefficient buffer is touched only as data fills it).
    make("bomb-progressive.jpg", fixtures::withJpegSize(fixtures::jpegRows(64, 48, fixtures::markedRows(64, 48), true, true), 14000, 14000));
    // The rows expect this to fail with "more than 100 scans".
    make("many-scans.jpg", fixtures::jpegManyScans(64, 48));

    // Truncated files: cut in the middle of the picture data.
    const QByteArray photoJpeg = fixtures::encode(fixtures::photoLikeImage(640, 480), "jpeg", 90);
    const QByteArray photoPng = fixtures::encode(fixtures::photoLikeImage(640, 480), "png");
    // Keeping 60 percent cuts well inside the entropy-coded data, not in the headers.
    make("truncated.jpg", photoJpeg.left(photoJpeg.size() * 6 / 10));
    make("truncated.png", photoPng.left(photoPng.size() * 6 / 10));
    // Complete data, end marker missing: the picture is all there.
    QVERIFY(photoJpeg.endsWith("\xFF\xD9"));
    // Dropping the last two bytes removes exactly the FF D9 end marker checked above; the row
    // expects a full 640 x 480 picture.
    make("no-eoi.jpg", photoJpeg.left(photoJpeg.size() - 2));

    // A zero-byte file yields Outcome::NoBytes, not a failure.
    make("empty.jpg", QByteArray());
    // Readable text with a picture extension must be rejected by content, not by name.
    make("text.jpg", "<html><body>Not found</body></html>\n");

    // Special files.
    QVERIFY(QDir(m_dir.path()).mkdir("folder.jpg"));
    // A named pipe would block a plain read until a writer appears; decodeFile must refuse it as
    // not a regular file. mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo.jpg")).constData(), 0600), 0);
    // A symlink to an endless device, also refused as not a regular file instead of being read.
    QVERIFY(QFile::link("/dev/zero", path("zero.jpg")));
    // An HD Photo header at the start of a file too large to read into memory (sparse).
    {
        // The file holds a real HD Photo header, then resize extends it to one byte over
        // limits::MaxInMemoryBytes, leaving a sparse tail that costs no disk space.
        QFile f(path("huge.wmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixtures::hdPhoto(marked, m_dir.path()));
        // The rows expect the format to be recognised as hdphoto and the reason to be "too large
        // to read into memory".
        QVERIFY(f.resize(limits::MaxInMemoryBytes + 1));
    }
    {
        QFile f(path("huge.bmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixtures::encode(marked, "bmp"));
        // One byte over limits::MaxFileBytes: refused before any format is named, so that row
        // leaves format empty.
        QVERIFY(f.resize(limits::MaxFileBytes + 1));
    }
}

// Each row names a fixture from initTestCase and the whole expected DecodeResult; empty columns
// mean "not checked".
void TestPicture::decodesFilesAndBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("outcome");  // Outcome
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");   // expected picture size
    QTest::addColumn<int>("corner");   // where the red mark ends up
    QTest::addColumn<bool>("viaBytes"); // also decode the file's bytes
    QTest::addColumn<QString>("why");   // part of the reason a failure gives

    // Short integer names for the Outcome values, because the column is int.
    const int P = int(Outcome::Picture), F = int(Outcome::Failed), N = int(Outcome::NoBytes);
    // A 90-degree turn swaps the 64 x 48 edges to 48 x 64.
    const QSize marked(64, 48), turned(48, 64);
    QTest::newRow("bmp") << "marked.bmp" << P << QByteArray("bmp") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("ico") << "marked.ico" << P << QByteArray("ico") << QSize(48, 36) << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("ico, largest entry") << "two-entries.ico" << P << QByteArray("ico") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("jpeg") << "marked.jpg" << P << QByteArray("jpeg") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("png") << "marked.png" << P << QByteArray("png") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("png interlaced") << "marked-interlaced.png" << P << QByteArray("png") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("png 16-bit") << "marked16.png" << P << QByteArray("png") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("gif") << "marked.gif" << P << QByteArray("gif") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("tiff") << "marked.tif" << P << QByteArray("tiff") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("hd photo (.wmp)") << "marked.wmp" << P << QByteArray("hdphoto") << marked << int(TopLeft) << true << QStringLiteral("");
    QTest::newRow("hd photo turned 90") << "turned.wmp" << P << QByteArray("hdphoto") << turned << int(TopRight) << true << QStringLiteral("");
    QTest::newRow("tiff turned 90") << "turned.tif" << P << QByteArray("tiff") << turned << int(TopRight) << true << QStringLiteral("");
    QTest::newRow("exif 6") << "exif6.jpg" << P << QByteArray("jpeg") << turned << int(TopRight) << true << QStringLiteral("");
    QTest::newRow("exif 8") << "exif8.jpg" << P << QByteArray("jpeg") << turned << int(BottomLeft) << true << QStringLiteral("");
    QTest::newRow("jpeg 35 MP") << "35mp.jpg" << P << QByteArray("jpeg") << QSize(2048, 1463) << int(TopLeft) << true << QStringLiteral("");
    // These rows decode only from the file; viaBytes is false, so the bytes path is skipped.
    QTest::newRow("jpeg 35 MP exif 6") << "35mp-exif6.jpg" << P << QByteArray("jpeg") << QSize(1463, 2048) << int(TopRight) << false << QStringLiteral("");
    QTest::newRow("tiff 40 MP") << "40mp.tif" << P << QByteArray("tiff") << QSize(2048, 1280) << int(TopLeft) << false << QStringLiteral("");
    // 30000 x 30000 is refused on its declared size, whatever the file's small real content.
    QTest::newRow("png bomb 30000^2") << "bomb.png" << F << QByteArray("png") << QSize() << int(NoCheck) << true << QStringLiteral("over the limit");
    QTest::newRow("jpeg bomb 65000^2") << "bomb-huge.jpg" << F << QByteArray("jpeg") << QSize() << int(NoCheck) << true << QStringLiteral("over the limit");
    QTest::newRow("jpeg bomb 12000^2") << "bomb-inlimit.jpg" << F << QByteArray("jpeg") << QSize() << int(NoCheck) << true << QStringLiteral("premature end");
    QTest::newRow("progressive jpeg bomb 14000^2") << "bomb-progressive.jpg" << F << QByteArray("jpeg") << QSize() << int(NoCheck) << true << QStringLiteral("premature end");
    QTest::newRow("jpeg with 570 scans") << "many-scans.jpg" << F << QByteArray("jpeg") << QSize() << int(NoCheck) << true << QStringLiteral("more than 100 scans");
    QTest::newRow("truncated jpeg") << "truncated.jpg" << F << QByteArray("jpeg") << QSize() << int(NoCheck) << true << QStringLiteral("premature end");
    QTest::newRow("truncated png") << "truncated.png" << F << QByteArray("png") << QSize() << int(NoCheck) << true << QStringLiteral("decoding failed");
    // No corner check: the photo-like content has no red mark.
    QTest::newRow("jpeg without end marker") << "no-eoi.jpg" << P << QByteArray("jpeg") << QSize(640, 480) << int(NoCheck) << true << QStringLiteral("");
    // A zero-byte file gives NoBytes with no format and no reason.
    QTest::newRow("zero bytes") << "empty.jpg" << N << QByteArray() << QSize() << int(NoCheck) << true << QStringLiteral("");
    QTest::newRow("text named .jpg") << "text.jpg" << F << QByteArray() << QSize() << int(NoCheck) << true << QStringLiteral("not a picture");
    // Never created, so opening fails with "cannot open"; there are no bytes to decode.
    QTest::newRow("missing file") << "nothing-here.jpg" << F << QByteArray() << QSize() << int(NoCheck) << false << QStringLiteral("cannot open");
    QTest::newRow("directory") << "folder.jpg" << F << QByteArray() << QSize() << int(NoCheck) << false << QStringLiteral("not a regular file");
    QTest::newRow("fifo") << "fifo.jpg" << F << QByteArray() << QSize() << int(NoCheck) << false << QStringLiteral("not a regular file");
    QTest::newRow("link to /dev/zero") << "zero.jpg" << F << QByteArray() << QSize() << int(NoCheck) << false << QStringLiteral("not a regular file");
    QTest::newRow("hd photo too large for memory") << "huge.wmp" << F << QByteArray("hdphoto") << QSize() << int(NoCheck) << false << QStringLiteral("too large to read into memory");
    QTest::newRow("file over the size cap") << "huge.bmp" << F << QByteArray() << QSize() << int(NoCheck) << false << QStringLiteral("over the limit");
}

// Each row decodes the file and, when viaBytes is set, the file's bytes, and both results must
// meet the same expectations.
void TestPicture::decodesFilesAndBytes()
{
    QFETCH(QString, file);
    QFETCH(int, outcome);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(int, corner);
    QFETCH(bool, viaBytes);
    QFETCH(QString, why);

    // The same checks apply to both ways in; via labels which one failed.
    auto check = [&](const DecodeResult& r, const char* via) {
        const QByteArray what = QByteArray(via) + ": " + r.reason.toUtf8();
        QCOMPARE(int(r.outcome), outcome);
        // An empty format column skips the format check, as for files that are refused before any
        // format is recognised.
        if (!format.isEmpty())
            QVERIFY2(r.format == format, what.constData());
        // why is only matched for failures, and an empty why is contained in any reason.
        if (r.isFailed())
            QVERIFY2(r.reason.contains(why), what.constData());
        // Anything that is not a picture, failed or NoBytes, must carry a null image.
        if (!r.isPicture()) {
            QVERIFY(r.image.isNull());
            return;
        }
        QCOMPARE(r.image.size(), size);
        QCOMPARE(r.image.format(), TextureFormat);
        // Every picture is fitted within DefaultMaxEdge; the 35 MP and 40 MP rows show that limit
        // as 2048.
        QVERIFY(r.image.width() <= DefaultMaxEdge && r.image.height() <= DefaultMaxEdge);
        if (corner != NoCheck)
            QCOMPARE(int(redCorner(r.image)), corner);
        // Opaque pictures come out fully opaque (HD Photo's 32bppBGR leaves alpha 0).
        QCOMPARE(qAlpha(r.image.pixel(r.image.width() / 2, r.image.height() / 2)), 255);
    };

    QElapsedTimer timer;
    timer.start();
    check(decodeFile(path(file)), "file");
    // If the file path already failed, the bytes path is not tried, so a failure is reported once.
    if (QTest::currentTestFailed())
        return;
    if (viaBytes) {
        // The fixture is read back whole, so decodeBytes sees exactly the bytes decodeFile read.
        QFile f(path(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        check(decodeBytes(f.readAll()), "bytes");
    }
    // Not a timing assertion: a guard against a decode that blocks or runs away.
    QVERIFY2(timer.elapsed() < 20000, "decode took far too long");
}

// Each row decodes with an explicit edge; the sizes follow fitToEdge, with the edge capping the
// longer side.
void TestPicture::fitsToTheGivenEdge_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QSize>("size");
    // 5000 x 1024 / 7000 = 731.4, which rounds to 731.
    QTest::newRow("jpeg 35 MP to 1024") << "35mp.jpg" << 1024 << QSize(1024, 731);
    QTest::newRow("jpeg exif 6 to 1024") << "35mp-exif6.jpg" << 1024 << QSize(731, 1024);
    QTest::newRow("tiff 40 MP to 512") << "40mp.tif" << 512 << QSize(512, 320);
    QTest::newRow("hd photo to 32") << "marked.wmp" << 32 << QSize(32, 24);
    QTest::newRow("hd photo turned to 32") << "turned.wmp" << 32 << QSize(24, 32);
    QTest::newRow("png to 16") << "marked.png" << 16 << QSize(16, 12);
    QTest::newRow("gif to 16") << "marked.gif" << 16 << QSize(16, 12);
    // JPEG at each DCT scale: 1/8 exactly, 1/4 then reduced, 1/2 exactly, full then reduced.
    QTest::newRow("jpeg at 1/8") << "marked640.jpg" << 80 << QSize(80, 60);
    // 1/8 would give 80, which is less than 100, so 1/4 (160 x 120) is decoded and then reduced to
    // 100 x 75.
    QTest::newRow("jpeg at 1/4, reduced") << "marked640.jpg" << 100 << QSize(100, 75);
    QTest::newRow("jpeg at 1/2") << "marked640.jpg" << 320 << QSize(320, 240);
    QTest::newRow("jpeg at 1/1, reduced") << "marked640.jpg" << 400 << QSize(400, 300);
    // 480 x 150 / 640 = 112.5 rounds up to 113.
    QTest::newRow("progressive jpeg at 1/4, reduced") << "marked640-progressive.jpg" << 150 << QSize(150, 113);
    QTest::newRow("png 16-bit to 16") << "marked16.png" << 16 << QSize(16, 12);
    QTest::newRow("interlaced png to 16") << "marked-interlaced.png" << 16 << QSize(16, 12);
    QTest::newRow("fits exactly") << "marked.bmp" << 64 << QSize(64, 48);
    // An edge below 1 is treated as 1, so the 64 x 48 picture ends as 1 x 1.
    QTest::newRow("edge below 1") << "marked.bmp" << 0 << QSize(1, 1);
}

void TestPicture::fitsToTheGivenEdge()
{
    QFETCH(QString, file);
    QFETCH(int, maxEdge);
    QFETCH(QSize, size);
    const DecodeResult r = decodeFile(path(file), maxEdge);
    QVERIFY2(r.isPicture(), qPrintable(r.reason));
    QCOMPARE(r.image.size(), size);
    // Below 16 pixels wide the probe inset w / 16 is 0, and at 1 x 1 all four probes hit one
    // pixel, so the mark is only sought on pictures at least 16 wide.
    if (size.width() >= 16)
        QVERIFY(redCorner(r.image) != NoCheck);
}

// fitToEdge rows: the longer edge becomes maxEdge, and the other is scaled in proportion and
// rounded to the nearest pixel.
void TestPicture::fitToEdge_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("fits") << QSize(2048, 2048) << 2048 << QSize(2048, 2048);
    // 4000 x 2048 / 6000 = 1365.33 rounds to 1365.
    QTest::newRow("landscape") << QSize(6000, 4000) << 2048 << QSize(2048, 1365);
    QTest::newRow("portrait") << QSize(4000, 6000) << 2048 << QSize(1365, 2048);
    // 3 x 2048 / 60000 = 0.1 would round to 0 rows, but a non-empty picture keeps at least 1.
    QTest::newRow("thin stripe keeps a row") << QSize(60000, 3) << 2048 << QSize(2048, 1);
    // An empty edge gives an empty size, 0 x 0, and not a 1-pixel minimum.
    QTest::newRow("empty") << QSize(0, 10) << 2048 << QSize(0, 0);
}

void TestPicture::fitToEdge()
{
    QFETCH(QSize, stored);
    QFETCH(int, maxEdge);
    QFETCH(QSize, fitted);
    QCOMPARE(imaging::fitToEdge(stored, maxEdge), fitted);
}

// Rows give the expected JPEG DCT scale in eighths: 8 is full size, 4 is 1/2, 2 is 1/4 and 1 is
// 1/8.
void TestPicture::jpegScale_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<int>("eighths");
    // Only 1/8, 1/4, 1/2 and 1 (the scales with fast inverse DCTs); the smallest that covers.
    QTest::newRow("fits: full") << QSize(2048, 1365) << 2048 << 8;
    QTest::newRow("6 MP: full") << QSize(3000, 2000) << 2048 << 8;
    // The target is 2048 x 1366, and half of 4094 is 2047, which falls short of 2048, so full size
    // is needed.
    QTest::newRow("just over 2 x: full") << QSize(4094, 2730) << 2048 << 8;
    // Half of 4096 x 2731 is 2048 x 1366 (rounding 1365.5 up), which still covers the 2048 x 1366
    // target.
    QTest::newRow("2 x exactly: 1/2") << QSize(4096, 2731) << 2048 << 4;
    QTest::newRow("24 MP: 1/2") << QSize(6000, 4000) << 2048 << 4;
    QTest::newRow("50 MP: 1/4") << QSize(8660, 5773) << 2048 << 2;
    QTest::newRow("24 MP portrait: 1/2") << QSize(4000, 6000) << 2048 << 4;
    QTest::newRow("200 MP: 1/8") << QSize(17320, 11547) << 2048 << 1;
    // The target is 2048 x 12, and 16385 / 8 rounded up is 2049, so even one column over 8 x still
    // allows 1/8.
    QTest::newRow("8 x and one: 1/8") << QSize(16385, 100) << 2048 << 1;
    // The target is 100 x 75; 1/8 gives 80, which is too small, and 1/4 gives 160, which covers
    // it.
    QTest::newRow("small edge") << QSize(640, 480) << 100 << 2;
}

void TestPicture::jpegScale()
{
    QFETCH(QSize, stored);
    QFETCH(int, maxEdge);
    QFETCH(int, eighths);
    // The target comes from fitToEdge, as it would in a real decode.
    const QSize target = imaging::fitToEdge(stored, maxEdge);
    QCOMPARE(detail::jpegScaleEighths(stored, target), eighths);
}

void TestPicture::flattenedOverWhite_data()
{
    QTest::addColumn<QString>("kind");
    // The listed pixels form the single row; the test repeats that row to build the picture.
    QTest::addColumn<QList<QRgb>>("pixels"); // one row, straight alpha
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QColor>("expected");    // the first pixel of the picture
    const QList<QRgb> half = {qRgba(200, 0, 0, 128)};
    QTest::newRow("opaque") << "png-rgba" << QList<QRgb>{qRgba(10, 200, 30, 255)} << 64 << QColor(10, 200, 30);
    QTest::newRow("fully transparent") << "png-rgba" << QList<QRgb>{qRgba(10, 200, 30, 0)} << 64 << QColor(255, 255, 255);
    // Over white, 200 at alpha 128 becomes 200 x 128/255 + 255 x 127/255 = 227.4, and 0 becomes
    // 127.
    QTest::newRow("half transparent") << "png-rgba" << half << 64 << QColor(227, 127, 127);
    // The palette entries are these colours, and their alphas become the tRNS values; pixel 0 uses
    // the transparent entry.
    QTest::newRow("paletted, tRNS fully transparent") << "png-palette" << QList<QRgb>{qRgba(0, 0, 255, 0), qRgb(0, 0, 0)} << 64 << QColor(255, 255, 255);
    QTest::newRow("paletted, tRNS half transparent") << "png-palette" << half << 64 << QColor(227, 127, 127);
    // Black at alpha 64 over white gives 255 x 191/255 = 191 in every channel.
    QTest::newRow("grey with alpha") << "png-grey-alpha" << QList<QRgb>{qRgba(0, 0, 0, 64)} << 64 << QColor(191, 191, 191);
    // Reduced: a transparent pixel's colour does not bleed into the average.
    QTest::newRow("reduced over a transparent pixel") << "png-rgba" << QList<QRgb>{qRgb(255, 0, 0), qRgba(0, 255, 0, 0)} << 1 << QColor(255, 128, 128);
    // Reduced without alpha: the mean of the area each output pixel covers (3 to 2: 1 and 1/2).
    QTest::newRow("reduced, box mean") << "png-rgba" << QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)} << 2 << QColor(85, 85, 85);
    // Decoders other than PNG end in the same step.
    QTest::newRow("tiff, half transparent") << "tiff" << half << 64 << QColor(227, 127, 127);
    QTest::newRow("icon, fully transparent") << "ico" << QList<QRgb>{qRgba(10, 200, 30, 0)} << 64 << QColor(255, 255, 255);
}

void TestPicture::flattenedOverWhite()
{
    QFETCH(QString, kind);
    QFETCH(QList<QRgb>, pixels);
    QFETCH(int, maxEdge);
    QFETCH(QColor, expected);
    // Two identical rows; the row callbacks ignore their row index.
    const int w = int(pixels.size()), h = 2;
    QByteArray bytes;
    if (kind == QLatin1String("png-rgba")) {
        // PNG colour type 6 is RGBA, so the callback writes four bytes per pixel.
        bytes = fixtures::pngRows(w, h, 6, 8, [&](int, uchar* out) {
            for (QRgb c : pixels) {
                *out++ = uchar(qRed(c)); *out++ = uchar(qGreen(c)); *out++ = uchar(qBlue(c)); *out++ = uchar(qAlpha(c));
            }
        });
    } else if (kind == QLatin1String("png-palette")) {
        // Colour type 3 is paletted; pixel i uses palette index i, and pixels is passed as the
        // palette.
        bytes = fixtures::pngRows(w, h, 3, 8, [&](int, uchar* out) {
            for (int i = 0; i < w; ++i)
                *out++ = uchar(i);
        }, false, pixels);
    } else if (kind == QLatin1String("png-grey-alpha")) {
        // Colour type 4 is grey with alpha; the red channel serves as the grey level.
        bytes = fixtures::pngRows(w, h, 4, 8, [&](int, uchar* out) {
            for (QRgb c : pixels) {
                *out++ = uchar(qRed(c)); *out++ = uchar(qAlpha(c));
            }
        });
    } else {
        // Format_ARGB32 holds straight alpha, matching the listed pixel values.
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, pixels[x]);
        bytes = fixtures::encode(image, kind == QLatin1String("tiff") ? "tiff" : "ico");
    }
    QVERIFY(!bytes.isEmpty());
    // The name carries the data tag, so each row writes its own file.
    const QString file = path(QStringLiteral("alpha-%1").arg(QTest::currentDataTag()));
    QVERIFY(fixtures::writeFile(file, bytes));

    // The same check runs on the file decode and the bytes decode.
    for (const DecodeResult& r : {decodeFile(file, maxEdge), decodeBytes(bytes, maxEdge)}) {
        QVERIFY2(r.isPicture(), qPrintable(r.reason));
        QCOMPARE(r.image.format(), TextureFormat);
        const QColor got = r.image.pixelColor(0, 0);
        // A tolerance of 1 in each channel covers rounding in the blend, and the result must be
        // fully opaque.
        QVERIFY2(qAbs(got.red() - expected.red()) <= 1 && qAbs(got.green() - expected.green()) <= 1
                     && qAbs(got.blue() - expected.blue()) <= 1 && got.alpha() == 255,
                 qPrintable(QStringLiteral("got %1 %2 %3 %4").arg(got.red()).arg(got.green()).arg(got.blue()).arg(got.alpha())));
    }
}

// A picture large enough to be reduced on the reducing thread, halved exactly: every output
// pixel is the mean of the 2 x 2 source pixels it covers, in every row (strips in order).
void TestPicture::reducesToTheMeanOfEachArea()
{
    // 1538 rows halve to exactly 769, so each output row covers two whole source rows.
    const int w = 2048, h = 1538;
    const auto rows = fixtures::photoRows(w, h, 7);
    // The source is kept uncompressed so the expected means can be computed from the very pixels
    // encoded.
    QImage source(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        rows(y, source.scanLine(y));
    const QByteArray png = fixtures::pngRows(w, h, 2, 8, [&](int y, uchar* out) {
        std::memcpy(out, source.constScanLine(y), size_t(w) * 3);
    });
    // An edge of w / 2 gives an exact halving, 1024 x 769.
    const DecodeResult r = decodeBytes(png, w / 2);
    QVERIFY2(r.isPicture(), qPrintable(r.reason));
    QCOMPARE(r.image.size(), QSize(w / 2, h / 2));
    int worst = 0;
    for (int y = 0; y < h / 2; ++y) {
        // a and b are the two source rows under output row y; RGB888 pixels are 3 bytes apart.
        const uchar* a = source.constScanLine(2 * y);
        const uchar* b = source.constScanLine(2 * y + 1);
        const uchar* out = r.image.constScanLine(y);
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c) {
                // The mean of the 2 x 2 block rounded to nearest: for inputs 1, 2, 2 and 2, (7 +
                // 2) / 4 = 2.
                const int mean = (a[6 * x + c] + a[6 * x + 3 + c] + b[6 * x + c] + b[6 * x + 3 + c] + 2) / 4;
                // The output is read as 4 bytes per pixel, with the colour channels at offsets 0
                // to 2 in RGB order.
                worst = qMax(worst, qAbs(out[4 * x + c] - mean));
            }
    }
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1").arg(worst)));
}

// pictureOrThrow turns a failed DecodeResult into a GlimmerlyError and otherwise returns the
// image.
void TestPicture::errorTrapConvenience()
{
    // A failure raises the program's own text, whatever the cause.
    for (const QString& name : {QStringLiteral("text.jpg"), QStringLiteral("fifo.jpg"), QStringLiteral("truncated.jpg")}) {
        try {
            pictureOrThrow(decodeFile(path(name)));
            QFAIL(qPrintable(name + QStringLiteral(" did not raise")));
        } catch (const GlimmerlyError& e) {
            QCOMPARE(e.message(), QStringLiteral("Loading bitmap failed."));
        }
    }
    try {
        // Bytes with a GIF signature but no real picture data behind it.
        pictureOrThrow(decodeBytes("GIF89a but not really"));
        QFAIL("bytes that are no picture did not raise");
    } catch (const GlimmerlyError& e) {
        // The same text, checked through the ErrorText constant rather than a literal.
        QCOMPARE(e.message(), QString::fromLatin1(ErrorText::LoadingBitmapFailed));
    }
    // No bytes at all raise nothing and give no pixels; a picture gives its pixels.
    QVERIFY(pictureOrThrow(decodeBytes(QByteArray())).isNull());
    QVERIFY(pictureOrThrow(decodeFile(path("empty.jpg"))).isNull());
    QCOMPARE(pictureOrThrow(decodeFile(path("marked.png"))).size(), QSize(64, 48));
}

// encodePng must keep the pixels exactly and choose the colour type from the alpha actually used.
void TestPicture::pngForSending_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("alpha");
    QImage opaque = fixtures::photoLikeImage(320, 200).convertToFormat(TextureFormat);
    QImage translucent = opaque.copy();
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.scanLine(y)[4 * x + 3] = uchar((x + y) & 0xFF);
    QTest::newRow("opaque") << opaque << false;
    QTest::newRow("with alpha") << translucent << true;
}

void TestPicture::pngForSending()
{
    QFETCH(QImage, image);
    QFETCH(bool, alpha);
    const QByteArray png = encodePng(image);
    // The PNG signature begins with byte 0x89 followed by "PNG".
    QVERIFY(png.startsWith("\x89PNG"));
    // Colour type: RGB for an opaque picture, RGBA only when alpha is used.
    QCOMPARE(int(uchar(png[25])), alpha ? 6 : 2);
    // zlib at a fast level: the stream header says "fastest" and the data is compressed,
    // not stored (Qt's setCompression(1) would give stored blocks).
    const int idat = png.indexOf("IDAT");
    QVERIFY(idat > 0);
    // The low nibble of the zlib CMF byte is the compression method; 8 means deflate.
    QCOMPARE(uchar(png[idat + 4]) & 0x0F, 8);        // deflate
    // The top two bits of the zlib FLG byte are FLEVEL; 0 marks the fastest compression level.
    QCOMPARE((uchar(png[idat + 5]) >> 6) & 0x03, 0); // FLEVEL: fastest
    const QByteArray flat = encodePng(fixtures::markedImage(320, 200).convertToFormat(TextureFormat));
    // Stored blocks would take more than 320 x 200 x 3 bytes; under 6400 bytes shows that real
    // deflate compression was used.
    QVERIFY2(flat.size() < 320 * 200 / 10, "a flat picture must compress well");
    // Lossless: the stream holds the very pixels we had.
    QCOMPARE(QImage::fromData(png, "PNG").convertToFormat(TextureFormat), image);
    // A null image encodes to no bytes.
    QVERIFY(encodePng(QImage()).isEmpty());
}

QTEST_GUILESS_MAIN(TestPicture)
#include "tst_Picture.moc"

// The mip chain made ahead: each level half the one before (odd edges round down, never
// below 1) down to 1 x 1, each pixel the mean of the 2 x 2 it covers.
void TestPicture::mipLevelsHalveAndAverage()
{
    // A null image gives no levels at all.
    QVERIFY(imaging::mipLevels(QImage()).isEmpty());

    // The 5 x 3 base halves to 2 x 1 and then 1 x 1; the odd fifth column and third row are
    // dropped, and the base itself is not in the list.
    QImage base(5, 3, imaging::TextureFormat);
    base.fill(Qt::black);
    base.setPixelColor(0, 0, QColor(200, 0, 0));
    base.setPixelColor(1, 0, QColor(0, 100, 0));
    base.setPixelColor(0, 1, QColor(0, 0, 40));
    // A fully transparent pixel in the first 2 x 2 block, so the level-0 alpha is (255 + 255 + 255
    // + 0 + 2) / 4 = 191.
    base.setPixelColor(1, 1, QColor(0, 0, 0, 0));
    const QList<QImage> levels = imaging::mipLevels(base);
    QList<QSize> sizes;
    for (const QImage& l : levels)
        sizes << l.size();
    QCOMPARE(sizes, (QList<QSize>{{2, 1}, {1, 1}}));
    QCOMPARE(levels[0].format(), imaging::TextureFormat);
    // Each channel is averaged on its own and rounded: green (100 + 2) / 4 = 25 and blue (40 + 2)
    // / 4 = 10.
    QCOMPARE(levels[0].pixelColor(0, 0), QColor(50, 25, 10, 191)); // (200+0+0+0+2)/4 ...
    // The second output pixel covers columns 2 to 3 of rows 0 to 1, which are all black.
    QCOMPARE(levels[0].pixelColor(1, 0), QColor(0, 0, 0));

    // A 1 x 8 picture halves its height to 4, 2 and 1 while the width stays at 1, so there are
    // three levels.
    const QList<QImage> tall = imaging::mipLevels(QImage(1, 8, QImage::Format_RGB32));
    QCOMPARE(tall.size(), 3);
    QCOMPARE(tall.last().size(), QSize(1, 1));
}
