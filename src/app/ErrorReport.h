#pragma once
// Installs the standard error report: an uncaught error's message in a message box.
void installStandardErrorReport();
