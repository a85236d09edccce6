#pragma once
// Reduces a picture to a smaller size while its rows arrive from a decoder, so that the full
// picture is never held in memory: the peak follows the reduced size, not the stored one.
//
// Each output pixel is the mean of the source area it covers (a box filter with fractional
// coverage at its edges), which keeps every source pixel's share exact and does not alias.
// Pixels are 4 bytes each (RGBX, or RGBA with premultiplied alpha so that the colour of a
// transparent pixel does not bleed into its neighbours). Weights are in 1/128 steps and the
// vertical sums in 16 bits, so both passes run eight or sixteen channels per SSE2 instruction.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace imaging::detail {

class RowReducer {
public:
    // `target` no larger than `source` in either edge, both non-empty. `format` is a 4-byte
    // format (RGBX8888, RGBA8888_Premultiplied). When target == source the rows go straight
    // into the image. Check isNull() afterwards: the image may not be allocated.
    RowReducer(QSize source, QSize target, QImage::Format format);

    bool isNull() const { return m_image.isNull(); }
    // Where the next source row goes: source.width() * 4 bytes.
    uchar* row();
    // Takes in the row just written at row().
    void rowDone();
    // Source rows taken in so far.
    int rowsDone() const { return m_sourceRow; }
    // The reduced picture, complete once every source row is done.
    QImage take() { return std::move(m_image); }

private:
    void accumulate(const uchar* source, int weight, bool first);
    void emitRow(int y);

    QSize m_source, m_target;
    QImage m_image;
    int m_sourceRow = 0;
    bool m_identity = false;

    // Vertical: the boundaries of the source rows in 1/128ths of an output row.
    std::vector<int> m_rowEdge; // source.height() + 1 entries
    std::vector<uint8_t> m_rowBuffer;  // one source row, padded for whole-vector reads
    std::vector<int16_t> m_sums;       // the output row being summed, source width, padded
    bool m_sumsFresh = true;           // the next source row sets m_sums instead of adding

    // Horizontal: for output pixel x, its first source pixel and m_taps weights (pairs packed
    // in 32 bits for pmaddwd).
    int m_taps = 2; // even
    std::vector<int> m_firstPixel;
    std::vector<uint32_t> m_weightPairs; // target width * m_taps / 2
};

} // namespace imaging::detail
