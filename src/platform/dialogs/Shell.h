#pragma once
#include <QString>
// Asks the desktop to open a web address in its browser; raises an error when it refuses.
void shellOpen(const QString& address);
