#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "engines/segment_digit.h"
#include "image/resize.h"
#include "imgproc/contrast.h"
#include "imgproc/labeling.h"
#include "support/render.h"

using testsupport::Gray;

namespace {

struct Box {
    int minX, minY, maxX, maxY;
    bool kept;
};

myRect_<int> boxOf(const std::vector<Box>& labels, int W, int H) {
    // Entry 0 is the background, as the filter hands it over.
    std::vector<int> minX{W - 1}, minY{H - 1}, maxX{0}, maxY{0}, keep{0};
    for (const Box& b : labels) {
        minX.push_back(b.minX);
        minY.push_back(b.minY);
        maxX.push_back(b.maxX);
        maxY.push_back(b.maxY);
        keep.push_back(b.kept ? 1 : 0);
    }
    return digitAreaBox(minX.data(), minY.data(), maxX.data(), maxY.data(), keep.data(),
                        static_cast<int>(labels.size()), W, H);
}

// Dark seven-segment digits on a light panel, softened like a photo.
struct Panel {
    Gray gray;
    int left, top, right, bottom;  // box of the ink, inclusive
};

Panel renderedPanel(int w, int h, const std::string& text) {
    Panel p{Gray(w, h, 190), w, h, -1, -1};
    testsupport::NumberLayout layout;
    layout.digitH = 60;
    layout.digitW = 30;
    layout.pitch = 42;
    layout.x = 50;
    layout.y = 30;
    layout.ink = 35;
    testsupport::drawNumber(p.gray, text, layout);
    testsupport::blur(p.gray, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (p.gray.at(x, y) < 100) {
                p.left = std::min(p.left, x);
                p.top = std::min(p.top, y);
                p.right = std::max(p.right, x);
                p.bottom = std::max(p.bottom, y);
            }
    testsupport::addNoise(p.gray, 5, 3);
    return p;
}

int countValue(const myMat& m, int v) {
    return static_cast<int>(std::count(m.data, m.data + m.rows * m.cols, static_cast<uchar>(v)));
}

}  // namespace

TEST(DigitAreaBox, MarginRoundingAndClamping) {
    struct Case {
        const char* what;
        int W, H;
        std::vector<Box> labels;
        myRect_<int> expected;
    } cases[] = {
        {"63 x 43 rounded up to 64 x 44", 200, 100, {{20, 10, 70, 40, true}}, {14, 4, 64, 44}},
        {"union of the kept labels only",
         200,
         100,
         {{20, 10, 40, 30, true}, {150, 50, 190, 90, false}, {50, 20, 70, 40, true}},
         {14, 4, 64, 44}},
        {"clamped at column 199, then moved left", 200, 100, {{151, 10, 197, 40, true}}, {144, 4, 56, 44}},
        {"clamped at column 199, rounding fits", 200, 100, {{150, 10, 197, 40, true}}, {144, 4, 56, 44}},
        {"margin stops at the top-left corner", 200, 100, {{2, 3, 30, 20, true}}, {0, 0, 40, 28}},
        {"nothing kept: the whole image", 200, 100, {{20, 10, 70, 40, false}}, {0, 0, 200, 100}},
        {"no label at all", 200, 100, {}, {0, 0, 200, 100}},
        {"whole image too small for the rounding", 202, 98, {}, {0, 0, 202, 98}},
        {"height rounded and moved up", 200, 100, {{20, 60, 70, 96, true}}, {14, 52, 64, 48}},
    };
    for (const Case& c : cases) {
        const myRect_<int> box = boxOf(c.labels, c.W, c.H);
        EXPECT_EQ(box.x, c.expected.x) << c.what;
        EXPECT_EQ(box.y, c.expected.y) << c.what;
        EXPECT_EQ(box.width, c.expected.width) << c.what;
        EXPECT_EQ(box.height, c.expected.height) << c.what;
    }
}

TEST(DigitArea, BlankPanelGivesTheOneByOneResult) {
    for (int mode : {0, 1}) {
        myMat gray = testsupport::toMat(Gray(200, 100, 170));
        myMat binary(100, 200, 0);
        std::fill(binary.data, binary.data + 200 * 100, 77);
        int offsetX = -1, offsetY = -1, ccCount = -5;
        std::vector<CC> ccs(3);
        CBinarizationEngine engine;
        myMat area = engine.runBinarization(gray, binary, offsetX, offsetY, ccs, ccCount, mode);
        EXPECT_EQ(area.rows, 1) << "mode " << mode;
        EXPECT_EQ(area.cols, 1) << "mode " << mode;
        EXPECT_EQ(offsetX, -1);
        EXPECT_EQ(offsetY, -1);
        // The first binarisation and its components are handed back all the same.
        EXPECT_EQ(countValue(binary, 0) + countValue(binary, 255), 200 * 100);
        EXPECT_EQ(static_cast<int>(ccs.size()), ccCount);
        std::vector<int> labels(200 * 100);
        EXPECT_EQ(ccCount, bwlabel(binary.data, 4, labels.data(), 200, 100));
    }
}

TEST(DigitArea, CropSurroundsRenderedDigits) {
    const std::string texts[] = {"3456", "8.05", "709", "14"};
    for (const std::string& text : texts) {
        Panel panel = renderedPanel(320, 120, text);
        myMat gray = testsupport::toMat(panel.gray);
        myMat binary(120, 320, 0);
        int offsetX = -1, offsetY = -1, ccCount = 0;
        std::vector<CC> ccs;
        myMat area = QV_segmentDigit(gray, binary, offsetX, offsetY, ccs, ccCount, 0);
        ASSERT_GE(area.rows, 2) << text;
        ASSERT_GE(area.cols, 2) << text;

        // Inside the panel, a multiple of 4 on each side, round the digits
        // with no more than a few pixels to spare.
        EXPECT_EQ(area.cols % 4, 0) << text;
        EXPECT_EQ(area.rows % 4, 0) << text;
        EXPECT_GE(offsetX, 0);
        EXPECT_GE(offsetY, 0);
        EXPECT_LE(offsetX + area.cols, 320);
        EXPECT_LE(offsetY + area.rows, 120);
        EXPECT_LE(offsetX, panel.left) << text;
        EXPECT_LE(offsetY, panel.top) << text;
        EXPECT_GE(offsetX + area.cols - 1, panel.right) << text;
        EXPECT_GE(offsetY + area.rows - 1, panel.bottom) << text;
        EXPECT_GE(offsetX, panel.left - 16) << text;
        EXPECT_GE(offsetY, panel.top - 16) << text;
        EXPECT_LE(offsetX + area.cols, panel.right + 20) << text;
        EXPECT_LE(offsetY + area.rows, panel.bottom + 20) << text;

        // Ink 0 on 255, and ink only where the panel has digits.
        const int ink = countValue(area, 0);
        EXPECT_EQ(ink + countValue(area, 255), area.rows * area.cols) << text;
        EXPECT_GT(ink, area.rows * area.cols / 20) << text;
        EXPECT_LT(ink, area.rows * area.cols / 2) << text;

        // The first binarisation marks the dark digit pixels with 255 and
        // leaves the light panel at 0.
        int inkPixels = 0, inkMarked = 0, panelPixels = 0, panelMarked = 0;
        for (int i = 0; i < 320 * 120; ++i) {
            const int v = panel.gray.px[i];
            if (v < 60) {
                ++inkPixels;
                inkMarked += binary.data[i] == 255;
            } else if (v > 170) {
                ++panelPixels;
                panelMarked += binary.data[i] == 255;
            }
        }
        EXPECT_GT(inkMarked, inkPixels * 9 / 10) << text;
        EXPECT_LT(panelMarked, panelPixels / 10) << text;
        EXPECT_EQ(static_cast<int>(ccs.size()), ccCount);
        EXPECT_GT(ccCount, 0);
    }
}

TEST(DigitArea, CallerSeesTheAdjustedGrey) {
    Panel panel = renderedPanel(320, 120, "42");
    Gray expected = panel.gray;
    ContrastAdjustmentCenter(expected.px.data(), expected.w, expected.h);
    ImgGaussSmooth(expected.px.data(), expected.w, expected.h, 0);

    myMat gray = testsupport::toMat(panel.gray);
    myMat binary(120, 320, 0);
    int offsetX = -1, offsetY = -1, ccCount = 0;
    std::vector<CC> ccs;
    CBinarizationEngine engine;
    engine.runBinarization(gray, binary, offsetX, offsetY, ccs, ccCount, 0);
    EXPECT_EQ(testsupport::fromMat(gray).px, expected.px);
}

// Four tall, narrow ones get the panel resampled wider before the filters;
// what the caller gets back still describes the panel at its size on entry.
TEST(DigitArea, StretchedPanelAnswersAtItsSizeOnEntry) {
    Panel panel = renderedPanel(320, 120, "1111");
    myMat gray = testsupport::toMat(panel.gray);
    myMat binary(120, 320, 0);
    int offsetX = -1, offsetY = -1, ccCount = 0;
    std::vector<CC> ccs;
    myMat area = QV_segmentDigit(gray, binary, offsetX, offsetY, ccs, ccCount, 0);
    ASSERT_GE(area.rows, 2);
    ASSERT_GE(area.cols, 2);
    EXPECT_GE(offsetX, 0);
    EXPECT_GE(offsetY, 0);
    EXPECT_LE(offsetX + area.cols, 320);
    EXPECT_LE(offsetY + area.rows, 120);
    EXPECT_LE(offsetY, panel.top);
    EXPECT_GE(offsetY + area.rows - 1, panel.bottom);

    std::vector<int> labels(320 * 120);
    const int n = bwlabel(binary.data, 4, labels.data(), 320, 120);
    EXPECT_EQ(ccCount, n);
    ASSERT_EQ(static_cast<int>(ccs.size()), n);
    for (const CC& c : ccs) {
        EXPECT_TRUE(c.xmin >= 0 && c.xmax < 320 && c.xmin <= c.xmax);
        EXPECT_TRUE(c.ymin >= 0 && c.ymax < 120 && c.ymin <= c.ymax);
    }
}

// Every real frame, brought to a panel-like size, goes through the whole
// extraction without leaving its buffers: the crop lies inside the panel.
TEST(DigitArea, RealFramesGiveCropsInsideThePanel) {
    std::string whyNone;
    const auto labelled = testsupport::readLabelledFrames(QUILN_SHARED_DIR, whyNone);
    if (labelled.empty()) GTEST_SKIP() << whyNone;
    int frames = 0;
    for (const testsupport::LabelledFrame& f : labelled) {
        const std::string& file = f.file;
        const Gray& frame = f.upright;
        ASSERT_GT(frame.w, 0) << file;
        const int W = 320;
        const int H = std::max(8, (W * frame.h / frame.w) / 4 * 4);
        myMat panel(H, W, 0);
        my_resize(testsupport::toMat(frame), panel, W, H);

        myMat binary(H, W, 0);
        int offsetX = -1, offsetY = -1, ccCount = 0;
        std::vector<CC> ccs;
        CBinarizationEngine engine;
        myMat area = engine.runBinarization(panel, binary, offsetX, offsetY, ccs, ccCount, frames % 2);
        ASSERT_GE(area.rows, 1) << file;
        ASSERT_GE(area.cols, 1) << file;
        EXPECT_EQ(static_cast<int>(ccs.size()), ccCount) << file;
        if (area.rows >= 2 && area.cols >= 2) {
            EXPECT_GE(offsetX, 0) << file;
            EXPECT_GE(offsetY, 0) << file;
            EXPECT_LE(offsetX + area.cols, W) << file;
            EXPECT_LE(offsetY + area.rows, H) << file;
            EXPECT_EQ(countValue(area, 0) + countValue(area, 255), area.rows * area.cols) << file;
        }
        ++frames;
    }
    EXPECT_GT(frames, 0);
}
