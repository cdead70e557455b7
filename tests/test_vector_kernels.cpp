// The vector kernels of the binarisation and the edge map held to their
// scalar rules on random rows, every width from 0 up so that the tails and
// the last whole vector step are crossed. In a build without vector kernels
// (QUILN_SIMD=OFF, or a target without SSE2 or NEON) the kernels do no
// columns and the same checks hold trivially.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "image/simd.h"
#include "imgproc/binarization_rules.h"
#include "imgproc/edges.h"

namespace {

#if defined(QUILN_SIMD_SSE2) || defined(QUILN_SIMD_NEON)
constexpr bool kVectorKernels = true;
#else
constexpr bool kVectorKernels = false;
#endif

constexpr uint32_t kUnwritten = 0xDEADBEEF;

TEST(VectorKernels, IntegralSpanMatchesTheScalarSpan) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 400; ++trial) {
        const int length = trial % 70;
        const int x0 = static_cast<int>(rng() % 5);
        const int X0 = static_cast<int>(rng() % 40);
        const int X1 = X0 + length;
        const int mean0 = static_cast<int>(rng() % 65);
        std::vector<unsigned char> src(static_cast<size_t>(x0 + length + 16));
        for (auto& v : src) v = static_cast<unsigned char>(rng() % 256);
        std::vector<uint32_t> iAbove(static_cast<size_t>(X1 + 16)), qAbove(iAbove.size());
        for (size_t i = 0; i < iAbove.size(); ++i) {
            iAbove[i] = static_cast<uint32_t>(rng());
            qAbove[i] = static_cast<uint32_t>(rng());
        }
        const uint32_t iStart = static_cast<uint32_t>(rng()), qStart = static_cast<uint32_t>(rng());
        std::vector<uint32_t> iVec(iAbove.size(), kUnwritten), qVec(iAbove.size(), kUnwritten);
        uint32_t iRun = iStart, qRun = qStart;
        const int done = quiln::integralSpanVector(src.data(), x0, X0, X1, mean0, iVec.data(), qVec.data(),
                                                   iAbove.data(), qAbove.data(), iRun, qRun);
        SCOPED_TRACE(testing::Message() << "length " << length << " x0 " << x0 << " X0 " << X0 << " mean0 " << mean0);
        ASSERT_EQ(done, kVectorKernels ? X0 + length / 16 * 16 : X0);
        // The scalar span over the same columns, carrying the same runs.
        std::vector<uint32_t> iRef(iAbove.size(), kUnwritten), qRef(iAbove.size(), kUnwritten);
        uint32_t iRefRun = iStart, qRefRun = qStart;
        quiln::integralSpanScalar(src.data(), x0, X0, done, mean0, iRef.data(), qRef.data(), iAbove.data(),
                                  qAbove.data(), iRefRun, qRefRun);
        ASSERT_EQ(iVec, iRef);
        ASSERT_EQ(qVec, qRef);
        ASSERT_EQ(iRun, iRefRun);
        ASSERT_EQ(qRun, qRefRun);
        // The scalar tail from where the kernel stopped completes the span
        // as the scalar routine alone makes it.
        quiln::integralSpanScalar(src.data(), done - X0 + x0, done, X1, mean0, iVec.data(), qVec.data(),
                                  iAbove.data(), qAbove.data(), iRun, qRun);
        quiln::integralSpanScalar(src.data(), done - X0 + x0, done, X1, mean0, iRef.data(), qRef.data(),
                                  iAbove.data(), qAbove.data(), iRefRun, qRefRun);
        std::vector<uint32_t> iAll(iAbove.size(), kUnwritten), qAll(iAbove.size(), kUnwritten);
        uint32_t iAllRun = iStart, qAllRun = qStart;
        quiln::integralSpanScalar(src.data(), x0, X0, X1, mean0, iAll.data(), qAll.data(), iAbove.data(),
                                  qAbove.data(), iAllRun, qAllRun);
        ASSERT_EQ(iVec, iAll);
        ASSERT_EQ(qVec, qAll);
    }
}

// Integral rows of a random image as the binarisation builds them, above
// a row of arbitrary values so that the sums wrap in 32 bits, and the
// window statistics of row `top` .. top + E through the vector kernel and
// through the scalar rule.
template <int E, bool Store>
void checkWindowRow(std::mt19937& rng, int width, int darkest, int brightest) {
    const int pw = width + E;
    const int rows = E + 1;
    const int mean0 = static_cast<int>(rng() % 65);
    std::vector<std::vector<uint32_t>> iRows(rows + 1, std::vector<uint32_t>(pw)), qRows(iRows);
    for (int X = 0; X < pw; ++X) {
        iRows[0][X] = static_cast<uint32_t>(rng());
        qRows[0][X] = static_cast<uint32_t>(rng());
    }
    std::vector<unsigned char> src(static_cast<size_t>(pw));
    for (int Y = 1; Y <= rows; ++Y) {
        for (auto& v : src) v = static_cast<unsigned char>(darkest + static_cast<int>(rng() % (brightest - darkest + 1)));
        uint32_t iRun = 0, qRun = 0;
        quiln::integralSpanScalar(src.data(), 0, 0, pw, mean0, iRows[Y].data(), qRows[Y].data(), iRows[Y - 1].data(),
                                  qRows[Y - 1].data(), iRun, qRun);
    }
    const uint32_t* iTop = iRows[0].data();
    const uint32_t* qTop = qRows[0].data();
    const uint32_t* iBottom = iRows[E].data();
    const uint32_t* qBottom = qRows[E].data();
    const int unwritten = static_cast<int>(kUnwritten);
    std::vector<int> sums(static_cast<size_t>(width), unwritten), vars(sums);
    const uint32_t startMax = static_cast<uint32_t>(rng() % 1000);
    uint32_t maxVar = startMax;
    const int done =
        quiln::windowRowVector<E, Store>(iTop, iBottom, qTop, qBottom, width, sums.data(), vars.data(), maxVar);
    SCOPED_TRACE(testing::Message() << "E " << E << " store " << Store << " width " << width << " mean0 " << mean0);
    ASSERT_EQ(done, kVectorKernels ? width / 8 * 8 : 0);
    uint32_t expectedMax = startMax;
    for (int x = 0; x < width; ++x) {
        int S, var;
        quiln::windowStatistic(iTop, iBottom, qTop, qBottom, x, E,
                               [](int v) { return quiln::divideByPowerOfTwo(v, E == 32 ? 5 : 4); }, S, var);
        if (x < done) {
            expectedMax = std::max(expectedMax, static_cast<uint32_t>(var));
            ASSERT_EQ(sums[x], Store ? S : unwritten) << "column " << x;
            ASSERT_EQ(vars[x], Store ? var : unwritten) << "column " << x;
        } else {
            ASSERT_EQ(sums[x], unwritten) << "tail written at " << x;
            ASSERT_EQ(vars[x], unwritten) << "tail written at " << x;
        }
    }
    ASSERT_EQ(maxVar, expectedMax);
}

TEST(VectorKernels, WindowRowMatchesTheWindowStatistic) {
    std::mt19937 rng(23);
    // Dark rows under a centring offset of up to 64 give negative window
    // sums, where truncation and the shift's floor part; bright ones give
    // the largest squares.
    const int ranges[][2] = {{0, 80}, {0, 255}, {200, 255}, {0, 3}};
    for (int width = 0; width <= 41; ++width)
        for (const auto& range : ranges) {
            checkWindowRow<16, true>(rng, width, range[0], range[1]);
            checkWindowRow<16, false>(rng, width, range[0], range[1]);
            checkWindowRow<32, true>(rng, width, range[0], range[1]);
            checkWindowRow<32, false>(rng, width, range[0], range[1]);
        }
    checkWindowRow<32, true>(rng, 333, 0, 255);
    checkWindowRow<16, true>(rng, 333, 0, 80);
}

TEST(VectorKernels, GradientRowMatchesThePerPixelGradients) {
    std::mt19937 rng(31);
    for (int width = 1; width <= 70; ++width) {
        std::vector<unsigned char> img(static_cast<size_t>(3 * width));
        for (auto& v : img) v = static_cast<unsigned char>(rng() % 256);
        if (width % 3 == 0)  // extremes: the largest magnitudes
            for (auto& v : img) v = (rng() & 1) ? 255 : 0;
        std::vector<int16_t> row(static_cast<size_t>(width), -7);
        quiln::gradientRow(img.data(), width, 1, row.data());
        for (int x = 0; x < width; ++x) {
            if (x == 0 || x == width - 1) {
                EXPECT_EQ(row[x], -7) << "border column " << x << " of width " << width;
                continue;
            }
            const long g = std::max(std::max(ZQ_Xgradient(img.data(), width, x, 1), ZQ_Ygradient(img.data(), width, x, 1)),
                                    std::max(ZQ_45gradient(img.data(), width, x, 1),
                                             ZQ_135gradient(img.data(), width, x, 1)));
            ASSERT_EQ(row[x], g) << "column " << x << " of width " << width;
        }
    }
}

}  // namespace
