#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "support/render.h"

using testsupport::Gray;

namespace {

// A grey frame of 0 and 255 around a 10 x 6 rectangle at (7, 3) whose values
// run from 20 to 200: only the rectangle may set the threshold, which is then
// 165 for dark ink and 55 for bright ink.
constexpr int kX = 7, kY = 3, kW = 10, kH = 6;

Gray framedGray() {
    Gray g(24, 12, 0);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) g.at(x, y) = (x + y) % 2 ? 255 : 0;
    testsupport::fillRect(g, kX, kY, kW, kH, 120);
    g.at(kX + 9, kY + 5) = 20;
    g.at(kX + 8, kY + 5) = 200;
    return g;
}

// White mask of the rectangle's size with ink (0) at the given cells.
myMat maskWithInk(const std::vector<std::pair<int, int>>& cells, int w = kW, int h = kH) {
    Gray m(w, h, 255);
    for (auto [x, y] : cells) m.at(x, y) = 0;
    return testsupport::toMat(m);
}

}  // namespace

TEST(ColorConfidence, ThresholdsFromTheRectangleOnly) {
    struct Case {
        int grey;
        int polarity;
        bool expected;
    } cases[] = {
        {164, 0, true},  {165, 0, false}, {180, 0, false},  // t = (3 * 220) / 4 = 165; 191 over the whole frame
        {56, 1, true},   {55, 1, false},  {40, 1, false},   // t = 220 / 4 = 55
        {10, -1, false}, {250, 2, false},                   // no pixel counts for other polarities
    };
    for (const Case& c : cases) {
        Gray g = framedGray();
        g.at(kX + 4, kY + 2) = static_cast<uint8_t>(c.grey);
        myMat gray = testsupport::toMat(g);
        EXPECT_EQ(checkColor_confidence(gray, maskWithInk({{4, 2}}), kX, kY, c.polarity), c.expected)
            << "grey " << c.grey << ", polarity " << c.polarity;
    }
}

TEST(ColorConfidence, StrictlyMoreThanHalfOfTheInkMustHit) {
    // 100 ink pixels in rows 0..9 of a 10 x 11 mask; the first `dark` of
    // them lie on grey 30, the others on 190. Row 10 is white in the mask and
    // holds the extremes 20 and 200, so t = 165.
    for (auto [dark, expected] : {std::pair{50, false}, {51, true}, {0, false}, {100, true}}) {
        Gray g(10, 11, 20);
        g.at(9, 10) = 200;
        for (int i = 0; i < 100; ++i) g.at(i % 10, i / 10) = i < dark ? 30 : 190;
        Gray m(10, 11, 0);
        testsupport::fillRect(m, 0, 10, 10, 1, 255);
        EXPECT_EQ(checkColor_confidence(testsupport::toMat(g), testsupport::toMat(m), 0, 0, 0), expected)
            << dark << " dark pixels";
    }
}

TEST(ColorConfidence, UniformGreyHitsForBothPolarities) {
    // Grey 100 everywhere: t = 150 for dark ink and 50 for bright ink.
    myMat gray = testsupport::toMat(Gray(16, 8, 100));
    myMat mask = maskWithInk({{0, 0}, {3, 1}, {5, 5}}, 8, 6);
    EXPECT_TRUE(checkColor_confidence(gray, mask, 4, 1, 0));
    EXPECT_TRUE(checkColor_confidence(gray, mask, 4, 1, 1));
}

TEST(ColorConfidence, MaskWithoutInkIsNeverConfident) {
    myMat gray = testsupport::toMat(framedGray());
    for (int polarity : {0, 1}) {
        EXPECT_FALSE(checkColor_confidence(gray, maskWithInk({}), kX, kY, polarity));
        EXPECT_FALSE(checkColor_confidence(gray, myMat(), kX, kY, polarity));
    }
}

TEST(ColorConfidence, EngineEntryAnswersOneOrZeroAndWritesNothing) {
    const Gray g = framedGray();
    myMat gray = testsupport::toMat(g);
    myMat mask = maskWithInk({{1, 1}, {2, 1}, {3, 1}});
    CBinarizationEngine engine;
    EXPECT_EQ(engine.runBinarization_CheckColor_confidence(gray, mask, kX, kY, 0), 1);  // 120 < 165
    EXPECT_EQ(engine.runBinarization_CheckColor_confidence(gray, mask, kX, kY, 1), 1);  // 120 > 55
    EXPECT_EQ(engine.runBinarization_CheckColor_confidence(gray, mask, kX, kY, 5), 0);
    EXPECT_EQ(testsupport::fromMat(gray).px, g.px);
    EXPECT_EQ(testsupport::fromMat(mask).px, testsupport::fromMat(maskWithInk({{1, 1}, {2, 1}, {3, 1}})).px);
}
