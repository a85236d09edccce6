// The address list file: what each kind of file reads as, and that what is read is written
// back as it was (mark, encoding, CR LF), replaced whole or not at all.
#include "internet/UrlListFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using UrlListFile::Encoding;
// The metatype lets Encoding be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(UrlListFile::Encoding)

class TestUrlListFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Returns an empty path when the file can't be opened or not every byte is written, so each
    // caller checks for an empty result.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

private slots:
    void readAndWriteBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QByteArray>("writtenBack"); // empty: the same bytes
        const QStringList two{"http://a.example/1.jpg", "http://b.example/2.jpg"};
        const QByteArray crlf = "http://a.example/1.jpg\r\nhttp://b.example/2.jpg\r\n";
        // Writes each QChar as two bytes; little-endian puts the low byte first, so 'h' (0x0068)
        // becomes 68 00, and big-endian makes it 00 68.
        auto utf16 = [](const QString& s, bool le) {
            QByteArray out;
            for (QChar c : s) {
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                out += le ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
            }
            return out;
        };
        const QString text = QString::fromLatin1(crlf);
        QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + crlf << two << Encoding::Utf8WithMark << QByteArray();
        QTest::newRow("UTF-16 LE with its mark") << "\xFF\xFE" + utf16(text, true) << two << Encoding::Utf16LE << QByteArray();
        QTest::newRow("UTF-16 BE with its mark") << "\xFE\xFF" + utf16(text, false) << two << Encoding::Utf16BE << QByteArray();
        // FF FE 00 00 is read as the UTF-16 LE mark followed by U+0000, so with the CR LF that
        // follows the file holds one item made of a single NUL character.
        QTest::newRow("FF FE 00 00 is UTF-16 LE") << QByteArray("\xFF\xFE\x00\x00\x0D\x00\x0A\x00", 8)
                                                  << QStringList{QString(QChar(0))} << Encoding::Utf16LE << QByteArray();
        QTest::newRow("no mark, UTF-8") << QByteArray("http://a.example/caf\xC3\xA9.jpg\r\n")
                                        << QStringList{QString::fromUtf8("http://a.example/café.jpg")} << Encoding::Utf8
                                        << QByteArray();
        // Bytes 0x80 to 0x9F and E9 don't form valid UTF-8, so the reader has to fall back to
        // Windows-1252. The expected string has one code point per byte, in order; the bytes that
        // list keeps as the same value (0x81, 0x8D, 0x8F, 0x90, 0x9D) come through unchanged.
        QByteArray cp1252 = "http://a.example/";
        for (int b = 0x80; b <= 0x9F; ++b)
            cp1252 += char(b);
        cp1252 += "\xE9.jpg\r\n";
        QString decoded = QStringLiteral("http://a.example/");
        for (const char16_t u : {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00E9})
            decoded += QChar(u);
        decoded += QStringLiteral(".jpg");
        QTest::newRow("no mark, Windows-1252 with 80-9F") << cp1252 << QStringList{decoded} << Encoding::Windows1252
                                                         << QByteArray();
        // Each line end counts as one break, and writing turns every one of them into CR LF.
        QTest::newRow("CR LF, lone CR, lone LF") << QByteArray("a\r\nb\rc\nd\r\n") << QStringList{"a", "b", "c", "d"}
                                                 << Encoding::Utf8 << QByteArray("a\r\nb\r\nc\r\nd\r\n");
        // Empty lines between items are kept as empty items, not dropped.
        QTest::newRow("empty lines inside are items") << QByteArray("a\r\n\r\n\nb\r\n") << QStringList{"a", "", "", "b"}
                                                      << Encoding::Utf8 << QByteArray("a\r\n\r\n\r\nb\r\n");
        QTest::newRow("no line end at the end") << QByteArray("a\r\nb") << QStringList{"a", "b"} << Encoding::Utf8
                                                << QByteArray("a\r\nb\r\n");
        // A single CR LF is one empty item; writing it gives back the same two bytes.
        QTest::newRow("one line end alone") << QByteArray("\r\n") << QStringList{""} << Encoding::Utf8 << QByteArray();
        QTest::newRow("empty file") << QByteArray() << QStringList{} << Encoding::Utf8 << QByteArray();
        // A mark with nothing after it gives no items, but the encoding keeps the mark, so writing
        // it back gives the three bytes again.
        QTest::newRow("a mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList{} << Encoding::Utf8WithMark
                                      << QByteArray();
    }

    void readAndWriteBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, items);
        QFETCH(Encoding, encoding);
        QFETCH(QByteArray, writtenBack);
        const QString path = write(QStringLiteral("PictList.ini"), bytes);
        QVERIFY(!path.isEmpty());
        const UrlListFile::ReadResult r = UrlListFile::read(path);
        QCOMPARE(r.status, UrlListFile::ReadResult::Status::Read);
        QCOMPARE(r.items, items);
        QCOMPARE(r.encoding, encoding);
        // write returns the encoding it actually used; every row here expects the one that was
        // read.
        QCOMPARE(UrlListFile::write(path, r.items, r.encoding), encoding);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), writtenBack.isEmpty() ? bytes : writtenBack);
        // After the write, the list file is the only entry in the directory.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"PictList.ini"}); // no temporary left
    }

    // What can't be read: nothing there or a folder is "no file"; bytes that don't decode
    // in the encoding the mark names are "unreadable", so the caller keeps its list.
    void notRead_data()
    {
        // The column doubles as a control word: "folder" makes a directory in the file's place,
        // "none" writes nothing, and anything else is written as the file's bytes.
        QTest::addColumn<QByteArray>("bytes"); // "folder", "none", or the file's bytes
        QTest::addColumn<int>("status");
        QTest::newRow("no file") << QByteArray("none") << int(UrlListFile::ReadResult::Status::NoFile);
        QTest::newRow("a folder") << QByteArray("folder") << int(UrlListFile::ReadResult::Status::NoFile);
        // A valid UTF-8 mark followed by bytes that are not UTF-8 makes the file unreadable; the
        // reader does not fall back to Windows-1252.
        QTest::newRow("UTF-8 mark, then bytes that aren't UTF-8") << QByteArray("\xEF\xBB\xBF\xFF\xFE\x80\r\n")
                                                                   << int(UrlListFile::ReadResult::Status::Unreadable);
        // The mark plus three bytes leaves an odd byte that is no whole UTF-16 unit.
        QTest::newRow("UTF-16 with an odd byte") << QByteArray("\xFF\xFE" "a\0b", 5)
                                                 << int(UrlListFile::ReadResult::Status::Unreadable);
        // After the mark, 00 D8 is U+D800, a high surrogate, and the unit after it, 41 00, is not
        // a low surrogate.
        QTest::newRow("UTF-16 with a lone surrogate") << QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6)
                                                      << int(UrlListFile::ReadResult::Status::Unreadable);
    }

    void notRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("PictList.ini"));
        if (bytes == "folder")
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("PictList.ini")));
        else if (bytes != "none") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const UrlListFile::ReadResult r = UrlListFile::read(path);
        QCOMPARE(int(r.status), status);
        // Neither kind of failure returns items; only Unreadable must also give a reason.
        QVERIFY(r.items.isEmpty());
        if (r.status == UrlListFile::ReadResult::Status::Unreadable)
            QVERIFY(!r.reason.isEmpty());
    }

    // A folder in the file's place: the message names the full path in quotes and the
    // system's cause, and the folder is left as it was.
    void writeRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("PictList.ini"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("PictList.ini")));
        QString message;
        // write reports a refusal by throwing GlimmerlyError; if nothing is thrown, message stays
        // empty and the comparison fails.
        try {
            UrlListFile::write(path, {"http://a.example/1.jpg"}, Encoding::Utf8);
        } catch (const GlimmerlyError& e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". Is a directory").arg(path));
        QVERIFY(QFileInfo(path).isDir());
        // Listing hidden files too makes sure no temporary file, hidden or not, is left beside the
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An address that Windows-1252 can't hold turns the file into UTF-8 without a mark, so
    // that nothing is lost; it reads back the same.
    void codePageThatCantHoldAnItem()
    {
        const QString path = m_dir.filePath(QStringLiteral("wide.ini"));
        const QStringList items{QString::fromUtf8("http://a.example/caf\u00e9.jpg"), QString::fromUtf8("http://b.example/\u65e5\u672c.jpg")};
        // é fits in Windows-1252 but the Japanese characters do not, so the whole file is written
        // as UTF-8 without a mark.
        QCOMPARE(UrlListFile::write(path, items, Encoding::Windows1252), Encoding::Utf8);
        const UrlListFile::ReadResult r = UrlListFile::read(path);
        QCOMPARE(r.items, items);
        QCOMPARE(r.encoding, Encoding::Utf8);
        // Items it can hold stay in it.
        QCOMPARE(UrlListFile::write(path, items.mid(0, 1), Encoding::Windows1252), Encoding::Windows1252);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("http://a.example/caf\xE9.jpg\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestUrlListFile)
#include "tst_urllistfile.moc"
