// The platform widgets on their own: the colour arithmetic, the float track bar, and the
// window life cycle that every window relies on.
#include "platform/widgets/ColorChain.h"
#include "platform/widgets/AppWindow.h"
#include "platform/widgets/FloatSlider.h"

#include <QSignalSpy>
#include <QTest>

class CountingForm : public AppWindow {
public:
    int shows = 0;
    int closeQueries = 0;
    bool allowClose = true;

protected:
    void formShow() override { ++shows; }
    void formCloseQuery(bool& canClose) override
    {
        ++closeQueries;
        canClose = allowClose;
    }
};

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void hslToArgb_data()
    {
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("l");
        QTest::addColumn<quint32>("argb");
        QTest::newRow("designed light grey") << 0.0 << 0.0 << 0.9 << 0xFFE5E5E5u;
        QTest::newRow("white") << 0.0 << 0.0 << 1.0 << 0xFFFFFFFFu;
        QTest::newRow("black") << 0.5 << 1.0 << 0.0 << 0xFF000000u;
        QTest::newRow("red") << 0.0 << 1.0 << 0.5 << 0xFFFF0000u;
        QTest::newRow("green") << 1.0 / 3 << 1.0 << 0.5 << 0xFF00FF00u;
        QTest::newRow("blue") << 2.0 / 3 << 1.0 << 0.5 << 0xFF0000FFu;
        QTest::newRow("hue 1 wraps to red") << 1.0 << 1.0 << 0.5 << 0xFFFF0000u;
    }
    void hslToArgb()
    {
        QFETCH(double, h);
        QFETCH(double, s);
        QFETCH(double, l);
        QFETCH(quint32, argb);
        QCOMPARE(::hslToArgb(h, s, l), argb);
    }

    void colourChainFollowsPickerQuadBox()
    {
        ColorSwatch box;
        ColorSquare quad;
        HueStrip picker;
        quad.resize(97, 96);
        picker.resize(85, 62);
        quad.setLum(0.9);
        quad.setColorBox(&box);
        picker.setColorQuad(&quad);
        QCOMPARE(box.color(), 0xFFE5E5E5u);

        // A click in the square sets saturation and luminance; the box shows the colour and
        // the click is reported after that, so a handler reads the new colour.
        quint32 seenAtClick = 0;
        QObject::connect(&quad, &ColorSquare::clicked, [&] { seenAtClick = box.color(); });
        QTest::mouseClick(&quad, Qt::LeftButton, {}, QPoint(96, 47)); // full saturation, mid luminance
        QCOMPARE(box.color(), 0xFFFF0202u); // hue 0, saturation 1, luminance 1 - 47/95
        QCOMPARE(seenAtClick, box.color());

        // A click on the strip changes the square's hue, and through it the box.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(40, int(61 * (2.0 / 3))));
        QVERIFY(qAbs(quad.hue() - 2.0 / 3) < 0.02);
        QVERIFY((box.color() & 0xFF) > 0xF0); // blue now
    }

    void trackBarHoldsClampsAndReportsWhileDragging()
    {
        FloatSlider t;
        t.resize(185, 24);
        t.setRange(0.01f, 25.0f);
        t.setValue(1.0f);
        QSignalSpy changed(&t, &FloatSlider::changed);
        t.setValue(3.14159f);
        QCOMPARE(t.value(), 3.14159f); // held exactly, not rounded to a step
        t.setValue(0.001f);
        QCOMPARE(t.value(), 0.01f);
        t.setValue(30.0f);
        QCOMPARE(t.value(), 25.0f);
        QCOMPARE(changed.count(), 3);
        t.setValue(25.0f);
        QCOMPARE(changed.count(), 3); // no change, no report

        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        t.setValue(0.01f);
        changed.clear();
        QTest::mousePress(&t, Qt::LeftButton, {}, QPoint(5, 12));
        QTest::mouseMove(&t, QPoint(90, 12));
        const int whileDragging = changed.count();
        QTest::mouseRelease(&t, Qt::LeftButton, {}, QPoint(90, 12));
        QVERIFY(whileDragging >= 1);
        QVERIFY(t.value() > 5.0f && t.value() < 20.0f);
    }

    void showHandlerRunsOnHiddenToShownOnly()
    {
        CountingForm f;
        f.resize(100, 100);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.shows, 1);
        f.show(); // already shown
        f.raise();
        QCOMPARE(f.shows, 1);
        f.hide();
        f.show();
        QCOMPARE(f.shows, 2);
    }

    void closeOnlyHidesAndAsksFirst()
    {
        CountingForm f;
        f.resize(100, 100);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.allowClose = false;
        f.close();
        QVERIFY(f.isVisible());
        f.allowClose = true;
        f.close();
        QVERIFY(!f.isVisible());
        QCOMPARE(f.closeQueries, 2);
        f.show(); // the same window comes back
        QVERIFY(f.isVisible());
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
