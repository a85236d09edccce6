#pragma once
// The eleven easing curves of the float animation, as Robert Penner's equations with their
// standard parameters: Back overshoot 1.70158 (x 1.525 for InOut), Elastic amplitude 1 with
// period 0.3 (In, Out) and 0.45 (InOut), Exponential exactly 0 at 0 and 1 at 1 with no
// offsets. QEasingCurve computes the curves where it agrees with these equations.
#include <QEasingCurve>

enum class EasingCurve {
    Linear, Quadratic, Cubic, Quartic, Quintic, Sinusoidal, Exponential, Circular, Elastic, Back,
    Bounce
};
enum class EasingMode { In, Out, InOut };

// The curve's value at normalised time t (clamped to 0..1): 0 at t = 0, 1 at t = 1, and
// beyond 0..1 in between for Elastic and Back.
double interpolate(EasingCurve interpolation, EasingMode type, double t);

// Texts of the types as they appear in lists ("Circular", "InOut"); parse returns false
// and leaves `out` alone for an unknown text.
QString interpolationName(EasingCurve i);
bool parseInterpolation(const QString& name, EasingCurve& out);
