#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/CRecognitionEngine.h"
#include "image/matrix_ops.h"
#include "support/render.h"

using testsupport::Gray;

namespace {

// Background counts in the argument order of find_number:
// a f b g e c d c00 c20 c11 c02 c22 c04 c24 c13.
using Counts = std::array<int, 15>;
enum { A, F, B, G, E, C, D, C00, C20, C11, C02, C22, C04, C24, C13 };

int decodeCounts(const Counts& n, int area, float ratio, float& rel) {
    return find_number(n[A], n[F], n[B], n[G], n[E], n[C], n[D], n[C00], n[C20], n[C11], n[C02], n[C22], n[C04],
                       n[C24], n[C13], area, ratio, rel);
}

Counts allCounts(int v) {
    Counts n;
    n.fill(v);
    return n;
}

Counts with(Counts n, std::initializer_list<std::pair<int, int>> changes) {
    for (const auto& c : changes) n[c.first] = c.second;
    return n;
}

constexpr float kUnwritten = 0.123f;

struct RuleCase {
    const char* name;
    Counts counts;
    int digit;
    float reliability;  // kUnwritten: must be left as it was
};

// Area 100 at the first try (T = 70, L = 82, M = 80).
TEST(FindNumber, RuleTableAtFirstTry) {
    const Counts eight = {20, 20, 20, 20, 20, 20, 20, 100, 100, 100, 40, 40, 100, 100, 100};
    const Counts faint8 = with(allCounts(100), {{A, 20}, {F, 75}, {B, 20}, {G, 20}, {E, 20}, {C, 75}, {D, 20}});
    const Counts faint9 = with(allCounts(100), {{A, 20}, {F, 75}, {B, 20}, {G, 20}, {E, 100}, {C, 20}, {D, 20}});
    const Counts one = with(allCounts(100), {{B, 20}, {C, 20}, {C22, 20}});
    const Counts blot = with(allCounts(100), {{B, 20}, {C, 0}, {C22, 20}, {C13, 20}});
    const Counts leaning1 = with(allCounts(100), {{B, 20}, {C22, 85}, {C13, 20}});  // c blank
    const Counts twoHoles = with(allCounts(100), {{B, 20}, {C, 20}, {C22, 20}, {C13, 20}, {C11, 20}});
    const RuleCase cases[] = {
        {"solid 8", eight, 8, 1.0f},
        {"solid 9 (e blank)", with(eight, {{E, 100}}), 9, 1.0f},
        {"8 with faint f and c, both under L", faint8, 8, 0.94719f},
        {"f at 81 is under L though over M: still 8", with(faint8, {{F, 81}}), 8, 0.95583f},
        {"f at 85 is over L: 2", with(faint8, {{F, 85}}), 2, 0.95913f},
        {"raw c at 85 is over L: 2", with(faint8, {{C, 85}}), 2, 0.94059f},
        {"upper hole at 50 is open (0.6 T = 42)", with(eight, {{C11, 50}}), 8, 0.95528f},
        {"upper hole at 40 is closed: no rule", with(eight, {{C11, 40}}), -1, 0.0f},
        {"9 with faint f under M", faint9, 9, 0.94059f},
        {"f at M: 3", with(faint9, {{F, 80}}), 3, 0.94835f},
        {"1 from b, c and c22", one, 1, 1.0f},
        {"1 refused: lit c fills the lower hole", blot, -1, kUnwritten},
        {"1 refused: c falls back to the lit lower hole", with(blot, {{C, 85}}), -1, kUnwritten},
        {"c22 lit beside lit b and lower hole: 1, second form", leaning1, 1, 0.97027f},
        {"c22 at 0.9 area stays dark", with(leaning1, {{C22, 90}}), -1, 0.0f},
        {"second form with a faint lit c", with(twoHoles, {{C, 65}}), 1, 0.95753f},
        {"second form refused: c clearly lit", twoHoles, -1, kUnwritten},
        {"nothing lit", allCounts(100), -1, 0.0f},
        {"everything lit", allCounts(0), -1, 0.0f},
    };
    for (const RuleCase& c : cases) {
        float rel = kUnwritten;
        EXPECT_EQ(decodeCounts(c.counts, 100, 0.7f, rel), c.digit) << c.name;
        EXPECT_NEAR(rel, c.reliability, 2e-5) << c.name;
    }
}

// The confidence curve at T = 70, read back through the 9-or-3 rule, whose
// reliability is (6 + conf + conf(e)) / 8 with every other cell certain.
TEST(FindNumber, ConfidenceIsOneHalfAtTheThreshold) {
    struct Case {
        int count;
        float conf;
    };
    const Case dark[] = {{70, 0.5f}, {75, 0.52469f}, {84, 0.65432f}, {90, 0.77435f}, {100, 1.0f}};
    const Counts nine = with(allCounts(100), {{A, 0}, {F, 100}, {B, 0}, {G, 0}, {C, 0}, {D, 0}});
    for (const Case& c : dark) {
        float rel = 0;
        const int digit = decodeCounts(with(nine, {{F, c.count}}), 100, 0.7f, rel);
        EXPECT_EQ(digit, c.count < 80 ? 9 : 3) << c.count;
        EXPECT_NEAR(8 * rel - 7, c.conf, 4e-5) << c.count;
    }
    const Case lit[] = {{35, 1.0f}, {60, 0.65432f}, {69, 0.50117f}};
    for (const Case& c : lit) {
        float rel = 0;
        EXPECT_EQ(decodeCounts(with(nine, {{B, c.count}}), 100, 0.7f, rel), 3) << c.count;
        EXPECT_NEAR(8 * rel - 7, c.conf, 4e-5) << c.count;
    }
}

// The thresholds move with the ratio: T = 70, 75, 80, 85 for area 100.
TEST(FindNumber, ThresholdFollowsTheRatio) {
    const float ratios[] = {0.7f, 0.75f, 0.8f, 0.85f};
    const int T[] = {70, 75, 80, 85};
    for (int i = 0; i < 4; ++i) {
        for (int n : {T[i] - 1, T[i]}) {
            float rel = kUnwritten;
            const Counts one = with(allCounts(100), {{B, n}, {C, 0}, {C22, 0}});
            EXPECT_EQ(decodeCounts(one, 100, ratios[i], rel), n < T[i] ? 1 : -1) << ratios[i] << " b=" << n;
        }
    }
}

// ---- images with exact cell counts: 30 columns x 50 rows, cells 10 x 10.

myMat blank(int rows, int cols) {
    myMat m(rows, cols, 0);
    fillMat(m, 255);
    return m;
}

void inkRect(myMat& m, int x, int y, int w, int h) {
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) m.data[r * m.cols + c] = 0;
}

// A 1 on the right edge: k full ink columns over cells b, c22 and c, and p
// more ink pixels on top of each of these cells in the column beside them,
// so each holds 100 - 10k - p background pixels.
myMat rightStroke(int k, int p) {
    myMat m = blank(50, 30);
    inkRect(m, 30 - k, 10, k, 30);
    for (int cy = 1; cy <= 3; ++cy) inkRect(m, 29 - k, cy * 10, 1, p);
    return m;
}

TEST(RecognitionPosition, LaterTriesScaleTheReliability) {
    struct Case {
        int k, p;
        float ratio;   // the try that first reads the 1
        float factor;  // 4.5 - 5 r in single precision
    };
    const Case cases[] = {
        {5, 0, 0.7f, 1.0f},           // 50 background pixels per cell
        {2, 8, 0.75f, 0.75f},         // 72
        {2, 2, 0.8f, 0.49999994f},    // 78
        {1, 8, 0.85f, 0.24999988f},   // 82
    };
    for (const Case& c : cases) {
        const int n = 100 - 10 * c.k - c.p;
        float expected = 0;
        const Counts counts = with(allCounts(100), {{B, n}, {C, n}, {C22, n}});
        ASSERT_EQ(decodeCounts(counts, 100, c.ratio, expected), 1) << n;
        float rel = kUnwritten;
        EXPECT_EQ(recognition_position(rightStroke(c.k, c.p), rel), 1) << n;
        EXPECT_EQ(rel, c.factor * expected) << n;
    }
}

TEST(RecognitionPosition, RefusalsAndTheirReliability) {
    float rel = kUnwritten;
    EXPECT_EQ(recognition_position(blank(50, 2), rel), -1);
    EXPECT_EQ(rel, kUnwritten) << "too narrow for a grid";
    EXPECT_EQ(recognition_position(blank(4, 30), rel), -1);
    EXPECT_EQ(rel, kUnwritten) << "too short for a grid";

    // Vertical stripes in the top segment's cell: many edges, all running
    // across a horizontal stroke.
    myMat striped = blank(50, 30);
    for (int x = 10; x < 20; x += 4) inkRect(striped, x, 0, 2, 10);
    EXPECT_EQ(recognition_position(striped, rel), -1);
    EXPECT_EQ(rel, kUnwritten) << "edge test";

    EXPECT_EQ(recognition_position(blank(50, 30), rel), -1);
    EXPECT_EQ(rel, 0.0f) << "blank image: no rule at the first try";

    // A right stroke that also fills the lower hole is refused as a 1 at
    // every try without a reliability, which then reports the untouched 1.
    myMat blot = rightStroke(10, 0);
    inkRect(blot, 10, 30, 10, 10);
    rel = kUnwritten;
    EXPECT_EQ(recognition_position(blot, rel), -1);
    EXPECT_EQ(rel, 1.0f);

    // Refused at the first try, and no rule at all from the second on (the
    // middle cell, 72 background pixels, counts as lit from T = 75): what is
    // reported is still the first try's untouched value.
    inkRect(blot, 10, 20, 10, 2);
    inkRect(blot, 10, 22, 8, 1);
    rel = kUnwritten;
    EXPECT_EQ(recognition_position(blot, rel), -1);
    EXPECT_EQ(rel, 1.0f);
}

// ---- repair against the grey image

TEST(RecoverWithOriginal, NoSolidInkMeansNoRepair) {
    myMat binary = blank(25, 15);
    for (int x = 0; x < 15; x += 2) inkRect(binary, x, 0, 1, 25);  // thin strokes only
    myMat before;
    binary.copyTo(before);
    myMat gray(25, 15, 0);
    fillMat(gray, 0);
    EXPECT_EQ(recover_with_original(gray, binary), -1.0f);
    EXPECT_EQ(std::vector<uchar>(binary.data, binary.data + 375), std::vector<uchar>(before.data, before.data + 375));
    myMat flat = blank(2, 15);
    EXPECT_EQ(recover_with_original(blank(2, 15), flat), -1.0f);
}

// Ink level 40.7, compared as 40: grey up to 49 inks a zone pixel.
TEST(RecoverWithOriginal, InksZonePixelsNearTheInkLevel) {
    myMat binary = blank(25, 15);  // h = 5, w = 5
    myMat gray = blank(25, 15);
    inkRect(binary, 0, 0, 12, 5);  // 30 solid pixels: rows 1-3, columns 1-10
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) gray.data[y * 15 + x] = 40;
    for (int i = 0; i < 21; ++i) gray.data[(1 + i / 10) * 15 + 1 + i % 10] = 41;  // 21 x 41 + 9 x 40 = 30 x 40.7
    auto px = [](myMat& m, int y, int x) -> uchar& { return m.data[y * 15 + x]; };
    px(gray, 6, 2) = 49;                         // zone f, background: changed
    px(gray, 7, 2) = 50;                         // zone f, one level too bright
    px(gray, 8, 2) = 30, px(binary, 8, 2) = 0;   // already ink: set, not counted
    px(gray, 9, 3) = 45, px(binary, 9, 3) = 129; // counted
    px(gray, 9, 1) = 45, px(binary, 9, 1) = 128; // set, not counted
    px(gray, 7, 0) = 10;                         // column 0 lies outside the zones
    px(gray, 7, 5) = 10;                         // hole c11 lies outside the zones
    px(gray, 24, 7) = 10;                        // last row lies outside zone d
    px(gray, 7, 14) = 10;                        // last column lies outside zone b

    EXPECT_FLOAT_EQ(recover_with_original(gray, binary), 2 / 375.0f);
    EXPECT_EQ(px(binary, 6, 2), 0);
    EXPECT_EQ(px(binary, 7, 2), 255);
    EXPECT_EQ(px(binary, 9, 3), 0);
    EXPECT_EQ(px(binary, 9, 1), 0);
    EXPECT_EQ(px(binary, 7, 0), 255);
    EXPECT_EQ(px(binary, 7, 5), 255);
    EXPECT_EQ(px(binary, 24, 7), 255);
    EXPECT_EQ(px(binary, 7, 14), 255);
}

// ---- rendered digits

Gray renderDigit(int digit, int w, int h, double stroke, uint8_t ink, uint8_t paper) {
    Gray img(w, h, paper);
    testsupport::DigitStyle style;
    style.stroke = stroke;
    testsupport::drawDigit(img, digit, 0, 0, w, h, style, ink);
    return img;
}

myMat binaryOf(const Gray& g) {
    myMat m = testsupport::toMat(g);
    thresholdMat(m, 127, 255);
    return m;
}

// A 25 x 15 digit whose grey box shows 7 or 8 more ink pixels in its
// segment zones than the binary image: 8 / 375 is over the 2% limit.
TEST(RunRecognitionBase, RefusesADigitThatNeedsTooManyRepairs) {
    CRecognitionEngine cre;
    const myMat binary = binaryOf(renderDigit(8, 15, 25, 0.18, 0, 255));
    const int extra[8][2] = {{4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}, {20, 5}, {20, 6}, {20, 7}};
    for (int n : {7, 8}) {
        myMat gray;
        binary.copyTo(gray);
        for (int i = 0; i < 375; ++i) gray.data[i] = binary.data[i] == 0 ? 40 : 230;
        for (int i = 0; i < n; ++i) {
            const int idx = extra[i][0] * 15 + extra[i][1];
            ASSERT_EQ(binary.data[idx], 255) << "test pixel must be background";
            gray.data[idx] = 40;
        }
        float rel = kUnwritten;
        const int got = cre.runRecognition_base(gray, binary, rel);
        if (n == 8) {
            EXPECT_EQ(got, -1);
            EXPECT_EQ(rel, kUnwritten);
        } else {
            EXPECT_EQ(got, 8);
            EXPECT_GE(rel, 0.5f);
        }
    }
}

// The grey crop of a padded digit is narrower; it must be padded on the
// left too, or its stroke lands under the left segments.
TEST(RunRecognitionBase, PadsANarrowGreyCropOnTheLeft) {
    CRecognitionEngine cre;
    // Thick enough for solid ink, so the repair measures the ink level.
    const Gray grey = renderDigit(1, 12, 20, 0.3, 40, 220);
    const myMat binary = binaryOf(renderDigit(1, 12, 20, 0.3, 0, 255));
    Gray crop(8, 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 8; ++x) crop.at(x, y) = grey.at(x + 4, y);
    myMat before;
    binary.copyTo(before);
    float rel = 0;
    EXPECT_EQ(cre.runRecognition_base(testsupport::toMat(crop), binary, rel), 1);
    EXPECT_GE(rel, 0.5f);
    EXPECT_EQ(std::vector<uchar>(binary.data, binary.data + 240), std::vector<uchar>(before.data, before.data + 240))
        << "the caller's digit image is not changed";
}

// A reading is accepted down to a reliability of 0.5: one at the second try
// with confident cells passes, one at the fourth try never does.
TEST(RunRecognitionBase, RefusesALowReliability) {
    CRecognitionEngine cre;
    float rel = 0;
    // Each image is its own grey box: nothing to repair.
    EXPECT_EQ(cre.runRecognition_base(rightStroke(2, 8), rightStroke(2, 8), rel), 1);
    EXPECT_GE(rel, 0.5f);
    EXPECT_LT(rel, 0.75f);
    EXPECT_EQ(cre.runRecognition_base(rightStroke(1, 8), rightStroke(1, 8), rel), -1);
    EXPECT_LT(rel, 0.25f);
    float alone = 0;
    EXPECT_EQ(cre.runRecognition(rightStroke(1, 8), alone), 1) << "read alone, the same image passes";
    EXPECT_EQ(alone, rel);
}

TEST(RunRecognition, EmptyInputsAreRefusedUntouched) {
    CRecognitionEngine cre;
    myMat empty;
    float rel = kUnwritten;
    EXPECT_EQ(cre.runRecognition(empty, rel), -1);
    EXPECT_EQ(cre.runRecognition_base(empty, blank(20, 12), rel), -1);
    EXPECT_EQ(cre.runRecognition_base(blank(20, 12), myMat(0, 12, 0), rel), -1);
    EXPECT_EQ(rel, kUnwritten);
}

// Every clean digit, at sizes from 20 x 12 to 120 x 70 and three stroke
// widths, read from its binary image alone and with its blurred grey box.
TEST(EndToEnd, CleanRenderedDigitsAreReadBack) {
    CRecognitionEngine cre;
    const int sizes[][2] = {{12, 20}, {15, 25}, {18, 30}, {24, 40}, {30, 50}, {42, 72}, {55, 95}, {60, 100}, {70, 120}};
    const double strokes[] = {0.15, 0.2, 0.25};
    for (const auto& s : sizes)
        for (double stroke : strokes)
            for (int digit = 0; digit <= 9; ++digit) {
                const int w = s[0], h = s[1];
                char name[64];
                std::snprintf(name, sizeof name, "digit %d, %d x %d, stroke %.2f", digit, h, w, stroke);
                const myMat binary = binaryOf(renderDigit(digit, w, h, stroke, 0, 255));
                Gray grey = renderDigit(digit, w, h, stroke, 40, 210);
                testsupport::blur(grey, 1);

                float rel = 0;
                EXPECT_EQ(cre.runRecognition(binary, rel), digit) << name << " (binary)";
                EXPECT_GE(rel, 0.5f) << name << " (binary)";
                rel = 0;
                EXPECT_EQ(cre.runRecognition_base(testsupport::toMat(grey), binary, rel), digit) << name << " (grey)";
                EXPECT_GE(rel, 0.5f) << name << " (grey)";
            }
}

// The grid has cols / 3 by rows / 5 cells; the columns left over on the
// right belong to no cell, so a stroke that lies only there is not seen.
TEST(EndToEnd, LeftoverColumnsBelongToNoCell) {
    myMat inGrid = blank(25, 11), outside = blank(25, 11);  // cells 3 x 5
    inkRect(inGrid, 7, 5, 2, 15);
    inkRect(outside, 9, 5, 2, 15);
    float rel = kUnwritten;
    EXPECT_EQ(recognition_position(inGrid, rel), 1);
    EXPECT_EQ(recognition_position(outside, rel), -1);
    EXPECT_EQ(rel, 0.0f);
}

// A binary 8 whose lower left stroke came out too thin reads as a 9; the
// grey box still shows the stroke, and the repair brings the 8 back.
TEST(EndToEnd, GreyRepairRestoresAThinStroke) {
    CRecognitionEngine cre;
    myMat binary = binaryOf(renderDigit(8, 36, 60, 0.2, 0, 255));
    for (int y = 36; y < 48; ++y)
        for (int x = 3; x < 12; ++x) binary.data[y * 36 + x] = 255;
    Gray grey = renderDigit(8, 36, 60, 0.2, 40, 210);
    testsupport::blur(grey, 1);

    float rel = 0;
    EXPECT_EQ(cre.runRecognition(binary, rel), 9);
    rel = 0;
    EXPECT_EQ(cre.runRecognition_base(testsupport::toMat(grey), binary, rel), 8);
    EXPECT_GE(rel, 0.5f);
}

// A squat digit image is stretched to 1.5 times its height before reading.
TEST(EndToEnd, SquatDigitIsStretchedFirst) {
    CRecognitionEngine cre;
    for (int digit = 0; digit <= 9; ++digit) {
        const myMat binary = binaryOf(renderDigit(digit, 30, 30, 0.2, 0, 255));
        float rel = 0;
        EXPECT_EQ(cre.runRecognition(binary, rel), digit) << digit;
        EXPECT_GE(rel, 0.5f) << digit;
    }
}

}  // namespace
