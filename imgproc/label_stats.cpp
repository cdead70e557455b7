#include "imgproc/label_stats.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "image/allocation.h"
#include "imgproc/label_runs.h"

namespace {

// The int arrays of LabelStats, in the order they are carved out of storage.
constexpr int kIntArrays = 13;

}  // namespace

LabelStats::LabelStats(int labelCount) : n(labelCount) {
    if (n < 0) return;
    const size_t entries = static_cast<size_t>(n) + 1;
    storage_ = static_cast<int*>(quiln::allocateZeroed(entries * kIntArrays, sizeof(int)));
    shapeStorage_ = static_cast<LabelShape*>(quiln::allocateZeroed(entries, sizeof(LabelShape)));
    if (storage_ == nullptr || shapeStorage_ == nullptr) {
        std::free(storage_);
        std::free(shapeStorage_);
        storage_ = nullptr;
        shapeStorage_ = nullptr;
        return;
    }
    int* next = storage_;
    for (int** array : {&minX, &minY, &maxX, &maxY, &width, &height, &area, &density, &keep, &minFill, &maxFill,
                        &rowsSmaller, &hasNeighbour}) {
        *array = next;
        next += entries;
    }
    shapes = shapeStorage_;
}

LabelStats::~LabelStats() {
    std::free(storage_);
    std::free(shapeStorage_);
}

bool LabelStats::fillSolid(const int* labels, int W, int H, const LabelBoxes* boxes) {
    return fillSolid(labels, W, H, minX, minY, maxX, maxY, keep, boxes);
}

bool LabelStats::fillSolid(const int* labels, int W, int H, int* callerMinX, int* callerMinY, int* callerMaxX,
                           int* callerMaxY, int* callerKeep, const LabelBoxes* boxes) {
    if (!ok()) return false;
    minX = callerMinX;
    minY = callerMinY;
    maxX = callerMaxX;
    maxY = callerMaxY;
    keep = callerKeep;
    return labelParametersSolid(labels, W, H, n, boxes, minX, minY, maxX, maxY, width, height, area, density,
                                minFill, maxFill, rowsSmaller, shapes, keep);
}

void LabelStats::fillNeighbour(const int* labels, int W, int H) {
    if (!ok()) return;
    label_area_to_parametersNeighbor(labels, W, H, n, minX, minY, maxX, maxY, width, height, keep, hasNeighbour);
}

void LabelStats::removeRejected(int* labels, int W, int H, unsigned char* mask) const {
    if (!ok() || W <= 0 || H <= 0) return;
    for (int y = 0; y < H; ++y) {
        int* row = labels + static_cast<size_t>(y) * W;
        unsigned char* maskRow = mask != nullptr ? mask + static_cast<size_t>(y) * W : nullptr;
        for (int x = 0; x < W;) {
            const int L = row[x];
            const int end = labelRunEnd(row, x, W);
            const bool rejected = L > 0 && keep[L] == 0;
            if (rejected) std::fill(row + x, row + end, 0);
            if (maskRow != nullptr) {
                const unsigned char v = L > 0 && !rejected ? 255 : 0;
                for (int i = x; i < end; ++i) maskRow[i] = v;
            }
            x = end;
        }
    }
}

LabelMeasures measuresOf(const LabelStats& st, int L, const int* minX, const int* minY, const int* maxX,
                         const int* maxY) {
    const LabelShape& sh = st.shapes[L];
    return LabelMeasures{st.area[L],         st.width[L],       st.height[L],         st.density[L],
                         st.minFill[L],      st.maxFill[L],     sh.meanColumnHeight,  sh.meanRowWidth,
                         sh.maxColumnHeight, sh.maxRowWidth,    sh.stdColumnHeight,   sh.stdRowWidth,
                         minX[L],            minY[L],           maxX[L],              maxY[L]};
}

int secondOrThirdLargest(const int* values, int n) {
    std::vector<int> sorted(values, values + n + 1);
    quickSort(sorted.data(), 0, n);
    if (n <= 2) return sorted[n];
    const int second = sorted[n - 1];
    const int third = sorted[n - 2];
    return third > (85 * second) / 100 ? second : third;
}

int filterMinArea(int W, int H, bool thirdStage) {
    const int small = thirdStage ? 6 : 9;
    if ((W / 150) * (H / 150) < small) return small;
    return std::max(2, W / 100) * std::max(2, H / 100);
}
