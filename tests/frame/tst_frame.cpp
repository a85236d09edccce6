// The application frame under a real X server: the window set, its creation order, the
// main window's close, the tools palette's pads and resizing, the help window, and the
// standard error report.
#include "app/Application.h"
#include "app/Windows.h"
#include "help/HelpWin.h"
#include "internet/GetUrl.h"
#include "network/SetSend.h"
#include "platform/Error.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Records what the Help button asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class TestFrame : public QObject {
    Q_OBJECT
    QStringList reported;
    QString startDir;

    QPoint centreIn(QWidget* w) { return w->mapTo(w->window(), w->rect().center()); }

private slots:
    void initTestCase()
    {
        setErrorReporter([this](const QString& m) { reported << m; });
        // The program's start directory is the current directory at creation.
        static QTemporaryDir dir;
        startDir = dir.path();
        QVERIFY(QDir::setCurrent(startDir));
        createWindowSet();
        showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(Control1));
        QVERIFY(QTest::qWaitForWindowExposed(Glimmerly1));
    }

    void init() { reported.clear(); }

    void inStrRev_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("ch");
        QTest::addColumn<int>("expected");
        QTest::newRow("path") << "C:\\Photos\\beach.jpg" << QChar('.') << 16;
        QTest::newRow("last of several") << "a.b.c" << QChar('.') << 4;
        QTest::newRow("only a full stop") << "." << QChar('.') << 1;
        QTest::newRow("absent") << "abc" << QChar('.') << -1;
        QTest::newRow("empty") << "" << QChar('.') << -1;
        QTest::newRow("case-sensitive") << "ABC" << QChar('b') << -1;
        QTest::newRow("slash") << "pics/sea.png" << QChar('/') << 5;
        QTest::newRow("surrogate halves are units") << QString::fromUtf8("a\xF0\x9F\x98\x80.x") << QChar('.') << 4;
    }
    void inStrRev()
    {
        QFETCH(QString, text);
        QFETCH(QChar, ch);
        QFETCH(int, expected);
        QCOMPARE(Glimmerly1->InStrRev(text, ch), expected);
    }

    void creationSetsTheStartState()
    {
        // Tools window fields.
        QCOMPARE(Control1->MAC_FLG, false);
        QCOMPARE(Control1->ROOTPATH, startDir);
        QCOMPARE(Control1->FILE_DELIM, QStringLiteral("/"));
        QCOMPARE(Control1->FILE_DELIM2, QChar('/'));
        QVERIFY(Control1->MACAPP_PATH.isEmpty());
        // The viewer's creation handler ran after the tools window existed: it wrote the
        // colour box (designed FFE5E5E5) and took the background from it.
        QCOMPARE(Control1->ColorBox1->color(), 0xFFFFFFFFu);
        QCOMPARE(Glimmerly1->color(), 0xFFFFFFFFu);
        QCOMPARE(Glimmerly1->HLDFILT_INDEX, 3);
        QCOMPARE(Glimmerly1->HLDDEPTH, 10.0f);
        QCOMPARE(Glimmerly1->HLDHEIGHT, 10.0f);
        QCOMPARE(Glimmerly1->HLDWIDTH, 10.0f);
        QCOMPARE(Glimmerly1->PICTURE_CTN + Glimmerly1->MUSIC_CTN + Glimmerly1->CURPATH_CTN + Glimmerly1->MPLAY_CTN, 0);
        QCOMPARE(Glimmerly1->SHAPE_FLG, 0);
        QVERIFY(!Glimmerly1->SKIP_FLG && !Glimmerly1->CANCEL_FLG && !Glimmerly1->Connected);
        QVERIFY(Glimmerly1->WKFILTER.startsWith("Bitmap | *.bmp;|"));
        QVERIFY(Glimmerly1->WKFILTER2.endsWith("*.wav;*.mp3;*.mp4"));
        QVERIFY(Glimmerly1->Timer1->isActive() && Glimmerly1->Timer1->interval() == 5000);
        QVERIFY(Glimmerly1->Timer2->isActive() && Glimmerly1->Timer2->interval() == 3000);
        // The help window's creation handler read the viewer's position.
        QCOMPARE(HelpWin1->left(), Glimmerly1->left() + 50);
        QCOMPARE(HelpWin1->top(), Glimmerly1->top() + 50);
    }

    void windowsAsDesigned()
    {
        QCOMPARE(Control1->caption(), QStringLiteral("Tools"));
        QCOMPARE(Control1->pos(), QPoint(1200, 200));
        QCOMPARE(Control1->size(), QSize(207, 678));
        QCOMPARE(Glimmerly1->caption(), QStringLiteral("Glimmerly 4"));
        QCOMPARE(Glimmerly1->pos(), QPoint(0, 0));
        QCOMPARE(Glimmerly1->size(), QSize(945, 663));
        // Shown at start: the tools window and, through its show handler, the viewer.
        QVERIFY(Control1->isVisible() && Glimmerly1->isVisible());
        QVERIFY(!GetUrl1->isVisible() && !SetSend1->isVisible() && !HelpWin1->isVisible());
        QCOMPARE(GetUrl1->caption(), QStringLiteral("Get Photos on the Internet"));
        QCOMPARE(SetSend1->caption(), QStringLiteral("Glimmerly Network and Options Settings"));
        QCOMPARE(HelpWin1->caption(), QStringLiteral("Help with Glimmerly"));
        // The lists: items, heights, selection at start.
        QCOMPARE(Control1->ListBox1->count(), 11);
        QCOMPARE(Control1->ListBox1->currentRow(), 5);
        QCOMPARE(Control1->ListBox1->item(6)->text(), QStringLiteral("RotationAngle.Z"));
        QCOMPARE(Control1->ListBox1->visualItemRect(Control1->ListBox1->item(6)).height(), 29);
        QCOMPARE(Control1->ListBox1->visualItemRect(Control1->ListBox1->item(5)).height(), 19);
        QCOMPARE(Control1->ListBox2->count(), 11);
        QCOMPARE(Control1->ListBox2->currentRow(), 0);
        QCOMPARE(Control1->ListBox2->item(10)->text(), QStringLiteral("Sinusoidal"));
        // Sliders and spin boxes.
        // The sliders start at 1 and the viewer's first showing hands them the staged cube's size.
        for (FloatSlider* t : {Control1->TrackBar1, Control1->TrackBar2, Control1->TrackBar3}) {
            QCOMPARE(t->value(), 10.0f);
            QCOMPARE(t->min(), 0.01f);
            QCOMPARE(t->max(), 25.0f);
        }
        QCOMPARE(Control1->SpinBox1->value(), 5);
        QCOMPARE(Control1->SpinBox1->maximum(), 60);
        QCOMPARE(Control1->SpinBox2->value(), 5);
        QCOMPARE(Control1->SpinBox2->maximum(), 360);
        QVERIFY(Control1->RDBACK->isChecked() && !Control1->RDLIGHT->isChecked());
        QCOMPARE(Control1->GRPCOLOR->title(), QStringLiteral(" Set Color"));
        QCOMPARE(Control1->OpenBtn->toolTip(), QStringLiteral("Select Multiple Photos or mp3 Files to Play"));
    }

    // A held pad button repeats, from its delay on, at its interval (never sooner; a busy
    // machine may be later); the release adds one click. A short click acts once.
    void padButtonRepeatsWhileHeld()
    {
        QList<qint64> at; // ms after the press
        QElapsedTimer clock;
        const auto c = connect(Control1->SBUp, &QAbstractButton::clicked, this, [&] { at << clock.elapsed(); });
        QWindow* w = Control1->windowHandle();
        const QPoint p = centreIn(Control1->SBUp);
        clock.start();
        QTest::mousePress(w, Qt::LeftButton, {}, p);
        QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 3, 10000);
        const qsizetype held = at.size();
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
        QCOMPARE(at.size(), held + 1); // the release's own click
        disconnect(c);
        // Timers may fire a little early (coarse timers: up to 5 %).
        QVERIFY2(at[0] >= PadButton::kRepeatDelayMs * 95 / 100, qPrintable(QString::number(at[0])));
        for (qsizetype i = 1; i < held; ++i)
            QVERIFY2(at[i] - at[i - 1] >= PadButton::kRepeatIntervalMs * 95 / 100,
                     qPrintable(QString::number(at[i] - at[i - 1])));

        QSignalSpy clicks(Control1->SBUp, &QAbstractButton::clicked);
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
        QCOMPARE(clicks.count(), 1);
    }

    // Every pad button takes clicks over all of itself: on its chevron, and on the parts
    // that stand outside its pad's designed rectangle.
    void padButtonsTakeClicksEverywhere_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QPoint>("offset"); // from the button's top-left
        QTest::newRow("chevron of SBUp") << "SBUp" << QPoint(16, 16);
        QTest::newRow("SBUp above the pad") << "SBUp" << QPoint(16, 2);
        QTest::newRow("SBDown below the pad") << "SBDown" << QPoint(16, 31);
        QTest::newRow("SBLeft left of the pad") << "SBLeft" << QPoint(2, 16);
        QTest::newRow("ROTATERIGHT right of the pad") << "ROTATERIGHT" << QPoint(30, 16);
        QTest::newRow("chevron of ROTATEDOWN") << "ROTATEDOWN" << QPoint(16, 17);
    }
    void padButtonsTakeClicksEverywhere()
    {
        QFETCH(QString, button);
        QFETCH(QPoint, offset);
        auto* b = Control1->findChild<PadButton*>(button);
        QVERIFY(b);
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        QTest::mouseClick(Control1->windowHandle(), Qt::LeftButton, {}, b->mapTo(Control1, offset));
        QCOMPARE(clicks.count(), 1);
    }

    void padGlowsOnlyOverItsLayout()
    {
        QWindow* w = Control1->windowHandle();
        PadLayout* pad = Control1->LayoutNavigator;
        const QRect designed = pad->designedGeometry();
        QCOMPARE(designed, QRect(7, 8, 76, 81));
        QTest::mouseMove(w, designed.center());
        QTRY_VERIFY(pad->glowing());
        QVERIFY(!Control1->Layout1->glowing());
        QTest::mouseMove(w, QPoint(100, 400)); // the colour picker
        QTRY_VERIFY(!pad->glowing());
    }

    void resizeKeepsTheDesignedRules()
    {
        const QRect layout1 = Control1->Layout1->geometry();
        const QRect quad = Control1->ColorQuad1->geometry();
        const QRect box = Control1->ColorBox1->geometry();
        const QRect open = Control1->OpenBtn->geometry();
        const QRect help = Control1->HelpBtn->geometry();
        const QRect picker = Control1->ColorPicker1->geometry();
        const auto widths = [] {
            QList<int> w;
            for (QWidget* c : std::initializer_list<QWidget*>{Control1->ListBox1, Control1->ListBox2, Control1->GRPCOLOR,
                                                              Control1->TrackBar1, Control1->TrackBar2, Control1->TrackBar3})
                w << c->width();
            return w;
        };
        QCOMPARE(widths(), QList<int>(6, Control1->outerWidth() - 35));

        Control1->resize(Control1->width() + 50, Control1->height());
        QTRY_COMPARE(widths(), QList<int>(6, Control1->outerWidth() - 35));
        QCOMPARE(Control1->Layout1->geometry(), layout1.translated(50, 0));
        QCOMPARE(Control1->ColorQuad1->geometry(), quad.translated(50, 0));
        QCOMPARE(Control1->HelpBtn->geometry(), help.translated(50, 0));
        QCOMPARE(Control1->ColorBox1->geometry(), box.adjusted(0, 0, 50, 0));
        QCOMPARE(Control1->OpenBtn->geometry(), open);
        QCOMPARE(Control1->ColorPicker1->geometry(), picker);

        Control1->resize(Control1->width() - 50, Control1->height());
        QTRY_COMPARE(widths(), QList<int>(6, Control1->outerWidth() - 35));
        QCOMPARE(Control1->ColorBox1->geometry(), box);
    }

    void helpButtonShowsHelpAndOpensThePages()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("https", &recorder, "open");
        const QStringList saved = Control1->HELP_PAGES;
        // The middle address cannot be opened; the third is still opened and nothing is reported.
        Control1->HELP_PAGES = {saved[0], QStringLiteral("https://[not an address"), saved[2]};
        QTest::mouseClick(Control1->windowHandle(), Qt::LeftButton, {}, centreIn(Control1->HelpBtn));
        QTRY_VERIFY(HelpWin1->isVisible());
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl(saved[0]), QUrl(saved[2])}));
        QVERIFY(reported.isEmpty());

        // Pressing Help again opens the pages again and leaves the one help window as it is.
        Control1->HELP_PAGES = saved;
        recorder.opened.clear();
        const QRect before = HelpWin1->geometry();
        QTest::mouseClick(Control1->windowHandle(), Qt::LeftButton, {}, centreIn(Control1->HelpBtn));
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl(saved[0]), QUrl(saved[1]), QUrl(saved[2])}));
        QCOMPARE(HelpWin1->geometry(), before);
        QDesktopServices::unsetUrlHandler("https");
    }

    void helpWindowTextAndClicks()
    {
        HelpWin1->show();
        QVERIFY(QTest::qWaitForWindowExposed(HelpWin1));
        const QStringList lines = HelpWin1->Memo1->lines();
        QCOMPARE(lines.size(), 37);
        QCOMPARE(lines[0], QStringLiteral("        Glimmerly for Windows and Macintosh"));
        QCOMPARE(lines[13], QStringLiteral("right. You can move the picture with the arrow "));
        QVERIFY(lines[33].endsWith(QStringLiteral("Version 1")));
        QCOMPARE(lines[36], QStringLiteral("the ability to display photos on the internet."));
        QCOMPARE(HelpWin1->Memo1->alignment(), Qt::AlignHCenter);

        const QSize outer = HelpWin1->frameGeometry().size();
        const qreal pointSize = HelpWin1->Memo1->document()->defaultFont().pointSizeF();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(HelpWin1->Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(qFuzzyCompare(HelpWin1->Memo1->scaleX(), 1.3f));
        QVERIFY(qFuzzyCompare(HelpWin1->Memo1->scaleY(), 1.3f));
        QTRY_COMPARE(HelpWin1->frameGeometry().size(), outer + QSize(75, 75));
        QVERIFY(qAbs(HelpWin1->Memo1->document()->defaultFont().pointSizeF() - pointSize * 1.3) < 0.01);

        // Closing only hides; showing again brings the same state back.
        HelpWin1->close();
        QVERIFY(!HelpWin1->isVisible());
        HelpWin1->show();
        QVERIFY(qFuzzyCompare(HelpWin1->Memo1->scaleY(), 1.3f));
        QCOMPARE(HelpWin1->frameGeometry().size(), outer + QSize(75, 75));
        HelpWin1->close();
    }

    void escapeHidesTheViewerOtherKeysDoNot()
    {
        Glimmerly1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Glimmerly1));
        QTest::keyClick(Glimmerly1, Qt::Key_A);
        QVERIFY(Glimmerly1->isVisible());
        QTest::keyClick(Glimmerly1, Qt::Key_Escape);
        QVERIFY(!Glimmerly1->isVisible());
        QVERIFY(Control1->isVisible());
        Glimmerly1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Glimmerly1));
    }

    void handlerErrorsReachTheStandardReport()
    {
        // An error leaving a wired handler is reported with its exact text; the program goes on.
        QPushButton b;
        QObject::connect(&b, &QPushButton::clicked,
                         guarded([] { throw GlimmerlyError(QString::fromLatin1(ErrorText::ArgumentOutOfRange)); }));
        b.click();
        QCOMPARE(reported, QStringList{QStringLiteral("Argument out of range")});
        // An error leaving an event handler is caught by the application object.
        struct Thrower : QObject {
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::User)
                    throw GlimmerlyError(ErrorText::cannotCreateFile("/x/PictList.ini", "Permission denied"));
                return QObject::event(e);
            }
        } thrower;
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &e);
        QCOMPARE(reported.last(), QStringLiteral("Cannot create file \"/x/PictList.ini\". Permission denied"));
    }

    // The program writes no settings: the file dialog's view state is not saved anywhere.
    void fileDialogLeavesNoSettings()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(config.startsWith(QDir::tempPath()));
        QFileDialog dialog(Control1, "Open", startDir);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QTimer::singleShot(200, &dialog, &QDialog::reject);
        dialog.exec();
        QSettings probe(QSettings::UserScope, "QtProject");
        probe.setValue("probe", 1);
        probe.sync();
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(probe.status(), QSettings::AccessError);
    }

    // Last: closing the tools window ends the event loop without closing the viewer (so
    // its close handler does not run). Closing any other window only hides it.
    void closingToolsEndsTheProgram()
    {
        QVERIFY(Glimmerly1->isVisible());
        QTimer::singleShot(0, [] { Control1->close(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(Glimmerly1->isVisible());
    }

    void cleanupTestCase() { destroyWindowSet(); }
};

int main(int argc, char** argv)
{
    // Where Qt would put user settings; the program must leave it empty.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    GlimmerlyApplication app(argc, argv);
    TestFrame t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_frame.moc"
