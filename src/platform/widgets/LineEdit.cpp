#include "platform/widgets/LineEdit.h"

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, &LineEdit::commit);
}

void LineEdit::commit()
{
    if (!isModified())
        return; // Enter on an unedited text, or focus passing through
    setModified(false);
    emit changed();
}

void LineEdit::setText(const QString& text)
{
    if (text == QLineEdit::text())
        return;
    QLineEdit::setText(text); // also clears the modified flag
    emit changed();
}
