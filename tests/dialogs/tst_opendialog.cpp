// The open dialog: how filter texts become the dialog's file types, and the real (non-native)
// Qt file dialog driven as a user drives it, over real files in a temporary folder.
#include "platform/dialogs/OpenDialog.h"
#include "support/FileDialogDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The program's two filter texts (pictures, then audio) and the combined filter that the Open
// button gives the dialog.
const QString PictureFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | "
    "*.tif;|Wmp | *.wmp;|All Picture Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmp");
const QString AudioFilter = QStringLiteral(
    "MP3 | *.mp3;|WMA | *.wma;|MID | *.mid;|RMI | *.rmi;|WAV | *.wav;|All Audio Files | "
    "*.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4|Both File Types | "
    "*.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmp;*.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4");
// The picture text ends in "*.wmp" with no closing bar, so joining with ";|" ends that last
// pattern list and lets the audio descriptions follow. The result is 9 picture entries plus 7
// audio entries, 16 in all, which is the count the tests below expect.
const QString CombinedFilter = PictureFilter + QStringLiteral(";|") + AudioFilter;

// Turns space-separated extensions into patterns in the same order; for example "bmp ico" gives
// {"*.bmp", "*.ico"}.
QStringList stars(const QString& extensions)
{
    QStringList out;
    for (const QString& e : extensions.split(QLatin1Char(' ')))
        out << QStringLiteral("*.") + e;
    return out;
}

} // namespace

// Each test builds an OpenDialog over the files in m_dir. It registers a callback with m_driver
// that acts on the real QFileDialog while exec() runs, then checks what exec() returned and what
// was written back to the OpenDialog.
class TestOpenDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the callback for the next opening; cleanup() stops it after every test function,
    // because each callback captures that test's locals by reference.
    FileDialogDriver m_driver;

    // Expected paths use native separators, the form in which the tests compare OpenDialog's files
    // and fileName.
    QString path(const QString& name) const { return QDir::toNativeSeparators(m_dir.filePath(name)); }

    // filterIndex is numbered from 1, as the tests show by reading entries[index - 1] and
    // currentIndex() + 1.
    OpenDialog dialogOverFixture(const QString& filter, int filterIndex)
    {
        OpenDialog d;
        d.filter = filter;
        d.filterIndex = filterIndex;
        d.initialDir = m_dir.path();
        return d;
    }

private slots:
    // Runs once before all tests and creates the fixture that every dialog test lists and chooses
    // from.
    void initTestCase()
    {
        // Qt's file dialog keeps its view state in the user's settings; keep ours apart.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The names cover upper-case extensions, a space, round brackets, no extension at all and
        // a near twin (p1.jpg beside p(1).jpg), so pattern matching is tested against real names.
        const char* names[] = {"a.jpg", "Beach.JPG", "b.png", "c.mp3", "e.bmp", "Song.MP3", "d.wav",
                               "notes.txt", "README", "x.my file", "p(1).jpg", "p1.jpg"};
        for (const char* name : names) {
            QFile f(m_dir.filePath(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // The Cyrillic-extension file is opened but not written, so it stays empty; the dialog
        // tests only need its name.
        QFile cyrillic(m_dir.filePath(QStringLiteral("a.\u0444\u043e\u0442\u043e")));
        QVERIFY(cyrillic.open(QIODevice::WriteOnly));
        // A directory named like a picture never appears in any expected list of shown files.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.jpg")));
    }

    void cleanup() { m_driver.stop(); }

    // The Open button's combined filter: sixteen entries, numbered as the texts run.
    void combinedFilterEntries_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("patterns");
        const QString pictures = QStringLiteral("bmp ico jpg jpeg png gif tif wmp");
        const QString audio = QStringLiteral("wma mid rmi wav mp3 mp4");
        // Entries 9, 15 and 16 are left out here because they carry many patterns and are added
        // below.
        const char* rows[][3] = {
            {"1", "Bitmap", "bmp"}, {"2", "Icon", "ico"}, {"3", "Jpg", "jpg"},
            {"4", "Jpeg", "jpeg"}, {"5", "Png", "png"}, {"6", "Gif", "gif"},
            {"7", "Tif", "tif"}, {"8", "Wmp", "wmp"}, {"10", "MP3", "mp3"},
            {"11", "WMA", "wma"}, {"12", "MID", "mid"}, {"13", "RMI", "rmi"},
            {"14", "WAV", "wav"}};
        for (const auto& r : rows)
            QTest::newRow(r[1]) << QByteArray(r[0]).toInt() << QString::fromLatin1(r[1])
                                << stars(QString::fromLatin1(r[2]));
        // Entry 9 closes the picture text, so audio numbering starts at 10.
        QTest::newRow("All Picture Files") << 9 << QStringLiteral("All Picture Files") << stars(pictures);
        // The expected order wma mid rmi wav mp3 mp4 follows the text, not the single audio
        // entries, so patterns must keep their written order.
        QTest::newRow("All Audio Files") << 15 << QStringLiteral("All Audio Files") << stars(audio);
        QTest::newRow("Both File Types") << 16 << QStringLiteral("Both File Types")
                                         << stars(pictures + QLatin1Char(' ') + audio);
    }
    void combinedFilterEntries()
    {
        QFETCH(int, index);
        QFETCH(QString, description);
        QFETCH(QStringList, patterns);
        const QList<FileFilterEntry> entries = fileFilterEntries(CombinedFilter);
        QCOMPARE(entries.size(), 16);
        // index is 1-based, so row "Bitmap" (1) reads entries[0].
        const FileFilterEntry& e = entries[index - 1];
        QCOMPARE(e.description, description);
        QCOMPARE(e.patterns, patterns);
        // The name filter Qt receives has the form "Description (pat1 pat2)"; for example entry 3
        // gives "Jpg (*.jpg)".
        QCOMPARE(e.nameFilter, description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    void combinedFilterCheckedRows()
    {
        const QList<FileFilterEntry> entries = fileFilterEntries(CombinedFilter);
        QCOMPARE(entries.size(), 16);
        QCOMPARE(entries[2].nameFilter, QStringLiteral("Jpg (*.jpg)"));
        QCOMPARE(entries[15].description, QStringLiteral("Both File Types"));
        // 14 patterns are the 8 picture and 6 audio extensions together.
        QCOMPARE(entries[15].patterns.size(), 14);
        // Each text alone, as the viewer stores it.
        QCOMPARE(fileFilterEntries(PictureFilter).size(), 9);
        QCOMPARE(fileFilterEntries(AudioFilter).size(), 7);
    }

    // Odd and malformed texts: every one gives a defined list of file types.
    void oddFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        // Blank text, or a description with no bar after it, gives no entries at all.
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringList();
        QTest::newRow("description alone") << QStringLiteral("Bitmap") << QStringList();
        // One bar splits into an empty description and an empty pattern list; an empty list
        // becomes "*", and with no description the bare patterns are the name filter.
        QTest::newRow("lone bar") << QStringLiteral("|") << QStringList{QStringLiteral("*")};
        QTest::newRow("bar at the end") << QStringLiteral("Bitmap | *.bmp;|")
                                        << QStringList{QStringLiteral("Bitmap (*.bmp)")};
        // Parts pair up as description and patterns, and a last unpaired part ("Icon") is dropped.
        QTest::newRow("odd number of parts") << QStringLiteral("Bitmap|*.bmp|Icon")
                                             << QStringList{QStringLiteral("Bitmap (*.bmp)")};
        QTest::newRow("bar at the start") << QStringLiteral("|*.bmp|Icon|*.ico")
                                          << QStringList{QStringLiteral("*.bmp"), QStringLiteral("Icon (*.ico)")};
        // "; ;;" splits into only empty patterns, so the entry falls back to "*" instead of
        // vanishing, and Icon stays entry 2.
        QTest::newRow("empty pattern list keeps its number")
            << QStringLiteral("Any | ; ;;|Icon|*.ico")
            << QStringList{QStringLiteral("Any (*)"), QStringLiteral("Icon (*.ico)")};
        // Parts run A, *.a, (empty), B, *.b. The pair (empty, B) yields the bare filter "B", and
        // the leftover *.b is dropped.
        QTest::newRow("doubled bars") << QStringLiteral("A|*.a||B|*.b")
                                      << QStringList{QStringLiteral("A (*.a)"), QStringLiteral("B")};
        // Five empty parts make two empty pairs, each "*", plus one dropped leftover.
        QTest::newRow("bars only") << QStringLiteral("||||")
                                   << QStringList{QStringLiteral("*"), QStringLiteral("*")};
        // Runs of whitespace inside a description, newlines and tabs included, collapse to single
        // spaces.
        QTest::newRow("whitespace inside a description")
            << QStringLiteral("Two\n\t lines |*.a") << QStringList{QStringLiteral("Two lines (*.a)")};
        // A space in a pattern would split it inside Qt's name filter, so it becomes "?", which
        // still matches "x.my file".
        QTest::newRow("space inside a pattern") << QStringLiteral("Mine | *.my file;")
                                                << QStringList{QStringLiteral("Mine (*.my?file)")};
        // Brackets become "?" in patterns only, since Qt reads the bracketed part of a name filter
        // as the pattern list; the description keeps its own.
        QTest::newRow("brackets in pattern and description")
            << QStringLiteral("Copies (old) | *(1).jpg;photo[2].jpg")
            << QStringList{QStringLiteral("Copies (old) (*?1?.jpg photo?2?.jpg)")};
        QTest::newRow("letters beyond ASCII") << QStringLiteral("\u0424\u043e\u0442\u043e | *.\u0444\u043e\u0442\u043e")
                                              << QStringList{QStringLiteral("\u0424\u043e\u0442\u043e (*.??\?\?)")};
        // Quotes and backslashes in patterns also become "?".
        QTest::newRow("quote and backslash") << QStringLiteral("Q|\"*.a\";*\\b")
                                             << QStringList{QStringLiteral("Q (?*.a? *?b)")};
    }
    void oddFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QStringList got;
        for (const FileFilterEntry& e : fileFilterEntries(filter)) {
            // Every entry carries at least one pattern, even when its text gave none.
            QVERIFY(!e.patterns.isEmpty());
            got << e.nameFilter;
        }
        QCOMPARE(got, nameFilters);
    }

    // What the real dialog lists under the preselected entry: Qt reads our name filters as
    // they are meant, letter case ignored as the program's extensions are.
    void dialogListsWhatTheEntrySays_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("shown");
        // All thirteen fixture files, shown when the entry in force matches everything.
        const QString allFiles = QStringLiteral(
            "a.jpg|Beach.JPG|b.png|c.mp3|e.bmp|Song.MP3|d.wav|notes.txt|README|x.my file|p(1).jpg|p1.jpg|a.\u0444\u043e\u0442\u043e");
        // Beach.JPG is listed under "*.jpg" because matching ignores letter case.
        QTest::newRow("Jpg, any letter case") << CombinedFilter << 3
                                              << QStringList{"a.jpg", "Beach.JPG", "p(1).jpg", "p1.jpg"};
        QTest::newRow("MP3") << CombinedFilter << 10 << QStringList{"c.mp3", "Song.MP3"};
        QTest::newRow("All Audio Files") << CombinedFilter << 15 << QStringList{"c.mp3", "Song.MP3", "d.wav"};
        QTest::newRow("Both File Types")
            << CombinedFilter << 16
            << QStringList{"a.jpg", "Beach.JPG", "b.png", "e.bmp", "p(1).jpg", "p1.jpg", "c.mp3", "Song.MP3", "d.wav"};
        QTest::newRow("space inside a pattern") << QStringLiteral("Mine | *.my file;") << 1 << QStringList{"x.my file"};
        QTest::newRow("round brackets") << QStringLiteral("Copies | *(1).jpg") << 1 << QStringList{"p(1).jpg"};
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Foto | *.\u0444\u043e\u0442\u043e") << 1
                                              << QStringList{QStringLiteral("a.\u0444\u043e\u0442\u043e")};
        // The empty pattern list became "*", so entry 1 lists every file.
        QTest::newRow("empty pattern list") << QStringLiteral("Any | ;|Icon|*.ico") << 1 << allFiles.split('|');
        QTest::newRow("no filter at all") << QString() << 1 << allFiles.split('|');
    }
    void dialogListsWhatTheEntrySays()
    {
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(QStringList, shown);
        // Sorted because the comparison inside the callback is order-sensitive.
        shown.sort();
        OpenDialog d = dialogOverFixture(filter, filterIndex);
        QStringList seen;
        m_driver.whenOpen([&](QFileDialog* dialog) {
            // QTRY_COMPARE retries because QFileSystemModel fills the view in the background after
            // the dialog shows.
            QTRY_COMPARE(shownFiles(dialog), shown);
            seen = shownFiles(dialog);
        });
        // The callback presses no button, so exec() is expected to report no choice.
        QVERIFY(!d.exec());
        QVERIFY(m_driver.driven());
        QCOMPARE(seen, shown);
    }

    // FilterIndex preselects its entry and comes back as the entry in force at confirmation.
    void filterIndexPreselectsAndReadsBack_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<int>("inForce");
        QTest::addColumn<QString>("chosen"); // a file that the entry in force lists
        QTest::newRow("first") << CombinedFilter << 1 << 1 << "e.bmp";
        QTest::newRow("Jpg, the first opening") << CombinedFilter << 3 << 3 << "a.jpg";
        QTest::newRow("MP3") << CombinedFilter << 10 << 10 << "c.mp3";
        QTest::newRow("last") << CombinedFilter << 16 << 16 << "c.mp3";
        QTest::newRow("zero") << CombinedFilter << 0 << 1 << "e.bmp";
        QTest::newRow("negative") << CombinedFilter << -4 << 1 << "e.bmp";
        QTest::newRow("past the end") << CombinedFilter << 17 << 1 << "e.bmp";
        QTest::newRow("second of two alike") << QStringLiteral("Same|*|Same|*") << 2 << 2 << "c.mp3";
        QTest::newRow("no entries: index untouched") << QString() << 7 << 7 << "c.mp3";
    }
    void filterIndexPreselectsAndReadsBack()
    {
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(int, inForce);
        QFETCH(QString, chosen);
        OpenDialog d = dialogOverFixture(filter, filterIndex);
        int preselected = -2;
        m_driver.whenOpen([&](QFileDialog* dialog) {
            QComboBox* types = fileTypes(dialog);
            QVERIFY(types);
            const qsizetype entries = fileFilterEntries(filter).size();
            // With no entries of ours the list holds Qt's own "all files" entry.
            QCOMPARE(types->count(), std::max<qsizetype>(entries, 1));
            // With no entries of ours the combo box says nothing about our numbering, so the index
            // given in is expected back unchanged.
            preselected = entries ? types->currentIndex() + 1 : filterIndex;
            typeNames(dialog, {chosen});
            press(dialog, QDialogButtonBox::Open);
        });
        QVERIFY(d.exec());
        QCOMPARE(preselected, inForce);
        QCOMPARE(d.filterIndex, inForce);
        QCOMPARE(d.files, QStringList{path(chosen)});
        QCOMPARE(d.fileName, path(chosen));
    }

    // The whole road: several files typed in a chosen order, the file type switched, Open
    // pressed. Timers tick meanwhile; the dialog is modal, sizable, and refuses a second run.
    void chooseSeveralSwitchTypeAndConfirm()
    {
        // Entry 3 is Jpg, so the first listing holds only the .jpg files.
        OpenDialog d = dialogOverFixture(CombinedFilter, 3);
        d.title = QStringLiteral("Use Shift and Control Keys for Multiple Selections");
        int ticks = 0;
        // The ticker proves timers keep firing while the modal dialog runs its own event loop.
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        bool secondRun = true;
        m_driver.whenOpen([&](QFileDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), d.title);
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(dialog->isModal());
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            QVERIFY(dialog->isSizeGripEnabled());
            QCOMPARE(QDir(dialog->directory()), QDir(m_dir.path()));
            // Expected in the sorted order shownFiles gives, where upper case sorts first.
            QTRY_COMPARE(shownFiles(dialog), (QStringList{"Beach.JPG", "a.jpg", "p(1).jpg", "p1.jpg"}));
            // chooseFileType counts from 1, like filterIndex.
            chooseFileType(dialog, 16);
            QTRY_VERIFY(shownFiles(dialog).contains(QStringLiteral("c.mp3")));
            // Names are typed in this order, and files must come back in exactly this order, not
            // the listing order.
            typeNames(dialog, {QStringLiteral("c.mp3"), QStringLiteral("Beach.JPG"), QStringLiteral("b.png"),
                               QStringLiteral("Song.MP3")});
            const int before = ticks;
            // Waits for at least three more ticks while the dialog is open.
            QTRY_VERIFY(ticks > before + 2);
            // A second exec() on the same OpenDialog while it is already open must refuse and
            // return false.
            secondRun = d.exec();
            press(dialog, QDialogButtonBox::Open);
        });
        QVERIFY(d.exec());
        QVERIFY(!secondRun);
        const QStringList expected{path("c.mp3"), path("Beach.JPG"), path("b.png"), path("Song.MP3")};
        QCOMPARE(d.files, expected);
        // fileName is the first entry of files.
        QCOMPARE(d.fileName, path("c.mp3"));
        QCOMPARE(d.filterIndex, 16);

        // The next opening starts where the last choice was made and on the entry it left.
        d.initialDir.clear();
        int preselected = 0;
        QDir opened;
        m_driver.whenOpen([&](QFileDialog* dialog) {
            preselected = fileTypes(dialog)->currentIndex() + 1;
            opened = dialog->directory();
            typeNames(dialog, {QStringLiteral("d.wav")});
            press(dialog, QDialogButtonBox::Open);
        });
        QVERIFY(d.exec());
        QCOMPARE(preselected, 16);
        QCOMPARE(opened, QDir(m_dir.path()));
        QCOMPARE(d.files, QStringList{path("d.wav")});
        QCOMPARE(d.fileName, path("d.wav"));
    }

    // Picking in the list rather than typing: the order of the picks is the order of Files.
    void chooseInTheList()
    {
        OpenDialog d = dialogOverFixture(CombinedFilter, 16);
        m_driver.whenOpen([&](QFileDialog* dialog) {
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view);
            QTRY_VERIFY(shownFiles(dialog).contains(QStringLiteral("d.wav")));
            auto rowOf = [&](const QString& name) {
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < view->model()->rowCount(root); ++r) {
                    const QModelIndex i = view->model()->index(r, 0, root);
                    if (i.data().toString() == name)
                        return i;
                }
                return QModelIndex();
            };
            const QModelIndex first = rowOf(QStringLiteral("d.wav"));
            const QModelIndex second = rowOf(QStringLiteral("a.jpg"));
            QVERIFY(first.isValid() && second.isValid());
            // Scrolling first keeps the click point inside the viewport.
            view->scrollTo(first);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
            view->scrollTo(second);
            // The Control click adds to the first pick. The expected files follow pick order
            // (d.wav before a.jpg), not listing order.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(second).center());
            press(dialog, QDialogButtonBox::Open);
        });
        QVERIFY(d.exec());
        QCOMPARE(d.files, (QStringList{path("d.wav"), path("a.jpg")}));
        QCOMPARE(d.fileName, path("d.wav"));
        QCOMPARE(d.filterIndex, 16);
    }

    // Cancel after switching the file type and typing names: nothing of the last choice moves.
    void cancelKeepsEverything_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }
    void cancelKeepsEverything()
    {
        QFETCH(bool, byEscape);
        OpenDialog d = dialogOverFixture(CombinedFilter, 10);
        d.files = QStringList{QStringLiteral("/earlier/one.mp3"), QStringLiteral("/earlier/two.jpg")};
        d.fileName = QStringLiteral("/earlier/one.mp3");
        m_driver.whenOpen([&](QFileDialog* dialog) {
            // Entry 10 is row 9 of the combo box, which counts from 0.
            QCOMPARE(fileTypes(dialog)->currentIndex(), 9);
            chooseFileType(dialog, 3);
            typeNames(dialog, {QStringLiteral("a.jpg"), QStringLiteral("c.mp3")});
            if (byEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                press(dialog, QDialogButtonBox::Cancel);
            // Either way of cancelling must close the dialog at once.
            QVERIFY(!dialog->isVisible());
        });
        QVERIFY(!d.exec());
        QVERIFY(m_driver.driven());
        // The switch to entry 3 and the typed names are discarded, so filterIndex, files and
        // fileName keep their earlier values.
        QCOMPARE(d.filterIndex, 10);
        QCOMPARE(d.files, (QStringList{QStringLiteral("/earlier/one.mp3"), QStringLiteral("/earlier/two.jpg")}));
        QCOMPARE(d.fileName, QStringLiteral("/earlier/one.mp3"));
    }

    // Without the multiple-selection option one file is chosen; without sizing the size is fixed.
    void singleChoiceFixedSize()
    {
        OpenDialog d = dialogOverFixture(CombinedFilter, 16);
        // Only ofHideReadOnly is set, so neither multiple selection nor sizing is asked for.
        d.options = OpenDialog::ofHideReadOnly;
        m_driver.whenOpen([&](QFileDialog* dialog) {
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            // A fixed size shows as equal minimum and maximum sizes.
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view);
            QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
            typeNames(dialog, {QStringLiteral("Song.MP3")});
            press(dialog, QDialogButtonBox::Open);
        });
        QVERIFY(d.exec());
        QCOMPARE(d.files, QStringList{path("Song.MP3")});
        QCOMPARE(d.fileName, path("Song.MP3"));
    }

    // The window that owns the dialog goes away while the dialog is open: a cancel, no crash.
    void ownerGoesAwayWhileOpen()
    {
        // Deleted inside the callback, so it is not owned by the test or freed anywhere else.
        auto* owner = new QWidget;
        owner->show();
        OpenDialog d = dialogOverFixture(CombinedFilter, 5);
        d.owner = owner;
        d.fileName = QStringLiteral("/earlier/one.mp3");
        m_driver.whenOpen([&](QFileDialog* dialog) {
            QCOMPARE(dialog->parentWidget(), owner);
            chooseFileType(dialog, 2);
            typeNames(dialog, {QStringLiteral("a.jpg")});
            // Destroying the parent while exec() runs must end the run as a cancel.
            delete owner;
        });
        QVERIFY(!d.exec());
        QVERIFY(m_driver.driven());
        // The type switch to entry 2 is not kept, and fileName keeps its earlier value, but files
        // is left empty.
        QCOMPARE(d.filterIndex, 5);
        QCOMPARE(d.fileName, QStringLiteral("/earlier/one.mp3"));
        QVERIFY(d.files.isEmpty());
        // And it opens again afterwards.
        d.owner = nullptr;
        m_driver.whenOpen([&](QFileDialog* dialog) {
            typeNames(dialog, {QStringLiteral("b.png")});
            press(dialog, QDialogButtonBox::Open);
        });
        QVERIFY(d.exec());
        QCOMPARE(d.fileName, path("b.png"));
    }
};

// Builds the test's application object and runs every private slot above as a test.
QTEST_MAIN(TestOpenDialog)
#include "tst_opendialog.moc"
