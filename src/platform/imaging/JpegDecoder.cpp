// JPEG through libjpeg directly rather than QImageReader: it lets us pick the DCT scale,
// reduce the rows to the texture size as they come out of the decoder (the full picture is
// never held), size the decoder's memory from the picture, and tell a truncated file from a
// complete one.
//
// Scale: libjpeg-turbo has SIMD inverse DCTs for the scales 1/8, 1/4, 1/2 and 1 only; the
// others (3/8, 5/8, 6/8, 7/8) go through plain C and decode slower than a full decode. We take
// the smallest of the four that still covers the texture size and average down from there.
// The decoder runs with libjpeg's own defaults (accurate integer DCT, fancy upsampling), the
// same as the djpeg tool.
#include "platform/imaging/Decoders.h"
#include "platform/imaging/PictureLimits.h"
#include "platform/imaging/RowReducer.h"

#include <QTransform>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

namespace imaging::detail {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg reports running out of data as a warning and goes on with grey blocks. A picture
// with missing data is refused: a half-grey photo is not the photo.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    const int code = cinfo->err->msg_code;
    if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, err->message);
        std::longjmp(err->jump, 1);
    }
    cinfo->err->num_warnings++;
}

// Reads from memory. At the end of the data it supplies an end marker without a warning:
// libjpeg reads ahead of what it needs, so a file whose data is complete but whose end
// marker is missing decodes; a file cut inside the picture data still makes the decoder
// need bits it cannot have, which it reports as JWRN_HIT_MARKER.
struct Source {
    jpeg_source_mgr pub;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = eoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    while (size_t(count) > cinfo->src->bytes_in_buffer) {
        count -= long(cinfo->src->bytes_in_buffer);
        fillInput(cinfo);
    }
    cinfo->src->next_input_byte += count;
    cinfo->src->bytes_in_buffer -= size_t(count);
}

// Stops a decode whose file holds more scans than any encoder writes: each scan of a
// progressive file passes over the whole picture, so their number bounds the work.
void onProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > limits::JpegMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "JPEG with more than %d scans",
                      limits::JpegMaxScans);
        std::longjmp(err->jump, 1);
    }
}

// Everything that must survive a longjmp lives here, reached through a pointer.
struct Job {
    const QByteArray* bytes = nullptr;
    int maxEdge = DefaultMaxEdge;
    std::optional<RowReducer> reducer;
    QSize stored;
    int orientation = 1;
    QString reason;
};

bool isCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// What libjpeg allocates for a picture: the coefficients of every block (a progressive or
// multi-scan file keeps them all until its last scan), rounded up to whole MCUs, plus room
// for the row buffers, which follow the width.
long long decoderMemory(const jpeg_decompress_struct& cinfo)
{
    long long bytes = 0;
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& c = cinfo.comp_info[ci];
        const long long across = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const long long down = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        bytes += across * down * static_cast<long long>(sizeof(JBLOCK));
    }
    return bytes + limits::JpegDecoderMemoryMargin;
}

// Turns one row of inverted or plain CMYK into RGBX in place.
void cmykToRgbx(uchar* p, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, p += 4) {
        int c = p[0], m = p[1], yy = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
        }
        p[0] = uchar(c * k / 255);
        p[1] = uchar(m * k / 255);
        p[2] = uchar(yy * k / 255);
        p[3] = 255;
    }
}

// Returns false with job->reason set. No C++ object with a destructor is created in this
// function after setjmp.
bool run(Job* job)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = 0;

    if (setjmp(err.jump)) {
        job->reason = QString::fromLatin1(err.message);
        job->reducer.reset();
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    Source* src = static_cast<Source*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(Source)));
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInput;
    src->pub.skip_input_data = skipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.next_input_byte = reinterpret_cast<const JOCTET*>(job->bytes->constData());
    src->pub.bytes_in_buffer = size_t(job->bytes->size());
    cinfo.src = &src->pub;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        job->reason = QStringLiteral("no image in the JPEG stream");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    const qint64 w = cinfo.image_width, h = cinfo.image_height;
    job->stored = QSize(int(w), int(h));
    if (w < 1 || h < 1 || w * h > limits::JpegMaxPixels) {
        job->reason = QStringLiteral("JPEG declares %1 x %2 pixels, over the limit").arg(w).arg(h);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The pixel cap bounds this; a bomb that declares a large size costs address space
    // only, since libjpeg touches its coefficient buffer as the data fills it.
    cinfo.mem->max_memory_to_use = long(decoderMemory(cinfo));

    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = exifOrientation(m->data, m->data_length);
            if (o != 1) {
                job->orientation = o;
                break;
            }
        }
    }

    const QSize target = fitToEdge(job->stored, job->maxEdge);
    cinfo.scale_num = unsigned(jpegScaleEighths(job->stored, target));
    cinfo.scale_denom = 8;
    const bool cmyk = isCmyk(cinfo.jpeg_color_space);
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;

    jpeg_start_decompress(&cinfo);
    job->reducer.emplace(QSize(int(cinfo.output_width), int(cinfo.output_height)), target,
                         QImage::Format_RGBX8888);
    if (job->reducer->isNull()) {
        job->reason = QStringLiteral("out of memory for the JPEG image");
        job->reducer.reset();
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Adobe writes CMYK inverted; so does every camera and editor we know of that writes
    // CMYK JPEG at all.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = job->reducer->row();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            job->reason = QStringLiteral("JPEG decoder gave no row");
            job->reducer.reset();
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        if (cmyk)
            cmykToRgbx(row, int(cinfo.output_width), inverted);
        job->reducer->rowDone();
    }
    // Any markers after the last scan (or a missing end marker) do not matter: the picture
    // data is complete, so we stop here instead of reading on to the end marker.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

quint32 readU32(const unsigned char* p, bool le)
{
    return le ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}
quint16 readU16(const unsigned char* p, bool le)
{
    return le ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

} // namespace

int exifOrientation(const unsigned char* data, std::size_t size)
{
    if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = data + 6;
    const std::size_t n = size - 6;
    bool le;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        le = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        le = false;
    else
        return 1;
    if (readU16(tiff + 2, le) != 42)
        return 1;
    const quint32 ifd = readU32(tiff + 4, le);
    if (ifd > n || n - ifd < 2)
        return 1;
    const unsigned count = readU16(tiff + ifd, le);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (entry + 12 > n)
            return 1;
        if (readU16(tiff + entry, le) != 0x0112)
            continue;
        const quint16 type = readU16(tiff + entry + 2, le);
        quint32 value;
        if (type == 3) // SHORT, stored in the first two bytes of the value field
            value = readU16(tiff + entry + 8, le);
        else if (type == 4) // LONG, written so by a few tools
            value = readU32(tiff + entry + 8, le);
        else
            return 1;
        return (value >= 1 && value <= 8) ? int(value) : 1;
    }
    return 1;
}

QImage uprightFromExif(QImage image, int orientation)
{
    // Mirror first, then turn clockwise: the EXIF meanings of 1..8.
    bool mirrorH = false, mirrorV = false;
    int turn = 0;
    switch (orientation) {
    case 2: mirrorH = true; break;
    case 3: turn = 180; break;
    case 4: mirrorV = true; break;
    case 5: mirrorV = true; turn = 90; break;
    case 6: turn = 90; break;
    case 7: mirrorH = true; turn = 90; break;
    case 8: turn = 270; break;
    default: return image;
    }
    if (mirrorH || mirrorV)
        image = std::move(image).mirrored(mirrorH, mirrorV);
    if (turn)
        image = image.transformed(QTransform().rotate(turn));
    return image;
}

int jpegScaleEighths(QSize stored, QSize target)
{
    const qint64 w = stored.width(), h = stored.height();
    for (int m : {1, 2, 4}) {
        if ((w * m + 7) / 8 >= target.width() && (h * m + 7) / 8 >= target.height())
            return m;
    }
    return 8;
}

DecodeResult decodeJpeg(const QByteArray& bytes, int maxEdge)
{
    Job job;
    job.bytes = &bytes;
    job.maxEdge = maxEdge;
    if (!run(&job))
        return failed("jpeg", job.reason, job.stored);

    QImage image = uprightFromExif(job.reducer->take(), job.orientation);
    DecodeResult r;
    r.outcome = Outcome::Picture;
    r.image = toTextureFormat(std::move(image));
    r.format = "jpeg";
    r.storedSize = job.stored;
    return r;
}

} // namespace imaging::detail
