/*
 * Encodes test pictures in memory through libpng and libjpeg, one row at a time, so that a large
 * picture never has to exist uncompressed. The caller passes a RowFiller that writes row y into a
 * buffer, and markedRows and photoRows make two such fillers. Each library's error handler
 * longjmps back to a jump buffer stored beside the output, so a refused picture comes back as an
 * empty QByteArray. jpegRows and jpegManyScans both go through encodeJpeg.
 */
#include "imaging/RowFixtures.h"

#include <QtGlobal>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace fixtures {
namespace {

// Serves as both libpng's io pointer and its error pointer: the write callback appends to bytes,
// and the error callback jumps to jump.
struct PngOut {
    QByteArray bytes;
    std::jmp_buf jump;
};

// Each chunk libpng emits is appended, so the whole PNG builds up in bytes.
void pngWrite(png_structp png, png_bytep data, size_t n)
{
    static_cast<PngOut*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), qsizetype(n));
}
// Nothing is buffered outside bytes, so a flush has nothing to do.
void pngFlush(png_structp) {}
// Never returns to libpng; the jump lands in writePng's setjmp, which then returns false.
[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    std::longjmp(static_cast<PngOut*>(png_get_error_ptr(png))->jump, 1);
}

// pub must stay the first member, because cinfo->err points at pub and jpegError casts that
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
[[noreturn]] void jpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Runs `write` with libpng's error trap set; false if libpng gave up.
bool writePng(PngOut* out, png_structp png, png_infop info, const std::function<void()>& write)
{
    // setjmp returns 0 when first called and nonzero once pngError jumps back here.
    if (setjmp(out->jump))
        return false;
    (void)png;
    (void)info;
    write();
    return true;
}

} // namespace

QByteArray pngRows(int width, int height, int colourType, int depth, const RowFiller& row,
                   bool interlaced, const QList<QRgb>& palette)
{
    // Samples per pixel by PNG colour type: 2 is RGB (3), 4 is grey and alpha (2), 6 is RGBA (4),
    // and grey or palette is 1. Bits are rounded up to whole bytes: width 10, grey, depth 1 gives
    // (10+7)/8 = 2 bytes; width 3, RGB, depth 16 gives 144 bits, or 18 bytes.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(depth) + 7) / 8;
    PngOut out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, pngError, nullptr);
    png_infop info = png_create_info_struct(png);
    // Adam7 output makes seven passes over the image, so an interlaced picture needs every row up
    // front; otherwise a single row buffer is refilled for each row.
    std::vector<png_byte> buffer(interlaced ? rowBytes * size_t(height) : rowBytes);
    std::vector<png_bytep> rows;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (QRgb c : palette) {
        colours.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        alphas.push_back(png_byte(qAlpha(c)));
    }
    // Palette entries missing from tRNS count as opaque, so trailing 255s are dropped; an
    // all-opaque palette gets no tRNS chunk at all.
    while (!alphas.empty() && alphas.back() == 255)
        alphas.pop_back();
    if (interlaced) {
        for (int y = 0; y < height; ++y) {
            rows.push_back(buffer.data() + rowBytes * size_t(y));
            row(y, rows.back());
        }
    }
    const bool ok = writePng(&out, png, info, [&] {
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        // Fastest compression, since these files are made for tests.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colourType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!colours.empty())
            png_set_PLTE(png, info, colours.data(), int(colours.size()));
        if (!alphas.empty())
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        png_write_info(png, info);
        if (interlaced) {
            png_write_image(png, rows.data());
        } else {
            for (int y = 0; y < height; ++y) {
                row(y, buffer.data());
                png_write_row(png, buffer.data());
            }
        }
        png_write_end(png, info);
    });
    // Runs on both the success and the failure path.
    png_destroy_write_struct(&png, &info);
    return ok ? out.bytes : QByteArray();
}

static std::vector<jpeg_scan_info> manyScans()
{
    std::vector<jpeg_scan_info> scans;
    // A one-component scan carries component c; otherwise it carries components 0..comps-1. Ss..Se
    // is the coefficient range and Ah/Al the successive-approximation bits.
    auto add = [&](int comps, int ss, int se, int ah, int al, int c) {
        jpeg_scan_info s{};
        s.comps_in_scan = comps;
        for (int i = 0; i < comps; ++i)
            s.component_index[i] = comps == 1 ? c : i;
        s.Ss = ss;
        s.Se = se;
        s.Ah = ah;
        s.Al = al;
        scans.push_back(s);
    };
    // DC of all three components goes in three steps, bits from 2 up, then bit 1, then bit 0.
    // Every AC coefficient k of each component then follows the same three steps: 3 + 3·63·3 = 570
    // scans.
    add(3, 0, 0, 0, 2, 0);
    add(3, 0, 0, 2, 1, 0);
    add(3, 0, 0, 1, 0, 0);
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k) {
            add(1, k, k, 0, 2, c);
            add(1, k, k, 2, 1, c);
            add(1, k, k, 1, 0, c);
        }
    return scans;
}

static QByteArray encodeJpeg(int width, int height, const RowFiller& row, bool progressive, bool full444,
                             int quality, const std::vector<jpeg_scan_info>* script);

QByteArray jpegManyScans(int width, int height)
{
    // Static, because scan_info points into this vector while compression runs.
    static const std::vector<jpeg_scan_info> script = manyScans();
    return encodeJpeg(width, height, markedRows(width, height), true, true, 90, &script);
}

QByteArray jpegRows(int width, int height, const RowFiller& row, bool progressive, bool full444, int quality)
{
    return encodeJpeg(width, height, row, progressive, full444, quality, nullptr);
}

static QByteArray encodeJpeg(int width, int height, const RowFiller& row, bool progressive, bool full444,
                             int quality, const std::vector<jpeg_scan_info>* script)
{
    struct State {
        jpeg_compress_struct cinfo;
        JpegError err;
        unsigned char* data = nullptr;
        unsigned long size = 0;
    };
    State s{};
    // One RGB row at 3 bytes a pixel, refilled for every scanline.
    std::vector<unsigned char> buffer(size_t(width) * 3);
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = jpegError;
    jpeg_create_compress(&s.cinfo);
    // volatile keeps its value well defined after a longjmp.
    volatile bool ok = false;
    if (!setjmp(s.err.jump)) {
        jpeg_mem_dest(&s.cinfo, &s.data, &s.size);
        s.cinfo.image_width = JDIMENSION(width);
        s.cinfo.image_height = JDIMENSION(height);
        s.cinfo.input_components = 3;
        s.cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&s.cinfo);
        jpeg_set_quality(&s.cinfo, quality, TRUE);
        // Chroma keeps factor 1, so a luma factor of 2 gives 4:2:0 and a factor of 1 gives 4:4:4.
        const int sampling = full444 ? 1 : 2;
        s.cinfo.comp_info[0].h_samp_factor = sampling;
        s.cinfo.comp_info[0].v_samp_factor = sampling;
        // An explicit scan script takes precedence over the progressive flag.
        if (script) {
            s.cinfo.scan_info = script->data();
            s.cinfo.num_scans = int(script->size());
        } else if (progressive) {
            jpeg_simple_progression(&s.cinfo);
        }
        // The picture may be larger than libjpeg's default memory cap for its coefficients.
        s.cinfo.mem->max_memory_to_use = 4000L << 20;
        jpeg_start_compress(&s.cinfo, TRUE);
        while (s.cinfo.next_scanline < s.cinfo.image_height) {
            row(int(s.cinfo.next_scanline), buffer.data());
            JSAMPROW r = buffer.data();
            jpeg_write_scanlines(&s.cinfo, &r, 1);
        }
        jpeg_finish_compress(&s.cinfo);
        ok = true;
    }
    jpeg_destroy_compress(&s.cinfo);
    // jpeg_mem_dest allocates the output with malloc, so the bytes are copied out and then freed.
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(s.data), qsizetype(s.size)) : QByteArray();
    std::free(s.data);
    return bytes;
}

RowFiller markedRows(int width, int height, int bytesPerSample)
{
    return [=](int y, unsigned char* out) {
        // The mark covers at least one row and one pixel. For 600 x 400, rows 0..99 are red for x
        // < 150. With 2 bytes a sample each value is written twice (0xFFFF or 0x0000), so byte
        // order does not matter.
        const int markEnd = y < qMax(1, height / 4) ? qMax(1, width / 4) : 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const unsigned char v = (c == 0 || x >= markEnd) ? 0xFF : 0x00;
                for (int b = 0; b < bytesPerSample; ++b)
                    *out++ = v;
            }
        }
    };
}

RowFiller photoRows(int width, int height, unsigned seed)
{
    return [=](int y, unsigned char* out) {
        // Each row seeds its own generator, so a row's content does not depend on which rows were
        // filled before it. The noise n falls in -45..44.
        quint32 state = seed * 2654435761u + quint32(y) * 40503u + 1u;
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int n = int((state >> 16) % 90) - 45;
            const double fx = double(x) / width;
            // These sums can fall outside 0..255 and are clamped below.
            const int r = int(128 + 100 * std::sin(fx * 17 + fy * 3)) + n;
            const int g = int(128 + 90 * std::cos(fy * 23 - fx * 5)) + n / 2;
            const int b = int(128 + 80 * std::sin((fx + fy) * 31)) - n;
            *out++ = uchar(qBound(0, r, 255));
            *out++ = uchar(qBound(0, g, 255));
            *out++ = uchar(qBound(0, b, 255));
        }
    };
}

} // namespace fixtures
