// Unwrapping RIFF MIDI files to the MIDI data that the player plays.
#include "Fixtures.h"
#include "platform/media/Rmid.h"

#include <QTest>

class TestRmid : public QObject {
    Q_OBJECT
private slots:
    void midiData_data();
    void midiData();
};

// Each row gives a file, whether its first 12 bytes pass the header check, whether MIDI data is
// found, and the bytes expected when it is.
void TestRmid::midiData_data()
{
    using namespace Fixtures;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("isRmid");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("data");

    const QByteArray m = midi(1000);
    const QByteArray data = chunk("data", m);
    QTest::newRow("LIST before data") << rmid(infoList() + data) << true << true << m;
    QTest::newRow("data first") << rmid(data + infoList()) << true << true << m;
    QTest::newRow("odd chunk padded before data")
        << rmid(chunk("DISP", "abc") + data) << true << true << m;
    // The data chunk here is 5 bytes long, so RIFF pads it with one byte before the LIST chunk;
    // the result must be the 5 bytes alone, without that pad.
    QTest::newRow("odd-sized data, no pad byte taken")
        << rmid(chunk("data", "abcde") + infoList()) << true << true << QByteArray("abcde");
    QTest::newRow("empty data") << rmid(chunk("data", {})) << true << true << QByteArray();
    QByteArray wrongSize = rmid(infoList() + data);
    // Bytes 4 to 7 hold the RIFF size; zeroing them still finds the data, so the scan does not
    // rely on that field.
    wrongSize.replace(4, 4, QByteArray(4, '\0'));
    QTest::newRow("RIFF size field wrong") << wrongSize << true << true << m;
    QTest::newRow("no data chunk") << rmid(infoList()) << true << false << QByteArray();
    QTest::newRow("data runs past the end")
        << rmid(infoList() + data).chopped(10) << true << false << QByteArray();
    QByteArray hugeList = rmid(infoList() + data);
    // Offset 16 is the size field of the first chunk, after the 12-byte header and the 4-byte
    // chunk id; it now claims far more than the file holds.
    hugeList.replace(16, 4, QByteArray("\xff\xff\xff\x7f", 4));
    QTest::newRow("chunk before data claims more than the file")
        << hugeList << true << false << QByteArray();
    QTest::newRow("chunk header cut short")
        << rmid(infoList() + "dat") << true << false << QByteArray();
    QTest::newRow("header only") << rmid({}) << true << false << QByteArray();
    QTest::newRow("wave file") << wav(10) << false << false << QByteArray();
    QTest::newRow("bare MIDI") << m << false << false << QByteArray();
    // Six bytes are fewer than the 12 the header check reads.
    QTest::newRow("shorter than a header") << QByteArray("RIFF\0\0", 6) << false << false
                                           << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << false << QByteArray();
}

void TestRmid::midiData()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, isRmid);
    QFETCH(bool, found);
    QFETCH(QByteArray, data);

    // isRmid gets only the 12-byte header, while midiData gets the whole file.
    QCOMPARE(Rmid::isRmid(file.left(12)), isRmid);
    const std::optional<QByteArray> got = Rmid::midiData(file);
    QCOMPARE(got.has_value(), found);
    // When nothing is found, the data column is not compared.
    if (found)
        QCOMPARE(*got, data);
}

QTEST_GUILESS_MAIN(TestRmid)
#include "tst_rmid.moc"
