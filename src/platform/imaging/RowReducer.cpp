#include "platform/imaging/RowReducer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::detail {
namespace {

constexpr int kUnit = 128; // weights of one output pixel sum to this

// Where the boundaries of `source` cells fall on a grid of `target` cells, in 1/kUnit of a
// target cell; rounded once per boundary so that the shares of every target cell sum to kUnit.
std::vector<int> cellEdges(int source, int target)
{
    std::vector<int> edges(size_t(source) + 1);
    for (int i = 0; i <= source; ++i)
        edges[size_t(i)] = int((qint64(i) * target * kUnit + source / 2) / source);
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
    m_rowEdge = cellEdges(source.height(), target.height());

    // Horizontal taps: the source pixels whose cells overlap each output cell.
    const std::vector<int> colEdge = cellEdges(sw, tw);
    std::vector<int> first(static_cast<size_t>(tw)), last(static_cast<size_t>(tw));
    for (int x = 0, i = 0; x < tw; ++x) {
        while (colEdge[size_t(i) + 1] <= x * kUnit)
            ++i;
        first[size_t(x)] = i;
        int j = i;
        while (j + 1 < sw && colEdge[size_t(j) + 1] < (x + 1) * kUnit)
            ++j;
        last[size_t(x)] = j;
    }
    int maxTaps = 1;
    for (int x = 0; x < tw; ++x)
        maxTaps = std::max(maxTaps, last[size_t(x)] - first[size_t(x)] + 1);
    m_taps = (maxTaps + 1) & ~1;
    m_firstPixel = std::move(first);
    m_weightPairs.assign(size_t(tw) * size_t(m_taps / 2), 0);
    for (int x = 0; x < tw; ++x) {
        const int lo = x * kUnit, hi = (x + 1) * kUnit;
        for (int k = 0; k <= last[size_t(x)] - m_firstPixel[size_t(x)]; ++k) {
            const int i = m_firstPixel[size_t(x)] + k;
            const int w = std::max(0, std::min(hi, colEdge[size_t(i) + 1]) - std::max(lo, colEdge[size_t(i)]));
            uint32_t& pair = m_weightPairs[size_t(x) * size_t(m_taps / 2) + size_t(k / 2)];
            pair |= uint32_t(w) << (k % 2 ? 16 : 0);
        }
    }
    // The sums are read a whole tap group past the last pixel and 16 channels at a time.
    const size_t channels = size_t(sw) * 4;
    const size_t padded = (channels + 15) / 16 * 16 + size_t(m_taps) * 4;
    m_rowBuffer.assign(padded, 0);
    m_sums.assign(padded, 0);
}

uchar* RowReducer::row()
{
    return m_identity ? m_image.scanLine(m_sourceRow) : m_rowBuffer.data();
}

void RowReducer::rowDone()
{
    if (m_sourceRow >= m_source.height())
        return;
    const int j = m_sourceRow++;
    if (m_identity)
        return;
    const int start = m_rowEdge[size_t(j)], end = m_rowEdge[size_t(j) + 1];
    const int y = start / kUnit;
    const int boundary = (y + 1) * kUnit;
    if (end < boundary) {
        if (end > start)
            accumulate(m_rowBuffer.data(), end - start, m_sumsFresh);
        m_sumsFresh = m_sumsFresh && end == start;
        return;
    }
    accumulate(m_rowBuffer.data(), boundary - start, m_sumsFresh);
    emitRow(y);
    m_sumsFresh = true;
    if (end > boundary) {
        accumulate(m_rowBuffer.data(), end - boundary, true);
        m_sumsFresh = false;
    }
}

void RowReducer::accumulate(const uchar* source, int weight, bool first)
{
    const size_t channels = size_t(m_source.width()) * 4;
    int16_t* sums = m_sums.data();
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
        sums[i] = int16_t((first ? 0 : sums[i]) + source[i] * weight);
#endif
}

void RowReducer::emitRow(int y)
{
    if (y >= m_target.height())
        return;
    uchar* out = m_image.scanLine(y);
    const int16_t* sums = m_sums.data();
    const int pairs = m_taps / 2;
    const uint32_t* weights = m_weightPairs.data();
    const int tw = m_target.width();
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(1 << 13);
    for (int x = 0; x < tw; ++x, weights += pairs) {
        const int16_t* p = sums + size_t(m_firstPixel[size_t(x)]) * 4;
        __m128i acc = round;
        for (int k = 0; k < pairs; ++k, p += 8) {
            // Two neighbouring pixels' channels interleaved: c0 of one, c0 of the other, ...
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i both = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(both, _mm_set1_epi32(int(weights[k]))));
        }
        acc = _mm_srai_epi32(acc, 14);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, acc), acc);
        const int pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + 4 * x, &pixel, 4);
    }
#else
    for (int x = 0; x < tw; ++x, weights += pairs) {
        const int16_t* p = sums + size_t(m_firstPixel[size_t(x)]) * 4;
        int acc[4] = {1 << 13, 1 << 13, 1 << 13, 1 << 13};
        for (int k = 0; k < pairs; ++k, p += 8) {
            const int w0 = int(weights[k] & 0xFFFF), w1 = int(weights[k] >> 16);
            for (int c = 0; c < 4; ++c)
                acc[c] += p[c] * w0 + p[4 + c] * w1;
        }
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = uchar(std::clamp(acc[c] >> 14, 0, 255));
    }
#endif
}

} // namespace imaging::detail
