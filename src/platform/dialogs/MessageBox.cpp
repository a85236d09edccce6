/*
 * Shows text in a modal box with no icon and one OK button, titled with the application's display
 * name.
 */
#include "platform/dialogs/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

void showMessage(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}
