#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "engines/CLcdDetectionEngine.h"
#include "support/render.h"

using testsupport::Gray;

namespace {

myRect_<int> detect(const Gray& img) {
    myMat gray = testsupport::toMat(img);
    myRect_<int> display{-1, -1, -1, -1};
    CLcdDetectionEngine engine;
    EXPECT_EQ(engine.runLcdDetection(gray, display), 0);
    return display;
}

::testing::AssertionResult sameRect(const myRect_<int>& got, const myRect_<int>& want) {
    if (got.x == want.x && got.y == want.y && got.width == want.width && got.height == want.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got {" << got.x << ", " << got.y << ", " << got.width << ", "
                                         << got.height << "}, want {" << want.x << ", " << want.y << ", "
                                         << want.width << ", " << want.height << "}";
}

// The panel detection as written first, straight from its rules: each
// column scanned down on its own, each window counted mark by mark.
// Returns the display rectangle.
myRect_<int> plainDetect(const Gray& img) {
    const int W = img.w, H = img.h;
    auto step = [&](int x0, int y0, int x1, int y1) { return std::abs(img.at(x0, y0) - img.at(x1, y1)) > 20; };
    std::vector<uint8_t> vertical(img.px.size(), 0), horizontal(img.px.size(), 0);
    auto v = [&](int x, int y) -> uint8_t& { return vertical[static_cast<size_t>(y) * W + x]; };
    auto h = [&](int x, int y) -> uint8_t& { return horizontal[static_cast<size_t>(y) * W + x]; };
    if (W - 7 > 7 && H > 1) {
        for (int x = 7; x <= W - 8; ++x) {
            for (int y = 1; y < H;) {
                if (step(x - 7, y, x + 7, y) && step(x - 1, y, x + 1, y)) {
                    v(x, y++) = 1;
                    continue;
                }
                if (v(x, y - 1))
                    for (int r = std::max(y - 10, 0); r <= y; ++r) v(x, r) = 0;
                y += 11;
            }
        }
    }
    if (H > 14) {
        for (int y = 7; y <= H - 8; ++y) {
            for (int x = 0; x < W;) {
                if (step(x, y - 7, x, y + 7) && step(x, y - 1, x, y + 1)) {
                    h(x++, y) = 1;
                    continue;
                }
                if (x > 0 && h(x - 1, y))
                    for (int k = std::max(x - 10, 0); k <= x; ++k) h(k, y) = 0;
                x += 11;
            }
        }
    }
    // Lines of the window c0..c1-1 x r0..r1-1 holding a mark: rows of the
    // vertical-edge marks, or columns of the horizontal-edge ones.
    auto linesWithMark = [&](bool rows, int c0, int c1, int r0, int r1) {
        const int lines = rows ? r1 - r0 : c1 - c0, along = rows ? c1 - c0 : r1 - r0;
        int n = 0;
        for (int i = 0; i < lines; ++i) {
            bool any = false;
            for (int k = 0; k < along; ++k) any = any || (rows ? v(c0 + k, r0 + i) : h(c0 + i, r0 + k));
            n += any;
        }
        return n;
    };
    auto rowsWithMark = [&](int c0, int c1, int r0, int r1) { return linesWithMark(true, c0, c1, r0, r1); };
    auto columnsWithMark = [&](int c0, int c1, int r0, int r1) { return linesWithMark(false, c0, c1, r0, r1); };
    auto above = [](int count, int total, float limit) { return (float)count / (float)total > limit; };
    auto blend = [](double w0, int a, double w1, int b) { return (int)std::fma(w0, (double)a, w1 * (double)b); };
    std::vector<int> columnBands, rowBands;
    for (int off = 10; off - 10 < W; off += 10)
        if (above(rowsWithMark(std::max(off - 20, 0), std::min(off, W), 0, H), H, 0.55f)) columnBands.push_back(off - 10);
    for (int off = 10; off - 10 < H; off += 10)
        if (above(columnsWithMark(0, W, std::max(off - 20, 0), std::min(off, H)), W, 0.4f)) rowBands.push_back(off - 10);
    int left = 0, right = W - 1, top = 0, bottom = H - 1;
    for (int b : columnBands)
        if (b < W / 2) left = b;
    for (auto it = columnBands.rbegin(); it != columnBands.rend(); ++it)
        if (*it >= W / 2) right = *it;
    for (int b : rowBands)
        if (b < H / 2) top = b;
    for (auto it = rowBands.rbegin(); it != rowBands.rend(); ++it)
        if (*it >= H / 2) bottom = *it;
    if (right - left <= 149 && !columnBands.empty()) left = columnBands.front(), right = columnBands.back();
    if (bottom - top <= 74 && !rowBands.empty()) top = rowBands.front(), bottom = rowBands.back();
    const int oL = std::max(left - 10, 0), oR = right + 10 < W ? right + 10 : W - 1;
    const int oT = std::max(top - 10, 0), oB = bottom + 10 < H ? bottom + 10 : H - 1;
    const int oH = oB - oT + 1, oW = oR - oL + 1;
    for (int off = oL + 10; off - 10 < blend(0.7, oL, 0.3, oR); off += 10)
        if (above(rowsWithMark(std::max(off - 20, 0), std::min(off, W), oT, oB), oH, 0.6f)) left = off - 10;
    for (int off = oR - 11; blend(0.3, oL, 0.7, oR) < off + 10; off -= 10)
        if (above(rowsWithMark(std::max(off, 0), std::min(off + 20, W), oT, oB), oH, 0.6f)) right = off + 10;
    for (int off = oT + 10; off - 10 < blend(0.7, oT, 0.3, oB); off += 10)
        if (above(columnsWithMark(oL, oR, std::max(off - 20, 0), std::min(off, H)), oW, 0.45f)) top = off - 10;
    for (int off = oB - 11; blend(0.3, oT, 0.7, oB) < off + 10; off -= 10)
        if (above(columnsWithMark(oL, oR, std::max(off, 0), std::min(off + 20, H)), oW, 0.45f)) bottom = off + 10;
    const bool wide = right - left > 149, tall = bottom - top > 74;
    const int x = wide ? std::max(left - 10, oL) : oL, xEnd = wide ? std::min(right + 10, oR) : oR;
    const int t = tall ? top : oT, yEnd = tall ? std::min(bottom + 10, oB) : oB;
    const int y = t - 10 >= oT ? (t <= 30 ? 0 : t - 30) : (oT > 20 ? oT - 20 : 0);
    return {x, y, xEnd - x, yEnd - y};
}

}  // namespace

TEST(LcdDetection, FlatImageGivesTheWholeImageLessItsLastRowAndColumn) {
    EXPECT_TRUE(sameRect(detect(Gray(300, 200, 90)), {0, 0, 299, 199}));
}

TEST(LcdDetection, BrightRectangleIsFramedFromItsEdgeBands) {
    // Bands 50/60/70 and 330/340/350 across, 30/40/50 and 190/200/210 down;
    // the refinement settles on 70, 339, 50, 199 inside the outer box
    // 60, 340, 40, 200.
    Gray img(400, 240, 30);
    testsupport::fillRect(img, 60, 40, 280, 160, 200);
    EXPECT_TRUE(sameRect(detect(img), {60, 20, 280, 180}));
}

TEST(LcdDetection, NarrowImageWithoutVerticalEdgesKeepsFullWidth) {
    // A bright stripe gives row bands only; the columns stay 0 and 119 and
    // the too-low band pair falls back to the outer box 10..90.
    Gray img(120, 100, 30);
    testsupport::fillRect(img, 0, 30, 120, 40, 200);
    EXPECT_TRUE(sameRect(detect(img), {0, 0, 119, 90}));
}

TEST(LcdDetection, SingleStepRightOfTheMiddleIsTheRightSide) {
    // Bands 240, 250, 260 all lie at or over the middle 200: the right side
    // is 240 (refined to 249), the left stays 0.
    Gray img(400, 240, 30);
    testsupport::fillRect(img, 250, 0, 150, 240, 200);
    EXPECT_TRUE(sameRect(detect(img), {0, 0, 250, 239}));
}

TEST(LcdDetection, TinyImagesHaveNoEdgeMaps) {
    // Sides of 14 or less build no edge map even across a sharp step.
    Gray img(14, 14, 0);
    testsupport::fillRect(img, 7, 0, 7, 14, 255);
    EXPECT_TRUE(sameRect(detect(img), {0, 0, 13, 13}));
}

TEST(LcdDetection, MeterFaceIsFoundAtItsFrame) {
    // A light panel in a dark frame on a mid-grey meter body, with a reading.
    const int frameX = 60, frameY = 50, frameW = 360, frameH = 220, thick = 10;
    Gray img(480, 300, 120);
    testsupport::fillRect(img, frameX, frameY, frameW, frameH, 40);
    testsupport::fillRect(img, frameX + thick, frameY + thick, frameW - 2 * thick, frameH - 2 * thick, 200);
    testsupport::NumberLayout layout;
    layout.x = 170;
    layout.y = 110;
    layout.digitW = 40;
    layout.digitH = 90;
    layout.pitch = 55;
    testsupport::drawNumber(img, "123", layout);
    testsupport::blur(img, 1);
    testsupport::addNoise(img, 4, 17);

    myRect_<int> r = detect(img);
    const int tol = thick + 5;
    EXPECT_NEAR(r.x, frameX, tol);
    EXPECT_NEAR(r.x + r.width, frameX + frameW, tol);
    EXPECT_NEAR(r.y + r.height, frameY + frameH, tol);
    // The top keeps a margin of up to 30 rows above the frame's top band.
    EXPECT_LE(r.y, frameY + thick);
    EXPECT_GE(r.y, frameY - 30);
    // The whole reading lies inside.
    EXPECT_LE(r.x, 170);
    EXPECT_GE(r.x + r.width, 170 + 3 * 55);
    EXPECT_LE(r.y, 110);
    EXPECT_GE(r.y + r.height, 200);
}

TEST(LcdDetection, LinesOf65536PixelsOrMoreAreCountedLikeShorterOnes) {
    // A bright band across the whole width: no vertical edges, and every
    // column has the band's top-bottom steps. Its rows are found alike at
    // 600 columns and at 65,600, more than a 16-bit count can number; the
    // width is the whole image less its last column.
    for (const int W : {600, 65600}) {
        Gray img(W, 200, 30);
        testsupport::fillRect(img, 0, 60, W, 80, 200);
        EXPECT_TRUE(sameRect(detect(img), {0, 20, W - 1, 140})) << W << " columns";
    }
}

// The row-by-row sweeps give the rectangle of the plain column-by-column
// scans and mark-by-mark counts, over random panels, bars, noise and flat
// patches, at sizes down to too small for either edge map and widths that
// are no multiple of 8.
TEST(LcdDetection, SweepsMatchThePlainScansOnRandomImages) {
    std::mt19937 rng(17);
    const int sizes[][2] = {{14, 30}, {15, 15}, {37, 23}, {203, 121}, {333, 257}, {641, 479}, {900, 300}};
    for (const auto& size : sizes) {
        for (int trial = 0; trial < 12; ++trial) {
            const int W = size[0], H = size[1];
            Gray img(W, H, static_cast<uint8_t>(rng() % 256));
            const int shapes = static_cast<int>(rng() % 40);
            for (int k = 0; k < shapes; ++k) {
                const int x = static_cast<int>(rng() % W), y = static_cast<int>(rng() % H);
                const int w = 1 + static_cast<int>(rng() % std::max(1, W - x));
                const int h = 1 + static_cast<int>(rng() % std::max(1, H - y));
                testsupport::fillRect(img, x, y, std::min(w, W - x), std::min(h, H - y),
                                      static_cast<uint8_t>(rng() % 256));
            }
            const int noisy = static_cast<int>(rng() % 3) * W * H / 8;
            for (int k = 0; k < noisy; ++k) img.at(static_cast<int>(rng() % W), static_cast<int>(rng() % H)) =
                static_cast<uint8_t>(rng() % 256);
            EXPECT_TRUE(sameRect(detect(img), plainDetect(img))) << W << " x " << H << ", trial " << trial;
        }
    }
}
