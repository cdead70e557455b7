#include <gtest/gtest.h>

#include <vector>

#include "engines/CGlintDetectionEngine.h"
#include "support/render.h"

using testsupport::Gray;

namespace {

struct Glints {
    int status = 0;
    std::vector<myRect_<int>> rects;
    std::vector<float> fills;
    std::vector<int> classes;
    std::vector<int> labels;
};

Glints detect(const Gray& img, int polarity, double shrink = 0.0) {
    Glints g;
    g.labels.assign(static_cast<size_t>(img.w) * img.h, -7);  // every pixel must be written
    CGlintDetectionEngine engine;
    g.status = engine.runGlintDetection(testsupport::toMat(img), g.rects, g.fills, g.classes, shrink,
                                        g.labels.data(), polarity);
    return g;
}

// True when label `l` covers exactly the inclusive box and nothing else does.
bool labelIsExactlyBox(const Glints& g, int w, int h, int l, int x0, int y0, int x1, int y1) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (g.labels[static_cast<size_t>(y) * w + x] != (inside ? l : 0)) return false;
        }
    return true;
}

}  // namespace

TEST(GlintDetection, SaturatedBlockGrowsByPolarity) {
    // A 20 x 20 block at columns 50-69, rows 60-79: one erosion, five (or six)
    // dilations and one erosion leave it 3 (or 4) pixels larger on each side.
    struct Case { int polarity; int x0, y0, x1, y1; float fill; } cases[] = {
        {1, 47, 57, 72, 82, 108.16f},
        {0, 46, 56, 73, 83, 784 * 100.0f / 729.0f},
        {2, 47, 57, 72, 82, 108.16f},
    };
    Gray img(200, 200, 100);
    testsupport::fillRect(img, 50, 60, 20, 20, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.polarity);
        Glints g = detect(img, c.polarity);
        ASSERT_EQ(g.status, 0);
        ASSERT_EQ(g.rects.size(), 1u);
        ASSERT_EQ(g.fills.size(), 1u);
        ASSERT_EQ(g.classes.size(), 1u);
        EXPECT_TRUE(labelIsExactlyBox(g, 200, 200, 1, c.x0, c.y0, c.x1, c.y1));
        EXPECT_EQ(g.rects[0].x, c.x0);
        EXPECT_EQ(g.rects[0].y, c.y0);
        EXPECT_EQ(g.rects[0].width, c.x1 - c.x0);
        EXPECT_EQ(g.rects[0].height, c.y1 - c.y0);
        EXPECT_FLOAT_EQ(g.fills[0], c.fill);
        EXPECT_EQ(g.classes[0], 1);
    }
    EXPECT_NEAR(detect(img, 0).fills[0], 107.54f, 0.005f);
}

TEST(GlintDetection, WhatCountsAsASpot) {
    struct Case { const char* what; int spots; void (*draw)(Gray&); } cases[] = {
        {"grey 250 is not saturated", 0, [](Gray& g) { testsupport::fillRect(g, 30, 30, 20, 20, 250); }},
        {"grey 251 is", 1, [](Gray& g) { testsupport::fillRect(g, 30, 30, 20, 20, 251); }},
        {"a line two pixels thick is opened away", 0, [](Gray& g) { testsupport::fillRect(g, 10, 40, 80, 2, 255); }},
        {"a line three pixels thick stays", 1, [](Gray& g) { testsupport::fillRect(g, 10, 40, 80, 3, 255); }},
        {"blocks 8 apart are joined", 1,
         [](Gray& g) {
             testsupport::fillRect(g, 20, 30, 10, 10, 255);
             testsupport::fillRect(g, 38, 30, 10, 10, 255);
         }},
        {"blocks 12 apart stay two", 2,
         [](Gray& g) {
             testsupport::fillRect(g, 20, 30, 10, 10, 255);
             testsupport::fillRect(g, 42, 30, 10, 10, 255);
         }},
    };
    for (const Case& c : cases) {
        Gray img(100, 100, 120);
        c.draw(img);
        Glints g = detect(img, 1);
        EXPECT_EQ(g.status, 0) << c.what;
        EXPECT_EQ(static_cast<int>(g.rects.size()), c.spots) << c.what;
        EXPECT_EQ(g.fills.size(), g.rects.size()) << c.what;
        EXPECT_EQ(g.classes.size(), g.rects.size()) << c.what;
        int labelled = 0;
        for (int l : g.labels) {
            ASSERT_GE(l, 0) << c.what;
            ASSERT_LE(l, c.spots) << c.what;
            labelled += l != 0;
        }
        EXPECT_EQ(labelled > 0, c.spots > 0) << c.what;
    }
}

TEST(GlintDetection, SizeClassLimits) {
    // With polarity 1 an a x b block becomes an (a + 6) x (b + 6) spot.
    struct Case { int area, w, h, x, y, sizeClass; } cases[] = {
        {299, 7, 17, 20, 20, 0},      // 13 x 23
        {300, 9, 14, 60, 20, 1},      // 15 x 20
        {10000, 94, 94, 20, 80, 1},   // 100 x 100
        {10001, 67, 131, 150, 60, 2}, // 73 x 137
    };
    Gray img(260, 220, 60);
    for (const Case& c : cases) testsupport::fillRect(img, c.x, c.y, c.w, c.h, 255);
    Glints g = detect(img, 1);
    ASSERT_EQ(g.rects.size(), 4u);
    for (const Case& c : cases) {
        bool found = false;
        for (size_t k = 0; k < g.rects.size(); ++k) {
            if (g.rects[k].x != c.x - 3 || g.rects[k].y != c.y - 3) continue;
            found = true;
            int area = 0;
            for (int l : g.labels) area += l == static_cast<int>(k) + 1;
            EXPECT_EQ(area, c.area);
            EXPECT_EQ(g.classes[k], c.sizeClass) << "area " << c.area;
        }
        EXPECT_TRUE(found) << "area " << c.area;
    }
}

TEST(GlintDetection, ShrinkCutsBothEnds) {
    // The spot spans columns 10-30 and rows 40-50: cuts (int)(20 * 0.2 * 0.5) = 2
    // and (int)(10 * 0.2 * 0.5) = 1.
    Gray img(60, 70, 0);
    testsupport::fillRect(img, 13, 43, 15, 5, 255);
    Glints g = detect(img, 1, 0.2);
    ASSERT_EQ(g.rects.size(), 1u);
    EXPECT_EQ(g.rects[0].x, 12);
    EXPECT_EQ(g.rects[0].y, 41);
    EXPECT_EQ(g.rects[0].width, 16);
    EXPECT_EQ(g.rects[0].height, 8);
    // The fill is of the unshrunk box: 21 * 11 pixels over 20 * 10.
    EXPECT_FLOAT_EQ(g.fills[0], 231 * 100.0f / 200.0f);
}

TEST(GlintDetection, EmptyImageIsRefusedAndRepeatedCallsAppend) {
    CGlintDetectionEngine engine;
    std::vector<myRect_<int>> rects;
    std::vector<float> fills;
    std::vector<int> classes;
    int untouched = 42;
    myMat empty;
    EXPECT_EQ(engine.runGlintDetection(empty, rects, fills, classes, 0.0, &untouched, 1), -1);
    EXPECT_EQ(untouched, 42);
    EXPECT_TRUE(rects.empty() && fills.empty() && classes.empty());

    Gray one(80, 80, 0);
    testsupport::fillRect(one, 20, 20, 10, 10, 255);
    Gray two(80, 80, 0);
    testsupport::fillRect(two, 10, 10, 10, 10, 255);
    testsupport::fillRect(two, 50, 50, 10, 10, 255);
    std::vector<int> labels(80 * 80);
    ASSERT_EQ(engine.runGlintDetection(testsupport::toMat(one), rects, fills, classes, 0.0, labels.data(), 1), 0);
    ASSERT_EQ(engine.runGlintDetection(testsupport::toMat(two), rects, fills, classes, 0.0, labels.data(), 1), 0);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(fills.size(), 3u);
    EXPECT_EQ(classes.size(), 3u);
    EXPECT_EQ(rects[0].x, 17);
    EXPECT_EQ(rects[1].x, 7);
    EXPECT_EQ(rects[2].x, 47);
    // The labels hold the second call's numbering only.
    EXPECT_EQ(labels[30 * 80 + 30], 0);
    EXPECT_EQ(labels[15 * 80 + 15], 1);
    EXPECT_EQ(labels[55 * 80 + 55], 2);
}
