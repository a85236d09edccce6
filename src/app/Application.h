#pragma once
#include "app/Windows.h"

#include <QApplication>
#include <QStringList>

// The application object: the last line of defence of the standard error report. An
// exception that escapes an event handler is shown in a message box and the program goes on.
class GlimmerlyApplication : public QApplication {
public:
    GlimmerlyApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Creates the five windows, hidden, in their fixed order: tools, viewer, internet,
// network, help. Each window's creation handler runs before the next window is created.
WindowSet createWindowSet();
// Destroys the five windows (at exit; the program never frees them otherwise) and empties
// the set.
void destroyWindowSet(WindowSet& windows);
// The tools window, the main one, shown as the program starts.
void showMainWindow(const WindowSet& windows);
// Opens the files named on the command line, as the Open button's dialog would, once the
// event loop runs (the windows shown by then).
void openFilesAtStart(const WindowSet& windows, const QStringList& files);
