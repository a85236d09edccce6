#pragma once
// OpenDialog: the file-open dialog as the program drives it. The settings are plain fields
// that the program writes before exec() and reads after it; exec() shows Qt's own
// (non-native) file dialog, the same on every desktop, modally.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// One entry of a file filter, as the dialog's file-type list shows it.
struct FileFilterEntry {
    QString description; // whitespace simplified; may be empty
    QStringList patterns; // wildcard patterns, never empty ("*" stands for an empty list)
    QString nameFilter; // the entry as a Qt name filter: "description (pattern pattern ...)"
};

// Reads a filter text in the program's syntax: descriptions and pattern lists alternate,
// separated by "|"; the patterns of one list are separated by ";". Every input has an answer:
// - whitespace around a description or a pattern belongs to neither (so the spaces next to
//   "|" and the empty pattern after a trailing ";" count for nothing);
// - each description with the pattern list after it is one entry, numbered in the order of the
//   text, whatever it holds, so entry n of the text is entry n of the dialog;
// - a pattern list with no pattern in it lets every file through ("*");
// - an empty description shows the entry's patterns alone;
// - a description left over at the end with no pattern list after it (an odd number of
//   parts, a "|" at the end) is no entry;
// - a character that a Qt name filter cannot carry in a pattern (brackets, quotes, a
//   backslash, letters beyond ASCII, inner spaces) becomes the one-character wildcard "?".
// An empty text has no entries: the dialog then shows every file.
QList<FileFilterEntry> fileFilterEntries(const QString& filter);

class OpenDialog {
public:
    enum Option : unsigned { ofHideReadOnly = 1, ofAllowMultiSelect = 2, ofEnableSizing = 4 };

    QString title; // the dialog's caption; empty: Qt's own ("Open")
    QString filter; // in the syntax that fileFilterEntries() reads
    int filterIndex = 1; // 1-based; out of range preselects the first entry
    unsigned options = ofHideReadOnly | ofAllowMultiSelect | ofEnableSizing;
    QString initialDir; // where the dialog opens; empty: the folder of FileName, else the current folder
    QWidget* owner = nullptr; // the window the dialog belongs to; none: the active window
    QStringList files; // the full paths chosen, in the dialog's order
    QString fileName; // the full path of the (first) chosen file

    // Shows the dialog and waits for the user in a local event loop (timers keep ticking; the
    // program's other windows take no input meanwhile). True when the user confirmed a choice
    // of one or more files: Files, FileName and FilterIndex (the entry in force at that moment)
    // are then set. False on cancel, when the owner goes away while the dialog is open, or when
    // called while this dialog is already open: Files, FileName and FilterIndex then stay as
    // they were.
    bool exec();

private:
    bool m_executing = false;
};
