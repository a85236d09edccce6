/*
 * FrameClock keeps a list of attached FloatAnimations and, on each advance, steps the running
 * ones. FloatAnimation turns elapsed lap time into an eased value and writes it through the
 * meta-object system into a property of its scene parent. An animation attaches to its clock in
 * its constructor and detaches in its destructor. Every start or stop calls runningChanged(), so
 * the clock's timer runs only while something runs. The target property is looked up lazily and
 * cached until the property name or the scene parent changes.
 */
#include "platform/scene/FloatAnimation.h"

#include <QCoreApplication>
#include <cmath>

// ---- FrameClock ----

FrameClock::FrameClock(QObject* parent) : QObject(parent)
{
    // The step length is measured in onTimer(), so a late tick still advances by the real elapsed
    // time.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::onTimer);
}

FrameClock::~FrameClock() = default; // animations hold a QPointer to the clock

FrameClock* FrameClock::instance()
{
    // A QPointer, so once the application object has deleted the clock, the next call builds a
    // fresh one.
    static QPointer<FrameClock> clock;
    if (!clock) {
        clock = new FrameClock(QCoreApplication::instance());
        clock->setAutoAdvance(true);
    }
    return clock;
}

void FrameClock::attach(FloatAnimation* a)
{
    if (!m_animations.contains(a))
        m_animations.append(a);
}

void FrameClock::detach(FloatAnimation* a)
{
    // Recounting after the removal lets the timer stop when this was the last running animation.
    m_animations.removeOne(a);
    runningChanged();
}

int FrameClock::runningCount() const
{
    return int(std::count_if(m_animations.cbegin(), m_animations.cend(),
                             [](const FloatAnimation* a) { return a->running(); }));
}

void FrameClock::setAutoAdvance(bool on)
{
    m_autoAdvance = on;
    runningChanged();
}

void FrameClock::runningChanged()
{
    const bool wanted = m_autoAdvance && runningCount() > 0;
    if (wanted && !m_timer.isActive()) {
        // Restarting the elapsed timer together with the timer makes the first frame measure from
        // now, not from before an idle gap.
        m_sinceLastFrame.start();
        m_timer.start();
    } else if (!wanted && m_timer.isActive()) {
        m_timer.stop();
    }
}

void FrameClock::onTimer()
{
    const double seconds = double(m_sinceLastFrame.nsecsElapsed()) / 1e9;
    m_sinceLastFrame.restart();
    advance(seconds);
}

void FrameClock::advance(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        return;
    // An animation's write may reach code that starts, stops or destroys animations.
    const QList<FloatAnimation*> snapshot = m_animations;
    bool moved = false;
    for (FloatAnimation* a : snapshot) {
        // An animation that an earlier step removed or destroyed is no longer listed, because its
        // destructor detaches it, so it is skipped.
        if (!m_animations.contains(a) || !a->running())
            continue;
        a->step(seconds);
        moved = true;
    }
    if (moved)
        emit frameAdvanced();
}

// ---- FloatAnimation ----

FloatAnimation::FloatAnimation(QObject* owner, FrameClock* clock)
    : SceneObject(owner), m_clock(clock ? clock : FrameClock::instance())
{
    m_clock->attach(this);
}

FloatAnimation::~FloatAnimation()
{
    m_running = false;
    if (m_clock)
        m_clock->detach(this);
}

void FloatAnimation::setPropertyName(const QString& name)
{
    m_propertyName = name;
    // Forces the next write or hasTarget() to look up the new path.
    m_targetResolved = false;
}

void FloatAnimation::setDuration(double seconds)
{
    if (std::isfinite(seconds) && seconds >= 0.0)
        m_duration = seconds;
}

float FloatAnimation::valueAtProgress(double p) const
{
    // With Inverse, p = 0.25 reads the curve at t = 0.75; for Linear with start 0 and stop 10 that
    // gives 7.5.
    const double t = m_inverse ? 1.0 - p : p;
    const double e = interpolate(m_interpolation, m_animationType, t);
    return float(double(m_startValue) + (double(m_stopValue) - double(m_startValue)) * e);
}

void FloatAnimation::setEnabled(bool on)
{
    // m_enabled follows every call, but only a change of running state restarts or ends the lap.
    m_enabled = on;
    if (on && !m_running) {
        // Read before the first write, so the lap starts where the property stood; an unresolvable
        // name leaves StartValue unchanged.
        if (m_startFromCurrent && hasTarget())
            m_startValue = m_targetProperty.read(m_target).toFloat();
        m_running = true;
        m_time = 0.0;
        writeValue(valueAtProgress(0.0));
        if (m_clock)
            m_clock->runningChanged();
    } else if (!on && m_running) {
        m_running = false;
        // Stopping this way writes the end value but emits no finished().
        writeValue(valueAtProgress(1.0));
        if (m_clock)
            m_clock->runningChanged();
    }
}

void FloatAnimation::step(double seconds)
{
    if (!m_running)
        return;
    m_time += seconds;
    // Example with Duration 0.2: lap time 0.15 plus a 0.1 s frame gives 0.25. Without Loop the
    // time is clamped to 0.2, the end value is written and finished() is emitted. With Loop, fmod
    // leaves 0.05 and the value at progress 0.25 is written.
    if (m_time >= m_duration) {
        if (!m_loop) {
            m_time = m_duration;
            m_running = false;
            writeValue(valueAtProgress(1.0));
            if (m_clock)
                m_clock->runningChanged();
            emit finished();
            return;
        }
        if (m_duration <= 0.0) {
            // A lap of no length ends at every frame.
            m_time = 0.0;
            writeValue(valueAtProgress(1.0));
            return;
        }
        m_time = std::fmod(m_time, m_duration);
    }
    // Here m_duration is above 0, because a zero duration always meets the test above and returns
    // there.
    writeValue(valueAtProgress(m_time / m_duration));
}

bool FloatAnimation::hasTarget()
{
    // Once resolved, m_target is a QPointer, so a destroyed target reads as none without a new
    // lookup.
    if (!m_targetResolved)
        resolveTarget();
    return m_target != nullptr;
}

void FloatAnimation::writeValue(float v)
{
    if (!hasTarget())
        return;
    m_targetProperty.write(m_target, QVariant::fromValue(v));
}

namespace {
QMetaProperty findProperty(const QObject* obj, QStringView name)
{
    const QMetaObject* mo = obj->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // Properties are scanned in index order, inherited ones included, and the first
        // case-insensitive match wins.
        if (name.compare(QLatin1StringView(p.name()), Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}
}

void FloatAnimation::resolveTarget()
{
    // Marked resolved before any early return, so a failed lookup is not repeated every frame.
    m_targetResolved = true;
    m_target = nullptr;
    m_targetProperty = QMetaProperty();
    QObject* obj = parentObject();
    const QStringList parts = m_propertyName.split(QLatin1Char('.'));
    // For "Position.X", "Position" is read as an object and the walk moves into it, and "X"
    // becomes the target; a null object on the way ends the loop with no target.
    for (qsizetype i = 0; obj && i < parts.size(); ++i) {
        const QMetaProperty p = findProperty(obj, parts.at(i));
        if (!p.isValid())
            return;
        if (i + 1 < parts.size()) {
            obj = p.read(obj).value<QObject*>();
            continue;
        }
        const int type = p.metaType().id();
        if ((type == QMetaType::Float || type == QMetaType::Double) && p.isWritable()) {
            m_target = obj;
            m_targetProperty = p;
        }
    }
}
