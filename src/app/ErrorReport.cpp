/*
 * Makes an uncaught error's message appear in a message box.
 */
#include "app/ErrorReport.h"
#include "platform/Error.h"
#include "platform/dialogs/MessageBox.h"

void installStandardErrorReport()
{
    setErrorReporter([](const QString& message) { showMessage(message); });
}
