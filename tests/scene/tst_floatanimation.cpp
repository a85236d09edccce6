// The float animation against Robert Penner's easing equations, its laps, its switching on
// and off, changes taken at the next frame, and every property name of the tools window.
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/scene/Scene.h"

namespace {

// Penner's equations as he published them: t time, b begin, c change, d duration, with
// their standard parameters. Written independently of the code under test.
namespace penner {
constexpr double pi = 3.14159265358979323846;
// Takes no notice of the easing mode, so allCurves lists this one function for the In, Out and
// InOut rows of Linear alike.
double linear(double t, double b, double c, double d) { return c * t / d + b; }
// Dividing by d first turns t into a 0..1 fraction; for example t = 1, d = 2 gives t = 0.5 and b +
// 0.25c.
double inQuad(double t, double b, double c, double d) { t /= d; return c * t * t + b; }
// At half time, t = 0.5 gives -c * 0.5 * (-1.5) = 0.75c, so the curve has already covered three
// quarters of the change.
double outQuad(double t, double b, double c, double d) { t /= d; return -c * t * (t - 2) + b; }
double inOutQuad(double t, double b, double c, double d)
{
    // Dividing by d / 2 maps the lap onto 0..2, and the first half is an In curve over half the
    // change; for example t = d/4 gives t = 0.5 and b + c/8.
    if ((t /= d / 2) < 1) return c / 2 * t * t + b;
    // After the decrement t runs 0..1 again, and the next line gives c/2 at t = 0 and c at t = 1,
    // so both halves meet at the midpoint.
    --t;
    return -c / 2 * (t * (t - 2) - 1) + b;
}
double inCubic(double t, double b, double c, double d) { t /= d; return c * t * t * t + b; }
// Shifting t into -1..0 makes t³ + 1 run from 0 to 1; t/d = 0.5 gives -0.125 + 1 = 0.875, the
// factor the property-switch test expects.
double outCubic(double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t + 1) + b; }
double inOutCubic(double t, double b, double c, double d)
{
    if ((t /= d / 2) < 1) return c / 2 * t * t * t + b;
    // Subtracting 2 puts the second half in -1..0, so at the midpoint (t = 1, then -1) the value
    // is c/2, matching the first branch.
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}
double inQuart(double t, double b, double c, double d) { t /= d; return c * t * t * t * t + b; }
// Here t⁴ - 1 runs from -1 to 0 as t goes from -1 to 0, so the negation climbs from c to 0 before
// b and the change are added.
double outQuart(double t, double b, double c, double d) { t = t / d - 1; return -c * (t * t * t * t - 1) + b; }
double inOutQuart(double t, double b, double c, double d)
{
    if ((t /= d / 2) < 1) return c / 2 * t * t * t * t + b;
    // The second half runs over -1..0 again; at the midpoint -(1 - 2) gives c/2, joining the first
    // branch.
    t -= 2;
    return -c / 2 * (t * t * t * t - 2) + b;
}
double inQuint(double t, double b, double c, double d) { t /= d; return c * t * t * t * t * t + b; }
// As for the cubic, the odd power keeps the sign of t, so t⁵ + 1 rises from 0 to 1 as t goes from
// -1 to 0.
double outQuint(double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t * t * t + 1) + b; }
double inOutQuint(double t, double b, double c, double d)
{
    if ((t /= d / 2) < 1) return c / 2 * t * t * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}
// At t = 0 the cosine is 1 and the value is -c + c + b = b; at t = d it is 0 and the value is b +
// c.
double inSine(double t, double b, double c, double d) { return -c * std::cos(t / d * (pi / 2)) + c + b; }
double outSine(double t, double b, double c, double d) { return c * std::sin(t / d * (pi / 2)) + b; }
// The cosine runs from 1 to -1 over the whole lap, so the bracket goes from 0 to -2 and the value
// from b to b + c.
double inOutSine(double t, double b, double c, double d) { return -c / 2 * (std::cos(pi * t / d) - 1) + b; }
// The t == 0 branch is needed because 2^-10 is not zero: without it the lap would start at b +
// c/1024. At t/d = 0.5 the value is 2^-5 = 0.03125.
double inExpo(double t, double b, double c, double d) { return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b; }
// The end is special-cased for the same reason: 1 - 2^-10 would leave the value c/1024 short of b
// + c.
double outExpo(double t, double b, double c, double d) { return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b; }
double inOutExpo(double t, double b, double c, double d)
{
    if (t == 0) return b;
    if (t == d) return b + c;
    // In the first half t runs 0..2 scaled as 0..1, so 2^(10(t-1)) climbs to 1 at the midpoint,
    // giving c/2.
    if ((t /= d / 2) < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
    // The pre-decrement moves t into 0..1 before the exponent is taken, so the midpoint gives c/2
    // * (-1 + 2) = c/2 again.
    return c / 2 * (-std::pow(2, -10 * --t) + 2) + b;
}
// With t as a fraction, 1 - t² falls to 0, so the square root goes from 1 to 0 and the value from
// b to b + c.
double inCirc(double t, double b, double c, double d) { t /= d; return -c * (std::sqrt(1 - t * t) - 1) + b; }
// For example t/d = 0.2 gives t = -0.8 and the square root of 0.36, which is 0.6, so the value is
// b + 0.6c.
double outCirc(double t, double b, double c, double d) { t = t / d - 1; return c * std::sqrt(1 - t * t) + b; }
double inOutCirc(double t, double b, double c, double d)
{
    // The first half traces a quarter circle up to c/2, and the second branch, with t in -1..0,
    // continues from c/2 to c.
    if ((t /= d / 2) < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
    t -= 2;
    return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}
// Elastic with amplitude and period left out: a = c, p = 0.3 d (0.45 d for InOut), s = p / 4.
double inElastic(double t, double b, double c, double d)
{
    if (t == 0) return b;
    // The division happens inside the test, so from here on t is a 0..1 fraction and the end value
    // is returned exactly.
    if ((t /= d) == 1) return b + c;
    // With s = p / 4 the sine's argument at the end is -pi/2, so the sine is -1 and the last line
    // gives exactly b + c there.
    const double p = d * .3, a = c, s = p / 4;
    // Shifting t into -1..0 makes 2^(10t) grow from 2^-10 to 1, so the swings get larger toward
    // the end of the lap.
    t -= 1;
    return -(a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * pi) / p)) + b;
}
double outElastic(double t, double b, double c, double d)
{
    if (t == 0) return b;
    if ((t /= d) == 1) return b + c;
    const double p = d * .3, a = c, s = p / 4;
    // At t = 0 the sine would be sin(-pi/2) = -1 and the value a * -1 + c + b = b, so this branch
    // joins the start value.
    return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * pi) / p) + c + b;
}
double inOutElastic(double t, double b, double c, double d)
{
    if (t == 0) return b;
    // After dividing by d / 2, t runs 0..2, so 2 marks the end of the lap.
    if ((t /= d / 2) == 2) return b + c;
    // The period is 0.45 d here; with d = 1, s = 0.1125, the figures the hand-worked Elastic rows
    // use.
    const double p = d * (.3 * 1.5), a = c, s = p / 4;
    if (t < 1) {
        t -= 1;
        return -.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * pi) / p)) + b;
    }
    // In the second half t - 1 runs 0..1, so 2^(-10t) shrinks and the swings settle around b + c.
    t -= 1;
    return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * pi) / p) * .5 + c + b;
}
// Shared by all three Back curves; the InOut curve multiplies its own copy by 1.525 in each half.
constexpr double backS = 1.70158;
// For small t the bracket (s + 1)t - s is negative, so the value dips below b before rising; at
// t/d = 0.5 it gives b - 0.0877c.
double inBack(double t, double b, double c, double d) { const double s = backS; t /= d; return c * t * t * ((s + 1) * t - s) + b; }
double outBack(double t, double b, double c, double d)
{
    const double s = backS;
    // With t in -1..0 the cubic term overshoots past b + c before settling back to it; t/d = 0.5
    // is the hand-worked Out Back row.
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double inOutBack(double t, double b, double c, double d)
{
    double s = backS;
    if ((t /= d / 2) < 1) {
        // s is scaled in each branch rather than once, and each branch returns, so it is scaled
        // exactly once per call.
        s *= 1.525;
        return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    }
    t -= 2;
    s *= 1.525;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}
double outBounce(double t, double b, double c, double d)
{
    // Since 7.5625 * (1/2.75)² = 1, the first parabola reaches exactly b + c where the next piece
    // starts.
    if ((t /= d) < (1 / 2.75)) return c * (7.5625 * t * t) + b;
    if (t < (2 / 2.75)) { t -= (1.5 / 2.75); return c * (7.5625 * t * t + .75) + b; }
    if (t < (2.5 / 2.75)) { t -= (2.25 / 2.75); return c * (7.5625 * t * t + .9375) + b; }
    // At t = 1 this shift leaves 0.125/2.75, and 7.5625 times its square is 0.015625, which with
    // .984375 gives exactly c.
    t -= (2.625 / 2.75);
    return c * (7.5625 * t * t + .984375) + b;
}
// Runs outBounce backwards in time and flips it, so the bounces come at the start of the lap
// instead of the end.
double inBounce(double t, double b, double c, double d) { return c - outBounce(d - t, 0, c, d) + b; }
double inOutBounce(double t, double b, double c, double d)
{
    // Each half is a full bounce curve run at double speed and scaled to half the change; the
    // second half adds c/2 to continue from the midpoint.
    if (t < d / 2) return inBounce(t * 2, 0, c, d) * .5 + b;
    return outBounce(t * 2 - d, 0, c, d) * .5 + c * .5 + b;
}
} // namespace penner

using Equation = double (*)(double, double, double, double);

// One row of easing data: the name labels the test row, and the equation is the reference that the
// row's interpolation and type must match.
struct Curve {
    const char* name;
    EasingCurve interpolation;
    EasingMode type;
    Equation equation;
};

const std::vector<Curve>& allCurves()
{
    using I = EasingCurve;
    using A = EasingMode;
    using namespace penner;
    // Built once on first use and returned by reference, so the data function and every row read
    // the same entries.
    static const std::vector<Curve> curves{
        {"Linear In", I::Linear, A::In, linear}, {"Linear Out", I::Linear, A::Out, linear},
        {"Linear InOut", I::Linear, A::InOut, linear},
        {"Quadratic In", I::Quadratic, A::In, inQuad}, {"Quadratic Out", I::Quadratic, A::Out, outQuad},
        {"Quadratic InOut", I::Quadratic, A::InOut, inOutQuad},
        {"Cubic In", I::Cubic, A::In, inCubic}, {"Cubic Out", I::Cubic, A::Out, outCubic},
        {"Cubic InOut", I::Cubic, A::InOut, inOutCubic},
        {"Quartic In", I::Quartic, A::In, inQuart}, {"Quartic Out", I::Quartic, A::Out, outQuart},
        {"Quartic InOut", I::Quartic, A::InOut, inOutQuart},
        {"Quintic In", I::Quintic, A::In, inQuint}, {"Quintic Out", I::Quintic, A::Out, outQuint},
        {"Quintic InOut", I::Quintic, A::InOut, inOutQuint},
        {"Sinusoidal In", I::Sinusoidal, A::In, inSine}, {"Sinusoidal Out", I::Sinusoidal, A::Out, outSine},
        {"Sinusoidal InOut", I::Sinusoidal, A::InOut, inOutSine},
        {"Exponential In", I::Exponential, A::In, inExpo}, {"Exponential Out", I::Exponential, A::Out, outExpo},
        {"Exponential InOut", I::Exponential, A::InOut, inOutExpo},
        {"Circular In", I::Circular, A::In, inCirc}, {"Circular Out", I::Circular, A::Out, outCirc},
        {"Circular InOut", I::Circular, A::InOut, inOutCirc},
        {"Elastic In", I::Elastic, A::In, inElastic}, {"Elastic Out", I::Elastic, A::Out, outElastic},
        {"Elastic InOut", I::Elastic, A::InOut, inOutElastic},
        {"Back In", I::Back, A::In, inBack}, {"Back Out", I::Back, A::Out, outBack},
        {"Back InOut", I::Back, A::InOut, inOutBack},
        {"Bounce In", I::Bounce, A::In, inBounce}, {"Bounce Out", I::Bounce, A::Out, outBounce},
        {"Bounce InOut", I::Bounce, A::InOut, inOutBounce},
    };
    return curves;
}

// The stage as the viewer sets it up: a layer with the animation as its child.
struct Stage {
    FrameClock clock;
    Scene3D form;
    Layer3D layer;
    Cube cube;
    // Declared after the clock and the layer so those exist when the animation is built, and, in
    // reverse order of destruction, the animation goes first.
    FloatAnimation animation{nullptr, &clock};

    Stage()
    {
        // The layer has to sit on the form so that its changes reach a scene, as the program clock
        // test relies on.
        layer.setParent3D(&form);
        layer.setWidth(0.02f);
        layer.setHeight(0.02f);
        layer.setStyleLookup("backgroundstyle");
        animation.setParentObject(&layer);
        // A lap from 0 to 360 over 5 seconds on the layer's Y turn, read through Circular Out.
        animation.setPropertyName("RotationAngle.Y");
        animation.setStartValue(0.0f);
        animation.setStopValue(360.0f);
        animation.setDuration(5.0);
        animation.setInterpolation(EasingCurve::Circular);
        animation.setAnimationType(EasingMode::Out);
        // With inverse set, a lap starts at the stop value 360 and ends at 0, as the lap tests
        // check.
        animation.setInverse(true);
        animation.setLoop(true);
        cube.setParent3D(&layer);
        // Staged 2.5 units along Z, so the layer's Y turn carries it round a circle of that
        // radius.
        cube.position()->setZ(2.5f);
    }
    // Reads the value the animation writes, since the animation's parent object is the layer.
    float angle() const { return layer.rotationAngle()->y(); }
};

// Every float of the tools window's property list, read from the layer.
using Getter = std::function<float(const Object3D&)>;
const std::vector<std::pair<QString, Getter>>& propertyList()
{
    // Order matters: the index column of the property-name test points into this list;
    // RotationAngle.Y is entry 5.
    static const std::vector<std::pair<QString, Getter>> list{
        {"Height", [](const Object3D& c) { return c.height(); }},
        {"Position.X", [](const Object3D& c) { return c.position()->x(); }},
        {"Position.Y", [](const Object3D& c) { return c.position()->y(); }},
        {"Position.Z", [](const Object3D& c) { return c.position()->z(); }},
        {"RotationAngle.X", [](const Object3D& c) { return c.rotationAngle()->x(); }},
        {"RotationAngle.Y", [](const Object3D& c) { return c.rotationAngle()->y(); }},
        {"RotationAngle.Z", [](const Object3D& c) { return c.rotationAngle()->z(); }},
        {"Scale.X", [](const Object3D& c) { return c.scale()->x(); }},
        {"Scale.Y", [](const Object3D& c) { return c.scale()->y(); }},
        {"Scale.Z", [](const Object3D& c) { return c.scale()->z(); }},
        {"Width", [](const Object3D& c) { return c.width(); }},
    };
    return list;
}
QList<float> snapshot(const Object3D& c)
{
    QList<float> values;
    for (const auto& [name, get] : propertyList())
        values.append(get(c));
    // Depth is appended after the listed names, so no index ever points at it, and a comparison
    // shows that no name reaches it.
    values.append(c.depth());
    return values;
}

} // namespace

// Registers the enums with the meta-type system, which QTest columns and QFETCH need.
Q_DECLARE_METATYPE(EasingCurve)
Q_DECLARE_METATYPE(EasingMode)

class TestFloatAnimation : public QObject {
    Q_OBJECT
private slots:
    void followsPennersEquations_data();
    void followsPennersEquations();
    void pointsWhereQtDeparts_data();
    void pointsWhereQtDeparts();
    void stageLapRunsBackwardsAndJumps();
    void disablingLeavesTheLapEnd_data();
    void disablingLeavesTheLapEnd();
    void enablingStartsALapOnce();
    void lapWithoutLoopFinishes();
    void changesTakeEffectAtTheNextFrame();
    void everyPropertyNameAnimatesItsProperty_data();
    void everyPropertyNameAnimatesItsProperty();
    void switchingPropertyAsTheToolsWindowDoes();
    void scaleLapThroughZero();
    void clockSurvivesAnimationsGoingAway();
    void programClockRunsItself();
};

void TestFloatAnimation::followsPennersEquations_data()
{
    QTest::addColumn<EasingCurve>("interpolation");
    QTest::addColumn<EasingMode>("type");
    // A function pointer is not a registered meta-type, so it travels through the row as an
    // integer and is cast back before use.
    QTest::addColumn<quintptr>("equation");
    for (const Curve& c : allCurves())
        QTest::newRow(c.name) << c.interpolation << c.type << quintptr(c.equation);
}

void TestFloatAnimation::followsPennersEquations()
{
    QFETCH(EasingCurve, interpolation);
    QFETCH(EasingMode, type);
    QFETCH(quintptr, equation);
    // Turns the integer back into the reference function stored in the row by the data function.
    const auto penner = reinterpret_cast<Equation>(equation);

    // A 2-second lap from -100 to 260 on Position.X, stepped by hand at uneven frames.
    Stage s;
    s.animation.setPropertyName("Position.X");
    s.animation.setStartValue(-100.0f);
    s.animation.setStopValue(260.0f);
    s.animation.setDuration(2.0);
    // Forward and not looping, so the lap runs from -100 to 260 once and can end.
    s.animation.setInverse(false);
    s.animation.setLoop(false);
    s.animation.setInterpolation(interpolation);
    s.animation.setAnimationType(type);
    s.animation.setEnabled(true);
    // Enabling writes the start value at once, before any frame.
    QCOMPARE(s.layer.position()->x(), -100.0f);

    double elapsed = 0.0;
    // The steps add up to 1.79 s, so every sample falls inside the 2-second lap.
    for (double step : {0.1, 0.15, 0.25, 0.1, 0.2, 0.2, 0.3, 0.1, 0.2, 0.18, 0.01}) {
        s.clock.advance(step);
        elapsed += step;
        // c = 360 is the change from -100 to 260, and d = 2 is the duration.
        const double expected = penner(elapsed, -100.0, 360.0, 2.0);
        const float actual = s.layer.position()->x();
        if (std::fabs(actual - expected) > 1e-3)
            QFAIL(qPrintable(QStringLiteral("at %1 s: %2, Penner gives %3").arg(elapsed).arg(actual).arg(expected)));
    }
    // The total reaches 2.29 s, past the 2-second lap, so the lap ends on this frame.
    s.clock.advance(0.5); // past the end: the lap's last value, then it stops
    QCOMPARE(s.layer.position()->x(), 260.0f);
    QVERIFY(!s.animation.running());

    // The curve itself, finely sampled.
    for (int i = 0; i <= 200; ++i) {
        const double t = i / 200.0;
        // Samples the bare curve from 0 to 1 in steps of 0.005, with a tighter tolerance than the
        // float property allows.
        const double got = interpolate(interpolation, type, t);
        const double want = penner(t, 0.0, 1.0, 1.0);
        if (std::fabs(got - want) > 1e-6)
            QFAIL(qPrintable(QStringLiteral("t = %1: %2, Penner gives %3").arg(t).arg(got, 0, 'g', 10).arg(want, 0, 'g', 10)));
    }
}

void TestFloatAnimation::pointsWhereQtDeparts_data()
{
    // Points worked by hand from the equations, where Qt's own curves differ.
    QTest::addColumn<EasingCurve>("interpolation");
    QTest::addColumn<EasingMode>("type");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");
    using I = EasingCurve;
    using A = EasingMode;
    // 1 - 2^-5 (Qt: 0.9697)
    QTest::newRow("Out Expo 0.5") << I::Exponential << A::Out << 0.5 << 0.96875;
    // 2^-5 (Qt subtracts 0.001)
    QTest::newRow("In Expo 0.5") << I::Exponential << A::In << 0.5 << 0.03125;
    // Checks that the t == 0 special case gives exactly 0 rather than 2^-10.
    QTest::newRow("In Expo 0") << I::Exponential << A::In << 0.0 << 0.0;
    // 0.5 * 2^-5
    QTest::newRow("InOut Expo 0.25") << I::Exponential << A::InOut << 0.25 << 0.015625;
    // Period 0.45, s = 0.1125, u = 2t - 1: at u = s the sine is 0 and the value exactly 1;
    // at u = 2s it peaks, 1 + 0.5 * 2^(-10u). Qt's period 0.3 gives neither.
    QTest::newRow("InOut Elastic where it crosses 1") << I::Elastic << A::InOut << 0.55625 << 1.0;
    // At u = 0.225 the sine's argument is 0.1125 * 2pi / 0.45 = pi/2, and 2^(-10u) is 2^-2.25.
    QTest::newRow("InOut Elastic at its first peak") << I::Elastic << A::InOut << 0.6125 << 1.0 + 0.5 * std::pow(2.0, -2.25);
    // Here u = 0.1, so the factor is 2^-1 and the sine's argument is (0.1 - 0.1125) * 2pi / 0.45.
    QTest::newRow("InOut Elastic 0.55") << I::Elastic << A::InOut << 0.55 << 1.0 + 0.5 * std::pow(2.0, -1.0) * std::sin((0.1 - 0.1125) * 2 * penner::pi / 0.45);
    // (t - 1)^2 ((s + 1)(t - 1) + s) + 1 at t = 0.5, s = 1.70158
    QTest::newRow("Out Back 0.5") << I::Back << A::Out << 0.5 << 0.25 * (-0.5 * 2.70158 + 1.70158) + 1.0;
}

void TestFloatAnimation::pointsWhereQtDeparts()
{
    QFETCH(EasingCurve, interpolation);
    QFETCH(EasingMode, type);
    QFETCH(double, t);
    QFETCH(double, expected);
    // The message prints the value actually produced, to 12 significant digits, when the check
    // fails.
    QVERIFY2(std::fabs(interpolate(interpolation, type, t) - expected) < 1e-9,
             qPrintable(QString::number(interpolate(interpolation, type, t), 'g', 12)));
}

void TestFloatAnimation::stageLapRunsBackwardsAndJumps()
{
    Stage s;
    s.animation.setEnabled(true);
    QCOMPARE(s.angle(), 360.0f); // a lap begins at the stop value

    // Three laps at 60 frames a second: downward all the way, slow first and fast last
    // (the Out curve read backwards), jumping back to near 360 after each 5 seconds.
    const double frame = 1.0 / 64.0; // exact in binary, so lap ends fall on frames
    float previous = s.angle();
    int jumps = 0;
    // Fifteen seconds of 1/64-second frames, which is three whole laps.
    for (int i = 1; i <= 3 * 5 * 64; ++i) {
        s.clock.advance(frame);
        const float a = s.angle();
        // On the inverse lap the angle only falls, so any rise is the jump back to the start of a
        // new lap.
        if (a > previous) {
            ++jumps;
            QCOMPARE(i % (5 * 64), 0); // only when a lap ends
        }
        previous = a;
    }
    QCOMPARE(jumps, 3);
    // With loop set, the animation is still running after three laps.
    QVERIFY(s.animation.running());

    Stage t;
    t.animation.setEnabled(true);
    // On the inverse lap the value is 360 * OutCirc(1 - p); for p = 0.2 the shifted t is -0.2,
    // giving the square root of 0.96.
    t.clock.advance(1.0); // p = 0.2: 360 * OutCirc(0.8)
    QCOMPARE(t.angle(), float(360.0 * std::sqrt(1.0 - 0.04)));
    t.clock.advance(3.9); // p = 0.98: 360 * OutCirc(0.02)
    QCOMPARE(t.angle(), float(360.0 * std::sqrt(1.0 - 0.98 * 0.98)));
    t.clock.advance(0.2); // p = 0.02 of the next lap
    QCOMPARE(t.angle(), float(360.0 * std::sqrt(1.0 - 0.02 * 0.02)));
    // A frame longer than a lap still lands inside one.
    t.clock.advance(12.5); // 5.1 + 12.5 = 17.6 s: p = 0.52
    QCOMPARE(t.angle(), float(360.0 * std::sqrt(1.0 - 0.52 * 0.52)));
    // 17.6 s into 5-second laps leaves 2.6 s in the current lap, so the leftover time survives the
    // long frame.
    QVERIFY(std::fabs(t.animation.currentTime() - 2.6) < 1e-9);

    // The staged shape swings round the layer's centre on a radius of 2.5.
    QVERIFY(std::fabs(t.cube.absolutePosition().length() - 2.5f) < 1e-5f);
}

void TestFloatAnimation::disablingLeavesTheLapEnd_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<float>("lapEnd");
    QTest::addColumn<float>("lapStart");
    QTest::newRow("inverse: 360 towards 0") << true << 0.0f << 360.0f;
    QTest::newRow("forward: 0 towards 360") << false << 360.0f << 0.0f;
}

void TestFloatAnimation::disablingLeavesTheLapEnd()
{
    QFETCH(bool, inverse);
    QFETCH(float, lapEnd);
    QFETCH(float, lapStart);
    Stage s;
    s.animation.setInverse(inverse);
    s.animation.setEnabled(true);
    QCOMPARE(s.angle(), lapStart);
    s.clock.advance(2.0);
    // Two seconds into the lap the angle lies strictly between the two ends.
    QVERIFY(s.angle() != lapStart && s.angle() != lapEnd);

    s.animation.setEnabled(false);
    // Disabling writes the lap's end value at once; it does not freeze the angle mid-lap.
    QCOMPARE(s.angle(), lapEnd);
    QVERIFY(!s.animation.running());
    s.clock.advance(1.0);
    QCOMPARE(s.angle(), lapEnd);

    s.animation.setEnabled(false); // already stopped: nothing more happens
    s.layer.rotationAngle()->setY(45.0f);
    s.animation.setEnabled(false);
    // A stopped animation does not write the lap end again, so the 45 set by hand survives.
    QCOMPARE(s.angle(), 45.0f);
}

void TestFloatAnimation::enablingStartsALapOnce()
{
    Stage s;
    s.animation.setEnabled(true);
    s.clock.advance(2.0);
    const float mid = s.angle();
    s.animation.setEnabled(true); // running: changes nothing
    QCOMPARE(s.angle(), mid);
    // A second enable keeps the lap time too, not only the angle.
    QCOMPARE(s.animation.currentTime(), 2.0);
    s.animation.setEnabled(false);
    // Only a disable followed by an enable restarts the lap, at time 0 and at the start value 360.
    s.animation.setEnabled(true); // a new lap from its beginning
    QCOMPARE(s.animation.currentTime(), 0.0);
    QCOMPARE(s.angle(), 360.0f);
}

void TestFloatAnimation::lapWithoutLoopFinishes()
{
    Stage s;
    s.animation.setLoop(false);
    QSignalSpy finished(&s.animation, &FloatAnimation::finished);
    s.animation.setEnabled(true);
    s.clock.advance(4.0);
    QCOMPARE(finished.count(), 0);
    // At 5.5 s the 5-second lap has ended, so finished has fired exactly once.
    s.clock.advance(1.5);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(s.angle(), 0.0f);
    QVERIFY(!s.animation.running());
    // A finished animation no longer counts as running on its clock.
    QCOMPARE(s.clock.runningCount(), 0);
    s.clock.advance(1.0);
    QCOMPARE(finished.count(), 1);
    // Enabling again after the lap finished starts a new lap, even though the animation was
    // already enabled.
    s.animation.setEnabled(true); // enabled, not running: starts again
    QVERIFY(s.animation.running());
    QCOMPARE(s.angle(), 360.0f);
}

void TestFloatAnimation::changesTakeEffectAtTheNextFrame()
{
    Stage s;
    s.animation.setInterpolation(EasingCurve::Linear);
    s.animation.setInverse(false);
    s.animation.setEnabled(true);
    s.clock.advance(2.0);
    // Linear and forward: 2 / 5 * 360 = 144.
    QCOMPARE(s.angle(), 144.0f); // 2 of 5 seconds

    // Duration 5 -> 10: nothing moves until the next frame, then the lap keeps its
    // elapsed seconds under the new length.
    s.animation.setDuration(10.0);
    QCOMPARE(s.angle(), 144.0f);
    s.clock.advance(0.5);
    // The 2 seconds already run plus 0.5 gives 2.5 of 10 seconds: 0.25 * 360 = 90.
    QCOMPARE(s.angle(), 90.0f); // 2.5 of 10
    QCOMPARE(s.animation.currentTime(), 2.5);

    // A new curve: not restarted, the same lap time read through it.
    s.animation.setInterpolation(EasingCurve::Quadratic);
    s.animation.setAnimationType(EasingMode::In);
    QCOMPARE(s.angle(), 90.0f);
    s.clock.advance(0.5);
    // 3 of 10 seconds is 0.3, and In Quadratic squares it: 0.09 * 360 = 32.4.
    QCOMPARE(s.angle(), float(360.0 * 0.3 * 0.3)); // 3 of 10, squared
    QCOMPARE(s.animation.currentTime(), 3.0);

    // Shortened below the elapsed time: the next frame carries over into a new lap.
    s.animation.setInterpolation(EasingCurve::Linear);
    s.clock.advance(4.0); // 7 of 10
    s.animation.setDuration(5.0);
    // 7.5 s in a 5-second lap wraps to 2.5 s, so linear gives 0.5 * 360 = 180.
    s.clock.advance(0.5); // 7.5 s into a 5 s lap: 2.5 into the next
    QCOMPARE(s.angle(), 180.0f);

    // Bad durations are refused; 0 ends every lap at once.
    s.animation.setDuration(-1.0);
    s.animation.setDuration(std::nan(""));
    // A negative or NaN duration leaves the 5 seconds in place.
    QCOMPARE(s.animation.duration(), 5.0);
    s.animation.setDuration(0.0);
    s.clock.advance(0.1);
    // With a zero duration each frame ends a lap at the forward stop value, and the loop keeps the
    // animation running.
    QCOMPARE(s.angle(), 360.0f);
    QVERIFY(s.animation.running());
}

void TestFloatAnimation::everyPropertyNameAnimatesItsProperty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index"); // in propertyList(), -1 when the name leads nowhere
    int i = 0;
    for (const auto& [name, get] : propertyList())
        QTest::newRow(qPrintable(name)) << name << i++;
    // Entry 5 of propertyList is RotationAngle.Y, so a lower-case name reaches the same property.
    QTest::newRow("letter case ignored") << QStringLiteral("rotationangle.y") << 5;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("no component") << QStringLiteral("Position") << -1;
    QTest::newRow("no such component") << QStringLiteral("Position.W") << -1;
    QTest::newRow("not a float") << QStringLiteral("objectName") << -1;
    QTest::newRow("not a property") << QStringLiteral("Tag") << -1;
    QTest::newRow("too deep") << QStringLiteral("Width.X") << -1;
    QTest::newRow("unknown") << QStringLiteral("Opacity") << -1;
    QTest::newRow("trailing dot") << QStringLiteral("Scale.X.") << -1;
}

void TestFloatAnimation::everyPropertyNameAnimatesItsProperty()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    Stage s;
    s.animation.setPropertyName(name);
    s.animation.setInterpolation(EasingCurve::Linear);
    s.animation.setInverse(false);
    const QList<float> before = snapshot(s.layer);
    // The name is resolved against the parent at once, before the animation is enabled.
    QCOMPARE(s.animation.hasTarget(), index >= 0);

    s.animation.setEnabled(true);
    // Linear and forward: 1.25 / 5 * 360 = 90.
    s.clock.advance(1.25); // a quarter lap: 90
    QList<float> expected = before;
    if (index >= 0)
        expected[index] = 90.0f;
    QCOMPARE(snapshot(s.layer), expected);
    // The staged shape's own values are never touched.
    QCOMPARE(s.cube.position()->point(), QVector3D(0, 0, 2.5f));
    QCOMPARE(s.cube.rotationAngle()->point(), QVector3D(0, 0, 0));
}

void TestFloatAnimation::switchingPropertyAsTheToolsWindowDoes()
{
    // Disable, rename, enable: the old property is left at 0, the new one starts at 360.
    Stage s;
    s.animation.setEnabled(true);
    s.clock.advance(2.0);
    s.animation.setEnabled(false);
    s.animation.setPropertyName("Position.X");
    s.animation.setInterpolation(EasingCurve::Cubic);
    s.animation.setEnabled(true);
    // The disable left the old property at the inverse lap's end, 0, and the rename leaves it
    // there.
    QCOMPARE(s.angle(), 0.0f);
    QCOMPARE(s.layer.position()->x(), 360.0f);
    s.clock.advance(2.5); // half a lap backwards on OutCubic: 360 * OutCubic(0.5)
    // With inverse the value is 360 * OutCubic(1 - 0.5), and OutCubic(0.5) is 0.875.
    QCOMPARE(s.layer.position()->x(), float(360.0 * 0.875));
    QCOMPARE(s.angle(), 0.0f);

    // Moved to another parent, it animates that parent's property.
    Layer3D other;
    s.animation.setParentObject(&other);
    s.clock.advance(1.25);
    // 3.75 s into the lap, p = 0.75; OutCubic(0.25) = (0.25 - 1)³ + 1 = 1 - 0.75³.
    QCOMPARE(other.position()->x(), float(360.0 * (1.0 - std::pow(0.75, 3))));
    // The first parent keeps the last value written before the move.
    QCOMPARE(s.layer.position()->x(), float(360.0 * 0.875));
    s.animation.setParentObject(nullptr);
    s.clock.advance(0.1); // no parent: writes nothing, runs on
    QVERIFY(s.animation.running());
}

void TestFloatAnimation::scaleLapThroughZero()
{
    Stage s;
    s.cube.setWidth(10.0f);
    s.cube.setHeight(10.0f);
    s.cube.setDepth(10.0f);
    // Scale.Y on the inverse lap runs from 360 down to 0 through Quartic Out.
    s.animation.setPropertyName("Scale.Y");
    s.animation.setInterpolation(EasingCurve::Quartic);
    s.animation.setEnabled(true);
    QCOMPARE(s.layer.scale()->y(), 360.0f);

    // Down to nothing over the lap (and below it on a Back curve), matrices stay finite.
    const auto finite = [](const QMatrix4x4& m) {
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(m.constData()[i]))
                return false;
        return true;
    };
    // Eighty frames of 1/16 second make exactly one 5-second lap.
    for (int i = 0; i < 5 * 16; ++i) {
        s.clock.advance(1.0 / 16.0);
        QVERIFY(finite(s.cube.worldMatrix()));
    }
    s.animation.setEnabled(false);
    // Disabling writes the inverse lap's end, a Y scale of 0.
    QCOMPARE(s.layer.scale()->y(), 0.0f);
    QMatrix4x4 drawn = s.cube.worldMatrix();
    drawn.scale(s.cube.width(), s.cube.height(), s.cube.depth());
    QVERIFY(finite(drawn));
    // With the layer's Y scale at 0, the mesh corner's Y falls to 0 whatever the cube's own
    // height.
    QCOMPARE(drawn.map(QVector3D(0.5f, 0.5f, 0.5f)).y(), 0.0f); // flattened onto the stage
    // A Y scale of 0 does not move the cube's Z offset, so its centre stays at 2.5 along Z.
    QCOMPARE(s.cube.absolutePosition(), QVector3D(0, 0, 2.5f));

    s.animation.setInterpolation(EasingCurve::Back);
    s.animation.setAnimationType(EasingMode::In);
    // Back In read backwards gives 360 * InBack(1 - p); for small 1 - p the Back curve dips below
    // 0.
    s.animation.setEnabled(true);
    bool wentNegative = false;
    for (int i = 0; i < 5 * 16; ++i) {
        s.clock.advance(1.0 / 16.0);
        wentNegative = wentNegative || s.layer.scale()->y() < 0.0f;
        QVERIFY(finite(s.cube.worldMatrix()));
    }
    QVERIFY(wentNegative); // Back overshoots below the start value near the lap's end
}

void TestFloatAnimation::clockSurvivesAnimationsGoingAway()
{
    FrameClock clock;
    Layer3D layer;
    auto first = std::make_unique<FloatAnimation>(nullptr, &clock);
    auto second = std::make_unique<FloatAnimation>(nullptr, &clock);
    for (FloatAnimation* a : {first.get(), second.get()}) {
        a->setParentObject(&layer);
        a->setStopValue(100.0f);
        a->setDuration(1.0);
        a->setLoop(true);
    }
    first->setPropertyName("Position.X");
    second->setPropertyName("Position.Y");
    first->setEnabled(true);
    second->setEnabled(true);
    // Both animations run on the same clock, so it counts two.
    QCOMPARE(clock.runningCount(), 2);

    // The first animation's write leads to the second one's end, mid-frame.
    connect(layer.position(), &Point3D::changed, this, [&] { second.reset(); });
    QSignalSpy frames(&clock, &FrameClock::frameAdvanced);
    clock.advance(0.5);
    // Half of the 1-second lap to 100 gives 50, so the lap begins at 0 here.
    QCOMPARE(layer.position()->x(), 50.0f);
    // The destroyed animation has left the clock's running count.
    QCOMPARE(clock.runningCount(), 1);
    QCOMPARE(frames.count(), 1);
    clock.advance(-1.0);
    clock.advance(std::nan(""));
    // Negative and NaN steps move nothing and emit no frame.
    QCOMPARE(layer.position()->x(), 50.0f);
    QCOMPARE(frames.count(), 1);

    // A clock that goes first leaves its animations harmless.
    auto shortLived = std::make_unique<FrameClock>();
    FloatAnimation orphan(nullptr, shortLived.get());
    orphan.setEnabled(true);
    // The clock is destroyed while the animation it drives still exists.
    shortLived.reset();
    // Disabling after the clock has gone must still stop the animation.
    orphan.setEnabled(false);
    QVERIFY(!orphan.running());
}

void TestFloatAnimation::programClockRunsItself()
{
    // The program's clock needs no stepping: its timer moves the lap in real time while an
    // animation runs, and goes idle when none does.
    Scene3D form;
    Layer3D layer;
    layer.setParent3D(&form);
    // Built with no clock given, so it runs on the shared FrameClock::instance().
    FloatAnimation animation; // on FrameClock::instance()
    animation.setParentObject(&layer);
    animation.setPropertyName("RotationAngle.Y");
    animation.setStopValue(360.0f);
    // A 60-second lap is long enough that the angle is still rising when the test looks at it.
    animation.setDuration(60.0);
    animation.setLoop(true);
    QSignalSpy frames(FrameClock::instance(), &FrameClock::frameAdvanced);
    QSignalSpy scene(&form, &Scene3D::sceneChanged);
    animation.setEnabled(true);
    // Waits, polling the event loop, until the clock's own timer has produced at least three
    // frames.
    QTRY_VERIFY(frames.count() >= 3);
    QVERIFY(layer.rotationAngle()->y() > 0.0f);
    // Each frame's write to the layer reaches the form as a scene change.
    QVERIFY(scene.count() >= 3);
    animation.setEnabled(false);
    // With its only animation disabled, the shared clock has nothing running.
    QCOMPARE(FrameClock::instance()->runningCount(), 0);
    frames.clear();
    QTest::qWait(100);
    // No frames arrive during 100 ms of waiting, so the clock's timer has gone idle.
    QCOMPARE(frames.count(), 0);
}

// Runs the slots with a core application and no GUI, since the checks need no window.
QTEST_GUILESS_MAIN(TestFloatAnimation)
#include "tst_floatanimation.moc"
