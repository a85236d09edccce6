#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

#ifndef GLIMMERLY_VERSION
#define GLIMMERLY_VERSION "unknown"
#endif

namespace {

// Qt's own command-line options, which QApplication takes out of the arguments itself:
// those that take a value, then those that stand alone. They are known here only so that
// they are not taken for unknown options or for file names.
const char* const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                          "qwindowtitle", "title", "session", "display", "name",
                                          "style", "stylesheet", "qmljsdebugger", "visual"};
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const char* const Help =
    "Usage: glimmerly [OPTION...] [FILE...]\n"
    "A 3D photo slide show with music.\n"
    "\n"
    "The files named are opened as a choice in the Open dialog is. Songs (.wav, .rmi,\n"
    ".mp3, .mid, .wma, .mp4) go to the playlist, every other file is a picture. One\n"
    "picture goes straight onto the shape on stage; several pictures make a slide show.\n"
    "A name that is not a file on this computer is reported and skipped.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --             every argument after this one is a file name\n"
    "\n"
    "Qt's own options (-platform, -display, -style, ...) are also taken.\n";

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// A name from the command line as a full local path; empty (with a line on standard error)
// when it names no file here.
QString localFile(const QString& name)
{
    QString path = name;
    // A file:// address names a local file; any other address (http://, ...) is not one and
    // is never fetched. A name that exists as it stands is a path, colons and all.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!QFileInfo::exists(name) && address.match(name).hasMatch()) {
        const QUrl url(name);
        if (!url.isLocalFile()) {
            print(stderr, QStringLiteral("glimmerly: %1: not a file on this computer, skipped\n").arg(name));
            return {};
        }
        path = url.toLocalFile();
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        print(stderr, QStringLiteral("glimmerly: %1: no such file, skipped\n").arg(name));
        return {};
    }
    if (info.isDir()) {
        print(stderr, QStringLiteral("glimmerly: %1: a folder, not a file, skipped\n").arg(name));
        return {};
    }
    return info.absoluteFilePath();
}

} // namespace

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

CommandLine readCommandLine(const QStringList& arguments)
{
    CommandLine command;
    QCommandLineParser parser;
    // "-platform xcb" as Qt spells its options: one dash, a whole word.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : QtOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : QtFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    if (!parser.parse(arguments)) {
        print(stderr, QStringLiteral("glimmerly: %1\nTry 'glimmerly --help' for more information.\n")
                          .arg(parser.errorText()));
        command.exitCode = 2;
        return command;
    }
    if (parser.isSet(help)) {
        print(stdout, QString::fromLatin1(Help));
        command.exitCode = 0;
        return command;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("Glimmerly %1\n").arg(QLatin1String(GLIMMERLY_VERSION)));
        command.exitCode = 0;
        return command;
    }
    command.platformChosen = parser.isSet(QStringLiteral("platform"));
    command.displayChosen = parser.isSet(QStringLiteral("display"));
    for (const QString& name : parser.positionalArguments())
        if (const QString path = localFile(name); !path.isEmpty())
            command.files << path;
    return command;
}
