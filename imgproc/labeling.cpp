#include "imgproc/labeling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "image/allocation.h"
#include "imgproc/label_runs.h"

namespace {

size_t pixelCount(int W, int H) { return static_cast<size_t>(W) * static_cast<size_t>(H); }

// First and last index along one box line that carry `label`. A line
// without such a pixel, which only a label partly painted over by another
// one can have, gets first = 1 and last = 0: extent 0.
void columnEnds(const int* labels, int W, int x, int minY, int maxY, int label, int& first, int& last) {
    first = minY;
    while (first <= maxY && labels[static_cast<size_t>(first) * W + x] != label) ++first;
    if (first > maxY) {
        first = 1;
        last = 0;
        return;
    }
    last = maxY;
    while (labels[static_cast<size_t>(last) * W + x] != label) --last;
}

void rowEnds(const int* labels, int W, int y, int minX, int maxX, int label, int& first, int& last) {
    const int* row = labels + static_cast<size_t>(y) * W;
    first = minX;
    while (first <= maxX && row[first] != label) ++first;
    if (first > maxX) {
        first = 1;
        last = 0;
        return;
    }
    last = maxX;
    while (row[last] != label) --last;
}

// Root of `index`, halving the path on the way. The links of the
// labelling only ever join roots, so shortcuts leave every root, and hence
// the numbering, as the plain walk of find has it.
inline int rootOf(int* parent, int index) {
    while (parent[index] != index) {
        parent[index] = parent[parent[index]];
        index = parent[index];
    }
    return index;
}

int extentOf(const int* first, const int* last, int k) { return last[k] - first[k] + 1; }

// The walks of columnEnds and rowEnds cost up to the box's area, which for
// a label much sparser than its box (a long staircase, a ring) is far more
// than its pixels; such boxes can overlap in numbers (parallel diagonal
// lines), so the walks would grow faster than the image. The ends of those
// labels are instead gathered in one sweep over the image, run by run, into
// a slice of one column entry and one row entry per box line each.
class SparseLabelEnds {
public:
    void measure(const int* labels, int W, int H, int n, const int* minX, const int* minY, const int* width,
                 const int* height, const int* area) {
        size_t columns = 0, rows = 0;
        for (int i = 1; i <= n; ++i) {
            // Walking costs at most twice the box area; a box up to eight
            // times the label's area is walked. A connected label spans at
            // most twice its area in box lines, so the slices stay within
            // four entries a labelled pixel; one painted over so much that it
            // spans more is walked too.
            const long long box = static_cast<long long>(width[i]) * height[i];
            const long long lines = static_cast<long long>(width[i]) + height[i];
            if (area[i] <= 0 || box <= 8LL * area[i] || lines > 4LL * area[i]) continue;
            if (columnAt_.empty()) {
                columnAt_.assign(static_cast<size_t>(n) + 1, kNone);
                rowAt_.assign(static_cast<size_t>(n) + 1, kNone);
            }
            columnAt_[i] = columns;
            rowAt_[i] = rows;
            columns += static_cast<size_t>(width[i]);
            rows += static_cast<size_t>(height[i]);
        }
        if (columnAt_.empty()) return;
        columnFirst_.assign(columns, -1);
        columnLast_.assign(columns, -1);
        rowFirst_.assign(rows, -1);
        rowLast_.assign(rows, -1);
        for (int y = 0; y < H; ++y) {
            const int* row = labels + static_cast<size_t>(y) * W;
            for (int x = 0; x < W;) {
                const int L = row[x];
                const int end = labelRunEnd(row, x, W);
                if (L >= 1 && L <= n && columnAt_[L] != kNone) {
                    const size_t c = columnAt_[L] + static_cast<size_t>(x - minX[L]);
                    for (int k = 0; k < end - x; ++k) {
                        if (columnFirst_[c + k] < 0) columnFirst_[c + k] = y;
                        columnLast_[c + k] = y;
                    }
                    const size_t r = rowAt_[L] + static_cast<size_t>(y - minY[L]);
                    if (rowFirst_[r] < 0) rowFirst_[r] = x;
                    rowLast_[r] = end - 1;
                }
                x = end;
            }
        }
    }

    bool has(int i) const { return !columnAt_.empty() && columnAt_[i] != kNone; }

    // Label i's ends into the arrays indexed by column and by row, as
    // columnEnds and rowEnds give them (first 1, last 0 on a line without
    // the label).
    void copyEnds(int i, int minX, int maxX, int minY, int maxY, int* columnFirst, int* columnLast, int* rowFirst,
                  int* rowLast) const {
        for (int x = minX; x <= maxX; ++x) {
            const size_t c = columnAt_[i] + static_cast<size_t>(x - minX);
            const bool found = columnFirst_[c] >= 0;
            columnFirst[x] = found ? columnFirst_[c] : 1;
            columnLast[x] = found ? columnLast_[c] : 0;
        }
        for (int y = minY; y <= maxY; ++y) {
            const size_t r = rowAt_[i] + static_cast<size_t>(y - minY);
            const bool found = rowFirst_[r] >= 0;
            rowFirst[y] = found ? rowFirst_[r] : 1;
            rowLast[y] = found ? rowLast_[r] : 0;
        }
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> columnAt_, rowAt_;  // slice starts, kNone for labels that are walked
    std::vector<int> columnFirst_, columnLast_, rowFirst_, rowLast_;
};

// The tail of every box measure: sizes and densities of labels 1..n from
// their boxes and areas, every label kept but the background (entry 0 gets
// size 0 and keeps its density).
void measureBoxes(int n, const int* minX, const int* minY, const int* maxX, const int* maxY, const int* area,
                  int* width, int* height, int* density, int* keep) {
    width[0] = 0;
    height[0] = 0;
    keep[0] = 0;
    for (int i = 1; i <= n; ++i) {
        width[i] = maxX[i] - minX[i] + 1;
        height[i] = maxY[i] - minY[i] + 1;
        // 64-bit so that large images cannot overflow the product.
        const long long boxArea = static_cast<long long>(width[i]) * height[i];
        density[i] = boxArea == 0 ? 0 : static_cast<int>(static_cast<long long>(area[i]) * 1024 / boxArea);
        keep[i] = 1;
    }
}

// Mean and deviation of the extents lo..hi: integer mean, and the truncated
// square root of (sum of squares) / m minus the squared integer mean.
void middleStats(const int* first, const int* last, int lo, int hi, int& mean, int& deviation) {
    const long long m = hi - lo + 1;
    long long sum = 0;
    long long sumSquares = 0;
    for (int k = lo; k <= hi; ++k) {
        const long long e = extentOf(first, last, k);
        sum += e;
        sumSquares += e * e;
    }
    const long long integerMean = sum / m;
    mean = static_cast<int>(integerMean);
    deviation = static_cast<int>(std::sqrt(static_cast<double>(sumSquares / m - integerMean * integerMean)));
}

// Every root keeps the pixel that opened it and every other provisional
// label ends under a root, so the roots are exactly the labels with pixels:
// number them in provisional order (held negated until all are numbered) and
// give the others their root's number. Returns the count.
int numberRoots(int* parent, int last) {
    for (int k = 0; k <= last; ++k) parent[k] = rootOf(parent, k);
    int n = 0;
    for (int k = 1; k <= last; ++k)
        if (parent[k] == k) parent[k] = -(++n);
    for (int k = 1; k <= last; ++k)
        if (parent[k] > 0) parent[k] = parent[parent[k]];
    for (int k = 1; k <= last; ++k) parent[k] = -parent[k];
    return n;
}

// Eight bytes at a time: true when none of them is 0.
inline bool noZeroByte(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
}

inline bool allZeroBytes(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v == 0;
}

// The next run of non-zero bytes at or after x: [start, end), or start = W.
inline void nextRun(const unsigned char* row, int W, int x, int& start, int& end) {
    while (x + 8 <= W && allZeroBytes(row + x)) x += 8;
    while (x < W && row[x] == 0) ++x;
    start = x;
    while (x + 8 <= W && noZeroByte(row + x)) x += 8;
    while (x < W && row[x] != 0) ++x;
    end = x;
}

struct Run {
    int start, end, label;  // columns [start, end), provisional label
};

// n entries set to v.
inline void fillInts(int* p, int n, int v) { std::fill(p, p + n, v); }

// 4-connectivity, run by run. A pixel-by-pixel pass would give each run the
// label of its first pixel (the up root there, or a new label) and, at every
// change of the row above along the run, join that up root to it; the runs
// of the row above that share a column with the run are exactly those
// changes, met in the same order, so the forest and hence the numbering are
// the same. Only a run's first pixel stores its provisional label until the
// final pass fills whole runs.
int labelFour(const unsigned char* binary, int* labels, int W, int H, int* parent, Run* above, Run* current,
              LabelBoxes* boxes = nullptr) {
    int last = 0;
    int aboveCount = 0;
    for (int y = 0; y < H; ++y) {
        const unsigned char* in = binary + static_cast<size_t>(y) * W;
        int* out = labels + static_cast<size_t>(y) * W;
        int count = 0;
        int a = 0;  // first run above that may still meet a run of this row
        int start, end;
        for (nextRun(in, W, 0, start, end); start < W; nextRun(in, W, end, start, end)) {
            while (a < aboveCount && above[a].end <= start) ++a;
            int chosen;
            int b = a;
            if (b < aboveCount && above[b].start <= start) {
                chosen = rootOf(parent, above[b].label);
                ++b;
            } else {
                chosen = ++last;
                parent[chosen] = chosen;
            }
            for (; b < aboveCount && above[b].start < end; ++b) {
                const int root = rootOf(parent, above[b].label);
                if (root != chosen) parent[root] = chosen;
            }
            current[count++] = Run{start, end, chosen};
            out[start] = chosen;
        }
        std::swap(above, current);
        aboveCount = count;
    }

    const int n = numberRoots(parent, last);
    int *minX = nullptr, *minY = nullptr, *maxX = nullptr, *maxY = nullptr, *area = nullptr;
    if (boxes != nullptr) {
        // The starting values of label_area_to_parameters; every label has
        // pixels, so each gets a real box.
        const size_t entries = static_cast<size_t>(n) + 1;
        boxes->n = n;
        boxes->minX.assign(entries, W - 1);
        boxes->minY.assign(entries, H - 1);
        boxes->maxX.assign(entries, 0);
        boxes->maxY.assign(entries, 0);
        boxes->area.assign(entries, 0);
        minX = boxes->minX.data();
        minY = boxes->minY.data();
        maxX = boxes->maxX.data();
        maxY = boxes->maxY.data();
        area = boxes->area.data();
    }
    long long labelled = 0;
    for (int y = 0; y < H; ++y) {
        const unsigned char* in = binary + static_cast<size_t>(y) * W;
        int* out = labels + static_cast<size_t>(y) * W;
        int x = 0;
        int start, end;
        for (nextRun(in, W, 0, start, end); start < W; nextRun(in, W, end, start, end)) {
            const int L = parent[out[start]];
            fillInts(out + x, start - x, 0);
            fillInts(out + start, end - start, L);
            x = end;
            if (boxes != nullptr) {
                area[L] += end - start;
                labelled += end - start;
                if (start < minX[L]) minX[L] = start;
                if (end - 1 > maxX[L]) maxX[L] = end - 1;
                if (y < minY[L]) minY[L] = y;
                if (y > maxY[L]) maxY[L] = y;
            }
        }
        fillInts(out + x, W - x, 0);
    }
    if (boxes != nullptr) area[0] = static_cast<int>(static_cast<long long>(W) * H - labelled);
    return n;
}

int labelEight(const unsigned char* binary, int* labels, int W, int H, int* parent) {
    int last = 0;
    for (int y = 0; y < H; ++y) {
        const unsigned char* in = binary + static_cast<size_t>(y) * W;
        int* out = labels + static_cast<size_t>(y) * W;
        const int* up = y > 0 ? out - W : nullptr;
        for (int x = 0; x < W; ++x) {
            if (in[x] == 0) {
                out[x] = 0;
                continue;
            }
            const int left = x > 0 ? rootOf(parent, out[x - 1]) : 0;
            const int above = up != nullptr ? rootOf(parent, up[x]) : 0;
            const int upLeft = up != nullptr && x > 0 ? rootOf(parent, up[x - 1]) : 0;
            const int upRight = up != nullptr && x + 1 < W ? rootOf(parent, up[x + 1]) : 0;
            const int roots[4] = {left, above, upLeft, upRight};
            int chosen = 0;
            for (int r : roots) {
                if (r == 0) continue;
                if (chosen == 0)
                    chosen = r;
                else if (r != chosen)
                    parent[r] = chosen;
            }
            if (chosen == 0) {
                chosen = ++last;
                parent[chosen] = chosen;
            }
            out[x] = chosen;
        }
    }
    const int n = numberRoots(parent, last);
    const size_t pixels = pixelCount(W, H);
    for (size_t i = 0; i < pixels; ++i) labels[i] = parent[labels[i]];
    return n;
}

}  // namespace

extern "C" {

int find(int* parent, int index) {
    while (parent[index] != index) index = parent[index];
    return index;
}

// Reads W x H bytes of `binary`; writes all W x H entries of `labels`, or
// none when the parent array cannot be allocated.
int bwlabel(const unsigned char* binary, int conn, int* labels, int W, int H) {
    if (W <= 0 || H <= 0) return 0;
    const size_t pixels = pixelCount(W, H);
    // Every pixel opens at most one provisional label, so W x H + 1 entries
    // (index 0 for background) always suffice. Only entries 0..last are
    // ever read, each after it has been written, so the array is not zeroed
    // as a whole: that would touch four bytes a pixel for nothing.
    int* parent = static_cast<int*>(quiln::allocate((pixels + 1) * sizeof(int)));
    if (parent == nullptr) return 0;
    parent[0] = 0;
    int n = 0;
    if (conn == 8) {
        n = labelEight(binary, labels, W, H, parent);
    } else {
        // A row holds at most (W + 1) / 2 runs; two rows are kept.
        const size_t rowRuns = static_cast<size_t>(W) / 2 + 1;
        Run* runs = static_cast<Run*>(quiln::allocate(2 * rowRuns * sizeof(Run)));
        if (runs == nullptr) {
            std::free(parent);
            return 0;
        }
        n = labelFour(binary, labels, W, H, parent, runs, runs + rowRuns);
        std::free(runs);
    }
    std::free(parent);
    return n;
}

}  // extern "C"

LabelScratch::~LabelScratch() {
    std::free(parent_);
    std::free(runs_);
}

void LabelScratch::reserve(size_t pixels, int W) {
    const size_t rowRuns = static_cast<size_t>(W) / 2 + 1;
    if (pixels > pixels_) {
        std::free(parent_);
        parent_ = nullptr;
        pixels_ = 0;
        // As in bwlabel: W x H + 1 entries, of which only 0..last are ever
        // touched, each written before it is read.
        parent_ = static_cast<int*>(quiln::allocate((pixels + 1) * sizeof(int)));
        if (parent_ == nullptr) throw std::bad_alloc();
        pixels_ = pixels;
    }
    if (rowRuns > rowRuns_) {
        std::free(runs_);
        runs_ = nullptr;
        rowRuns_ = 0;
        runs_ = quiln::allocate(2 * rowRuns * sizeof(Run));
        if (runs_ == nullptr) throw std::bad_alloc();
        rowRuns_ = rowRuns;
    }
}

int LabelScratch::label4(const unsigned char* binary, int* labels, int W, int H, LabelBoxes* boxes) {
    if (W <= 0 || H <= 0) {
        if (boxes != nullptr) *boxes = LabelBoxes();
        return 0;
    }
    reserve(pixelCount(W, H), W);
    parent_[0] = 0;
    Run* runs = static_cast<Run*>(runs_);
    return labelFour(binary, labels, W, H, parent_, runs, runs + rowRuns_, boxes);
}

extern "C" {

// Reads the W x H label image; writes entries 0..n of every array except
// density[0], which keeps what the caller put there.
void label_area_to_parameters(const int* labels, int W, int H, int n, int* minX, int* minY, int* maxX, int* maxY,
                              int* width, int* height, int* area, int* density, int* keep) {
    if (n < 0) return;
    for (int i = 0; i <= n; ++i) {
        minX[i] = W - 1;
        minY[i] = H - 1;
        maxX[i] = 0;
        maxY[i] = 0;
        area[i] = 0;
    }
    // Run by run: a run of one label widens its box and adds to its area once.
    for (int y = 0; y < H; ++y) {
        const int* row = labels + static_cast<size_t>(y) * W;
        int x = 0;
        while (x < W) {
            const int L = row[x];
            const int end = labelRunEnd(row, x, W);
            area[L] += end - x;
            if (L > 0) {
                if (x < minX[L]) minX[L] = x;
                if (end - 1 > maxX[L]) maxX[L] = end - 1;
                if (y < minY[L]) minY[L] = y;
                if (y > maxY[L]) maxY[L] = y;
            }
            x = end;
        }
    }
    measureBoxes(n, minX, minY, maxX, maxY, area, width, height, density, keep);
}

// As label_area_to_parameters, plus minFill, maxFill, rowsSmaller and
// shapes for labels 1..n (record 0 untouched). Writes nothing at all when its
// scratch arrays cannot be allocated.
void label_area_to_parametersSolid(const int* labels, int W, int H, int n, int* minX, int* minY, int* maxX,
                                   int* maxY, int* width, int* height, int* area, int* density, int* minFill,
                                   int* maxFill, int* rowsSmaller, LabelShape* shapes, int* keep) {
    labelParametersSolid(labels, W, H, n, nullptr, minX, minY, maxX, maxY, width, height, area, density, minFill,
                         maxFill, rowsSmaller, shapes, keep);
}

}  // extern "C"

bool labelParametersSolid(const int* labels, int W, int H, int n, const LabelBoxes* boxes, int* minX, int* minY,
                          int* maxX, int* maxY, int* width, int* height, int* area, int* density, int* minFill,
                          int* maxFill, int* rowsSmaller, LabelShape* shapes, int* keep) {
    if (n < 0) return true;
    // Ends of the label's run in every box column (indexed by x) and row (by y).
    // At least one entry each, so that an empty image is not taken for a
    // failed allocation.
    const size_t columns = W > 0 ? static_cast<size_t>(W) : 1;
    const size_t rows = H > 0 ? static_cast<size_t>(H) : 1;
    int* columnFirst = static_cast<int*>(quiln::allocateZeroed(columns, sizeof(int)));
    int* columnLast = static_cast<int*>(quiln::allocateZeroed(columns, sizeof(int)));
    int* rowFirst = static_cast<int*>(quiln::allocateZeroed(rows, sizeof(int)));
    int* rowLast = static_cast<int*>(quiln::allocateZeroed(rows, sizeof(int)));
    if (columnFirst == nullptr || columnLast == nullptr || rowFirst == nullptr || rowLast == nullptr) {
        std::free(columnFirst);
        std::free(columnLast);
        std::free(rowFirst);
        std::free(rowLast);
        return false;
    }

    if (boxes != nullptr && boxes->n == n) {
        // The sweep of label_area_to_parameters, done by the labelling.
        for (int i = 0; i <= n; ++i) {
            minX[i] = boxes->minX[i];
            minY[i] = boxes->minY[i];
            maxX[i] = boxes->maxX[i];
            maxY[i] = boxes->maxY[i];
            area[i] = boxes->area[i];
        }
        measureBoxes(n, minX, minY, maxX, maxY, area, width, height, density, keep);
    } else {
        label_area_to_parameters(labels, W, H, n, minX, minY, maxX, maxY, width, height, area, density, keep);
    }

    SparseLabelEnds sparse;
    try {
        sparse.measure(labels, W, H, n, minX, minY, width, height, area);
    } catch (...) {
        // No memory for them: the call is marked as failed, and those labels
        // are walked as the others so that every array is still filled.
        quiln::markAllocationFailed();
        sparse = SparseLabelEnds();
    }

    for (int i = 1; i <= n; ++i) {
        shapes[i] = LabelShape{0, 0, 0, 0, 0, 0};
        minFill[i] = 0;
        maxFill[i] = 0;
        rowsSmaller[i] = 0;
        // A label without pixels keeps the starting box, which is no box.
        if (area[i] == 0) continue;

        if (sparse.has(i)) sparse.copyEnds(i, minX[i], maxX[i], minY[i], maxY[i], columnFirst, columnLast, rowFirst,
                                           rowLast);
        int columnSum = 0;
        int maxColumnHeight = 0;
        for (int x = minX[i]; x <= maxX[i]; ++x) {
            if (!sparse.has(i)) columnEnds(labels, W, x, minY[i], maxY[i], i, columnFirst[x], columnLast[x]);
            const int e = extentOf(columnFirst, columnLast, x);
            columnSum += e;
            if (e > maxColumnHeight) maxColumnHeight = e;
        }
        int rowSum = 0;
        int maxRowWidth = 0;
        for (int y = minY[i]; y <= maxY[i]; ++y) {
            if (!sparse.has(i)) rowEnds(labels, W, y, minX[i], maxX[i], i, rowFirst[y], rowLast[y]);
            const int e = extentOf(rowFirst, rowLast, y);
            rowSum += e;
            if (e > maxRowWidth) maxRowWidth = e;
        }

        if (rowSum < columnSum) {
            rowsSmaller[i] = 1;
            minFill[i] = rowSum;
            maxFill[i] = columnSum;
        } else {
            rowsSmaller[i] = 0;
            minFill[i] = columnSum;
            maxFill[i] = rowSum;
        }

        LabelShape& s = shapes[i];
        s.maxColumnHeight = maxColumnHeight;
        s.maxRowWidth = maxRowWidth;
        const int c = (maxX[i] - minX[i]) / 3;
        middleStats(columnFirst, columnLast, minX[i] + c, maxX[i] - c, s.meanColumnHeight, s.stdColumnHeight);
        const int r = (maxY[i] - minY[i]) / 3;
        middleStats(rowFirst, rowLast, minY[i] + r, maxY[i] - r, s.meanRowWidth, s.stdRowWidth);
    }

    std::free(columnFirst);
    std::free(columnLast);
    std::free(rowFirst);
    std::free(rowLast);
    return true;
}

namespace {

// One label's widened box in the neighbour test (inclusive, within the image).
struct NeighbourQuery {
    int label;
    int left, right, top, bottom;
};

// The widened box of one label in the neighbour test: the box grown by
// twice its larger side across and 2.2 times down, within the image.
NeighbourQuery widenedBoxOf(int i, int W, int H, const int* minX, const int* minY, const int* maxX, const int* maxY,
                            const int* width, const int* height) {
    const int g = width[i] > height[i] ? width[i] : height[i];
    const int dx = (20 * g) / 10;
    const int dy = (22 * g) / 10;
    NeighbourQuery q;
    q.label = i;
    q.left = minX[i] - dx > 0 ? minX[i] - dx : 0;
    q.right = maxX[i] + dx < W - 1 ? maxX[i] + dx : W - 1;
    q.top = minY[i] - dy > 0 ? minY[i] - dy : 0;
    q.bottom = maxY[i] + dy < H - 1 ? maxY[i] + dy : H - 1;
    return q;
}

// Adds to count[k] the points p with px(p) < qx(k) and py(p) < qy(k): one
// sweep along x adding the points' y to a Fenwick tree. The keys are read
// through the functions, so that no copy of the boxes is made.
template <class PointX, class PointY, class QueryX, class QueryY>
void countDominated(uint32_t points, PointX px, PointY py, uint32_t queries, QueryX qx, QueryY qy,
                    std::vector<int>& count) {
    std::vector<long long> ys(points);
    for (uint32_t p = 0; p < points; ++p) ys[p] = py(p);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<uint32_t> byX(points), queryByX(queries);
    for (uint32_t p = 0; p < points; ++p) byX[p] = p;
    for (uint32_t k = 0; k < queries; ++k) queryByX[k] = k;
    std::sort(byX.begin(), byX.end(), [&](uint32_t a, uint32_t b) { return px(a) < px(b); });
    std::sort(queryByX.begin(), queryByX.end(), [&](uint32_t a, uint32_t b) { return qx(a) < qx(b); });
    std::vector<int> tree(ys.size() + 1, 0);
    uint32_t added = 0;
    for (const uint32_t k : queryByX) {
        for (; added < points && px(byX[added]) < qx(k); ++added) {
            const long long y = py(byX[added]);
            const size_t slot = static_cast<size_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin());
            for (size_t t = slot + 1; t <= ys.size(); t += t & (~t + 1)) ++tree[t];
        }
        // Points with y < qy fill the slots below lower_bound(qy).
        size_t below = static_cast<size_t>(std::lower_bound(ys.begin(), ys.end(), qy(k)) - ys.begin());
        int c = 0;
        for (; below > 0; below -= below & (~below + 1)) c += tree[below];
        count[k] += c;
    }
}

// Subtracts from count[k] the points p with key(p) < limit(k).
template <class Key, class Limit>
void subtractBelow(uint32_t points, Key key, uint32_t queries, Limit limit, std::vector<int>& count) {
    std::vector<long long> sorted(points);
    for (uint32_t p = 0; p < points; ++p) sorted[p] = key(p);
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t k = 0; k < queries; ++k)
        count[k] -= static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), limit(k)) - sorted.begin());
}

// Whether the box minX..maxX x minY..maxY meets q.
bool boxMeets(const NeighbourQuery& q, int minX, int minY, int maxX, int maxY) {
    // Written so that the starting box of a label without pixels (min > max)
    // still counts as overlapping.
    const bool columns = (q.left <= maxX || q.left <= minX) && (maxX <= q.right || minX <= q.right);
    const bool rows = (q.top <= maxY || q.top <= minY) && (maxY <= q.bottom || minY <= q.bottom);
    return columns && rows;
}

// How many of the boxes 1..n meet q, one by one.
int boxesMeeting(const NeighbourQuery& q, int n, const int* minX, const int* minY, const int* maxX, const int* maxY) {
    int count = 0;
    for (int j = 1; j <= n; ++j)
        if (boxMeets(q, minX[j], minY[j], maxX[j], maxY[j])) ++count;
    return count;
}

// The plain search: some label j in 1..n other than q.label meets q.
bool anyOtherBoxMeets(const NeighbourQuery& q, int n, const int* minX, const int* minY, const int* maxX,
                      const int* maxY) {
    for (int j = 1; j <= n; ++j)
        if (j != q.label && boxMeets(q, minX[j], minY[j], maxX[j], maxY[j])) return true;
    return false;
}

// For each query with left <= right and top <= bottom, how many of the
// boxes 1..n meet it, all at once. A box [lo, hi] (lo the smaller of its
// min and max, as boxMeets reads a box without pixels) meets such a query
// unless it lies wholly left of it (A), right (B), above (C) or below (D).
// A and B cannot both hold, nor C and D, so the count is all boxes less A,
// B, C, D plus the four corners A and C, A and D, B and C, B and D: each a
// count of points below and left of a query point.
std::vector<int> countBoxesMeeting(const std::vector<NeighbourQuery>& queries, int n, const int* minX,
                                   const int* minY, const int* maxX, const int* maxY) {
    const uint32_t boxes = n > 0 ? static_cast<uint32_t>(n) : 0;
    const uint32_t m = static_cast<uint32_t>(queries.size());
    // Box p is label p + 1; "beyond" on the far sides is read negated, so
    // that every count is one of keys below a limit.
    auto loX = [&](uint32_t p) { return -static_cast<long long>(std::min(minX[p + 1], maxX[p + 1])); };
    auto hiX = [&](uint32_t p) { return static_cast<long long>(std::max(minX[p + 1], maxX[p + 1])); };
    auto loY = [&](uint32_t p) { return -static_cast<long long>(std::min(minY[p + 1], maxY[p + 1])); };
    auto hiY = [&](uint32_t p) { return static_cast<long long>(std::max(minY[p + 1], maxY[p + 1])); };
    auto left = [&](uint32_t k) { return static_cast<long long>(queries[k].left); };
    auto right = [&](uint32_t k) { return -static_cast<long long>(queries[k].right); };
    auto top = [&](uint32_t k) { return static_cast<long long>(queries[k].top); };
    auto bottom = [&](uint32_t k) { return -static_cast<long long>(queries[k].bottom); };

    std::vector<int> count(m, static_cast<int>(boxes));
    subtractBelow(boxes, hiX, m, left, count);    // A: wholly left
    subtractBelow(boxes, loX, m, right, count);   // B: wholly right
    subtractBelow(boxes, hiY, m, top, count);     // C: wholly above
    subtractBelow(boxes, loY, m, bottom, count);  // D: wholly below
    countDominated(boxes, hiX, hiY, m, left, top, count);
    countDominated(boxes, hiX, loY, m, left, bottom, count);
    countDominated(boxes, loX, hiY, m, right, top, count);
    countDominated(boxes, loX, loY, m, right, bottom, count);
    return count;
}

}  // namespace

extern "C" {

// Reads the box, size and keep arrays (entries 0..n); writes hasNeighbour
// 0..n. The label image is not read.
void label_area_to_parametersNeighbor(const int* /*labels*/, int W, int H, int n, const int* minX, const int* minY,
                                      const int* maxX, const int* maxY, const int* width, const int* height,
                                      const int* keep, int* hasNeighbour) {
    if (n < 0) return;
    for (int i = 0; i <= n; ++i) hasNeighbour[i] = 0;
    // Whether some box meets a label's widened box is one count, so instead
    // of trying every other label, all the widened boxes are counted at once.
    // A label without pixels has a widened box that is no box: its count is
    // made one by one, once for all such labels of the same box (labels that
    // filters emptied all share their starting box).
    try {
        std::vector<NeighbourQuery> queries;
        std::map<std::array<int, 4>, int> countsOfNoBoxes;
        for (int i = 0; i <= n; ++i) {
            if (keep[i] <= 0) continue;
            const NeighbourQuery q = widenedBoxOf(i, W, H, minX, minY, maxX, maxY, width, height);
            if (q.left <= q.right && q.top <= q.bottom) {
                queries.push_back(q);
                continue;
            }
            const std::array<int, 4> key{q.left, q.right, q.top, q.bottom};
            auto known = countsOfNoBoxes.find(key);
            if (known == countsOfNoBoxes.end())
                known = countsOfNoBoxes.emplace(key, boxesMeeting(q, n, minX, minY, maxX, maxY)).first;
            const bool self = i >= 1 && boxMeets(q, minX[i], minY[i], maxX[i], maxY[i]);
            hasNeighbour[i] = known->second - (self ? 1 : 0) > 0 ? 1 : 0;
        }
        if (queries.empty()) return;
        const std::vector<int> met = countBoxesMeeting(queries, n, minX, minY, maxX, maxY);
        for (size_t k = 0; k < queries.size(); ++k) {
            const NeighbourQuery& q = queries[k];
            const int L = q.label;
            const bool self = L >= 1 && boxMeets(q, minX[L], minY[L], maxX[L], maxY[L]);
            if (met[k] - (self ? 1 : 0) > 0) hasNeighbour[L] = 1;
        }
    } catch (...) {
        // No memory for the counts: the call is marked as failed, and the
        // plain search, which needs none, still gives every flag.
        quiln::markAllocationFailed();
        for (int i = 0; i <= n; ++i)
            if (keep[i] > 0)
                hasNeighbour[i] =
                    anyOtherBoxMeets(widenedBoxOf(i, W, H, minX, minY, maxX, maxY, width, height), n, minX, minY,
                                     maxX, maxY)
                        ? 1
                        : 0;
    }
}

int partition(int* values, int lo, int hi) {
    const int middle = (lo + hi) / 2;
    const int pivot = values[middle];
    std::swap(values[middle], values[hi]);
    int store = lo;
    for (int k = lo; k < hi; ++k)
        if (values[k] < pivot) std::swap(values[k], values[store++]);
    std::swap(values[store], values[hi]);
    return store;
}

// Plain ints sorted ascending have one order whatever the method, so this
// need not be built on partition: a middle-pivot quicksort goes quadratic on
// many equal values (a textured frame's thousands of labels of height 1 or 2),
// std::sort is n log n on every input.
void quickSort(int* values, int lo, int hi) {
    if (lo < hi) std::sort(values + lo, values + hi + 1);
}

}  // extern "C"
