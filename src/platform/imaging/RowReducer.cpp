#include "platform/imaging/RowReducer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::detail {
namespace {

// The weights of one output pixel sum to this: vertically 256, so that a sum of 8-bit samples
// fills 16 bits (at most 255 * 256); horizontally 128, applied as (sum * weight * 512) >> 16
// with pmulhuw, which keeps the result in 16 bits as well.
constexpr int kRowUnit = 256;
constexpr int kColumnUnit = 128;

// Where the boundaries of `source` cells fall on a grid of `target` cells, in 1/unit of a
// target cell; rounded once per boundary so that the shares of every target cell sum to unit.
std::vector<int> cellEdges(int source, int target, int unit)
{
    std::vector<int> edges(size_t(source) + 1);
    for (int i = 0; i <= source; ++i)
        edges[size_t(i)] = int((qint64(i) * target * unit + source / 2) / source);
    return edges;
}

} // namespace

RowReducer::RowReducer(QSize source, QSize target, QImage::Format format)
    : m_source(source), m_target(target)
{
    if (source.isEmpty() || target.isEmpty() || target.width() > source.width()
        || target.height() > source.height())
        return;
    m_image = QImage(target, format);
    if (m_image.isNull())
        return;
    m_identity = target == source;
    if (m_identity)
        return;

    const int sw = source.width(), tw = target.width();
    m_rowEdge = cellEdges(source.height(), target.height(), kRowUnit);

    // Horizontal taps: the source pixels whose cells overlap each output cell.
    const std::vector<int> colEdge = cellEdges(sw, tw, kColumnUnit);
    std::vector<int> first(static_cast<size_t>(tw)), last(static_cast<size_t>(tw));
    for (int x = 0, i = 0; x < tw; ++x) {
        while (colEdge[size_t(i) + 1] <= x * kColumnUnit)
            ++i;
        first[size_t(x)] = i;
        int j = i;
        while (j + 1 < sw && colEdge[size_t(j) + 1] < (x + 1) * kColumnUnit)
            ++j;
        last[size_t(x)] = j;
    }
    m_taps = 1;
    for (int x = 0; x < tw; ++x)
        m_taps = std::max(m_taps, last[size_t(x)] - first[size_t(x)] + 1);
    // Output pixels go in pairs, four to a store: pad with pixels of no weight.
    const int padded = (tw + 3) / 4 * 4;
    m_firstPixel.assign(size_t(padded), first[size_t(tw) - 1]);
    std::copy(first.begin(), first.end(), m_firstPixel.begin());
    // For each pair of output pixels and each tap, the weights of both as eight 16-bit lanes.
    m_weights.assign(size_t(padded / 2) * size_t(m_taps) * 8, 0);
    for (int x = 0; x < tw; ++x) {
        const int lo = x * kColumnUnit, hi = (x + 1) * kColumnUnit;
        for (int k = 0; k <= last[size_t(x)] - first[size_t(x)]; ++k) {
            const int i = first[size_t(x)] + k;
            const int w = std::max(0, std::min(hi, colEdge[size_t(i) + 1]) - std::max(lo, colEdge[size_t(i)]));
            uint16_t* lanes = m_weights.data() + (size_t(x / 2) * size_t(m_taps) + size_t(k)) * 8 + (x % 2) * 4;
            std::fill(lanes, lanes + 4, uint16_t(std::min(65535, w * 512)));
        }
    }
    // The sums are read whole pixels past the last tap and 16 channels at a time.
    const size_t channels = size_t(sw) * 4;
    m_sums.assign((channels + 15) / 16 * 16 + size_t(m_taps) * 4, 0);
    m_stride = (channels + 15) / 16 * 16;
    // A thread pays for itself from about a megapixel; its ring of strips is kept small (a
    // very wide picture is reduced row by row on the decoder's thread instead).
    m_threaded = qint64(sw) * source.height() >= (1 << 20)
        && m_stride * kStrips * kStripRows <= size_t(16) << 20;
    m_strips.assign(m_stride * (m_threaded ? kStrips * kStripRows : 1) + 16, 0);
    if (m_threaded) {
        try {
            m_thread = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            m_threaded = false; // no thread to be had: reduce on this one
        }
    }
}

RowReducer::~RowReducer() { finish(); }

QImage RowReducer::take()
{
    finish();
    return std::move(m_image);
}

void RowReducer::finish()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true; // after the strips already published
    }
    m_changed.notify_all();
    m_thread.join();
}

void RowReducer::work()
{
    for (;;) {
        int slot, rows;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_consumed < m_published || m_stop; });
            if (m_consumed == m_published)
                return;
            slot = int(m_consumed % kStrips);
            rows = m_stripRows[slot];
        }
        const uint8_t* strip = m_strips.data() + m_stride * size_t(slot * kStripRows);
        for (int i = 0; i < rows; ++i)
            reduceRow(strip + m_stride * size_t(i));
        {
            std::lock_guard lock(m_mutex);
            ++m_consumed;
        }
        m_changed.notify_all();
    }
}

uchar* RowReducer::row()
{
    if (m_identity)
        return m_image.scanLine(qMin(m_sourceRow, m_source.height() - 1));
    if (m_stripRow == 0 && m_threaded) {
        // Wait for the strip to be free: the reducer is a whole ring behind.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_published - m_consumed < kStrips; });
    }
    const int slot = int(m_published % kStrips);
    return m_strips.data() + m_stride * size_t(slot * kStripRows + m_stripRow);
}

void RowReducer::rowDone()
{
    if (m_sourceRow >= m_source.height())
        return;
    ++m_sourceRow;
    if (m_identity)
        return;
    if (!m_threaded) {
        // One row buffer, reduced at once while it is in the cache.
        reduceRow(m_strips.data());
        return;
    }
    ++m_stripRow;
    if (m_stripRow == kStripRows || m_sourceRow == m_source.height())
        publishStrip();
}

void RowReducer::publishStrip()
{
    const int slot = int(m_published % kStrips);
    const int rows = std::exchange(m_stripRow, 0);
    {
        std::lock_guard lock(m_mutex);
        m_stripRows[slot] = rows;
        ++m_published;
    }
    m_changed.notify_all();
}

void RowReducer::reduceRow(const uchar* source)
{
    const int j = m_reducedRow++;
    const int start = m_rowEdge[size_t(j)], end = m_rowEdge[size_t(j) + 1];
    const int y = start / kRowUnit;
    const int boundary = (y + 1) * kRowUnit;
    if (end < boundary) {
        if (end > start)
            accumulate(source, end - start, m_sumsFresh);
        m_sumsFresh = m_sumsFresh && end == start;
        return;
    }
    accumulate(source, boundary - start, m_sumsFresh);
    emitRow(y);
    m_sumsFresh = true;
    if (end > boundary) {
        accumulate(source, end - boundary, true);
        m_sumsFresh = false;
    }
}

void RowReducer::accumulate(const uchar* source, int weight, bool first)
{
    const size_t channels = size_t(m_source.width()) * 4;
    uint16_t* sums = m_sums.data();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(int16_t(weight));
    for (size_t i = 0; i < channels; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), w);
        auto* out = reinterpret_cast<__m128i*>(sums + i);
        if (!first) {
            lo = _mm_add_epi16(lo, _mm_loadu_si128(out));
            hi = _mm_add_epi16(hi, _mm_loadu_si128(out + 1));
        }
        _mm_storeu_si128(out, lo);
        _mm_storeu_si128(out + 1, hi);
    }
#else
    for (size_t i = 0; i < channels; ++i)
        sums[i] = uint16_t((first ? 0 : sums[i]) + source[i] * weight);
#endif
}

namespace {

#if defined(__SSE2__)
// Two output pixels (x, x + 1): their taps' 16-bit sums times the weights, high halves
// added up, then rounded to 8 bits in 16-bit lanes. Taps > 0 fixes the count at compile time.
template <int Taps>
inline __m128i weighPair(const uint16_t* sums, const int* first, const uint16_t* weights, int taps)
{
    const int n = Taps > 0 ? Taps : taps;
    const uint16_t* a = sums + size_t(first[0]) * 4;
    const uint16_t* b = sums + size_t(first[1]) * 4;
    __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4 * k));
        const __m128i both = _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(b + 4 * k)));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * k));
        acc = _mm_add_epi16(acc, _mm_mulhi_epu16(both, w));
    }
    // Each tap's product was truncated; the extra 1 evens that out on average.
    return _mm_srli_epi16(_mm_adds_epu16(acc, _mm_set1_epi16(129)), 8);
}

template <int Taps>
void weighRow(const uint16_t* sums, const int* first, const uint16_t* weights, int taps, uchar* out, int width)
{
    const size_t pairStep = size_t(taps) * 8;
    auto pair = [&](int x) { return weighPair<Taps>(sums, first + x, weights + size_t(x / 2) * pairStep, taps); };
    int x = 0;
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(pair(x), pair(x + 2)));
    if (x < width) {
        alignas(16) uchar last[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(last), _mm_packus_epi16(pair(x), pair(x + 2)));
        std::memcpy(out + 4 * x, last, size_t(width - x) * 4);
    }
}
#endif

} // namespace

void RowReducer::emitRow(int y)
{
    if (y >= m_target.height())
        return;
    uchar* out = m_image.scanLine(y);
    const uint16_t* sums = m_sums.data();
    const uint16_t* weights = m_weights.data();
    const int* first = m_firstPixel.data();
    const int tw = m_target.width();
#if defined(__SSE2__)
    switch (m_taps) {
    case 1: weighRow<1>(sums, first, weights, m_taps, out, tw); break;
    case 2: weighRow<2>(sums, first, weights, m_taps, out, tw); break;
    case 3: weighRow<3>(sums, first, weights, m_taps, out, tw); break;
    default: weighRow<0>(sums, first, weights, m_taps, out, tw); break;
    }
#else
    for (int x = 0; x < tw; ++x) {
        const uint16_t* p = sums + size_t(first[x]) * 4;
        const uint16_t* w = weights + size_t(x / 2) * size_t(m_taps) * 8 + (x % 2) * 4;
        unsigned acc[4] = {};
        for (int k = 0; k < m_taps; ++k)
            for (int c = 0; c < 4; ++c)
                acc[c] += (unsigned(p[4 * k + c]) * w[8 * k]) >> 16;
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = uchar(std::min(255u, (std::min(65535u, acc[c] + 129)) >> 8));
    }
#endif
}

} // namespace imaging::detail
