#pragma once
#include <QString>
class QWidget;

// Shows a message with an OK button and waits for it (a modal loop; timers keep ticking).
void showMessage(const QString& text, QWidget* parent = nullptr);
