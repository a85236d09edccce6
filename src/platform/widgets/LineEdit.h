#pragma once
// LineEdit: a one-line text entry whose change event fires when edited text is committed
// (Enter, or focus leaving after an edit) and when the program sets a different text, but
// not at each keystroke and not on Enter when nothing was edited.
#include <QLineEdit>

class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);
    QString text() const { return QLineEdit::text(); }
    // Sets the text as the program does: fires changed() when it differs.
    void setText(const QString& text);

signals:
    void changed();

private:
    void commit();
};
