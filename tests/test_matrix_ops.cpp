#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "image/matrix_ops.h"

namespace {

myMat make(int rows, int cols, std::vector<int> v) {
    myMat m(rows, cols, 0);
    for (int i = 0; i < rows * cols; ++i) m.data[i] = static_cast<uchar>(v[i]);
    return m;
}

std::vector<int> bytes(const myMat& m) { return std::vector<int>(m.data, m.data + m.rows * m.cols); }

TEST(MatrixOps, ThresholdFillInvert) {
    myMat m = make(1, 4, {100, 101, 251, 0});
    thresholdMat(m, 100, 255);
    EXPECT_EQ(bytes(m), (std::vector<int>{0, 255, 255, 0}));
    myMat n = make(1, 3, {250, 251, 255});
    thresholdMat(n, 250, 300);
    EXPECT_EQ(bytes(n), (std::vector<int>{0, 44, 44}));
    fillMat(n, 256);
    EXPECT_EQ(bytes(n), (std::vector<int>{0, 0, 0}));
    myMat inv;
    invertMat(make(1, 2, {0, 200}), inv);
    EXPECT_EQ(bytes(inv), (std::vector<int>{255, 55}));
    myMat empty(0, 0, 0), invEmpty;
    invertMat(empty, invEmpty);
    EXPECT_EQ(invEmpty.rows * invEmpty.cols, 0);
}

TEST(MatrixOps, QuarterTurnClockwise) {
    myMat t, r;
    transposeMat(make(2, 3, {1, 2, 3, 4, 5, 6}), t);
    EXPECT_EQ(t.rows, 3);
    EXPECT_EQ(t.cols, 2);
    flipMatY(t, r);
    EXPECT_EQ(bytes(r), (std::vector<int>{4, 1, 5, 2, 6, 3}));
}

// The transpose, read pixel by pixel, and the one-pass turn, the mirror of
// the transpose, over sizes that fill the tiles exactly, leave partial
// tiles, or have a single row or column.
TEST(MatrixOps, TransposeAndOnePassTurnOverWholeAndPartialTiles) {
    const int sizes[][2] = {{1, 1}, {1, 70}, {70, 1}, {2, 3}, {8, 8}, {32, 32}, {31, 33}, {64, 97}, {130, 45}};
    std::mt19937 rng(3);
    for (const auto& size : sizes) {
        const int rows = size[0], cols = size[1];
        myMat src(rows, cols, 0);
        for (int i = 0; i < rows * cols; ++i) src.data[i] = static_cast<uchar>(rng());
        myMat transposed, mirrored, turned;
        transposeMat(src, transposed);
        ASSERT_EQ(transposed.rows, cols);
        ASSERT_EQ(transposed.cols, rows);
        int misplaced = 0;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) misplaced += transposed.data[j * rows + i] != src.data[i * cols + j];
        EXPECT_EQ(misplaced, 0) << rows << " x " << cols;
        flipMatY(transposed, mirrored);
        turnClockwiseMat(src, turned);
        ASSERT_EQ(turned.rows, cols);
        ASSERT_EQ(turned.cols, rows);
        EXPECT_EQ(bytes(turned), bytes(mirrored)) << rows << " x " << cols;
    }
}

TEST(MatrixOps, HconcatKeepsLeftColumnsFirst) {
    myMat left(4, 2, 0), right(4, 3, 0), out;
    fillMat(left, 1);
    fillMat(right, 2);
    hconcatMat(left, right, out);
    ASSERT_EQ(out.rows, 4);
    ASSERT_EQ(out.cols, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(out.data[i * 5 + j], j < 2 ? 1 : 2);
    EXPECT_NE(out.data, left.data);
}

TEST(MatrixOps, SobelOnAStep) {
    myMat step(4, 6, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) step.data[i * 6 + j] = j < 3 ? 0 : 255;
    myMat dx(4, 6, 0), dy(4, 6, 0);
    SobelMat(step, dx, 0);
    SobelMat(step, dy, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(dx.data[i * 6 + j] != 0, j == 2 || j == 3) << i << "," << j;
            EXPECT_EQ(dy.data[i * 6 + j], 0);
        }
    // 4 x 255 = 1020 keeps only its low byte.
    EXPECT_EQ(dx.data[2], 1020 & 0xFF);
    myMat flat(3, 3, 0), out(3, 3, 0);
    fillMat(flat, 90);
    SobelMat(flat, out, 0);
    EXPECT_EQ(countNonZeroMat(out), 0);
}

// Every pixel, borders included, against the kernels written out with the
// mirrored neighbours (-1 reads 1, n reads n - 2).
TEST(MatrixOps, SobelMatchesItsKernelsWithMirroredBorders) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const int rows = 2 + static_cast<int>(rng() % 19), cols = 2 + static_cast<int>(rng() % 37);
        myMat src(rows, cols, 0);
        for (int i = 0; i < rows * cols; ++i) src.data[i] = static_cast<uchar>(rng());
        auto p = [&](int i, int j) {
            i = i < 0 ? 1 : i >= rows ? rows - 2 : i;
            j = j < 0 ? 1 : j >= cols ? cols - 2 : j;
            return static_cast<int>(src.data[i * cols + j]);
        };
        for (int direction : {0, 1}) {
            myMat out(rows, cols, 0);
            SobelMat(src, out, direction);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j) {
                    const int sum = direction == 0
                                        ? p(i - 1, j + 1) + 2 * p(i, j + 1) + p(i + 1, j + 1) - p(i - 1, j - 1) -
                                              2 * p(i, j - 1) - p(i + 1, j - 1)
                                        : p(i + 1, j - 1) + 2 * p(i + 1, j) + p(i + 1, j + 1) - p(i - 1, j - 1) -
                                              2 * p(i - 1, j) - p(i - 1, j + 1);
                    ASSERT_EQ(out.data[i * cols + j], std::abs(sum) & 0xFF)
                        << rows << "x" << cols << " at " << i << "," << j << " direction " << direction;
                }
        }
    }
}

// One row or one column has no mirror: the only line stands in for both
// neighbours, so the derivative along it is four times the difference of
// its neighbours, and across it 0.
TEST(MatrixOps, SobelOfOneRowOrColumnReplicatesIt) {
    const uchar line[] = {0, 10, 30, 35};
    myMat row(1, 4, 0), column(4, 1, 0);
    std::memcpy(row.data, line, 4);
    std::memcpy(column.data, line, 4);
    const uchar along[] = {0, 120, 100, 0};  // 4 x (30 - 0), 4 x (35 - 10); the ends mirror
    for (const myMat* m : {&row, &column}) {
        const int alongDirection = m->rows == 1 ? 0 : 1;
        myMat a(m->rows, m->cols, 0), b(m->rows, m->cols, 0);
        SobelMat(*m, a, alongDirection);
        SobelMat(*m, b, 1 - alongDirection);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a.data[i], along[i]) << (m->rows == 1 ? "row" : "column") << " at " << i;
            EXPECT_EQ(b.data[i], 0) << (m->rows == 1 ? "row" : "column") << " at " << i;
        }
    }
    myMat one(1, 1, 0), out(1, 1, 0);
    one.data[0] = 200;
    out.data[0] = 7;
    SobelMat(one, out, 0);
    EXPECT_EQ(out.data[0], 0);
}

TEST(MatrixOps, RegionCheckEdgeMap) {
    auto withCount = [](int n) {
        myMat m(10, 10, 0);
        fillMat(m, 0);
        for (int i = 0; i < n; ++i) m.data[i] = 255;
        return m;
    };
    struct Case { int nA, nB, orientation; bool want; } cases[] = {
        {29, 29, 0, true}, {29, 29, 1, true},  // too few edges to object
        {30, 33, 0, true}, {30, 33, 1, true},  // 30 > 29.7 and 27 < 33
        {40, 36, 0, true}, {40, 36, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(region_check_EDGEMAP(withCount(c.nA), withCount(c.nB), c.orientation), c.want)
            << c.nA << " " << c.nB << " " << c.orientation;
}

TEST(MatrixOps, CountNonZeroTail) {
    myMat m(1, 17, 0);
    fillMat(m, 0);
    m.data[16] = 1;
    EXPECT_EQ(countNonZeroMat(m), 1);
}

}  // namespace
