#include "engines/CLcdDetectionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Grey steps sharper than this count as an edge.
constexpr int kEdgeStep = 20;
// After a failing pixel the scan skips this many further pixels.
constexpr int kSkip = 10;

inline bool sharpStep(const uchar* g, int a, int b) {
    return std::abs(static_cast<int>(g[a]) - static_cast<int>(g[b])) > kEdgeStep;
}

// Marks pixels whose row has a sharp left-right step both 7 pixels out and
// next door. A run of marks that ends loses its last 10 rows, so only edges
// that go on past where the scan picks up again keep their tail.
void markLeftRightGreySteps(const uchar* g, int W, int H, std::vector<uchar>& marks) {
    if (!(W - 7 > 7 && H > 1)) return;
    for (int x = 7; x <= W - 8; ++x) {
        int y = 1;
        while (y < H) {
            const int p = y * W + x;
            if (sharpStep(g, p - 7, p + 7) && sharpStep(g, p - 1, p + 1)) {
                marks[p] = 1;
                y += 1;
                continue;
            }
            if (marks[(y - 1) * W + x]) {
                for (int r = std::max(y - kSkip, 0); r <= y; ++r) marks[r * W + x] = 0;
            }
            y += kSkip + 1;
        }
    }
}

// The same along the rows, for top-bottom steps.
void markTopBottomGreySteps(const uchar* g, int W, int H, std::vector<uchar>& marks) {
    if (!(H > 14)) return;
    for (int y = 7; y <= H - 8; ++y) {
        const uchar* row = g + y * W;
        uchar* mrow = marks.data() + y * W;
        int c = 0;
        while (c < W) {
            if (sharpStep(row, c - 7 * W, c + 7 * W) && sharpStep(row, c - W, c + W)) {
                mrow[c] = 1;
                c += 1;
                continue;
            }
            // Column 0 has no left neighbour in this row.
            if (c > 0 && mrow[c - 1]) {
                for (int k = std::max(c - kSkip, 0); k <= c; ++k) mrow[k] = 0;
            }
            c += kSkip + 1;
        }
    }
}

// Running mark counts that answer "does this line hold a mark between a and
// b" with two lookups, however wide the window: per row, the marks left of
// every column (W + 1 entries a row); per column, the marks above every row
// (H + 1 rows of W entries, so a window of rows is compared row against row).
// The 16-bit counts wrap on lines of 65536 pixels or more, yet the answers
// stay exact at any size: the difference of two counts modulo 65536 is the
// number of marks in the window modulo 65536, and every window asked about
// is at most 20 pixels long, so that number is below 65536 and is non-zero
// exactly when the window holds a mark.
struct MarkCounts {
    std::vector<uint16_t> leftOf;  // H rows of W + 1
    std::vector<uint16_t> above;   // H + 1 rows of W
    bool usable = false;           // an empty image has no marks to count

    MarkCounts(const std::vector<uchar>& vertical, const std::vector<uchar>& horizontal, int W, int H) {
        if (W <= 0 || H <= 0) return;
        usable = true;
        const size_t w = static_cast<size_t>(W);
        leftOf.resize((w + 1) * H);
        for (int y = 0; y < H; ++y) {
            const uchar* m = vertical.data() + y * w;
            uint16_t* c = leftOf.data() + y * (w + 1);
            uint16_t sum = 0;
            c[0] = 0;
            for (int x = 0; x < W; ++x) {
                sum = static_cast<uint16_t>(sum + m[x]);
                c[x + 1] = sum;
            }
        }
        above.resize(w * (static_cast<size_t>(H) + 1));
        std::fill(above.begin(), above.begin() + W, 0);
        for (int y = 0; y < H; ++y) {
            const uchar* m = horizontal.data() + y * w;
            const uint16_t* prev = above.data() + y * w;
            uint16_t* next = above.data() + (y + 1) * w;
#pragma omp simd
            for (int x = 0; x < W; ++x) next[x] = static_cast<uint16_t>(prev[x] + m[x]);
        }
    }
};

// Rows rowBegin..rowEnd-1 that hold a mark in columns colBegin..colEnd-1
// (a window of at most 20 columns).
int rowsWithMark(const MarkCounts& counts, int W, int colBegin, int colEnd, int rowBegin, int rowEnd) {
    if (!counts.usable || colBegin >= colEnd) return 0;
    int count = 0;
    const size_t stride = static_cast<size_t>(W) + 1;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const uint16_t* c = counts.leftOf.data() + y * stride;
        count += c[colEnd] != c[colBegin];
    }
    return count;
}

// Columns colBegin..colEnd-1 that hold a mark in rows rowBegin..rowEnd-1
// (a window of at most 20 rows).
int columnsWithMark(const MarkCounts& counts, int W, int colBegin, int colEnd, int rowBegin, int rowEnd) {
    if (!counts.usable || rowBegin >= rowEnd) return 0;
    int count = 0;
    const uint16_t* top = counts.above.data() + static_cast<size_t>(rowBegin) * W;
    const uint16_t* bottom = counts.above.data() + static_cast<size_t>(rowEnd) * W;
#pragma omp simd reduction(+ : count)
    for (int x = colBegin; x < colEnd; ++x) count += bottom[x] != top[x];
    return count;
}

inline bool ratioAbove(int count, int total, float limit) {
    return static_cast<float>(count) / static_cast<float>(total) > limit;
}

// Side nearest the middle from below: the last band under `middle`.
int lastBandBelow(const std::vector<int>& bands, int middle, int none) {
    int side = none;
    for (int b : bands)
        if (b < middle) side = b;
    return side;
}

// Side nearest the middle from above: the first band at or over `middle`.
int firstBandFrom(const std::vector<int>& bands, int middle, int none) {
    for (int b : bands)
        if (b >= middle) return b;
    return none;
}

// (int)(w0 * a + w1 * b): the second product rounded, the first fused.
inline int blend(double w0, int a, double w1, int b) {
    return static_cast<int>(std::fma(w0, static_cast<double>(a), w1 * static_cast<double>(b)));
}

}  // namespace

int CLcdDetectionEngine::runLcdDetection(myMat gray, myRect_<int>& display) {
    const int W = gray.cols;
    const int H = gray.rows;
    const uchar* g = gray.data;
    const size_t pixels = (W > 0 && H > 0) ? static_cast<size_t>(W) * H : 0;

    std::vector<uchar> verticalEdges(pixels, 0);
    std::vector<uchar> horizontalEdges(pixels, 0);
    markLeftRightGreySteps(g, W, H, verticalEdges);
    markTopBottomGreySteps(g, W, H, horizontalEdges);
    const MarkCounts counts(verticalEdges, horizontalEdges, W, H);

    // Bands: 20-pixel windows every 10 pixels in which edges are frequent.
    std::vector<int> columnBands;
    columnBands.reserve(W > 0 ? W / 10 + 1 : 1);
    for (int off = 10; off - 10 < W; off += 10) {
        int count = rowsWithMark(counts, W, std::max(off - 20, 0), std::min(off, W), 0, H);
        if (ratioAbove(count, H, 0.55f)) columnBands.push_back(off - 10);
    }
    std::vector<int> rowBands;
    rowBands.reserve(H > 0 ? H / 10 + 1 : 1);
    for (int off = 10; off - 10 < H; off += 10) {
        int count = columnsWithMark(counts, W, 0, W, std::max(off - 20, 0), std::min(off, H));
        if (ratioAbove(count, W, 0.4f)) rowBands.push_back(off - 10);
    }

    // The bands nearest the middle on each side.
    int edgeLeft = lastBandBelow(columnBands, W / 2, 0);
    int edgeRight = firstBandFrom(columnBands, W / 2, W - 1);
    int edgeTop = lastBandBelow(rowBands, H / 2, 0);
    int edgeBottom = firstBandFrom(rowBands, H / 2, H - 1);

    // Too narrow or too low a panel: take the outermost bands instead.
    if (edgeRight - edgeLeft <= 149 && !columnBands.empty()) {
        edgeLeft = columnBands.front();
        edgeRight = columnBands.back();
    }
    if (edgeBottom - edgeTop <= 74 && !rowBands.empty()) {
        edgeTop = rowBands.front();
        edgeBottom = rowBands.back();
    }

    const int outerLeft = std::max(edgeLeft - 10, 0);
    const int outerRight = edgeRight + 10 < W ? edgeRight + 10 : W - 1;
    const int outerTop = std::max(edgeTop - 10, 0);
    const int outerBottom = edgeBottom + 10 < H ? edgeBottom + 10 : H - 1;

    // Refinement: move each side inward to the innermost passing window
    // within the outer 30 % of the outer box; the last pass wins.
    const int outerHeight = outerBottom - outerTop + 1;
    const int outerWidth = outerRight - outerLeft + 1;

    const int leftLimit = blend(0.7, outerLeft, 0.3, outerRight);
    for (int off = outerLeft + 10; off - 10 < leftLimit; off += 10) {
        int count = rowsWithMark(counts, W, std::max(off - 20, 0), std::min(off, W), outerTop, outerBottom);
        if (ratioAbove(count, outerHeight, 0.6f)) edgeLeft = off - 10;
    }
    const int rightLimit = blend(0.3, outerLeft, 0.7, outerRight);
    for (int off = outerRight - 11; rightLimit < off + 10; off -= 10) {
        int count = rowsWithMark(counts, W, std::max(off, 0), std::min(off + 20, W), outerTop, outerBottom);
        if (ratioAbove(count, outerHeight, 0.6f)) edgeRight = off + 10;
    }
    const int topLimit = blend(0.7, outerTop, 0.3, outerBottom);
    for (int off = outerTop + 10; off - 10 < topLimit; off += 10) {
        int count = columnsWithMark(counts, W, outerLeft, outerRight, std::max(off - 20, 0), std::min(off, H));
        if (ratioAbove(count, outerWidth, 0.45f)) edgeTop = off - 10;
    }
    const int bottomLimit = blend(0.3, outerTop, 0.7, outerBottom);
    for (int off = outerBottom - 11; bottomLimit < off + 10; off -= 10) {
        int count = columnsWithMark(counts, W, outerLeft, outerRight, std::max(off, 0), std::min(off + 20, H));
        if (ratioAbove(count, outerWidth, 0.45f)) edgeBottom = off + 10;
    }

    int x, xEnd;
    if (edgeRight - edgeLeft > 149) {
        x = std::max(edgeLeft - 10, outerLeft);
        xEnd = std::min(edgeRight + 10, outerRight);
    } else {
        x = outerLeft;
        xEnd = outerRight;
    }
    int t, yEnd;
    if (edgeBottom - edgeTop > 74) {
        t = edgeTop;
        yEnd = std::min(edgeBottom + 10, outerBottom);
    } else {
        t = outerTop;
        yEnd = outerBottom;
    }
    // Room above the top side for the panel's own upper margin.
    int y;
    if (t - 10 >= outerTop && t <= 30)
        y = 0;
    else if (t - 10 >= outerTop)
        y = t - 30;
    else if (outerTop > 20)
        y = outerTop - 20;
    else
        y = 0;

    display.x = x;
    display.y = y;
    display.width = xEnd - x;
    display.height = yEnd - y;
    return 0;
}
