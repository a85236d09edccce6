// PNG through libpng directly rather than QImageReader: rows are read one at a time and
// reduced to the texture size as they come (RowReducer), so a 100 MP PNG costs the memory of
// its texture, not of its pixels. Every colour type and depth is expanded to 8-bit RGBA
// (16-bit samples are scaled, not truncated); transparency is premultiplied for the averaging.
#include "platform/imaging/Decoders.h"
#include "platform/imaging/PictureLimits.h"
#include "platform/imaging/RowReducer.h"

#include <QIODevice>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <png.h>

namespace imaging::detail {
namespace {

// Everything that must survive a longjmp lives here, reached through a pointer.
struct Job {
    QIODevice* device = nullptr;
    int maxEdge = DefaultMaxEdge;
    std::optional<RowReducer> reducer;
    std::vector<uchar> whole;       // interlaced only: every row, full size
    std::vector<png_bytep> rows;    // interlaced only: pointers into `whole`
    QSize stored;
    QString reason;
    char message[200] = {};
};

[[noreturn]] void onError(png_structp png, png_const_charp text)
{
    auto* job = static_cast<Job*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", text);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, size_t count)
{
    auto* job = static_cast<Job*>(png_get_io_ptr(png));
    size_t got = 0;
    while (got < count) {
        const qint64 n = job->device->read(reinterpret_cast<char*>(out) + got, qint64(count - got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (got != count)
        png_error(png, "premature end of data");
}

// Straight alpha to premultiplied, exact to the nearest value.
void premultiply(uchar* p, int width)
{
    for (int x = 0; x < width; ++x, p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            const unsigned t = p[c] * a + 128;
            p[c] = uchar((t + (t >> 8)) >> 8);
        }
    }
}

bool fail(Job* job, png_structp* png, png_infop* info, const QString& reason)
{
    job->reason = reason;
    job->reducer.reset();
    png_destroy_read_struct(png, info, nullptr);
    return false;
}

// Returns false with job->reason set. No C++ object with a destructor is created in this
// function after setjmp.
bool run(Job* job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, onError, onWarning);
    if (!png) {
        job->reason = QStringLiteral("out of memory for the PNG decoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
        return fail(job, &png, nullptr, QStringLiteral("out of memory for the PNG decoder"));
    if (setjmp(png_jmpbuf(png))) {
        job->whole = {};
        job->rows = {};
        return fail(job, &png, &info, QStringLiteral("decoding failed: %1").arg(QString::fromLatin1(job->message)));
    }
    png_set_read_fn(png, job, readData);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    job->stored = QSize(int(width), int(height)); // within the limits: the caller checked the header

    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);     // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return fail(job, &png, &info, QStringLiteral("PNG of an unsupported layout"));

    const QSize target = fitToEdge(job->stored, job->maxEdge);
    job->reducer.emplace(job->stored, target,
                         alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    if (job->reducer->isNull())
        return fail(job, &png, &info, QStringLiteral("out of memory for the PNG image"));

    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uchar* row = job->reducer->row();
            png_read_row(png, row, nullptr);
            if (alpha)
                premultiply(row, int(width));
            job->reducer->rowDone();
        }
    } else {
        // Each pass fills in pixels of every row: the whole picture is needed before a row
        // is final.
        const size_t stride = size_t(width) * 4;
        job->whole.resize(stride * height);
        job->rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            job->rows[y] = job->whole.data() + stride * y;
        png_read_image(png, job->rows.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            uchar* row = job->reducer->row();
            std::memcpy(row, job->rows[y], stride);
            if (alpha)
                premultiply(row, int(width));
            job->reducer->rowDone();
        }
        job->whole = {};
        job->rows = {};
    }
    // What follows the last row (text, time, the end chunk) does not change the picture.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

DecodeResult decodePng(QIODevice* device, int maxEdge)
{
    Job job;
    job.device = device;
    job.maxEdge = maxEdge;
    if (!run(&job))
        return failed("png", job.reason, job.stored);
    DecodeResult r;
    r.outcome = Outcome::Picture;
    r.image = toTextureFormat(job.reducer->take());
    r.format = "png";
    r.storedSize = job.stored;
    return r;
}

} // namespace imaging::detail
