#include <gtest/gtest.h>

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
