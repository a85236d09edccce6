// The application frame under a real X server: the window set, its creation order, the
// main window's close, the tools palette's pads and resizing, the help window, and the
// standard error report.
#include "app/Application.h"
#include "app/Windows.h"
#include "help/HelpWindow.h"
#include "internet/InternetWindow.h"
#include "network/NetworkWindow.h"
#include "platform/Error.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The window set under test, made by createWindowSet().
static WindowSet windows;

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
        windows = createWindowSet();
        showMainWindow(windows);
        QVERIFY(QTest::qWaitForWindowExposed(windows.tools));
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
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
        QCOMPARE(windows.viewer->lastPosition(text, ch), expected);
    }

    void creationSetsTheStartState()
    {
        // Tools window fields.
        QCOMPARE(windows.tools->isMac, false);
        QCOMPARE(windows.tools->startDirectory, startDir);
        QCOMPARE(windows.tools->pathDelimiter, QStringLiteral("/"));
        QCOMPARE(windows.tools->pathDelimiterChar, QChar('/'));
        QVERIFY(windows.tools->macAppPath.isEmpty());
        // The viewer's creation handler ran after the tools window existed: it wrote the
        // colour box (designed FFE5E5E5) and took the background from it.
        QCOMPARE(windows.tools->colourSwatch->color(), 0xFFFFFFFFu);
        QCOMPARE(windows.viewer->color(), 0xFFFFFFFFu);
        QCOMPARE(windows.show->rememberedFilterIndex, 3);
        QCOMPARE(windows.viewer->heldDepth, 10.0f);
        QCOMPARE(windows.viewer->heldHeight, 10.0f);
        QCOMPARE(windows.viewer->heldWidth, 10.0f);
        QCOMPARE(windows.show->pictureCount + windows.show->trackCount + windows.show->nextPictureIndex + windows.show->nextTrackIndex, 0);
        QCOMPARE(int(windows.show->stagedShape), 0);
        QVERIFY(!windows.viewer->settingSliders && !windows.viewer->internetCancelled && !windows.viewer->peerConnected);
        QVERIFY(windows.viewer->pictureFilter.startsWith("Bitmap | *.bmp;|"));
        QVERIFY(windows.viewer->audioFilter.endsWith("*.wav;*.mp3;*.mp4"));
        QVERIFY(windows.viewer->slideTimer->isActive() && windows.viewer->slideTimer->interval() == 5000);
        QVERIFY(windows.viewer->playlistTimer->isActive() && windows.viewer->playlistTimer->interval() == 3000);
        // The help window's creation handler read the viewer's position.
        QCOMPARE(windows.help->left(), windows.viewer->left() + 50);
        QCOMPARE(windows.help->top(), windows.viewer->top() + 50);
    }

    void windowsAsDesigned()
    {
        QCOMPARE(windows.tools->caption(), QStringLiteral("Tools"));
        QCOMPARE(windows.tools->pos(), QPoint(1200, 200));
        QCOMPARE(windows.tools->size(), QSize(207, 678));
        QCOMPARE(windows.viewer->caption(), QStringLiteral("Glimmerly 4"));
        QCOMPARE(windows.viewer->pos(), QPoint(0, 0));
        QCOMPARE(windows.viewer->size(), QSize(945, 663));
        // Shown at start: the tools window and, through its show handler, the viewer.
        QVERIFY(windows.tools->isVisible() && windows.viewer->isVisible());
        QVERIFY(!windows.internet->isVisible() && !windows.network->isVisible() && !windows.help->isVisible());
        QCOMPARE(windows.internet->caption(), QStringLiteral("Get Photos on the Internet"));
        QCOMPARE(windows.network->caption(), QStringLiteral("Glimmerly Network and Options Settings"));
        QCOMPARE(windows.help->caption(), QStringLiteral("Help with Glimmerly"));
        // The lists: items, heights, selection at start.
        QCOMPARE(windows.tools->propertyList->count(), 11);
        QCOMPARE(windows.tools->propertyList->currentRow(), 5);
        QCOMPARE(windows.tools->propertyList->item(6)->text(), QStringLiteral("RotationAngle.Z"));
        QCOMPARE(windows.tools->propertyList->visualItemRect(windows.tools->propertyList->item(6)).height(), 29);
        QCOMPARE(windows.tools->propertyList->visualItemRect(windows.tools->propertyList->item(5)).height(), 19);
        QCOMPARE(windows.tools->easingList->count(), 11);
        QCOMPARE(windows.tools->easingList->currentRow(), 0);
        QCOMPARE(windows.tools->easingList->item(10)->text(), QStringLiteral("Sinusoidal"));
        // Sliders and spin boxes.
        // The sliders start at 1 and the viewer's first showing hands them the staged cube's size.
        for (FloatSlider* t : {windows.tools->depthSlider, windows.tools->heightSlider, windows.tools->widthSlider}) {
            QCOMPARE(t->value(), 10.0f);
            QCOMPARE(t->min(), 0.01f);
            QCOMPARE(t->max(), 25.0f);
        }
        QCOMPARE(windows.tools->lapSecondsBox->value(), 5);
        QCOMPARE(windows.tools->lapSecondsBox->maximum(), 60);
        QCOMPARE(windows.tools->displaySecondsBox->value(), 5);
        QCOMPARE(windows.tools->displaySecondsBox->maximum(), 360);
        QVERIFY(windows.tools->backgroundRadio->isChecked() && !windows.tools->lightsRadio->isChecked());
        QCOMPARE(windows.tools->colourTargetGroup->title(), QStringLiteral(" Set Color"));
        QCOMPARE(windows.tools->openButton->toolTip(), QStringLiteral("Select Multiple Photos or mp3 Files to Play"));
    }

    // A held pad button repeats, from its delay on, at its interval (never sooner; a busy
    // machine may be later); the release adds one click. A short click acts once.
    void padButtonRepeatsWhileHeld()
    {
        QList<qint64> at; // ms after the press
        QElapsedTimer clock;
        const auto c = connect(windows.tools->moveUpButton, &QAbstractButton::clicked, this, [&] { at << clock.elapsed(); });
        QWindow* w = windows.tools->windowHandle();
        const QPoint p = centreIn(windows.tools->moveUpButton);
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

        QSignalSpy clicks(windows.tools->moveUpButton, &QAbstractButton::clicked);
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
        auto* b = windows.tools->findChild<PadButton*>(button);
        QVERIFY(b);
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        QTest::mouseClick(windows.tools->windowHandle(), Qt::LeftButton, {}, b->mapTo(windows.tools, offset));
        QCOMPARE(clicks.count(), 1);
    }

    void padGlowsOnlyOverItsLayout()
    {
        QWindow* w = windows.tools->windowHandle();
        PadLayout* pad = windows.tools->movePad;
        const QRect designed = pad->designedGeometry();
        QCOMPARE(designed, QRect(7, 8, 76, 81));
        QTest::mouseMove(w, designed.center());
        QTRY_VERIFY(pad->glowing());
        QVERIFY(!windows.tools->turnPad->glowing());
        QTest::mouseMove(w, QPoint(100, 400)); // the colour picker
        QTRY_VERIFY(!pad->glowing());
    }

    void resizeKeepsTheDesignedRules()
    {
        const QRect layout1 = windows.tools->turnPad->geometry();
        const QRect quad = windows.tools->colourSquare->geometry();
        const QRect box = windows.tools->colourSwatch->geometry();
        const QRect open = windows.tools->openButton->geometry();
        const QRect help = windows.tools->helpButton->geometry();
        const QRect picker = windows.tools->hueStrip->geometry();
        const auto widths = [] {
            QList<int> w;
            for (QWidget* c : std::initializer_list<QWidget*>{windows.tools->propertyList, windows.tools->easingList, windows.tools->colourTargetGroup,
                                                              windows.tools->depthSlider, windows.tools->heightSlider, windows.tools->widthSlider})
                w << c->width();
            return w;
        };
        QCOMPARE(widths(), QList<int>(6, windows.tools->outerWidth() - 35));

        windows.tools->resize(windows.tools->width() + 50, windows.tools->height());
        QTRY_COMPARE(widths(), QList<int>(6, windows.tools->outerWidth() - 35));
        QCOMPARE(windows.tools->turnPad->geometry(), layout1.translated(50, 0));
        QCOMPARE(windows.tools->colourSquare->geometry(), quad.translated(50, 0));
        QCOMPARE(windows.tools->helpButton->geometry(), help.translated(50, 0));
        QCOMPARE(windows.tools->colourSwatch->geometry(), box.adjusted(0, 0, 50, 0));
        QCOMPARE(windows.tools->openButton->geometry(), open);
        QCOMPARE(windows.tools->hueStrip->geometry(), picker);

        windows.tools->resize(windows.tools->width() - 50, windows.tools->height());
        QTRY_COMPARE(widths(), QList<int>(6, windows.tools->outerWidth() - 35));
        QCOMPARE(windows.tools->colourSwatch->geometry(), box);
    }

    void helpButtonShowsHelpAndOpensThePages()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("https", &recorder, "open");
        const QStringList saved = windows.tools->helpPages;
        // The middle address cannot be opened; the third is still opened and nothing is reported.
        windows.tools->helpPages = {saved[0], QStringLiteral("https://[not an address"), saved[2]};
        QTest::mouseClick(windows.tools->windowHandle(), Qt::LeftButton, {}, centreIn(windows.tools->helpButton));
        QTRY_VERIFY(windows.help->isVisible());
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl(saved[0]), QUrl(saved[2])}));
        QVERIFY(reported.isEmpty());

        // Pressing Help again opens the pages again and leaves the one help window as it is.
        windows.tools->helpPages = saved;
        recorder.opened.clear();
        const QRect before = windows.help->geometry();
        QTest::mouseClick(windows.tools->windowHandle(), Qt::LeftButton, {}, centreIn(windows.tools->helpButton));
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl(saved[0]), QUrl(saved[1]), QUrl(saved[2])}));
        QCOMPARE(windows.help->geometry(), before);
        QDesktopServices::unsetUrlHandler("https");
    }

    void helpWindowTextAndClicks()
    {
        windows.help->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.help));
        const QStringList lines = windows.help->textMemo->lines();
        QCOMPARE(lines.size(), 37);
        QCOMPARE(lines[0], QStringLiteral("        Glimmerly for Windows and Macintosh"));
        QCOMPARE(lines[13], QStringLiteral("right. You can move the picture with the arrow "));
        QVERIFY(lines[33].endsWith(QStringLiteral("Version 1")));
        QCOMPARE(lines[36], QStringLiteral("the ability to display photos on the internet."));
        QCOMPARE(windows.help->textMemo->alignment(), Qt::AlignHCenter);

        const QSize outer = windows.help->frameGeometry().size();
        const qreal pointSize = windows.help->textMemo->document()->defaultFont().pointSizeF();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(windows.help->textMemo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(qFuzzyCompare(windows.help->textMemo->scaleX(), 1.3f));
        QVERIFY(qFuzzyCompare(windows.help->textMemo->scaleY(), 1.3f));
        QTRY_COMPARE(windows.help->frameGeometry().size(), outer + QSize(75, 75));
        QVERIFY(qAbs(windows.help->textMemo->document()->defaultFont().pointSizeF() - pointSize * 1.3) < 0.01);

        // Closing only hides; showing again brings the same state back.
        windows.help->close();
        QVERIFY(!windows.help->isVisible());
        windows.help->show();
        QVERIFY(qFuzzyCompare(windows.help->textMemo->scaleY(), 1.3f));
        QCOMPARE(windows.help->frameGeometry().size(), outer + QSize(75, 75));
        windows.help->close();
    }

    void escapeHidesTheViewerOtherKeysDoNot()
    {
        windows.viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
        QTest::keyClick(windows.viewer, Qt::Key_A);
        QVERIFY(windows.viewer->isVisible());
        QTest::keyClick(windows.viewer, Qt::Key_Escape);
        QVERIFY(!windows.viewer->isVisible());
        QVERIFY(windows.tools->isVisible());
        windows.viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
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
        QFileDialog dialog(windows.tools, "Open", startDir);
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
        QVERIFY(windows.viewer->isVisible());
        QTimer::singleShot(0, [] { windows.tools->close(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(windows.viewer->isVisible());
    }

    void cleanupTestCase() { destroyWindowSet(windows); }
};

int main(int argc, char** argv)
{
    // Where Qt would put user settings; the program must leave it empty.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    GlimmerlyApplication app(argc, argv);
    // The music is not what these tests are about: the player plays silently.
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    TestFrame t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_frame.moc"

