// What reaches the screen: the viewer as a person sees it, grabbed from the X server's root
// window, with input through XTEST. The renderer's own read-back (grabFrame) says what was
// drawn; these tests say whether it is what the screen shows, with the caption box over the
// view, before and after the viewer is closed and shown again.
#include "app/Application.h"
#include "app/Windows.h"
#include "platform/render/RenderList.h"
#include "support/XScreen.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QTemporaryDir>
#include <QPainter>
#include <QGraphicsEffect>
#include <QTest>

// The window set under test, made by createWindowSet().
static WindowSet windows;

// Runs a checking step and stops the test at its first failure.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
constexpr int Tolerance = 12; // per channel, screen against read-back

bool near(QRgb a, QRgb b, int tol = Tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tol && qAbs(qGreen(a) - qGreen(b)) <= tol && qAbs(qBlue(a) - qBlue(b)) <= tol;
}

// The share of pixels of `a` and `b` (same size) that differ, outside `skip`.
double differingShare(const QImage& a, const QImage& b, const QRect& skip = {}, int tol = Tolerance)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differ = 0, counted = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            ++counted;
            differ += !near(a.pixel(x, y), b.pixel(x, y), tol);
        }
    return counted ? double(differ) / double(counted) : 1.0;
}

QString describe(QRgb c)
{
    return QColor(c).name();
}

QString writePicture(const QString& dir, const QString& name, QColor colour)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir + QLatin1Char('/') + name;
    img.save(path);
    return path;
}
} // namespace

class TestScreen : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    XScreen x;

    QList<Shape3D*> shapes() const
    {
        return {windows.viewer->cube, windows.viewer->sphere, windows.viewer->cone, windows.viewer->roundCube,
                windows.viewer->disk, windows.viewer->text3D, windows.viewer->plane};
    }
    // The view's rectangle on the screen.
    QRect viewOnScreen() const
    {
        QWindow* view = windows.viewer->viewWindow();
        return QRect(view->mapToGlobal(QPoint()), view->size());
    }
    // The caption box's rectangle in the view.
    QRect captionInView() const
    {
        return QRect(windows.viewer->captionEdit->mapTo(windows.viewer, QPoint()) - windows.viewer->viewport()->pos(),
                     windows.viewer->captionEdit->size());
    }
    // Where a world point shows in the view, in the view's pixels.
    QPoint inView(const QVector3D& world) const
    {
        const QSize size = windows.viewer->viewWindow()->size();
        const QVector3D ndc = Camera::viewProjection(size).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * size.width()), int((1 - ndc.y()) / 2 * size.height()));
    }
    QImage screenView() const { return x.grab(viewOnScreen()); }

    // Waits until the screen shows what the renderer draws now (outside the caption box),
    // then checks it: the picture on screen is the scene, not a window over it.
    void screenShowsTheScene()
    {
        QImage frame, screen;
        double share = 1.0;
        const bool matches = holdsSteadily(
            [&] {
                frame = windows.viewer->grabFrame();
                screen = screenView();
                share = differingShare(frame, screen, captionInView());
                return share < 0.01;
            },
            10000);
        QVERIFY2(matches, qPrintable(QStringLiteral("%1 % of the view differs from the frame drawn").arg(share * 100)));
        // A picture of one colour would match a cover of that colour just as well.
        QImage plain(frame.size(), QImage::Format_RGB32);
        plain.fill(frame.pixel(2, 2));
        QVERIFY(differingShare(frame, plain) > 0.002);
    }

    // The six shapes on the shelf are on screen where the scene puts them, each at its place
    // picked as itself and shown in a colour other than the background's.
    void shelfOnScreen()
    {
        const QImage screen = screenView();
        const QRgb background = windows.viewer->color();
        for (Shape3D* s : shapes()) {
            if (s->tag() == 1)
                continue;
            const QPoint p = inView(s->absolutePosition());
            QCOMPARE(windows.viewer->objectAt(p), static_cast<Object3D*>(s));
            QVERIFY2(!near(screen.pixel(p), background, 4),
                     qPrintable(s->componentName() + QLatin1String(" shows as the background ") + describe(background)));
        }
    }

    // The caption box on the screen is the caption entry as it paints itself, at its 0.8
    // opacity over the window's own background (a native window has nothing else below it).
    void captionOnScreen()
    {
        QWidget* edit = windows.viewer->captionEdit;
        QTRY_VERIFY(edit->isVisible());
        // The entry's own grab applies its opacity effect at some times and not at others:
        // taken without it, the effect is applied here.
        edit->graphicsEffect()->setEnabled(false);
        const QPixmap opaque = edit->grab();
        edit->graphicsEffect()->setEnabled(true);
        QImage drawn(edit->size(), QImage::Format_RGB32);
        drawn.fill(windows.viewer->palette().color(QPalette::Window));
        QPainter p(&drawn);
        p.setOpacity(0.8);
        p.drawPixmap(0, 0, opaque);
        p.end();
        QImage shown;
        // The text cursor may blink in between: a few pixels may differ.
        QVERIFY(holdsSteadily(
            [&] {
                shown = x.grab(QRect(edit->mapToGlobal(QPoint()), edit->size()));
                return differingShare(drawn, shown, {}, 24) < 0.02;
            },
            10000));
    }

    // Hides the viewer as a person does: a click on the view, then Escape.
    void escapeFromTheViewer()
    {
        const QRect view = viewOnScreen();
        x.click(view.topLeft() + QPoint(20, 20));
        QTRY_VERIFY(windows.viewer->isActiveWindow() || windows.viewer->hasFocus());
        x.key("Escape");
        QTRY_VERIFY(!windows.viewer->isVisible());
        const unsigned long gone = windows.viewer->winId();
        QTRY_VERIFY(!x.isViewable(gone));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X display with XTEST");
        FrameClock::instance()->setAutoAdvance(false); // the stage stands still
        windows = createWindowSet();
        showMainWindow(windows);
        QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
        // A small staged shape keeps the shelf in sight.
        windows.viewer->heldDepth = windows.viewer->heldHeight = windows.viewer->heldWidth = 0.5f;
        windows.viewer->stageCube();
    }

    void cleanupTestCase() { destroyWindowSet(windows); }

    void theSceneIsOnScreen()
    {
        // The windows' titles are the program's own, with nothing appended.
        QCOMPARE(x.geometry(x.findWindow(QStringLiteral("Glimmerly 4"))), windows.viewer->geometry());
        QCOMPARE(x.geometry(x.findWindow(QStringLiteral("Tools"))), windows.tools->geometry());
        STEP(screenShowsTheScene());
        STEP(shelfOnScreen());
        STEP(captionOnScreen());
    }

    void aLoadedPictureShowsOnTheStage()
    {
        windows.viewer->heldDepth = windows.viewer->heldHeight = windows.viewer->heldWidth = 4.0f;
        windows.viewer->loadPicture(writePicture(dir.path(), "red.png", Qt::red));
        STEP(screenShowsTheScene());
        const QPoint stage = inView(windows.viewer->stageLayer->absolutePosition() + QVector3D(0, 0, 2.5f));
        const QColor c = screenView().pixelColor(stage);
        QVERIFY2(c.red() > 150 && c.green() < 90 && c.blue() < 90, qPrintable(c.name()));
        windows.viewer->heldDepth = windows.viewer->heldHeight = windows.viewer->heldWidth = 0.5f;
        windows.viewer->stageCube();
    }

    void aChosenBackgroundShowsOnScreen()
    {
        windows.tools->backgroundRadio->setChecked(true);
        windows.tools->colourSwatch->setColor(0xFF2E6B3Fu);
        windows.viewer->applyColour();
        STEP(screenShowsTheScene());
        QCOMPARE(screenView().pixel(5, 5), 0xFF2E6B3Fu);
    }

    // Closed and shown again, several times: the view on screen, the caption box over it,
    // typed into and double-clicks reaching the shapes, each time.
    void closedAndShownAgain()
    {
        const QList<int> toStage{2, 1, 6};
        for (int round = 0; round < toStage.size(); ++round) {
            STEP(escapeFromTheViewer());
            windows.viewer->show(); // as Open does with one picture
            QVERIFY(QTest::qWaitForWindowExposed(windows.viewer));
            STEP(screenShowsTheScene());
            STEP(shelfOnScreen());
            STEP(captionOnScreen());

            // Typed into through the keyboard after a click on it; Return puts the text on
            // the 3D text.
            LineEdit* edit = windows.viewer->captionEdit;
            const QRect box(edit->mapToGlobal(QPoint()), edit->size());
            x.click(box.center());
            QTRY_VERIFY(edit->hasFocus());
            x.key("End");
            const QString typed = QStringLiteral("Go %1").arg(round);
            const QString expected = edit->text() + typed;
            x.type(typed);
            QTRY_COMPARE(edit->text(), expected);
            QCOMPARE(windows.viewer->text3D->text(), round == 0 ? QStringLiteral("ABC") : expected.chopped(4));
            x.key("Return");
            QTRY_COMPARE(windows.viewer->text3D->text(), expected);
            STEP(captionOnScreen());

            // A double-click on the shelf stages that shape.
            Shape3D* s = shapes()[toStage[round]];
            x.doubleClick(viewOnScreen().topLeft() + inView(s->absolutePosition()));
            QTRY_COMPARE(int(windows.show->stagedShape), toStage[round]);
            STEP(screenShowsTheScene());
        }
    }
};

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    // The music is not what these tests are about: the player plays silently.
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    TestScreen t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_screen.moc"

