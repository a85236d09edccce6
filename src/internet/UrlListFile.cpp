/*
 * Converts the address list between file bytes and a list of lines, and reads or writes it on
 * disk. decode picks the encoding from a leading mark, else by UTF-8 validity, then splits the
 * text into lines; encode ends every item with CR LF and puts the matching mark back; read and
 * write wrap these with file access. The Encoding that read reports can be passed back to write,
 * so a file keeps its encoding across a round trip unless Windows-1252 can't hold an item.
 */
#include "internet/UrlListFile.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

namespace UrlListFile {

namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF", 3);
const QByteArray Utf16LEMark("\xFF\xFE", 2);
const QByteArray Utf16BEMark("\xFE\xFF", 2);
const char* const Windows1252Name = "windows-1252";

// Cuts at CR LF, lone CR and lone LF, each line end closing one item. Traced: "a\r\nb" gives "a"
// at the CR, skips the LF, then gives "b" at the end; "\r\r" gives two empty items and nothing
// after, since start then equals the length.
QStringList splitLines(const QString& text)
{
    QStringList items;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        items << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        items << text.mid(start); // a last line without a line end
    return items;
}

} // namespace

bool decode(const QByteArray& bytes, QStringList* items, Encoding* encoding)
{
    QByteArrayView body(bytes);
    std::optional<QStringDecoder> decoder;
    if (bytes.startsWith(Utf8Mark)) {
        *encoding = Encoding::Utf8WithMark;
        body = body.sliced(3);
        decoder.emplace(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    } else if (bytes.startsWith(Utf16LEMark)) {
        *encoding = Encoding::Utf16LE;
        body = body.sliced(2);
        decoder.emplace(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    } else if (bytes.startsWith(Utf16BEMark)) {
        *encoding = Encoding::Utf16BE;
        body = body.sliced(2);
        decoder.emplace(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
    } else if (body.isValidUtf8()) {
        *encoding = Encoding::Utf8;
        decoder.emplace(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    } else {
        *encoding = Encoding::Windows1252;
        decoder.emplace(Windows1252Name, QStringConverter::Flag::Stateless);
    }
    // A decoder built from a name is invalid when Qt does not know that name; the bytes then count
    // as not decodable.
    if (!decoder->isValid())
        return false;
    const bool wide = *encoding == Encoding::Utf16LE || *encoding == Encoding::Utf16BE;
    // UTF-16 takes two bytes per unit: a body of 5 bytes after the mark leaves one byte over and
    // fails before decoding.
    if (wide && body.size() % 2)
        return false; // half a character at the end
    const QString text = decoder->decode(body);
    // The UTF-16 check also rejects text whose surrogates are unpaired.
    if (decoder->hasError() || (wide && !QStringView(text).isValidUtf16()))
        return false;
    *items = splitLines(text);
    return true;
}

QByteArray encode(const QStringList& items, Encoding encoding, Encoding* used)
{
    QString text;
    for (const QString& item : items)
        text += item + QLatin1String("\r\n");
    if (encoding == Encoding::Windows1252) {
        QStringEncoder encoder(Windows1252Name, QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(text);
        if (encoder.isValid() && !encoder.hasError()) {
            if (used)
                *used = Encoding::Windows1252;
            return bytes;
        }
        encoding = Encoding::Utf8; // an item the code page can't hold: keep it whole
    }
    if (used)
        *used = encoding;
    switch (encoding) {
    case Encoding::Utf8WithMark:
        return Utf8Mark + text.toUtf8();
    case Encoding::Utf16LE:
        return Utf16LEMark + QStringEncoder(QStringConverter::Utf16LE).encode(text);
    case Encoding::Utf16BE:
        return Utf16BEMark + QStringEncoder(QStringConverter::Utf16BE).encode(text);
    default:
        return text.toUtf8();
    }
}

ReadResult read(const QString& path)
{
    ReadResult result;
    // A missing path and a folder both leave the default status NoFile with no reason.
    if (!QFileInfo(path).isFile())
        return result; // NoFile
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadResult::Status::Unreadable;
        result.reason = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadResult::Status::Unreadable;
        result.reason = file.errorString();
        return result;
    }
    if (!decode(bytes, &result.items, &result.encoding)) {
        result.status = ReadResult::Status::Unreadable;
        result.reason = QStringLiteral("the text does not decode");
        result.items.clear();
        return result;
    }
    result.status = ReadResult::Status::Read;
    return result;
}

Encoding write(const QString& path, const QStringList& items, Encoding encoding)
{
    Encoding used = encoding;
    const QByteArray bytes = encode(items, encoding, &used);
    QSaveFile file(path);
    // A folder we may not create files in, holding a file we may write: write in place.
    file.setDirectWriteFallback(true);
    auto fail = [&](int errorNumber) {
        // The system's own description of the cause, as the user's other programs give it.
        const QString cause = errorNumber ? QString::fromLocal8Bit(std::strerror(errorNumber)) : file.errorString();
        throw GlimmerlyError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, cause));
    };
    if (QFileInfo(path).isDir())
        fail(EISDIR); // Qt's own words for it are not the system's
    // Cleared first so that a failure which sets no errno falls back to Qt's own error text in
    // fail.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        fail(errno);
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting, whose own system calls could change errno.
        const int e = errno;
        file.cancelWriting();
        fail(e);
    }
    errno = 0;
    if (!file.commit())
        fail(errno);
    return used;
}

} // namespace UrlListFile
