#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "image/resize.h"
#include "support/render.h"

using testsupport::Gray;

namespace {

// A panel of `text` in seven-segment digits, dark ink on a light panel,
// slightly blurred and noisy like a camera frame.
Gray darkDigitsPanel(int w, int h, const std::string& text) {
    Gray g(w, h, 200);
    testsupport::NumberLayout layout;
    layout.digitH = h * 0.6;
    layout.digitW = layout.digitH * 0.5;
    layout.pitch = layout.digitW * 1.4;
    layout.x = (w - layout.pitch * text.size()) / 2;
    layout.y = h * 0.2;
    layout.ink = 40;
    testsupport::drawNumber(g, text, layout);
    testsupport::blur(g, 1);
    testsupport::addNoise(g, 6, 7);
    return g;
}

Gray lightDigitsPanel(int w, int h, const std::string& text) {
    Gray g = darkDigitsPanel(w, h, text);
    testsupport::invert(g);
    return g;
}

// Runs the test under a given number of threads and puts the old number back.
int polarityWithThreads(const Gray& panel, int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    myMat m = testsupport::toMat(panel);
    const int answer = PolarityCheck(m);
    omp_set_num_threads(before);
    return answer;
}

}  // namespace

TEST(PolarityScales, FollowTheHalfWidth) {
    struct Case {
        int halfWidth;
        std::vector<int> scales;
    } cases[] = {
        {160, {16, 12}},          // the next value 9 is not taken
        {80, {8}},                // only the first scale, although it is below 10
        {39, {3}},                // too small for strips (3 >> 2 = 0)
        {200, {20, 16, 12}},
        {250, {25, 20, 16, 12}},  // (int)(0.8f * 25) = 20
        {0, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(polarityScales(c.halfWidth), c.scales) << "half width " << c.halfWidth;
}

TEST(PolarityIntegral, RegionSumsMatchDirectSums) {
    // 5 columns x 3 rows.
    const uchar px[] = {1, 2, 3, 4, 5,  //
                        10, 20, 30, 40, 50,  //
                        255, 0, 7, 255, 9};
    myMat image(3, 5, 0);
    std::memcpy(image.data, px, sizeof px);
    std::vector<int> integral(15, -1);
    GetIntegral(image, integral.data());
    EXPECT_EQ(integral[0], 1);
    EXPECT_EQ(integral[4], 15);
    EXPECT_EQ(integral[10], 266);
    EXPECT_EQ(integral[14], 15 + 150 + 526);

    for (int y0 = 0; y0 < 3; ++y0)
        for (int y1 = y0; y1 < 3; ++y1)
            for (int x0 = 0; x0 < 5; ++x0)
                for (int x1 = x0; x1 < 5; ++x1) {
                    int direct = 0;
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x) direct += px[y * 5 + x];
                    EXPECT_EQ(getRegionSum(integral.data(), x0, y0, x1, y1, 5), direct)
                        << "columns " << x0 << ".." << x1 << ", rows " << y0 << ".." << y1;
                }
}

// A white image of more than 2^31 / 255 pixels: the last entries of its
// integral pass 2^31 - 1 and are kept modulo 2^32, while every region sum
// taken from them, the whole bottom rows included, stays exact.
TEST(PolarityIntegral, EntriesPastTwoToThe31WrapAndRegionSumsStayExact) {
    const int W = 4100, H = 2100;  // 8.61 million pixels
    myMat image(H, W, 0);
    std::memset(image.data, 255, static_cast<size_t>(W) * H);
    std::vector<int> integral(static_cast<size_t>(W) * H, 0);
    GetIntegral(image, integral.data());
    const uint32_t total = 255u * static_cast<uint32_t>(W) * static_cast<uint32_t>(H);
    ASSERT_GT(total, 2147483647u);
    EXPECT_EQ(static_cast<uint32_t>(integral.back()), total);
    EXPECT_EQ(getRegionSum(integral.data(), W - 64, H - 64, W - 1, H - 1, W), 255 * 64 * 64);
    EXPECT_EQ(getRegionSum(integral.data(), 0, H - 10, W - 1, H - 1, W), 255 * W * 10);
    EXPECT_EQ(getRegionSum(integral.data(), 0, 1000, W - 1, H - 1, W), 255 * W * (H - 1000));
}

TEST(PolarityCheck, DarkDigitsOnLightPanelAnswerZero) {
    EXPECT_EQ(polarityWithThreads(darkDigitsPanel(320, 120, "1234"), 1), 0);
    EXPECT_EQ(polarityWithThreads(darkDigitsPanel(400, 160, "5678"), 1), 0);
    EXPECT_EQ(polarityWithThreads(darkDigitsPanel(500, 180, "90.2"), 1), 0);
}

TEST(PolarityCheck, LightDigitsOnDarkPanelAnswerOne) {
    EXPECT_EQ(polarityWithThreads(lightDigitsPanel(320, 120, "1234"), 1), 1);
    EXPECT_EQ(polarityWithThreads(lightDigitsPanel(400, 160, "5678"), 1), 1);
    EXPECT_EQ(polarityWithThreads(lightDigitsPanel(500, 180, "90.2"), 1), 1);
}

TEST(PolarityCheck, FlatPanelIsUndecided) {
    EXPECT_EQ(polarityWithThreads(Gray(320, 120, 128), 4), -1);
    EXPECT_EQ(polarityWithThreads(Gray(320, 120, 0), 4), -1);
}

TEST(PolarityCheck, HalfWidthBelowFortyIsUndecided) {
    // Half width 39: the only scale is 3, whose strips are empty.
    EXPECT_EQ(polarityWithThreads(darkDigitsPanel(78, 40, "12"), 4), -1);
    EXPECT_EQ(polarityWithThreads(lightDigitsPanel(78, 40, "12"), 4), -1);
}

TEST(PolarityCheck, PanelUnderTwoByTwoIsUndecided) {
    const int sizes[][2] = {{1, 1}, {1, 10}, {10, 1}, {1, 300}};
    for (const auto& s : sizes) {
        Gray g(s[1], s[0], 0);
        for (size_t i = 0; i < g.px.size(); i += 2) g.px[i] = 255;
        EXPECT_EQ(polarityWithThreads(g, 4), -1) << s[0] << " x " << s[1];
    }
    EXPECT_EQ(PolarityCheck(myMat()), -1);
}

// The scales are shared out among as many threads as the runtime grants
// (one or two scales with 160 half columns, four with 250); the votes, and
// so the answer, must not depend on the split.
TEST(PolarityCheck, SameAnswerWhateverTheThreadCount) {
    const Gray panels[] = {darkDigitsPanel(320, 120, "1234"), lightDigitsPanel(320, 120, "1234"),
                           darkDigitsPanel(500, 180, "4711"), lightDigitsPanel(500, 180, "4711"),
                           Gray(500, 180, 90)};
    const int expected[] = {0, 1, 0, 1, -1};
    for (size_t p = 0; p < sizeof panels / sizeof panels[0]; ++p)
        for (int threads : {1, 2, 3, 6, 8, 16})
            EXPECT_EQ(polarityWithThreads(panels[p], threads), expected[p])
                << "panel " << p << " with " << threads << " threads";
}

TEST(PolarityCheck, EngineEntryLeavesThePanelAlone) {
    const Gray panel = darkDigitsPanel(320, 120, "38");
    myMat m = testsupport::toMat(panel);
    CBinarizationEngine engine;
    EXPECT_EQ(engine.runBinarization_detectColor(m), 0);
    EXPECT_EQ(testsupport::fromMat(m).px, panel.px);
}

// Vertical stripes, dark and light, 4 half-size columns each, drawn as 2 x 2
// blocks so that halving is exact. With 89 half columns the only scale is 8
// and its filter visits 80 columns, ten whole periods: every dark stroke's
// vote is matched by a light one's, whatever the phase, and the tie is
// undecided. Two half columns more break the balance.
TEST(PolarityCheck, EqualVotesAreUndecided) {
    auto stripes = [](int halfWidth, int phase) {
        Gray g(2 * halfWidth, 60, 200);
        for (int x = 0; x < g.w; ++x)
            if (((x / 2 + phase) / 4) % 2 == 0)
                for (int y = 0; y < g.h; ++y) g.at(x, y) = 40;
        return g;
    };
    for (int phase = 0; phase < 8; ++phase)
        EXPECT_EQ(polarityWithThreads(stripes(89, phase), 1), -1) << "phase " << phase;
    EXPECT_EQ(polarityWithThreads(stripes(91, 0), 1), 1);
    EXPECT_EQ(polarityWithThreads(stripes(91, 4), 1), 0);
}

// The stripes of the last test, light enough and on a panel tall enough
// (38 million pixels) that the half-size copy's integral passes 2^31 - 1:
// every row is alike, so the answer is the short panel's.
TEST(PolarityCheck, PanelOfMoreThan34MegapixelsAnswersLikeAShortOne) {
    auto stripes = [](int rows, int phase) {
        Gray g(2 * 91, rows, 255);
        for (int x = 0; x < g.w; ++x)
            if (((x / 2 + phase) / 4) % 2 == 0)
                for (int y = 0; y < g.h; ++y) g.at(x, y) = 200;
        return g;
    };
    for (const int phase : {0, 4}) {
        const int expected = polarityWithThreads(stripes(60, phase), 1);
        EXPECT_NE(expected, -1) << "phase " << phase;
        EXPECT_EQ(polarityWithThreads(stripes(208000, phase), 1), expected) << "phase " << phase;
    }
}

// Real frames: whatever the answer on a whole frame, it is the same with one
// thread as with eight.
TEST(PolarityCheck, RealFramesSameAnswerWithOneAndEightThreads) {
    std::string whyNone;
    const auto labelled = testsupport::readLabelledFrames(QUILN_SHARED_DIR, whyNone);
    if (labelled.empty()) GTEST_SKIP() << whyNone;
    for (const testsupport::LabelledFrame& f : labelled) {
        const std::string& file = f.file;
        const Gray& frame = f.upright;
        ASSERT_GT(frame.w, 0) << file;
        const int W = 500;
        const int H = (W * frame.h / frame.w) / 4 * 4;
        myMat panel(H, W, 0);
        my_resize(testsupport::toMat(frame), panel, W, H);
        const Gray g = testsupport::fromMat(panel);
        EXPECT_EQ(polarityWithThreads(g, 1), polarityWithThreads(g, 8)) << file;
    }
}

// The integer strip test of the polarity filters against the float rule it
// stands for, (float)num / (float)den < 0.5 with a zero divisor never below:
// near the half (num = den / 2 and its neighbours), at the largest sums
// below 2^24, and at random.
TEST(PolarityStrips, IntegerQuotientTestIsTheFloatOne) {
    auto floatRule = [](int num, int den) { return den != 0 && static_cast<float>(num) / static_cast<float>(den) < 0.5; };
    std::mt19937 rng(11);
    const int top = (1 << 24) - 1;
    std::vector<std::pair<int, int>> pairs = {{0, 0}, {1, 0}, {0, 1}, {1, 2}, {1, 3}, {top / 2, top}, {top / 2 + 1, top},
                                              {top, top}, {0, top}, {top, 1}};
    for (int k = 0; k < 200000; ++k) {
        const int den = static_cast<int>(rng() % (1u << 24));
        pairs.push_back({den / 2, den});
        pairs.push_back({den / 2 + 1, den});
        pairs.push_back({std::max(den / 2 - 1, 0), den});
        pairs.push_back({static_cast<int>(rng() % (1u << 24)), den});
    }
    for (const auto& [num, den] : pairs)
        ASSERT_EQ(quotientBelowHalfExact(num, den), floatRule(num, den)) << num << " / " << den;
}
