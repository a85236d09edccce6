// The HD Photo helper's sandbox and the program's reading of the helper's reply.
//  - A helper built for the test (the same sandbox code) is killed by SIGSYS for every
//    forbidden system call and may still compute, allocate and write its reply.
//  - The real helper refuses to decode when its sandbox cannot be installed, and decodes real
//    files under it (its replies pass the program's strict reading).
//  - Replies that lie about their sizes, or are shorter or longer than they say, are refused.
#include "imaging/Fixtures.h"
#include "platform/imaging/HdPhotoReply.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace imaging::hdphoto;

namespace {

struct Ran {
    bool exited = false;
    int code = -1;   // exit code, or the signal that ended it
    QByteArray out;
    QByteArray err;
};

// Runs a program with `input` (a file, or nothing) on stdin; stdout and stderr collected.
// Waits for it directly, so that the signal that ended it is seen as it is.
Ran run(const QList<QByteArray>& args, const QString& input = {})
{
    Ran r;
    QTemporaryDir dir;
    const QByteArray outPath = QFile::encodeName(dir.filePath("out")), errPath = QFile::encodeName(dir.filePath("err"));
    const QByteArray in = input.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    QFile o(dir.filePath("out")), e(dir.filePath("err"));
    if (o.open(QIODevice::ReadOnly))
        r.out = o.readAll();
    if (e.open(QIODevice::ReadOnly))
        r.err = e.readAll();
    return r;
}

// A sound reply: a 600 x 400 picture asked for at an edge of 128 comes back at 1/4, 150 x 100,
// 24-bit RGB; pixel (x, y) is (x, y, 7).
constexpr int kEdge = 128;
QList<quint32> soundHeader()
{
    return {Magic, quint32(PixelLayout::Rgb24), 150, 100, quint32(replyBytesPerLine(150, PixelLayout::Rgb24)),
            600, 400, 0, 1234};
}

QByteArray reply(const QList<quint32>& header, qsizetype pixelBytes)
{
    QByteArray bytes(HeaderBytes, '\0');
    for (int i = 0; i < header.size(); ++i)
        qToLittleEndian<quint32>(header[i], bytes.data() + 4 * i);
    const qsizetype stride = header[4];
    QByteArray pixels(pixelBytes, '\0');
    for (qsizetype at = 0; at + 2 < pixelBytes; at += 3) {
        const qsizetype y = at / stride, x = (at % stride) / 3;
        pixels[at] = char(x), pixels[at + 1] = char(y), pixels[at + 2] = 7;
    }
    return bytes + pixels;
}

} // namespace

class TestHdPhoto : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QImage marked = fixtures::markedImage(600, 400);
        QVERIFY(fixtures::writeFile(m_dir.filePath("marked.wmp"), fixtures::hdPhoto(marked, m_dir.path())));
        QVERIFY(fixtures::writeFile(m_dir.filePath("turned.wmp"), fixtures::hdPhoto(marked, m_dir.path(), 1.0, 4)));
        QVERIFY(fixtures::writeFile(m_dir.filePath("photo.wmp"),
                                    fixtures::hdPhoto(fixtures::photoLikeImage(1200, 800), m_dir.path(), 0.6)));
        for (const char* name : {"marked.wmp", "turned.wmp", "photo.wmp"})
            QVERIFY(QFile(m_dir.filePath(name)).size() > 0);
    }

    void sandboxKillsAllButComputing_data()
    {
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allocate, free, write to stdout and stderr") << QByteArray("compute") << true;
        QTest::newRow("open a file for reading") << QByteArray("open") << false;
        QTest::newRow("create a file") << QByteArray("openat") << false;
        QTest::newRow("socket") << QByteArray("socket") << false;
        QTest::newRow("exec") << QByteArray("exec") << false;
        QTest::newRow("fork") << QByteArray("fork") << false;
        QTest::newRow("ptrace") << QByteArray("ptrace") << false;
        QTest::newRow("map executable memory") << QByteArray("map-executable") << false;
        QTest::newRow("write to another descriptor") << QByteArray("write-elsewhere") << false;
    }
    void sandboxKillsAllButComputing()
    {
        QFETCH(QByteArray, what);
        QFETCH(bool, allowed);
        const QString created = m_dir.filePath("created-" + what);
        const Ran r = run({SANDBOX_PROBE, what, QFile::encodeName(created)});
        if (allowed) {
            QVERIFY2(r.exited && r.code == 0, r.err.constData());
            QCOMPARE(r.out, QByteArray("done\n"));
        } else {
            QVERIFY2(!r.exited, r.out.constData());
            QCOMPARE(r.code, SIGSYS);
            QVERIFY(r.out.isEmpty()); // killed at the call, before a word of what it got
        }
        QVERIFY(!QFile::exists(created));
    }

    // On a system where the filter cannot be installed, the helper decodes nothing.
    void helperRefusesToDecodeWithoutItsSandbox()
    {
        const QString file = m_dir.filePath("marked.wmp");
        const Ran plain = run({GLIMMERLY_HDPHOTO_HELPER, "2048"}, file);
        QVERIFY2(plain.exited && plain.code == 0, plain.err.constData());
        QVERIFY(plain.out.size() > qsizetype(HeaderBytes));

        const Ran denied = run({SANDBOX_PROBE, "--deny-sandbox", GLIMMERLY_HDPHOTO_HELPER, "2048"}, file);
        QVERIFY(denied.exited);
        QCOMPARE(denied.code, 1);
        QVERIFY(denied.out.isEmpty());
        QVERIFY2(denied.err.contains("sandbox"), denied.err.constData());
    }

    // The real helper, sandboxed, on real files; its replies pass the program's reading.
    void helperDecodesUnderItsSandbox_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("maxEdge");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::newRow("full size") << "marked.wmp" << 2048 << QSize(600, 400) << 0;
        QTest::newRow("at 1/4 for a small edge") << "marked.wmp" << kEdge << QSize(150, 100) << 0;
        QTest::newRow("turned") << "turned.wmp" << 2048 << QSize(600, 400) << 4;
        QTest::newRow("lossy photo at 1/4") << "photo.wmp" << 256 << QSize(300, 200) << 0;
    }
    void helperDecodesUnderItsSandbox()
    {
        QFETCH(QString, file);
        QFETCH(int, maxEdge);
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        const Ran r = run({GLIMMERLY_HDPHOTO_HELPER, QByteArray::number(maxEdge)}, m_dir.filePath(file));
        QVERIFY2(r.exited && r.code == 0, r.err.constData());
        const Reply reply = readReply(r.out, maxEdge);
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(reply.image.size(), size);
        QCOMPARE(reply.header.orientation, orientation);
        if (file != "photo.wmp") { // the red mark in the stored top-left corner, white elsewhere
            const QColor mark = reply.image.pixelColor(5, 5), rest = reply.image.pixelColor(size.width() - 5, size.height() - 5);
            QVERIFY2(mark.red() > 230 && mark.green() < 40 && mark.blue() < 40, qPrintable(mark.name()));
            QVERIFY2(qMin(rest.red(), qMin(rest.green(), rest.blue())) > 230, qPrintable(rest.name()));
        }
    }

    void replyIsReadAsUntrustedInput_data()
    {
        QTest::addColumn<QList<quint32>>("changes"); // header word, new value, ...
        QTest::addColumn<qsizetype>("sizeChange");   // bytes added to (removed from) the pixels
        QTest::addColumn<QString>("error");          // part of the reason; empty: a picture
        QTest::newRow("sound") << QList<quint32>{} << qsizetype(0) << QString();
        QTest::newRow("empty") << QList<quint32>{} << qsizetype(-100 * 480 - 36) << "no picture";
        QTest::newRow("header cut short") << QList<quint32>{} << qsizetype(-100 * 480 - 1) << "header cut short";
        QTest::newRow("header only") << QList<quint32>{} << qsizetype(-100 * 480) << "where its header says";
        QTest::newRow("one byte short") << QList<quint32>{} << qsizetype(-1) << "where its header says";
        QTest::newRow("one byte over") << QList<quint32>{} << qsizetype(1) << "where its header says";
        QTest::newRow("a row over") << QList<quint32>{} << qsizetype(480) << "where its header says";
        QTest::newRow("not a reply") << QList<quint32>{0, 0x50484C48u} << qsizetype(0) << "not a reply";
        QTest::newRow("unknown layout") << QList<quint32>{1, PixelLayoutCount} << qsizetype(0) << "pixel layout";
        QTest::newRow("width not a level of the stored size") << QList<quint32>{2, 151} << qsizetype(0) << "for a stored";
        QTest::newRow("height not a level of the stored size") << QList<quint32>{3, 99} << qsizetype(0) << "for a stored";
        QTest::newRow("a level the edge does not ask for") << QList<quint32>{2, 38, 3, 25, 4, 144} << qsizetype(0) << "for a stored";
        QTest::newRow("zero stored size") << QList<quint32>{5, 0} << qsizetype(0) << "over the limit";
        QTest::newRow("stored size over the limit") << QList<quint32>{5, 20000, 6, 20000} << qsizetype(0) << "over the limit";
        // 96 MP in full where 1/4 was asked for: over the decoded-pixel limit. The header alone
        // announces 3.4 GB; nothing of it may be allocated.
        QTest::newRow("full size over the decoded limit") << QList<quint32>{2, 12000, 3, 8000, 4, 36000, 5, 12000, 6, 8000}
                                                          << qsizetype(0) << "for a stored";
        QTest::newRow("bytes per line without padding") << QList<quint32>{4, 450} << qsizetype(0) << "bytes per line";
        QTest::newRow("bytes per line too large") << QList<quint32>{4, 484} << qsizetype(0) << "bytes per line";
        QTest::newRow("orientation 8") << QList<quint32>{7, 8} << qsizetype(0) << "orientation";
        QTest::newRow("any decode time") << QList<quint32>{8, 0xFFFFFFFFu} << qsizetype(0) << QString();
    }
    void replyIsReadAsUntrustedInput()
    {
        QFETCH(QList<quint32>, changes);
        QFETCH(qsizetype, sizeChange);
        QFETCH(QString, error);
        QList<quint32> header = soundHeader();
        for (int i = 0; i + 1 < changes.size(); i += 2)
            header[changes[i]] = changes[i + 1];
        QByteArray bytes = reply(header, 100 * 480);
        if (sizeChange < 0)
            bytes.chop(-sizeChange);
        else
            bytes.append(sizeChange, '\x55');
        const Reply r = readReply(bytes, kEdge);
        if (error.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(r.image.size(), QSize(150, 100));
            QCOMPARE(r.header.stored, QSize(600, 400));
            QCOMPARE(r.image.pixel(5, 3), qRgb(5, 3, 7));
            QCOMPARE(r.image.pixel(149, 99), qRgb(149, 99, 7));
        } else {
            QVERIFY(!r.ok());
            QVERIFY2(r.error.contains(error), qPrintable(r.error));
        }
        // The header on its own says the same about the sizes.
        if (bytes.size() >= qsizetype(HeaderBytes)) {
            const ReplyHeaderResult head = readReplyHeader(bytes, kEdge);
            QCOMPARE(head.ok, error.isEmpty() || error == "where its header says");
        }
    }

    // 32-bit BGR arrives with its fourth byte 0: the image gets it opaque.
    void opaqueLayoutComesOutOpaque()
    {
        const QList<quint32> header = {Magic, quint32(PixelLayout::Bgr32), 150, 100,
                                       quint32(replyBytesPerLine(150, PixelLayout::Bgr32)), 600, 400, 0, 0};
        QByteArray bytes = reply(header, 0);
        QByteArray pixels(100 * qsizetype(header[4]), '\0');
        for (qsizetype at = 0; at < pixels.size(); at += 4)
            pixels[at] = char(200), pixels[at + 1] = char(100), pixels[at + 2] = char(50); // B, G, R
        const Reply r = readReply(bytes + pixels, kEdge);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.image.pixel(10, 10), qRgba(50, 100, 200, 255));
    }
};

QTEST_GUILESS_MAIN(TestHdPhoto)
#include "tst_HdPhoto.moc"
