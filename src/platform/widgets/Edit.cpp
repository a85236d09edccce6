#include "platform/widgets/Edit.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, &TEdit::commit);
}

void TEdit::commit()
{
    if (!isModified())
        return; // Enter on an unedited text, or focus passing through
    setModified(false);
    emit changed();
}

void TEdit::setText(const QString& text)
{
    if (text == QLineEdit::text())
        return;
    QLineEdit::setText(text); // also clears the modified flag
    emit changed();
}
