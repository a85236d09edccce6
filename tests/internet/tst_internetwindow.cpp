// The internet window in the real window set, shown modally by the tools window's Internet
// button as a user shows it, downloading from the tests' own HTTP server on 127.0.0.1. The
// list file is written in the start directory, a temporary folder made the current one.
#include "app/Application.h"
#include "app/Windows.h"
#include "help/HelpWindow.h"
#include "internet/InternetWindow.h"
#include "platform/Error.h"
#include "platform/media/MediaPlayer.h"
#include "platform/render/Viewport3D.h"
#include "platform/scene/FloatAnimation.h"
#include "platform/scene/Scene.h"
#include "support/HttpTestServer.h"
#include "support/XScreen.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

static WindowSet windows;

namespace {

QStringList reported; // what reached the standard error report

QRgb middle(const QImage& image)
{
    return image.isNull() ? 0u : image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
}

bool near(QRgb a, QRgb b, int tol = 12)
{
    return qAbs(qRed(a) - qRed(b)) <= tol && qAbs(qGreen(a) - qGreen(b)) <= tol && qAbs(qBlue(a) - qBlue(b)) <= tol;
}

// Pixels of an image close to `colour`.
int pixelsNear(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += near(image.pixel(x, y), colour, 30) ? 1 : 0;
    return n;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestInternetWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_start; // the program's start directory
    QString m_oldCurrent;
    HttpTestServer m_server;
    XScreen m_screen;

    InternetWindow* internet() const { return windows.internet; }
    QString listFile() const { return m_start.filePath(QStringLiteral("PictList.ini")); }

    // Clicks the tools window's Internet button and runs `act` once the window is up, inside
    // its modal showing; `act` ends the showing itself (Select, Close or the close box).
    void showAndDo(const std::function<void()>& act)
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            if (!QTest::qWaitFor([&] { return internet()->isVisible(); }, 5000)) {
                qWarning("the internet window did not show");
                return;
            }
            QVERIFY(QTest::qWaitForWindowExposed(internet()));
            ran = true;
            act();
            if (internet()->isVisible()) // a step failed before the window was closed
                internet()->close();
        });
        QTest::mouseClick(windows.tools->internetButton, Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY(!internet()->isVisible());
    }

    // A click on a row of the list as the user makes it; the handler runs after the list
    // has taken the click.
    void clickRow(int row)
    {
        QListWidget* list = internet()->urlList;
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    void setList(const QStringList& items)
    {
        internet()->urlList->clear();
        internet()->urlList->addItems(items);
    }

    QRgb previewColour() const { return middle(internet()->previewMaterial->texture()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_start.isValid());
        m_oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_start.path()));
        FrameClock::instance()->setAutoAdvance(true);
        m_server.setPicture("red", HttpTestServer::png(Qt::red));
        m_server.setPicture("green", HttpTestServer::png(Qt::green));
        m_server.setPicture("blue", HttpTestServer::png(Qt::blue));
        windows = createWindowSet();
        showMainWindow(windows);
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
        QCOMPARE(windows.tools->startDirectory, m_start.path());
    }

    void init()
    {
        reported.clear();
        m_server.clearRequests();
    }

    void cleanup()
    {
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QStringLiteral(" | "))));
    }

    // The first showing of a run without a list file: the built-in list, a white viewport,
    // "." and the built-in photograph; the close box hands nothing over and saves the list.
    void firstShowingThenTheCloseBox()
    {
        QVERIFY(!QFileInfo::exists(listFile()));
        const QImage cubeBefore = windows.viewer->cubeMaterial->texture();
        showAndDo([&] {
            QCOMPARE(internet()->caption(), QStringLiteral("Get Photos on the Internet"));
            QCOMPARE(internet()->urlList->count(), 85);
            QCOMPARE(internet()->urlList->item(0)->text(), QStringLiteral("http://glimmerly.example/Pictures/BigSur04.JPG"));
            QCOMPARE(internet()->urlList->item(84)->text(), QStringLiteral("http://glimmerly.example/Pictures/Yosemite0098.JPG"));
            QCOMPARE(internet()->viewport->color(), 0xFFFFFFFFu);
            QCOMPARE(internet()->addressLabel->text(), QStringLiteral("."));
            QCOMPARE(internet()->previewMaterial->texture(), QImage(QStringLiteral(":/pictures/preview.png")).convertToFormat(QImage::Format_RGBX8888));
            QVERIFY(windows.viewer->internetCancelled);
            QVERIFY(windows.tools->isHidden() == false);
            internet()->close(); // the close box
        });
        QCOMPARE(windows.viewer->cubeMaterial->texture(), cubeBefore);
        QVERIFY(!windows.viewer->internetCancelled);
        // Hidden, the cube spins on but nothing is drawn.
        const float angle = internet()->previewCube->rotationAngle()->y();
        const int frames = internet()->viewport->framesDrawn();
        QTest::qWait(400);
        QVERIFY(internet()->previewCube->rotationAngle()->y() != angle);
        QCOMPARE(internet()->viewport->framesDrawn(), frames);
        const QByteArray saved = fileBytes(listFile());
        QCOMPARE(saved.count("\r\n"), 85);
        QVERIFY(saved.startsWith("http://glimmerly.example/Pictures/BigSur04.JPG\r\nhttp://glimmerly.example/Pictures/BigSur15.JPG\r\n"));
        QVERIFY(saved.endsWith("Yosemite0098.JPG\r\n"));
    }

    // A later showing reads the file (here in UTF-16 with its mark) and dims the viewport,
    // also after the user picked a colour; closing writes it back the same way.
    void laterShowingsReadTheFile()
    {
        const QStringList items{m_server.url("/pic/red"), m_server.url("/pic/green")};
        QByteArray utf16("\xFF\xFE");
        for (const QString& item : items) {
            const QString line = item + QStringLiteral("\r\n");
            utf16.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        }
        {
            QFile f(listFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(utf16);
        }
        for (int showing = 0; showing < 2; ++showing) {
            showAndDo([&] {
                QCOMPARE(internet()->urlList->count(), 2);
                QCOMPARE(internet()->urlList->item(1)->text(), items[1]);
                QCOMPARE(internet()->viewport->color(), 0xFF696969u);
                internet()->colourPanel->setColor(showing ? 0xFF2040C0u : 0xFFC04020u);
                QCOMPARE(internet()->viewport->color(), internet()->colourPanel->color());
                QVERIFY(internet()->viewport->color() != 0xFF696969u);
                QTest::mouseClick(internet()->closeButton, Qt::LeftButton);
            });
            QCOMPARE(fileBytes(listFile()), utf16);
        }
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A click on an address downloads it onto the preview while the cube spins on; each
    // click is a GET of its own; Select puts the preview on the stage's cube.
    void clickThenSelect()
    {
        const QStringList items{m_server.url("/pic/red"), m_server.url("/pic/green")};
        showAndDo([&] {
            setList(items);
            clickRow(1);
            QCOMPARE(m_server.requestCount(), 1);
            QVERIFY(near(previewColour(), qRgb(0, 255, 0)));
            QCOMPARE(internet()->addressLabel->text(), items[1]);
            clickRow(1);
            QCOMPARE(m_server.requestCount(), 2);
            // A click in the list's empty area with nothing selected takes the first row.
            internet()->urlList->clearSelection();
            QTest::mouseClick(internet()->urlList->viewport(), Qt::LeftButton, {},
                              QPoint(10, internet()->urlList->viewport()->height() - 5));
            QTRY_COMPARE(internet()->addressLabel->text(), items[0]);
            QVERIFY(near(previewColour(), qRgb(255, 0, 0)));
            clickRow(1);
            QVERIFY(near(previewColour(), qRgb(0, 255, 0)));
            QTest::mouseClick(internet()->selectButton, Qt::LeftButton);
        });
        QVERIFY(near(middle(windows.viewer->cubeMaterial->texture()), qRgb(0, 255, 0)));
        QCOMPARE(int(windows.show->stagedShape), int(Shape::Cube));
        QCOMPARE(windows.viewer->cube->tag(), 1);
        QCOMPARE(windows.show->currentPicturePath, QStringLiteral("green"));
        QVERIFY(!windows.viewer->internetCancelled);
        // Saved in the encoding the file had when it was read.
        const UrlListFile::ReadResult saved = UrlListFile::read(listFile());
        QCOMPARE(saved.items, items);
        QCOMPARE(saved.encoding, UrlListFile::Encoding::Utf16LE);
    }

    // Enter in the address field: a listed address (in other capitals) is refused without a
    // download; a new one that downloads joins the list unselected; one that fails is refused
    // silently; one that is no picture says so and the preview stays.
    void enterInTheAddressField()
    {
        const QString red = m_server.url("/pic/red");
        showAndDo([&] {
            setList({red});
            clickRow(0);
            QVERIFY(near(previewColour(), qRgb(255, 0, 0)));
            m_server.clearRequests();
            QLineEdit* field = internet()->urlField->lineEdit();
            auto enter = [&](const QString& text, Qt::Key key = Qt::Key_Return) {
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, text);
                QTest::keyClick(field, key);
            };
            enter(QString(red).replace(QStringLiteral("http"), QStringLiteral("HTTP")).replace(QStringLiteral("red"), QStringLiteral("RED")));
            QCOMPARE(internet()->urlList->count(), 1);
            QCOMPARE(m_server.requestCount(), 0);

            enter(m_server.url("/pic/blue"), Qt::Key_Enter);
            QCOMPARE(internet()->urlList->count(), 2);
            QCOMPARE(internet()->urlList->item(1)->text(), m_server.url("/pic/blue"));
            QVERIFY(!internet()->urlList->item(1)->isSelected());
            QCOMPARE(internet()->addressLabel->text(), red);
            QCOMPARE(internet()->urlField->currentText(), m_server.url("/pic/blue"));
            QCOMPARE(internet()->urlField->count(), 0);
            QVERIFY(near(previewColour(), qRgb(0, 0, 255)));
            QVERIFY(internet()->isVisible()); // Enter closes nothing

            enter(m_server.url("/missing"));
            QCOMPARE(internet()->urlList->count(), 2);
            QVERIFY(reported.isEmpty());
            enter(m_server.url("/html"));
            QCOMPARE(internet()->urlList->count(), 2);
            QCOMPARE(reported, QStringList{"Loading bitmap failed."});
            reported.clear();
            QVERIFY(near(previewColour(), qRgb(0, 0, 255))); // as it was
            enter(m_server.url("/empty"));
            QCOMPARE(internet()->urlList->count(), 2);
            QVERIFY(reported.isEmpty());
            QCOMPARE(m_server.requestCount(), 4);
            QTest::mouseClick(internet()->selectButton, Qt::LeftButton);
        });
        // The stage gets the typed address's picture; the path comes from the address label.
        QVERIFY(near(middle(windows.viewer->cubeMaterial->texture()), qRgb(0, 0, 255)));
        QCOMPARE(windows.show->currentPicturePath, QStringLiteral("red"));
    }

    // A list file that is there but doesn't decode: the list stays as it was, and the file
    // is not overwritten at closing.
    void unreadableListFileIsKept()
    {
        showAndDo([&] {
            setList({"kept"});
            QTest::mouseClick(internet()->closeButton, Qt::LeftButton);
        });
        const QByteArray broken("\xFF\xFE\x00\xD8h\x00", 6); // UTF-16 with a lone surrogate
        {
            QFile f(listFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(broken);
        }
        showAndDo([&] {
            QCOMPARE(internet()->urlList->count(), 1);
            QCOMPARE(internet()->urlList->item(0)->text(), QStringLiteral("kept"));
            QTest::mouseClick(internet()->closeButton, Qt::LeftButton);
        });
        QCOMPARE(fileBytes(listFile()), broken);
        QVERIFY(QFile::remove(listFile()));
    }

    // Delete removes the selected address and selects the one that took its place; with
    // nothing selected it does nothing.
    void deleteKey()
    {
        showAndDo([&] {
            const QString label = internet()->addressLabel->text();
            setList({"a", "b", "c"});
            internet()->urlList->setCurrentRow(1);
            internet()->urlList->setFocus();
            QTest::keyClick(internet()->urlList, Qt::Key_Delete);
            QCOMPARE(internet()->urlList->count(), 2);
            QCOMPARE(internet()->urlList->item(1)->text(), QStringLiteral("c"));
            QCOMPARE(internet()->urlList->selectedItems().value(0), internet()->urlList->item(1));
            internet()->urlList->clearSelection();
            QTest::keyClick(internet()->urlList, Qt::Key_Delete);
            QCOMPARE(internet()->urlList->count(), 2);
            QCOMPARE(internet()->addressLabel->text(), label);
            QTest::mouseClick(internet()->closeButton, Qt::LeftButton);
        });
        QCOMPARE(UrlListFile::read(listFile()).items, (QStringList{"a", "c"}));
    }

    // The path of the picture shown after Select: the address label's text after its last
    // "/" ("." at a first showing, where the built-in photograph goes to the stage).
    void pathAfterSelect_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::newRow("nothing clicked yet") << "." << ".";
        QTest::newRow("an address") << "http://h.example/a/b/photo.jpg" << "photo.jpg";
        QTest::newRow("ending in /") << "http://h.example/a/" << "";
        QTest::newRow("no /") << "photo" << "photo";
    }

    void pathAfterSelect()
    {
        QFETCH(QString, label);
        QFETCH(QString, path);
        showAndDo([&] {
            internet()->addressLabel->setText(label);
            internet()->previewMaterial->setTexture(QImage(QStringLiteral(":/pictures/preview.png")));
            QTest::mouseClick(internet()->selectButton, Qt::LeftButton);
        });
        QCOMPARE(windows.show->currentPicturePath, path);
        QCOMPARE(windows.viewer->cubeMaterial->texture(), QImage(QStringLiteral(":/pictures/preview.png")));
    }

    // The cube follows the viewport's size without bounds; at 150 pixels or less it has no
    // size and is not drawn, and nothing breaks.
    void viewportSizes()
    {
        showAndDo([&] {
            Viewport3D* view = internet()->viewport;
            QCOMPARE(internet()->previewCube->height(), float((view->height() - 150) / 18.0));
            QCOMPARE(internet()->previewCube->width(), float((view->width() - 150) / 18.0));
            QCOMPARE(internet()->previewCube->depth(), internet()->previewCube->height());
            const QSize normal = internet()->size();
            internet()->resize(normal.width(), 45 + 30 + 120);
            QTRY_VERIFY(view->height() <= 150);
            QVERIFY(internet()->previewCube->height() <= 0);
            QCOMPARE(internet()->previewCube->depth(), internet()->previewCube->height());
            QVERIFY(!internet()->previewCube->visible());
            const int frames = view->framesDrawn();
            QTRY_VERIFY(view->framesDrawn() > frames + 2);
            internet()->resize(normal);
            QTRY_VERIFY(internet()->previewCube->visible());
            QTest::mouseClick(internet()->closeButton, Qt::LeftButton);
        });
    }

    // While a download waits, the preview goes on spinning and drawing.
    void spinsDuringADownload()
    {
        HttpClient::Limits limits = internet()->http->limits();
        HttpClient::Limits shortWait = limits;
        shortWait.idleTimeoutMs = 1500;
        internet()->http->setLimits(shortWait);
        showAndDo([&] {
            setList({m_server.url("/stall")});
            QList<float> angles;
            QList<int> frames;
            QTimer sample;
            connect(&sample, &QTimer::timeout, [&] {
                angles << internet()->previewCube->rotationAngle()->y();
                frames << internet()->viewport->framesDrawn();
            });
            sample.start(100);
            clickRow(0);
            sample.stop();
            QVERIFY2(angles.size() >= 8, qPrintable(QString::number(angles.size())));
            QVERIFY(angles.first() != angles.last());
            QVERIFY(frames.last() > frames.first() + 5);
            QCOMPARE(internet()->addressLabel->text(), m_server.url("/stall")); // a failed download
            QTest::mouseClick(internet()->closeButton, Qt::LeftButton);
        });
        internet()->http->setLimits(limits);
    }

    // A list file that can't be written: the message names it, the window closes all the
    // same and the hand-over goes on.
    void listFileCantBeWritten()
    {
        QVERIFY(QFile::remove(listFile()));
        QVERIFY(QDir(m_start.path()).mkdir(QStringLiteral("PictList.ini")));
        showAndDo([&] {
            internet()->previewMaterial->setTexture(QImage(QStringLiteral(":/pictures/preview.png")));
            internet()->addressLabel->setText(QStringLiteral("http://h.example/x.png"));
            QTest::mouseClick(internet()->selectButton, Qt::LeftButton);
        });
        QCOMPARE(reported, QStringList{QStringLiteral("Cannot create file \"%1\". Is a directory").arg(listFile())});
        reported.clear();
        QCOMPARE(windows.show->currentPicturePath, QStringLiteral("x.png"));
        QVERIFY(QDir(m_start.path()).rmdir(QStringLiteral("PictList.ini")));
    }

    // On the screen: the downloaded picture on the spinning cube inside the window, the
    // Help button's window taking a real click while this one is modal, and after Select the
    // picture on the stage.
    void onTheScreen()
    {
        QVERIFY(m_screen.isOpen());
        const QRgb green = qRgb(0, 255, 0);
        const int stageBefore = pixelsNear(m_screen.grab(windows.viewer->geometry()), green);
        showAndDo([&] {
            setList({m_server.url("/pic/green")});
            clickRow(0);
            const QRect view(internet()->viewport->mapToGlobal(QPoint(0, 0)), internet()->viewport->size());
            QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(m_screen.grab(view), green) > view.width() * view.height() / 20, 5000);

            QTest::mouseClick(internet()->helpButton, Qt::LeftButton);
            HelpWindow* help = windows.help;
            QVERIFY(QTest::qWaitForWindowExposed(help));
            const int width = help->outerWidth();
            const QRect memo(help->textMemo->mapToGlobal(QPoint(0, 0)), help->textMemo->size());
            m_screen.click(memo.center());
            QTRY_COMPARE(help->outerWidth(), width + 25);
            help->close();
            QTest::mouseClick(internet()->selectButton, Qt::LeftButton);
        });
        QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(m_screen.grab(windows.viewer->geometry()), green) > stageBefore + 2000, 5000);
    }

    void cleanupTestCase()
    {
        destroyWindowSet(windows);
        QDir::setCurrent(m_oldCurrent);
    }
};

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    setErrorReporter([](const QString& m) { reported << m; });
    TestInternetWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_internetwindow.moc"
