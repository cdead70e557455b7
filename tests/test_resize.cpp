#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "image/myMat.h"
#include "image/resize.h"

namespace {

myMat matOf(int rows, int cols, const std::vector<int>& px) {
    myMat m(rows, cols, 0);
    for (int i = 0; i < rows * cols; ++i) m.data[i] = static_cast<uchar>(px[i]);
    return m;
}

std::vector<int> pixelsOf(const myMat& m) {
    return std::vector<int>(m.data, m.data + m.rows * m.cols);
}

myMat randomMat(int rows, int cols, std::mt19937& rng) {
    myMat m(rows, cols, 0);
    std::uniform_int_distribution<int> px(0, 255);
    for (int i = 0; i < rows * cols; ++i) m.data[i] = static_cast<uchar>(px(rng));
    return m;
}

myMat resized(const myMat& src, int rows, int cols) {
    myMat dst(rows, cols, 0);
    std::memset(dst.data, 0xAB, static_cast<size_t>(rows) * cols);
    my_resize(src, dst, cols, rows);
    return dst;
}

// Per-pixel bilinear reference in the same 11-bit fixed point, without the
// row cache or the right-border split, to check those against.
std::vector<int> referenceResize(const myMat& src, int rows, int cols) {
    auto weights = [](int d, double scale, int n, int& s, int& w0, int& w1, bool clampEdges) {
        float f = static_cast<float>(std::fma(d + 0.5, scale, -0.5));
        s = static_cast<int>(std::floor(f));
        f -= static_cast<float>(s);
        if (clampEdges && s < 0) { s = 0; f = 0.f; }
        if (clampEdges && s + 1 >= n) { s = n - 1; f = 0.f; }
        w0 = casting_float2short((1.f - f) * 2048.f);
        w1 = casting_float2short(f * 2048.f);
    };
    std::vector<int> out(static_cast<size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y) {
        int sy, b0, b1;
        weights(y, double(src.rows) / rows, src.rows, sy, b0, b1, false);
        int r0 = std::min(std::max(sy, 0), src.rows - 1), r1 = std::min(std::max(sy + 1, 0), src.rows - 1);
        for (int x = 0; x < cols; ++x) {
            int sx, a0, a1;
            weights(x, double(src.cols) / cols, src.cols, sx, a0, a1, true);
            int sx1 = std::min(sx + 1, src.cols - 1);
            int d0 = src.data[r0 * src.cols + sx] * a0 + src.data[r0 * src.cols + sx1] * a1;
            int d1 = src.data[r1 * src.cols + sx] * a0 + src.data[r1 * src.cols + sx1] * a1;
            int v = ((((d0 >> 4) * b0) >> 16) + (((d1 >> 4) * b1) >> 16) + 2) >> 2;
            out[static_cast<size_t>(y) * cols + x] = std::min(std::max(v, 0), 255);
        }
    }
    return out;
}

}  // namespace

TEST(CastingFloat2Short, RoundsHalvesByTheirSignAndSaturates) {
    struct Case { float in; short out; } cases[] = {
        {1023.5f, 1024}, {1024.5f, 1024}, {0.5f, 0}, {-0.5f, -1},
        {2.5f, 2}, {3.5f, 4}, {-2.5f, -3}, {-3.5f, -4},
        {1.4f, 1}, {1.6f, 2}, {-1.4f, -1}, {-1.6f, -2}, {0.f, 0},
        {40000.f, 32767}, {-40000.f, -32768}, {32767.f, 32767}, {-32768.f, -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(casting_float2short(c.in), c.out) << "x = " << c.in;
}

TEST(MyResize, OwnSizeGivesTheSameImage) {
    std::mt19937 rng(7);
    for (auto size : {std::pair<int, int>{1, 1}, {3, 17}, {16, 16}, {37, 53}, {5, 130}}) {
        myMat src = randomMat(size.first, size.second, rng);
        myMat dst = resized(src, size.first, size.second);
        EXPECT_EQ(pixelsOf(dst), pixelsOf(src)) << size.first << " x " << size.second;
    }
}

TEST(MyResize, TwoByTwoToThreeByThreeKeepsTheCorners) {
    myMat dst = resized(matOf(2, 2, {0, 100, 100, 200}), 3, 3);
    EXPECT_EQ(pixelsOf(dst), (std::vector<int>{0, 50, 100, 50, 100, 150, 100, 150, 200}));
}

TEST(MyResize, OneColumnSourceFillsEveryColumn) {
    // Widening only: each destination column is the source column.
    myMat wide = resized(matOf(3, 1, {0, 100, 200}), 3, 4);
    EXPECT_EQ(pixelsOf(wide), (std::vector<int>{0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200}));
    // Taller too: rows interpolate, the outer rows repeat the edge rows.
    myMat tall = resized(matOf(2, 1, {0, 200}), 4, 5);
    std::vector<int> expected;
    for (int v : {0, 50, 150, 200}) expected.insert(expected.end(), 5, v);
    EXPECT_EQ(pixelsOf(tall), expected);
}

TEST(MyResize, SeventeenColumnsAgreeAcrossTheVectorAndTheTail) {
    // 2 -> 3 rows: the middle row has equal weights 1024/1024, i.e. the
    // rounded mean of the two source rows, in column 16 as in columns 0-15.
    std::vector<int> px(34);
    for (int x = 0; x < 17; ++x) {
        px[x] = x * 15;
        px[17 + x] = 255 - x * 7;
    }
    myMat dst = resized(matOf(2, 17, px), 3, 17);
    for (int x = 0; x < 17; ++x) {
        EXPECT_EQ(dst.data[x], px[x]) << "top, column " << x;
        EXPECT_EQ(dst.data[17 + x], (px[x] + px[17 + x] + 1) >> 1) << "middle, column " << x;
        EXPECT_EQ(dst.data[34 + x], px[17 + x]) << "bottom, column " << x;
    }
}

TEST(MyResize, HalvingGivesTheRoundedMeanOfEachBlock) {
    std::mt19937 rng(3);
    myMat src = randomMat(6, 36, rng);
    myMat dst = resized(src, 3, 18);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 18; ++x) {
            const uchar* p = src.data + 2 * y * 36 + 2 * x;
            int sum = p[0] + p[1] + p[36] + p[37];
            EXPECT_EQ(dst.data[y * 18 + x], (sum + 2) >> 2) << y << "," << x;
        }
}

TEST(MyResize, SizeArgumentsAreNotRead) {
    std::mt19937 rng(11);
    myMat src = randomMat(9, 21, rng);
    myMat a(14, 33, 0), b(14, 33, 0);
    my_resize(src, a, 33, 14);
    my_resize(src, b, -7, 123456);
    EXPECT_EQ(pixelsOf(a), pixelsOf(b));
}

TEST(MyResize, MatchesThePerPixelReferenceOnRandomSizes) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> side(1, 90);
    for (int trial = 0; trial < 150; ++trial) {
        int sr = side(rng), sc = side(rng), dr = side(rng), dc = side(rng);
        myMat src = randomMat(sr, sc, rng);
        myMat dst = resized(src, dr, dc);
        ASSERT_EQ(pixelsOf(dst), referenceResize(src, dr, dc)) << sr << "x" << sc << " -> " << dr << "x" << dc;
    }
}

TEST(MyResize, VectorAndPortablePassesGiveIdenticalBytes) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> side(1, 300);
    for (int trial = 0; trial < 120; ++trial) {
        int sr = side(rng), sc = side(rng), dr = side(rng), dc = side(rng);
        myMat src = randomMat(sr, sc, rng);
        myMat vec = resized(src, dr, dc);
        myMat ref(dr, dc, 0);
        my_resize_scalar(src, ref);
        ASSERT_EQ(pixelsOf(vec), pixelsOf(ref)) << sr << "x" << sc << " -> " << dr << "x" << dc;
    }
}

TEST(VResize32s8u, KernelMatchesPortableKernelAndLeavesTheTail) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> sum(0, 255 * 2048), weight(0, 2048);
    for (int width = 0; width <= 70; ++width) {
        std::vector<int> up(width + 1), low(width + 1);
        for (int i = 0; i < width; ++i) {
            up[i] = sum(rng);
            low[i] = sum(rng);
        }
        short beta[2] = {static_cast<short>(weight(rng)), 0};
        beta[1] = static_cast<short>(2048 - beta[0]);
        const uchar* rows[2] = {reinterpret_cast<const uchar*>(up.data()), reinterpret_cast<const uchar*>(low.data())};
        std::vector<uchar> a(width + 1, 7), b(width + 1, 7);
        int na = vresize_32s8u(rows, a.data(), reinterpret_cast<const uchar*>(beta), width);
        int nb = vresize_32s8u_scalar(rows, b.data(), reinterpret_cast<const uchar*>(beta), width);
        ASSERT_EQ(na, width / 16 * 16) << "width " << width;
        ASSERT_EQ(nb, na) << "width " << width;
        ASSERT_EQ(a, b) << "width " << width;
        for (int i = na; i <= width; ++i) ASSERT_EQ(a[i], 7) << "tail written at " << i;
    }
}
