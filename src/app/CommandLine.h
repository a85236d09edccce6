#pragma once
// The program's command line: `glimmerly [OPTION...] [FILE...]`. It is read before the
// application object exists, so that --help and --version answer without a display, and
// Qt's own options (-platform, -display, -style, ...) are let through for Qt to take.
#include <QStringList>
#include <optional>

struct CommandLine {
    // Set when the program ends at once with this status: 0 after --help or --version, 2
    // after an option it does not know or an option without its value.
    std::optional<int> exitCode;
    // The files named, as full paths, in the order given. A name that is no local file (it
    // does not exist, it is a folder, or it is a web address) is left out, with a line on
    // standard error.
    QStringList files;
    // Whether the window system was chosen on the command line (-platform).
    bool platformChosen = false;
    // Whether the X display was named on the command line (-display).
    bool displayChosen = false;
};

// Reads `arguments` (the program's name first). What --help and --version print goes to
// standard output, complaints go to standard error.
CommandLine readCommandLine(const QStringList& arguments);

// The arguments as the C runtime hands them over.
QStringList commandLineArguments(int argc, char** argv);
