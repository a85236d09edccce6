#pragma once
// The picture address list as it is kept on disk: one address per line, every line ended by
// CR LF, in the encoding the file had when it was read (its byte-order mark first, where it
// had one). No widgets here: the internet window reads and writes through these functions.
#include <QString>
#include <QStringList>

namespace UrlListFile {

// How a list file is encoded. A file without a mark is UTF-8 when its bytes are valid UTF-8,
// else Windows-1252 (the code page that stands for the system's own here).
enum class Encoding { Utf8, Windows1252, Utf8WithMark, Utf16LE, Utf16BE };

struct ReadResult {
    enum class Status { Read, NoFile, Unreadable };
    Status status = Status::NoFile;
    QStringList items;          // Read only
    Encoding encoding = Encoding::Utf8; // Read only
    QString reason;             // Unreadable only
};

// The file's name beside the program's start directory.
inline const char* const FileName = "PictList.ini";

// Reads the list at `path`. NoFile when no regular file is there (nothing there, or a
// folder); Unreadable when the file can't be opened or its bytes don't decode in the
// encoding its mark names.
ReadResult read(const QString& path);

// The items from a file's bytes (a mark first selects the encoding: EF BB BF, FF FE, FE FF,
// tested in that order). Lines end at CR LF, at a lone CR and at a lone LF; a line end at the
// very end adds no item; empty lines elsewhere are empty items. False when the bytes don't
// decode.
bool decode(const QByteArray& bytes, QStringList* items, Encoding* encoding);

// The bytes for `items` in `encoding` (its mark first). Items that Windows-1252 can't hold
// turn the whole file into UTF-8 without a mark, so nothing is lost; `used` tells which
// encoding the bytes are in.
QByteArray encode(const QStringList& items, Encoding encoding, Encoding* used = nullptr);

// Replaces the file at `path` whole, atomically where the folder allows it (a read-only
// folder with a writable file is written in place). Raises GlimmerlyError
// "Cannot create file "<path>". <cause>" when it can't be written; the file is then as it
// was. Returns the encoding written.
Encoding write(const QString& path, const QStringList& items, Encoding encoding);

} // namespace UrlListFile
