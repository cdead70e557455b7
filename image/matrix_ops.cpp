#include "image/matrix_ops.h"

#include <cstdlib>
#include <cstring>

void invertMat(myMat src, myMat& dst) {
    dst.create(src.rows, src.cols, 0);
    const int n = src.rows * src.cols;
    for (int i = 0; i < n; ++i) dst.data[i] = static_cast<uchar>(255 - src.data[i]);
}

void thresholdMat(myMat& m, int threshold, int value) {
    const int n = m.rows * m.cols;
    const uchar hi = static_cast<uchar>(value & 0xFF);
    for (int i = 0; i < n; ++i) m.data[i] = static_cast<int>(m.data[i]) > threshold ? hi : 0;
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

void transposeMat(myMat src, myMat& dst) {
    dst.create(src.cols, src.rows, 0);
    for (int i = 0; i < src.rows; ++i)
        for (int j = 0; j < src.cols; ++j)
            dst.data[static_cast<size_t>(j) * src.rows + i] = src.data[static_cast<size_t>(i) * src.cols + j];
}

void flipMatY(myMat src, myMat& dst) {
    dst.create(src.rows, src.cols, 0);
    for (int i = 0; i < src.rows; ++i) {
        const uchar* s = src.data + static_cast<size_t>(i) * src.cols;
        uchar* d = dst.data + static_cast<size_t>(i) * src.cols;
        for (int j = 0; j < src.cols; ++j) d[src.cols - 1 - j] = s[j];
    }
}

int countNonZeroMat(myMat m) {
    const int n = m.rows * m.cols;
    int count = 0;
    for (int i = 0; i < n; ++i) count += m.data[i] != 0;
    return count;
}

void SobelMat(myMat src, myMat& dst, int direction) {
    const int rows = src.rows, cols = src.cols;
    const uchar* s = src.data;
    // Borders mirror without repeating the edge pixel: -1 reads 1, n reads n - 2.
    auto p = [&](int i, int j) -> int {
        if (i < 0) i = 1;
        else if (i >= rows) i = rows - 2;
        if (j < 0) j = 1;
        else if (j >= cols) j = cols - 2;
        return s[static_cast<size_t>(i) * cols + j];
    };
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            int sum;
            if (direction == 0)
                sum = p(i - 1, j + 1) + 2 * p(i, j + 1) + p(i + 1, j + 1) - p(i - 1, j - 1) - 2 * p(i, j - 1) -
                      p(i + 1, j - 1);
            else
                sum = p(i + 1, j - 1) + 2 * p(i + 1, j) + p(i + 1, j + 1) - p(i - 1, j - 1) - 2 * p(i - 1, j) -
                      p(i - 1, j + 1);
            dst.data[static_cast<size_t>(i) * cols + j] = static_cast<uchar>(std::abs(sum) & 0xFF);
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

bool region_check(myMat m, int orientation) {
    myMat horizontal(m.rows, m.cols, 0);
    myMat vertical(m.rows, m.cols, 0);
    SobelMat(m, horizontal, 0);
    SobelMat(m, vertical, 1);
    return region_check_EDGEMAP(horizontal, vertical, orientation);
}
