#pragma once
// Reduces a picture to a smaller size while its rows arrive from a decoder, so that the full
// picture is never held in memory: the peak follows the reduced size, not the stored one.
//
// Each output pixel is the mean of the source area it covers (a box filter with fractional
// coverage at its edges), which keeps every source pixel's share exact and does not alias.
// Pixels are 4 bytes each (RGBX, or RGBA with premultiplied alpha so that the colour of a
// transparent pixel does not bleed into its neighbours). Rows are summed first (weights in
// 1/256 steps, sums in 16 bits, sixteen channels per SSE2 instruction), then each output row's
// sums across (weights in 1/128 steps, two output pixels per instruction).
//
// For a large picture the reduction runs on a thread of its own, a strip of rows behind the
// decoder, so that the two overlap where a second core is free: reducing then adds next to
// nothing to the time of a decode.
#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging::detail {

class RowReducer {
public:
    // `target` no larger than `source` in either edge, both non-empty. `format` is a 4-byte
    // format (RGBX8888, RGBA8888_Premultiplied). When target == source the rows go straight
    // into the image. Check isNull() afterwards: the image may not be allocated.
    RowReducer(QSize source, QSize target, QImage::Format format);
    // Stops the reducing thread, if any; a picture not taken is dropped.
    ~RowReducer();
    RowReducer(const RowReducer&) = delete;
    RowReducer& operator=(const RowReducer&) = delete;

    bool isNull() const { return m_image.isNull(); }
    // Where the next source row goes: source.width() * 4 bytes.
    uchar* row();
    // Takes in the row just written at row().
    void rowDone();
    // The reduced picture, once every source row is done.
    QImage take();

private:
    static constexpr int kStrips = 4, kStripRows = 8;

    void reduceRow(const uchar* source);
    void publishStrip();
    void work();
    void finish(); // the strips published so far reduced, the thread ended
    void accumulate(const uchar* source, int weight, bool first);
    void emitRow(int y);

    QSize m_source, m_target;
    QImage m_image;
    bool m_identity = false;
    int m_sourceRow = 0;  // rows written by the decoder
    int m_reducedRow = 0; // rows reduced

    // Rows waiting to be reduced: a ring of strips, each kStripRows rows padded for whole-vector
    // reads. The decoder fills strip m_published % kStrips; the reducer empties the oldest.
    std::vector<uint8_t> m_strips;
    size_t m_stride = 0;
    int m_stripRow = 0; // rows of the strip being filled
    bool m_threaded = false;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_published = 0, m_consumed = 0; // strips
    int m_stripRows[kStrips] = {};
    bool m_stop = false;

    // Vertical: the boundaries of the source rows in 1/128ths of an output row.
    std::vector<int> m_rowEdge; // source.height() + 1 entries
    std::vector<uint16_t> m_sums;      // the output row being summed, source width, padded
    bool m_sumsFresh = true;           // the next source row sets m_sums instead of adding

    // Horizontal: for output pixel x, its first source pixel, and for each pair of output
    // pixels m_taps groups of eight 16-bit weights (four lanes each), times 512.
    int m_taps = 1;
    std::vector<int> m_firstPixel;  // target width rounded up to 4
    std::vector<uint16_t> m_weights;
};

} // namespace imaging::detail
