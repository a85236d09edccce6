#pragma once
// The float animation and the frame clock that drives it.
//
// A FloatAnimation is a scene child of the object it animates. PropertyName is a dotted path
// to a float property of that parent, matched without regard to letter case: "Width",
// "Height", "Depth", "Position.X" ... "RotationAngle.Z", "Scale.Z". A name that does not
// lead to a float property makes the animation write nothing (it runs on, harmlessly).
//
// One lap lasts Duration seconds. At lap time s (0..Duration) the normalised time is
// p = s / Duration, read backwards with Inverse (t = 1 - p, else t = p), and the property is
//   StartValue + (StopValue - StartValue) * interpolate(Interpolation, AnimationType, t).
// So a lap runs from the value at t = 0 to the value at t = 1, or the other way with Inverse.
// With Loop, time that runs past the end of a lap carries into the next lap, which starts
// over from its beginning (it does not reverse); without Loop the lap's end value is written
// and the animation stops.
//
// With StartFromCurrent, every start (Enabled = true while stopped) first takes the target's
// present value as StartValue, so the animation carries on from wherever the property stands.
//
// Enabled = true starts a lap from its beginning and writes that lap's first value at once
// (if the animation is already running nothing changes). Enabled = false while running
// writes the value that ends a lap, then stops. Changes to Interpolation, Duration,
// AnimationType, Inverse, the values and PropertyName take effect at the next frame: a
// running lap keeps its elapsed seconds and is not restarted.
//
// Frames come from a FrameClock. The program's clock (FrameClock::instance()) advances
// itself from a precise timer near display rate while any of its animations runs; a test
// makes its own clock and steps it with advance(seconds).
#include <QElapsedTimer>
#include <QList>
#include <QMetaProperty>
#include <QPointer>
#include <QTimer>

#include "platform/scene/Object3D.h"
#include "platform/scene/Easing.h"

class FloatAnimation;

class FrameClock : public QObject {
    Q_OBJECT
public:
    // A clock that moves only when advance() is called (until setAutoAdvance(true)).
    explicit FrameClock(QObject* parent = nullptr);
    ~FrameClock() override;

    // The program's clock, created on first use with auto-advance on; it is owned by the
    // application object when one exists.
    static FrameClock* instance();

    // Steps every running animation by `seconds` (negative or non-finite: nothing happens),
    // then emits frameAdvanced() if any animation ran.
    void advance(double seconds);

    // Drives the clock from an internal timer (about 60 frames a second, measured intervals)
    // while at least one animation runs; the timer is idle otherwise.
    void setAutoAdvance(bool on);
    bool autoAdvance() const { return m_autoAdvance; }

    int runningCount() const;

signals:
    // A frame moved at least one animation: the scene wants to be drawn again.
    void frameAdvanced();

private:
    friend class FloatAnimation;
    void attach(FloatAnimation* a);
    void detach(FloatAnimation* a);
    void runningChanged();
    void onTimer();

    QList<FloatAnimation*> m_animations;
    bool m_autoAdvance = false;
    QTimer m_timer;
    QElapsedTimer m_sinceLastFrame;
};

class FloatAnimation : public SceneObject {
    Q_OBJECT
public:
    // `clock` nullptr: FrameClock::instance().
    explicit FloatAnimation(QObject* owner = nullptr, FrameClock* clock = nullptr);
    ~FloatAnimation() override;

    QString propertyName() const { return m_propertyName; }
    void setPropertyName(const QString& name);
    // True when the name leads to a float property of the current parent.
    bool hasTarget();

    float startValue() const { return m_startValue; }
    void setStartValue(float v) { m_startValue = v; }
    float stopValue() const { return m_stopValue; }
    void setStopValue(float v) { m_stopValue = v; }
    // Seconds; 0.2 at creation. Negative or non-finite values are ignored. A duration of 0
    // ends every lap at its first frame.
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    bool loop() const { return m_loop; }
    void setLoop(bool on) { m_loop = on; }
    bool inverse() const { return m_inverse; }
    void setInverse(bool on) { m_inverse = on; }
    bool startFromCurrent() const { return m_startFromCurrent; }
    void setStartFromCurrent(bool on) { m_startFromCurrent = on; }
    EasingMode animationType() const { return m_animationType; }
    void setAnimationType(EasingMode t) { m_animationType = t; }
    EasingCurve interpolation() const { return m_interpolation; }
    void setInterpolation(EasingCurve i) { m_interpolation = i; }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool running() const { return m_running; }
    // Seconds into the current lap.
    double currentTime() const { return m_time; }

    // The value at normalised lap progress p (0 = lap begins, 1 = lap ends), Inverse applied.
    float valueAtProgress(double p) const;

    FrameClock* clock() const { return m_clock; }

signals:
    // A lap ended without Loop and the animation stopped.
    void finished();

protected:
    void parentObjectChanged() override { m_targetResolved = false; }

private:
    friend class FrameClock;
    void step(double seconds);
    void writeValue(float v);
    void resolveTarget();

    QString m_propertyName;
    float m_startValue = 0.0f;
    float m_stopValue = 0.0f;
    double m_duration = 0.2;
    bool m_loop = false;
    bool m_inverse = false;
    bool m_startFromCurrent = false;
    EasingMode m_animationType = EasingMode::In;
    EasingCurve m_interpolation = EasingCurve::Linear;
    bool m_enabled = false;
    bool m_running = false;
    double m_time = 0.0;

    QPointer<FrameClock> m_clock;
    bool m_targetResolved = false;
    QPointer<QObject> m_target;
    QMetaProperty m_targetProperty;
};
