/*
 * Maps a curve kind and an In, Out or InOut mode to eased progress. interpolate clamps t to [0, 1]
 * and takes the exponential curves and the InOut elastic curve from local formulas. Every other
 * pair is evaluated by a QEasingCurve built once per pair. A name table in the enum's order lets
 * interpolationName and parseInterpolation convert between curves and names.
 */
#include "platform/scene/Easing.h"

#include <QMetaEnum>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Penner's exponential curves. Qt adds small offsets (its OutExpo(0.5) is 0.9697 where the
// equation gives 0.96875), so these are computed here.
double inExpo(double t) { return t == 0.0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0)); }
// Returns exactly 1 at t = 1, where the formula alone would give 1 - 2^-10 = 0.9990234375.
double outExpo(double t) { return t == 1.0 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * t); }
// Doubling t splits the curve into two halves that meet at 0.5 when t is 0.5. At t 0.25, the
// doubled t is 0.5 and the result is 0.5 * 2^-5 = 0.015625.
double inOutExpo(double t)
{
    if (t == 0.0 || t == 1.0)
        return t;
    t *= 2.0;
    if (t < 1.0)
        return 0.5 * std::pow(2.0, 10.0 * (t - 1.0));
    return 0.5 * (2.0 - std::pow(2.0, -10.0 * (t - 1.0)));
}

// Penner's InOut elastic curve with its default period 0.45 (Qt uses 0.3 here) and
// amplitude 1, so s = period / 4.
double inOutElastic(double t)
{
    // The end points are returned exactly, since the formula does not reach them.
    if (t == 0.0 || t == 1.0)
        return t;
    constexpr double period = 0.45;
    constexpr double s = period / 4.0;
    constexpr double w = 2.0 * std::numbers::pi / period;
    // t is remapped to [-1, 1]. At an input of 0.5 the phase is -π/2, its sine is -1, and the
    // value is 0.5.
    t = 2.0 * t - 1.0;
    if (t < 0.0)
        return -0.5 * std::pow(2.0, 10.0 * t) * std::sin((t - s) * w);
    return 0.5 * std::pow(2.0, -10.0 * t) * std::sin((t - s) * w) + 1.0;
}

QEasingCurve::Type qtCurve(EasingCurve i, EasingMode a)
{
    using Q = QEasingCurve;
    // In, Out, InOut for each interpolation, in the enum's order.
    static constexpr std::array<std::array<Q::Type, 3>, 11> table{{
        {Q::Linear, Q::Linear, Q::Linear},
        {Q::InQuad, Q::OutQuad, Q::InOutQuad},
        {Q::InCubic, Q::OutCubic, Q::InOutCubic},
        {Q::InQuart, Q::OutQuart, Q::InOutQuart},
        {Q::InQuint, Q::OutQuint, Q::InOutQuint},
        {Q::InSine, Q::OutSine, Q::InOutSine},
        {Q::InExpo, Q::OutExpo, Q::InOutExpo},
        {Q::InCirc, Q::OutCirc, Q::InOutCirc},
        {Q::InElastic, Q::OutElastic, Q::InOutElastic},
        {Q::InBack, Q::OutBack, Q::InOutBack},
        {Q::InBounce, Q::OutBounce, Q::InOutBounce},
    }};
    // The enum values index the table directly; its only caller loops over 0 to 10 and 0 to 2.
    return table[std::size_t(i)][std::size_t(a)];
}

const QStringList& interpolationNames()
{
    static const QStringList names{"Linear", "Quadratic", "Cubic", "Quartic", "Quintic", "Sinusoidal",
                                   "Exponential", "Circular", "Elastic", "Back", "Bounce"};
    return names;
}

} // namespace

double interpolate(EasingCurve interpolation, EasingMode type, double t)
{
    const auto i = std::size_t(interpolation);
    const auto a = std::size_t(type);
    // An out-of-range curve or mode falls back to linear progress, with NaN and infinities giving
    // 0.
    if (i > std::size_t(EasingCurve::Bounce) || a > std::size_t(EasingMode::InOut))
        return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;

    if (interpolation == EasingCurve::Exponential) {
        switch (type) {
        case EasingMode::In: return inExpo(t);
        case EasingMode::Out: return outExpo(t);
        case EasingMode::InOut: return inOutExpo(t);
        }
    }
    if (interpolation == EasingCurve::Elastic && type == EasingMode::InOut)
        return inOutElastic(t);
    // The curve objects are immutable once made; one of each is kept.
    static const auto curves = [] {
        std::array<std::array<QEasingCurve, 3>, 11> c;
        for (std::size_t ii = 0; ii < 11; ++ii)
            for (std::size_t aa = 0; aa < 3; ++aa)
                c[ii][aa] = QEasingCurve(qtCurve(EasingCurve(ii), EasingMode(aa)));
        return c;
    }();
    return curves[i][a].valueForProgress(t);
}

QString interpolationName(EasingCurve i)
{
    // An enum value outside the name table gives an empty string.
    const auto n = qsizetype(i);
    return n >= 0 && n < interpolationNames().size() ? interpolationNames().at(n) : QString();
}

bool parseInterpolation(const QString& name, EasingCurve& out)
{
    // Matches the name exactly and case-sensitively. On failure, out is left unchanged.
    const qsizetype n = interpolationNames().indexOf(name);
    if (n < 0)
        return false;
    out = EasingCurve(n);
    return true;
}
