#include <gtest/gtest.h>

#include <vector>

#include "engines/CRecognitionEngine.h"
#include "image/matrix_ops.h"

namespace {

using Line = std::vector<myPoint_<int>>;

// Three digits 64 high (lo = 2.1333, hi = 10, third = 21.333), 30 wide and
// 40 apart: the last begins at x = 80, the second-last at x = 40; the
// bottom line is y = 70.
const Line kTopLefts = {{0, 6}, {40, 6}, {80, 6}};
const Line kBottomRights = {{30, 70}, {70, 70}, {110, 70}};

CC box(int xmin, int ymin, int w, int h) {
    CC c;
    c.xmin = xmin;
    c.xmax = xmin + w;
    c.ymin = ymin;
    c.ymax = ymin + h;
    return c;
}

// Ink 255 over the w x h rectangle the solidity test reads; `every` > 1
// leaves the other pixels of each row empty.
void paint(myMat& m, const CC& c, int every = 1) {
    for (int y = c.ymin; y < c.ymax; ++y)
        for (int x = c.xmin; x < c.xmax; ++x)
            if ((x - c.xmin) % every == 0) m.data[y * m.cols + x] = 255;
}

int detect(const std::vector<CC>& ccs, const std::vector<int>& every, Line tl = kTopLefts,
           Line br = kBottomRights) {
    myMat binary(90, 130, 0);
    fillMat(binary, 0);
    for (size_t i = 0; i < ccs.size(); ++i) paint(binary, ccs[i], every[i]);
    CRecognitionEngine cre;
    return cre.runPointDetection(binary, {Line{{0, 0}}, tl}, {Line{{5, 5}}, br}, ccs, (int)ccs.size(), 1);
}

TEST(PointDetection, BlobCases) {
    struct Case {
        const char* name;
        CC cc;
        int every;
        int expected;
    };
    // Centre column 79 is 1 left of the last digit's edge; centre row 68
    // is 2 above the bottom line.
    const Case cases[] = {
        {"6 x 6 solid blob before the last digit", box(76, 65, 6, 6), 1, 2},
        {"11 wide: over H / 6.4", box(74, 65, 11, 6), 1, -1},
        {"centre 1 below the line", box(76, 68, 6, 6), 1, -1},
        {"centre 0.5 below the line", box(76, 68, 6, 5), 1, -1},
        {"centre on the line", box(76, 67, 6, 6), 1, 2},
        {"10 x 3: too flat", box(75, 67, 10, 3), 1, -1},
        {"half inked", box(76, 65, 6, 6), 2, -1},
        {"2 x 2: under H / 30", box(78, 67, 2, 2), 1, -1},
        {"centre 8 right of the edge: over width / 4", box(85, 65, 6, 6), 1, -1},
        {"centre 7 right of the edge: within width / 4", box(84, 65, 6, 6), 1, 2},
        {"centre 22 above the line: over H / 3", box(76, 45, 6, 6), 1, -1},
        {"before the second-last digit", box(36, 65, 6, 6), 1, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(detect({c.cc}, {c.every}), c.expected) << c.name;
}

TEST(PointDetection, LastDigitIsTriedFirst) {
    const CC beforeSecondLast = box(36, 65, 6, 6), beforeLast = box(76, 65, 6, 6);
    EXPECT_EQ(detect({beforeSecondLast, beforeLast}, {1, 1}), 2);
}

TEST(PointDetection, OnlyTheCountedComponentsAndTheLineAreRead) {
    CRecognitionEngine cre;
    myMat binary(90, 130, 0);
    fillMat(binary, 0);
    const CC point = box(76, 65, 6, 6);
    paint(binary, point);
    const std::vector<CC> ccs = {CC{}, point};  // an empty starting record, then the point
    EXPECT_EQ(cre.runPointDetection(binary, {kTopLefts}, {kBottomRights}, ccs, 1, 0), -1);
    EXPECT_EQ(cre.runPointDetection(binary, {kTopLefts}, {kBottomRights}, ccs, 2, 0), 2);
    EXPECT_EQ(cre.runPointDetection(binary, {Line{{80, 6}}}, {Line{{110, 70}}}, ccs, 2, 0), -1)
        << "a line of one digit";
    EXPECT_EQ(cre.runPointDetection(binary, {Line{}}, {Line{}}, ccs, 2, 0), -1) << "an empty line";
}

}  // namespace
