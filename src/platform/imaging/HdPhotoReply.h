#pragma once
// The program's reading of the HD Photo helper's reply (format in HdPhotoWire.h). The helper
// has run hostile data through a decoder that crashes on it, so its reply is read like any
// outside input: every size is checked against what the request can give (the stored size,
// a native level of it, the texture edge asked for) before anything is allocated, and a reply
// that is shorter or longer than its header says is refused whole.
//
// Pure functions, bytes in and image or reason out: the decoder uses them on what it reads
// from the helper, and the fuzz target on anything.
#include "platform/imaging/HdPhotoWire.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace imaging::hdphoto {

struct ReplyHeader {
    PixelLayout layout = PixelLayout::Rgb24;
    int width = 0;            // the decoded picture (a native level of the stored size)
    int height = 0;
    qsizetype bytesPerLine = 0;
    QSize stored;             // the size the file declares
    int orientation = 0;      // 0..7, as in HdPhotoWire.h
    quint32 decodeMicroseconds = 0;

    // The length of the whole reply this header announces.
    qsizetype replyBytes() const { return qsizetype(HeaderBytes) + bytesPerLine * height; }
};

struct ReplyHeaderResult {
    bool ok = false;
    ReplyHeader header;
    QString error; // when !ok
};

// The header at the start of `head` (at least HeaderBytes), checked against a request for
// a texture edge of `maxEdge`. Allocates nothing.
ReplyHeaderResult readReplyHeader(QByteArrayView head, int maxEdge);

struct Reply {
    QImage image;   // as stored (not turned), in the Qt format of the header's layout; null on error
    ReplyHeader header;
    QString error;  // why the reply was refused; empty when image is set

    bool ok() const { return !image.isNull(); }
};

// A whole reply: the header checked as above, the length exactly what it announces, then the
// pixels copied into an image of their own.
Reply readReply(QByteArrayView reply, int maxEdge);

} // namespace imaging::hdphoto
