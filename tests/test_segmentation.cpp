#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engines/CSegmentationEngine.h"
#include "engines/splitting.h"
#include "image/matrix_ops.h"
#include "support/render.h"

namespace {

using Corner = myPoint_<int>;
using CornerLists = std::vector<std::vector<Corner>>;

using testsupport::ink;
using testsupport::white;

int inkCount(const myMat& m) { return m.rows * m.cols - countNonZeroMat(m); }

uchar px(const myMat& m, int x, int y) { return m.data[y * m.cols + x]; }

// Binary crop (ink 0 on 255) of a rendered number.
myMat renderCrop(int w, int h, const std::string& text, const testsupport::NumberLayout& layout) {
    testsupport::Gray g(w, h, 255);
    testsupport::NumberLayout l = layout;
    l.ink = 0;
    testsupport::drawNumber(g, text, l);
    for (uint8_t& p : g.px) p = p < 128 ? 0 : 255;
    return testsupport::toMat(g);
}

struct Segmentation {
    int count = -1;
    std::vector<std::vector<myMat>> images;
    CornerLists tl, br, altTl, altBr;
};

Segmentation segment(const myMat& crop) {
    Segmentation s;
    CSegmentationEngine engine;
    s.count = engine.runSegmentation(crop, s.images, s.tl, s.br, s.altTl, s.altBr);
    return s;
}

// ---- segmentation driver on rendered numbers ----

TEST(Segmentation, OneLineGivesItsDigitsInOrder) {
    for (const std::string text : {"234", "5690", "28345", "390862"}) {
        SCOPED_TRACE(text);
        testsupport::NumberLayout layout;
        layout.x = 12;
        layout.y = 10;
        layout.digitW = 30;
        layout.digitH = 60;
        layout.pitch = 42;
        const int w = 24 + 42 * static_cast<int>(text.size());
        const Segmentation s = segment(renderCrop(w, 80, text, layout));
        ASSERT_EQ(s.count, 1);
        ASSERT_EQ(s.images.size(), 1u);
        ASSERT_EQ(s.images[0].size(), text.size());
        ASSERT_EQ(s.tl[0].size(), text.size());
        ASSERT_EQ(s.altBr[0].size(), text.size());
        for (size_t j = 0; j < text.size(); ++j) {
            // Each box holds the centre of its own digit and no other.
            const double centre = layout.x + 42.0 * j + 15;
            EXPECT_LT(s.tl[0][j].x, centre) << j;
            EXPECT_GT(s.br[0][j].x, centre) << j;
            EXPECT_GT(s.tl[0][j].x, centre - 42) << j;
            EXPECT_LT(s.br[0][j].x, centre + 42) << j;
            EXPECT_EQ(s.images[0][j].cols, s.br[0][j].x - s.tl[0][j].x);
            EXPECT_EQ(s.images[0][j].rows, s.br[0][j].y - s.tl[0][j].y);
            EXPECT_GE(s.images[0][j].rows, 55);
        }
    }
}

TEST(Segmentation, TwoLinesGiveTwoEntries) {
    testsupport::NumberLayout layout;
    layout.x = 12;
    layout.y = 10;
    layout.pitch = 42;
    testsupport::Gray g(24 + 42 * 4, 170, 255);
    layout.ink = 0;
    testsupport::drawNumber(g, "2345", layout);
    layout.y = 95;
    testsupport::drawNumber(g, "680", layout);
    for (uint8_t& p : g.px) p = p < 128 ? 0 : 255;
    const Segmentation s = segment(testsupport::toMat(g));
    ASSERT_EQ(s.count, 2);
    ASSERT_EQ(s.images.size(), 2u);
    EXPECT_EQ(s.images[0].size(), 4u);
    EXPECT_EQ(s.images[1].size(), 3u);
    // Boxes are in crop coordinates: the second line's rows lie below the first's.
    EXPECT_LT(s.br[0][0].y, s.tl[1][0].y + 1);
    EXPECT_GE(s.tl[1][0].y, 85);
}

TEST(Segmentation, RowSplitAtDarkMiddleSegmentsIsJoinedAgain) {
    // 0, 1 and 7 have no middle segment: with a segment gap the row has a
    // blank band at half height and splits into two lines of half digits.
    testsupport::NumberLayout layout;
    layout.x = 12;
    layout.y = 6;
    layout.digitW = 30;
    layout.digitH = 64;
    layout.pitch = 42;
    layout.style.stroke = 0.25;
    layout.style.gap = 2;
    const myMat crop = renderCrop(24 + 42 * 3, 76, "017", layout);

    std::vector<Corner> lineTl, lineBr;
    ASSERT_EQ(runVerticalSegmentation(crop, lineTl, lineBr).size(), 2u);

    const Segmentation s = segment(crop);
    ASSERT_EQ(s.count, 1);
    ASSERT_EQ(s.images.size(), 1u);
    ASSERT_EQ(s.images[0].size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        // The joined digit spans both halves: from the upper line's top to
        // the lower line's bottom.
        EXPECT_LT(s.tl[0][j].y, lineBr[0].y) << j;
        EXPECT_GT(s.br[0][j].y, lineTl[1].y) << j;
        EXPECT_EQ(s.images[0][j].rows, s.br[0][j].y - s.tl[0][j].y) << j;
        // Each half line is about 36 rows high; a joined digit much more.
        EXPECT_GE(s.images[0][j].rows, 48) << j;
    }
}

TEST(Segmentation, EmptyAndBlankCrops) {
    Segmentation s;
    s.images.resize(1);
    s.tl.resize(1);
    CSegmentationEngine engine;
    EXPECT_EQ(engine.runSegmentation(myMat(), s.images, s.tl, s.br, s.altTl, s.altBr), 0);
    EXPECT_EQ(s.images.size(), 1u);
    EXPECT_EQ(s.tl.size(), 1u);
    EXPECT_EQ(engine.runSegmentation(white(60, 80), s.images, s.tl, s.br, s.altTl, s.altBr), 0);
    EXPECT_TRUE(s.images.empty());
    EXPECT_TRUE(s.tl.empty());
}

TEST(Segmentation, LowLinesAreThinnedBeforeSplitting) {
    // Crop of 100 rows: lines below 100 x 0.9 / 3 = 30 rows are dilated. A
    // run of 24 inked rows gives a line of 30 rows, 23 rows one of 29.
    for (int runRows : {24, 23}) {
        myMat crop = white(100, 100);
        ink(crop, 40, 59, 40, 40 + runRows - 1);
        const Segmentation s = segment(crop);
        ASSERT_EQ(s.count, 1);
        ASSERT_EQ(s.images[0].size(), 1u);
        const int expected = runRows == 24 ? 20 * 24 : 18 * (runRows - 2);
        EXPECT_EQ(inkCount(s.images[0][0]), expected) << runRows;
    }
}

// ---- merge of split lines ----

// A half-digit image whose named grid cells ("cx cy" pairs) hold ink.
myMat cells(int rows, int cols, const std::string& lit) {
    myMat m = white(rows, cols);
    const int w = cols / 3, h = rows / 5;
    for (size_t i = 0; i + 1 < lit.size(); i += 3) {
        const int cx = lit[i] - '0', cy = lit[i + 1] - '0';
        ink(m, cx * w, cx * w + w - 1, cy * h, cy * h + h - 1);
    }
    return m;
}

// Half digits of each class, by their lit cells.
std::string halfOfClass(int cls) {
    switch (cls) {
        case 0: return "21 23 22";                // right stroke
        case 1: return "10 01 21 03 23 02 22";    // upper half of a 0
        case 2: return "01 21 03 23 14 02 22";    // lower half of a 0
        case 3: return "10 21 23 22";             // upper half of a 7
        default: return "10 01 21 12 03 23 14";   // an 8-like pattern: no class
    }
}

struct Digit {
    int cls;
    int rows;
    Corner tl, br;
};

struct Entries {
    std::vector<std::vector<myMat>> images;
    CornerLists tl, br, altTl, altBr;

    void add(const std::vector<Digit>& digits) {
        images.emplace_back();
        tl.emplace_back();
        br.emplace_back();
        altTl.emplace_back();
        altBr.emplace_back();
        for (const Digit& d : digits) {
            images.back().push_back(cells(d.rows, 30, halfOfClass(d.cls)));
            tl.back().push_back(d.tl);
            br.back().push_back(d.br);
            altTl.back().push_back({d.tl.x, d.tl.y + 1});
            altBr.back().push_back({d.br.x, d.br.y - 1});
        }
    }
    int merge(const myMat& crop) { return mergeSplitLines(crop, images, tl, br, altTl, altBr); }
};

// A crop whose every pixel tells its position, to check where images are cut.
myMat patternCrop(int rows, int cols) {
    myMat m(rows, cols, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) m.data[y * cols + x] = static_cast<uchar>((x * 3 + y * 7) % 251);
    return m;
}

TEST(LineMerge, ClassPairsAndDistances) {
    struct Case {
        int cu, cl, dL, dR;
        bool merged;
    };
    const Case cases[] = {
        {0, 0, 20, 5, true},   {0, 0, 21, 5, false},   {0, 0, -20, -20, true}, {0, 0, 0, 21, false},
        {1, 0, 50, 10, true},  {1, 0, 0, 11, false},   {3, 0, -40, -10, true}, {3, 0, 0, -11, false},
        {1, 2, 10, 10, true},  {1, 2, 11, 0, false},   {1, 2, 0, -11, false},  {0, 1, 0, 0, false},
        {2, 1, 0, 0, false},   {0, 2, 0, 0, false},    {-1, 0, 0, 0, false},   {0, -1, 0, 0, false},
    };
    const myMat crop = patternCrop(120, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cu << "/" << c.cl << " dL " << c.dL << " dR " << c.dR);
        Entries e;
        e.add({{c.cu, 40, {60, 10}, {90, 50}}});
        e.add({{c.cl, 38, {60 + c.dL, 60}, {90 + c.dR, 98}}});
        EXPECT_EQ(e.merge(crop), c.merged ? 1 : 0);
        EXPECT_EQ(e.images.size(), c.merged ? 1u : 2u);
    }
}

TEST(LineMerge, JoinedEntryTakesTheLowerBottomsAndIsCutFromTheCrop) {
    // Three digits, 0 over 0, left edges 20 apart and right edges 5 apart;
    // the upper first box starts at x = -3 (a padded first digit).
    const myMat crop = patternCrop(120, 200);
    Entries e;
    e.add({{0, 40, {-3, 10}, {30, 50}}, {0, 40, {40, 10}, {70, 50}}, {0, 40, {80, 12}, {110, 50}}});
    e.add({{0, 38, {17, 60}, {35, 98}}, {0, 38, {60, 61}, {75, 99}}, {0, 38, {100, 60}, {115, 97}}});
    ASSERT_EQ(e.merge(crop), 1);
    ASSERT_EQ(e.images.size(), 1u);
    ASSERT_EQ(e.tl.size(), 1u);
    ASSERT_EQ(e.altBr.size(), 1u);
    const int bottoms[] = {98, 99, 97};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(e.br[0][j].y, bottoms[j]);
        EXPECT_EQ(e.altBr[0][j].y, bottoms[j] - 1);
        const Corner tl = e.tl[0][j];
        const myMat& img = e.images[0][j];
        ASSERT_EQ(img.rows, bottoms[j] - tl.y);
        ASSERT_EQ(img.cols, e.br[0][j].x - tl.x);
        for (int y = 0; y < img.rows; ++y)
            for (int x = 0; x < img.cols; ++x) {
                const int cx = tl.x + x;  // crop column; left of 0 is white padding
                const uchar want = cx < 0 ? 255 : px(crop, cx, tl.y + y);
                ASSERT_EQ(px(img, x, y), want) << x << "," << y;
            }
    }
    EXPECT_EQ(e.tl[0][0].x, -3);
    EXPECT_EQ(e.altTl[0][2].y, 13);
    // The same pair with one left edge 21 apart stays apart.
    Entries f;
    f.add({{0, 40, {-3, 10}, {30, 50}}, {0, 40, {40, 10}, {70, 50}}, {0, 40, {80, 12}, {110, 50}}});
    f.add({{0, 38, {17, 60}, {35, 98}}, {0, 38, {61, 61}, {75, 99}}, {0, 38, {100, 60}, {115, 97}}});
    EXPECT_EQ(f.merge(crop), 0);
    EXPECT_EQ(f.images.size(), 2u);
}

TEST(LineMerge, HeightRatioIsStrict) {
    const myMat crop = patternCrop(150, 200);
    for (auto [hu, merged] : {std::pair{36, false}, std::pair{37, true}, std::pair{47, true}, std::pair{48, false}}) {
        Entries e;
        e.add({{0, hu, {60, 10}, {90, 10 + hu}}});
        e.add({{0, 40, {60, 70}, {90, 110}}});
        EXPECT_EQ(e.merge(crop), merged ? 1 : 0) << hu;
    }
}

TEST(LineMerge, ScanOrder) {
    const myMat crop = patternCrop(200, 200);
    const Digit upper{0, 40, {60, 10}, {90, 50}};
    auto at = [](int cls, int y) { return Digit{cls, 40, {60, y}, {90, y + 40}}; };
    {
        // Entries of 2 and 3 digits are not compared.
        Entries e;
        e.add({upper, {0, 40, {100, 10}, {130, 50}}});
        e.add({at(0, 60), {0, 40, {100, 60}, {130, 100}}, {0, 40, {140, 60}, {170, 100}}});
        EXPECT_EQ(e.merge(crop), 0);
    }
    {
        // Three that would all pair: the first two join, the third stays.
        Entries e;
        e.add({upper});
        e.add({at(0, 60)});
        e.add({at(0, 110)});
        EXPECT_EQ(e.merge(crop), 1);
        ASSERT_EQ(e.images.size(), 2u);
        EXPECT_EQ(e.br[0][0].y, 100);
        EXPECT_EQ(e.tl[1][0].y, 110);
    }
    {
        // An empty entry is stepped over.
        Entries e;
        e.add({});
        e.add({upper});
        e.add({at(0, 60)});
        EXPECT_EQ(e.merge(crop), 1);
        ASSERT_EQ(e.images.size(), 2u);
        EXPECT_TRUE(e.images[0].empty());
        EXPECT_EQ(e.br[1][0].y, 100);
    }
}

TEST(LineMerge, BoxesPastTheCropStayApart) {
    // A joined box must lie inside the crop; otherwise the pair is not joined.
    const myMat crop = patternCrop(100, 120);
    struct Case {
        const char* name;
        Corner upperBr;
        int lowerBottom;
        bool merged;
    };
    const Case cases[] = {
        {"inside", {120, 50}, 100, true},
        {"pastTheBottom", {120, 50}, 101, false},
        {"pastTheRight", {121, 50}, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries e;
        e.add({{0, 40, {90, 10}, c.upperBr}});
        e.add({{0, 38, {90, 62}, {c.upperBr.x, c.lowerBottom}}});
        EXPECT_EQ(e.merge(crop), c.merged ? 1 : 0);
    }
}

// ---- slant estimation and shear ----

struct Sheared {
    myMat crop, gray, full;
    std::vector<CC> ccs;
    int ccCount = -1;
    int offsetX = 0;
    float slant = -9.0f;
};

Sheared estimate(const myMat& crop, const myMat& gray, const myMat& full, int offsetX, int offsetY) {
    Sheared s;
    s.offsetX = offsetX;
    CSegmentationEngine engine;
    engine.runEstimateAngle(crop, gray, full, s.crop, s.gray, s.full, s.ccs, s.ccCount, s.offsetX, offsetY, s.slant);
    return s;
}

// Ink left of boundary(y) in rows y0..y1, white elsewhere: one vertical
// edge, whose chain of marks runs from row y0 + 1 to y1 - 1.
myMat edgeCrop(int rows, int cols, int y0, int y1, const std::function<int(int)>& boundary) {
    myMat m = white(rows, cols);
    for (int y = y0; y <= y1; ++y) ink(m, 0, boundary(y) - 1, y, y);
    return m;
}

TEST(SlantEstimation, UprightStrokesGiveNoSlant) {
    myMat crop = white(40, 50);
    ink(crop, 10, 19, 5, 34);
    ink(crop, 30, 39, 5, 34);
    myMat gray = patternCrop(40, 50);
    myMat full(40, 50, 0);
    fillMat(full, 0);
    const Sheared s = estimate(crop, gray, full, 10, 7);
    EXPECT_EQ(s.slant, 0.0f);
    // Column 0 turns white, the last column goes.
    ASSERT_EQ(s.crop.rows, 40);
    ASSERT_EQ(s.crop.cols, 49);
    ASSERT_EQ(s.gray.cols, 49);
    for (int y = 0; y < 40; ++y) {
        EXPECT_EQ(px(s.crop, 0, y), 255);
        EXPECT_EQ(px(s.gray, 0, y), 255);
        for (int x = 1; x < 49; ++x) {
            ASSERT_EQ(px(s.crop, x, y), px(crop, x, y));
            ASSERT_EQ(px(s.gray, x, y), px(gray, x, y));
        }
    }
    // The offset is lowered by 0.5 before truncation: 10 becomes 9.
    EXPECT_EQ(s.offsetX, 9);
    // The white first column is the only component of the blank full image.
    ASSERT_EQ(s.ccCount, 1);
    ASSERT_EQ(s.ccs.size(), 1u);
    EXPECT_EQ(s.ccs[0].xmin, 0);
    EXPECT_EQ(s.ccs[0].xmax, 0);
    EXPECT_EQ(s.ccs[0].ymin, 0);
    EXPECT_EQ(s.ccs[0].ymax, 39);
}

TEST(SlantEstimation, OneStepChainAndOffset) {
    // A 13-point chain (rows 1..13) whose edge steps one column left at row
    // 6: a = 1, b = 11, slope 1 / 10 = 0.1f. Offset (int)(30 x 0.1 + 19.5) = 22.
    const myMat crop = edgeCrop(15, 40, 0, 14, [](int y) { return y < 6 ? 20 : 19; });
    const Sheared s = estimate(crop, crop, crop, 20, 30);
    EXPECT_EQ(s.slant, 0.1f);
    EXPECT_EQ(s.offsetX, 22);
}

TEST(SlantEstimation, ShearSizesAndRows) {
    // H = 60 with a chain of 13 points (limit 60 x 0.2 = 12) moving two
    // columns between its points a and b: slant +-0.2. A short stripe on
    // rows 49..51 (too low for a line, too short for a chain) is the content
    // whose shift is checked on row 50.
    for (float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        const int W = 80;
        myMat crop = edgeCrop(60, W, 10, 24, [sign](int y) {
            const int steps = (y >= 15) + (y >= 19);
            return 40 - static_cast<int>(sign) * steps;
        });
        ink(crop, 30, 33, 49, 51);
        ink(crop, 50, 50, 49, 51);
        const myMat gray = patternCrop(60, 100);
        const Sheared s = estimate(crop, gray, gray, 0, 0);
        ASSERT_EQ(s.slant, 0.2f * sign);
        if (sign > 0) {
            // g = (int)(11.8 + 0.5) = 12: W + 11 columns, no shift.
            EXPECT_EQ(s.crop.cols, W + 11);
            EXPECT_EQ(s.gray.cols, 100 + 11);
        } else {
            // g = (int)(-11.8 + 0.5) = -11: W + 10 columns, shifted by 11; the
            // grey image narrows to (int)(99 - 11.3) = 87 columns.
            EXPECT_EQ(s.crop.cols, W + 10);
            EXPECT_EQ(s.gray.cols, 100 - 13);
        }
        const int shift = sign > 0 ? 0 : 11;
        for (int j = 0; j < s.crop.cols; ++j) {
            const int p = static_cast<int>(static_cast<float>(j) - 10.0f * sign + 0.5f - static_cast<float>(shift));
            const uchar want = 0 < p && p < W - 1 ? px(crop, p, 50) : 255;
            ASSERT_EQ(px(s.crop, j, 50), want) << j;
        }
        for (int j = 0; j < s.gray.cols; ++j) {
            const int p = static_cast<int>(static_cast<float>(j) - 10.0f * sign + 0.5f);
            const uchar want = 0 < p && p < 99 ? px(gray, p, 50) : 255;
            ASSERT_EQ(px(s.gray, j, 50), want) << j;
        }
    }
}

TEST(SlantEstimation, ChainLengthLimit) {
    // H = 50 and one line: a chain needs more than 10 points. Chains of 11
    // (rows 1..11) and 10 points, each stepping one column at row 6.
    for (int points : {11, 10}) {
        const myMat crop = edgeCrop(50, 40, 0, points + 1, [](int y) { return y < 6 ? 20 : 19; });
        const Sheared s = estimate(crop, crop, crop, 0, 0);
        // 11 points: a = 1, b = 9, slope 1 / 8.
        EXPECT_EQ(s.slant, points == 11 ? 0.125f : 0.0f) << points;
    }
}

TEST(SlantEstimation, BlankCropStillShearsAndMovesTheOffset) {
    const myMat crop = white(20, 30);
    const Sheared s = estimate(crop, crop, crop, 0, 5);
    EXPECT_EQ(s.slant, 0.0f);
    EXPECT_EQ(s.crop.cols, 29);
    EXPECT_EQ(s.gray.cols, 29);
    EXPECT_EQ(s.offsetX, 0);
}

TEST(SlantEstimation, ShearNarrowerThanNothingGivesAnEmptyImage) {
    // A slant of -0.2 narrows a grey image of 200 rows and 10 columns by
    // about 40 columns: it comes out empty, not with a negative width.
    const myMat crop = edgeCrop(60, 80, 10, 24, [](int y) { return 40 + (y >= 15) + (y >= 19); });
    const myMat gray = patternCrop(200, 10);
    const Sheared s = estimate(crop, gray, gray, 0, 0);
    ASSERT_EQ(s.slant, -0.2f);
    EXPECT_EQ(s.gray.rows, 200);
    EXPECT_EQ(s.gray.cols, 0);
    EXPECT_EQ(s.full.cols, 0);
    EXPECT_EQ(s.ccCount, 0);
    EXPECT_TRUE(s.ccs.empty());
    // An empty crop gives an empty sheared crop.
    const Sheared e = estimate(myMat(), gray, gray, 0, 0);
    EXPECT_EQ(e.crop.cols, 0);
}

TEST(SlantEstimation, RenderedDigitsAreShearedUpright) {
    for (double slant : {0.1, 0.2, -0.1}) {
        SCOPED_TRACE(slant);
        testsupport::NumberLayout layout;
        layout.x = slant < 0 ? 20 : 8;
        layout.y = 8;
        layout.digitW = 30;
        layout.digitH = 60;
        layout.pitch = 42;
        layout.style.slant = slant;
        const myMat crop = renderCrop(20 + 42 * 4 + 12, 76, "4080", layout);
        const Sheared s = estimate(crop, crop, crop, 0, 0);
        EXPECT_NEAR(s.slant, slant, 0.03);
        // Measured again on the sheared crop, the strokes stand upright.
        const Sheared again = estimate(s.crop, s.crop, s.crop, 0, 0);
        EXPECT_NEAR(again.slant, 0.0, 0.03);
        // And the upright digits still split into four.
        const Segmentation seg = segment(s.crop);
        ASSERT_EQ(seg.count, 1);
        EXPECT_EQ(seg.images[0].size(), 4u);
    }
}

}  // namespace
