#include "image/matrix_ops.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

void invertMat(myMat src, myMat& dst) {
    dst.create(src.rows, src.cols, 0);
    const int n = src.rows * src.cols;
    const uchar* s = src.data;
    uchar* d = dst.data;
#pragma omp simd
    for (int i = 0; i < n; ++i) d[i] = static_cast<uchar>(255 - s[i]);
}

void thresholdMat(myMat& m, int threshold, int value) {
    const int n = m.rows * m.cols;
    const uchar hi = static_cast<uchar>(value & 0xFF);
    uchar* d = m.data;
#pragma omp simd
    for (int i = 0; i < n; ++i) d[i] = static_cast<int>(d[i]) > threshold ? hi : 0;
}

void fillMat(myMat& m, int value) {
    const int n = m.rows * m.cols;
    if (n > 0) std::memset(m.data, value & 0xFF, static_cast<size_t>(n));
}

void hconcatMat(myMat left, myMat right, myMat& dst) {
    const int cols = left.cols + right.cols;
    myMat joined(left.rows, cols, 0);
    for (int i = 0; i < left.rows; ++i) {
        uchar* row = joined.data + static_cast<size_t>(i) * cols;
        if (left.cols > 0) std::memcpy(row, left.data + static_cast<size_t>(i) * left.cols, left.cols);
        if (right.cols > 0)
            std::memcpy(row + left.cols, right.data + static_cast<size_t>(i) * right.cols, right.cols);
    }
    joined.copyTo(dst);
}

namespace {
// dst(j, i) := src(i, j), or with Mirrored src(rows - 1 - i, j): tile by
// tile, so that both the rows read and the rows written stay in the cache
// while a tile is moved.
template <bool Mirrored>
void transposeTiles(myMat src, myMat& dst) {
    dst.create(src.cols, src.rows, 0);
    constexpr int kTile = 32;
    const int rows = src.rows, cols = src.cols;
    const uchar* first = Mirrored && rows > 0 ? src.data + static_cast<size_t>(rows - 1) * cols : src.data;
    const ptrdiff_t step = Mirrored ? -static_cast<ptrdiff_t>(cols) : cols;
    for (int i0 = 0; i0 < rows; i0 += kTile) {
        const int i1 = i0 + kTile < rows ? i0 + kTile : rows;
        for (int j0 = 0; j0 < cols; j0 += kTile) {
            const int j1 = j0 + kTile < cols ? j0 + kTile : cols;
            for (int j = j0; j < j1; ++j) {
                uchar* d = dst.data + static_cast<size_t>(j) * rows;
                const uchar* s = first + j;
                for (int i = i0; i < i1; ++i) d[i] = s[i * step];
            }
        }
    }
}
}  // namespace

void transposeMat(myMat src, myMat& dst) { transposeTiles<false>(src, dst); }

void flipMatY(myMat src, myMat& dst) {
    dst.create(src.rows, src.cols, 0);
    const int cols = src.cols;
    for (int i = 0; i < src.rows; ++i) {
        const uchar* __restrict s = src.data + static_cast<size_t>(i) * cols;
        uchar* __restrict d = dst.data + static_cast<size_t>(i) * cols;
#pragma omp simd
        for (int j = 0; j < cols; ++j) d[j] = s[cols - 1 - j];
    }
}

// The mirror of the transpose made directly: no transposed copy is made and
// read again.
void turnClockwiseMat(myMat src, myMat& dst) { transposeTiles<true>(src, dst); }

int countNonZeroMat(myMat m) {
    const int n = m.rows * m.cols;
    const uchar* d = m.data;
    int count = 0;
#pragma omp simd reduction(+ : count)
    for (int i = 0; i < n; ++i) count += d[i] != 0;
    return count;
}

namespace {
// The index a border read of a line of n >= 1 pixels takes: the mirror
// without the edge pixel (-1 reads 1, n reads n - 2), and the only pixel
// itself where a line has no second one.
inline int mirroredIndex(int i, int n) {
    if (i < 0) return n > 1 ? 1 : 0;
    if (i >= n) return n > 1 ? n - 2 : 0;
    return i;
}
}  // namespace

void SobelMat(myMat src, myMat& dst, int direction) {
    const int rows = src.rows, cols = src.cols;
    if (rows <= 0 || cols <= 0) return;
    const uchar* s = src.data;
    auto p = [&](int i, int j) -> int {
        return s[static_cast<size_t>(mirroredIndex(i, rows)) * cols + mirroredIndex(j, cols)];
    };
    auto response = [&](int i, int j) {
        const int sum = direction == 0 ? p(i - 1, j + 1) + 2 * p(i, j + 1) + p(i + 1, j + 1) - p(i - 1, j - 1) -
                                             2 * p(i, j - 1) - p(i + 1, j - 1)
                                       : p(i + 1, j - 1) + 2 * p(i + 1, j) + p(i + 1, j + 1) - p(i - 1, j - 1) -
                                             2 * p(i - 1, j) - p(i - 1, j + 1);
        return static_cast<uchar>(std::abs(sum) & 0xFF);
    };
    for (int i = 0; i < rows; ++i) {
        uchar* out = dst.data + static_cast<size_t>(i) * cols;
        out[0] = response(i, 0);
        if (cols > 1) out[cols - 1] = response(i, cols - 1);
        // Inside the first and last column only the rows mirror: the same
        // sums over three row pointers, in a loop that vectorises.
        const uchar* a = s + static_cast<size_t>(mirroredIndex(i - 1, rows)) * cols;
        const uchar* b = s + static_cast<size_t>(i) * cols;
        const uchar* c = s + static_cast<size_t>(mirroredIndex(i + 1, rows)) * cols;
        if (direction == 0) {
#pragma omp simd
            for (int j = 1; j < cols - 1; ++j)
                out[j] = static_cast<uchar>(
                    std::abs(a[j + 1] + 2 * b[j + 1] + c[j + 1] - a[j - 1] - 2 * b[j - 1] - c[j - 1]) & 0xFF);
        } else {
#pragma omp simd
            for (int j = 1; j < cols - 1; ++j)
                out[j] = static_cast<uchar>(std::abs(c[j - 1] + 2 * c[j] + c[j + 1] - a[j - 1] - 2 * a[j] - a[j + 1]) &
                                            0xFF);
        }
    }
}

bool region_check_EDGEMAP(myMat edgeA, myMat edgeB, int orientation) {
    const int nA = countNonZeroMat(edgeA);
    const int nB = countNonZeroMat(edgeB);
    const double T = edgeA.rows * 0.3 * edgeA.cols;
    if (nA < T && nB < T) return true;
    if (orientation == 0) return nA > 0.9 * nB;
    return 0.9 * nA < nB;
}

bool quiln::sobelEdgeCheck(myMat m, int firstDirection, int orientation) {
    myMat edgeA(m.rows, m.cols, 0);
    myMat edgeB(m.rows, m.cols, 0);
    SobelMat(m, edgeA, firstDirection);
    SobelMat(m, edgeB, firstDirection == 0 ? 1 : 0);
    return region_check_EDGEMAP(edgeA, edgeB, orientation);
}

bool region_check(myMat m, int orientation) { return quiln::sobelEdgeCheck(m, 0, orientation); }
