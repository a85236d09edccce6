/*
 * A plain-text, unwrapped editor that shows centred lines, scales the font height and width
 * separately, and reports left clicks on its viewport through an event filter.
 */
#include "platform/widgets/Memo.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

Memo::Memo(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    // pointSizeF is not positive for a pixel-sized font, so 10 points is used instead.
    m_basePointSize = font().pointSizeF() > 0 ? font().pointSizeF() : 10.0;
    viewport()->installEventFilter(this);
}

void Memo::setLines(const QStringList& lines)
{
    setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignHCenter);
    c.mergeBlockFormat(f);
    // Lines typed later inherit the centred block format.
    applyScale();
}

QStringList Memo::lines() const
{
    QStringList out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void Memo::setScaleX(float s)
{
    m_scaleX = s;
    applyScale();
}

void Memo::setScaleY(float s)
{
    m_scaleY = s;
    applyScale();
}

void Memo::applyScale()
{
    // The vertical scale sizes the glyphs; the horizontal one stretches them relative
    // to that, so both axes scale the drawn text independently.
    QFont f = document()->defaultFont();
    f.setPointSizeF(std::max(1.0, m_basePointSize * double(m_scaleY)));
    // scaleX 2 with scaleY 1 gives stretch 200, meaning glyphs twice as wide; a zero vertical
    // scale falls back to stretch 100, and the size never drops below 1 point.
    const double stretch = m_scaleY > 0 ? double(m_scaleX) / double(m_scaleY) : 1.0;
    // The clamp keeps the value inside QFont's accepted stretch range.
    f.setStretch(std::clamp(int(std::lround(stretch * 100)), 1, 4000));
    document()->setDefaultFont(f);
}

bool Memo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == viewport()) {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            m_pressed = true;
        else if (e->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            auto* me = static_cast<QMouseEvent*>(e);
            if (viewport()->rect().contains(me->position().toPoint()))
                emit clicked();
        }
    }
    // The event is passed on, so text selection and editing still see the mouse.
    return QTextEdit::eventFilter(watched, e);
}
