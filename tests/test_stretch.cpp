// Stretch decision: solid upright blocks of a chosen aspect stand in for
// digits, so that the mean aspect I is known to the last bit.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "imgproc/stretch.h"

namespace {

struct Decision {
    int result;
    int newWidth;
    int newHeight;
};

// `copies` solid w x h blocks side by side (labels 1..copies) in a W x H
// image; `extraLabels` more label numbers that hold no pixel.
Decision decide(int W, int H, int copies, int w, int h, int extraLabels = 0) {
    std::vector<int> labels(static_cast<size_t>(W) * H, 0);
    for (int k = 0; k < copies; ++k)
        for (int y = 2; y < 2 + h; ++y)
            for (int x = 2 + k * (w + 3); x < 2 + k * (w + 3) + w; ++x) labels[static_cast<size_t>(y) * W + x] = k + 1;
    const std::vector<int> before = labels;
    Decision d{-1, -7, -7};
    d.result = label_area_to_arrayWhenStretch(labels.data(), W, H, copies + extraLabels, &d.newWidth, &d.newHeight);
    EXPECT_EQ(labels, before) << "the label image is read only";
    return d;
}

TEST(Stretch, NoLabelsMeansNoResampling) {
    const Decision d = decide(64, 48, 0, 1, 1);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.newWidth, 64);
    EXPECT_EQ(d.newHeight, 48);
}

TEST(Stretch, SquatDigitsOnAHundredRowImageGetHeight140) {
    // h / w = 2: I is just under 2.0, J = int(277.5f / I) = 138, rounded to 140.
    const Decision d = decide(200, 100, 3, 10, 20);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.newWidth, 200);
    EXPECT_EQ(d.newHeight, 140);
}

TEST(Stretch, LabelsWithoutPixelsAreNoCandidates) {
    // Label 4 holds no pixel (removed by an earlier filter): same answer.
    const Decision d = decide(200, 100, 3, 10, 20, 1);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.newWidth, 200);
    EXPECT_EQ(d.newHeight, 140);
}

TEST(Stretch, MeanAspectBands) {
    struct Case {
        const char* name;
        int W, H, copies, w, h;
        Decision expected;
    };
    const Case cases[] = {
        // The side ratio is an integer quotient: 25 / 10 is 2, so I is about 2 and J = int(138.75f / I) = 69.
        {"h / w = 2.5 counts as 2", 60, 50, 2, 10, 25, {1, 60, 68}},
        {"h / w = 4.5 counts as 4: I = 4 lies between the bands", 200, 100, 3, 10, 45, {0, 200, 100}},
        {"I = 6: J = int(200 * I / 4.5f) = 266, rounded 268", 200, 100, 3, 10, 60, {1, 268, 100}},
        {"I just under 8.0f (h / w = 8): J = 355, rounded 356", 200, 100, 3, 10, 80, {1, 356, 100}},
        {"h / w = 8.5 counts as 8", 200, 100, 3, 10, 85, {1, 356, 100}},
        {"h / w = 2.375 counts as 2: new height 28", 60, 21, 3, 8, 19, {1, 60, 28}},
        {"wide blocks do not count", 200, 100, 3, 30, 20, {0, 200, 100}},
    };
    for (const Case& c : cases) {
        const Decision d = decide(c.W, c.H, c.copies, c.w, c.h);
        EXPECT_EQ(d.result, c.expected.result) << c.name;
        EXPECT_EQ(d.newWidth, c.expected.newWidth) << c.name;
        EXPECT_EQ(d.newHeight, c.expected.newHeight) << c.name;
    }
}

TEST(Stretch, NewSizeMustExceedTheOldByMoreThanThree) {
    // Heights: a 4 x 8 and a 4 x 12 block (h / w = 2 and 3) give
    // I = ((sqrtf(2) + sqrtf(3)) / 2)^2 = 2.4747f. H = 17: J = int(47.175f / I)
    // = 19, rounded 20 = H + 3, not more: no resampling. H = 36: J = 40 = H + 4.
    // Widths: three 2 x 10 blocks (h / w = 5) give I = 5; W = 29: J =
    // int(29 I / 4.5f) = 32 = W + 3; W = 28: J = 31, rounded 32 = W + 4.
    struct Case {
        const char* name;
        int W, H;
        std::vector<std::array<int, 4>> blocks;  // x, y, w, h
        Decision expected;
    };
    const Case cases[] = {
        {"new height H + 3", 12, 17, {{1, 2, 4, 8}, {7, 2, 4, 12}}, {0, 12, 17}},
        {"new height H + 4", 12, 36, {{1, 2, 4, 8}, {7, 2, 4, 12}}, {1, 12, 40}},
        {"new width W + 3", 29, 20, {{2, 2, 2, 10}, {7, 2, 2, 10}, {12, 2, 2, 10}}, {0, 29, 20}},
        {"new width W + 4", 28, 20, {{2, 2, 2, 10}, {7, 2, 2, 10}, {12, 2, 2, 10}}, {1, 32, 20}},
    };
    for (const Case& c : cases) {
        std::vector<int> labels(static_cast<size_t>(c.W) * c.H, 0);
        int n = 0;
        for (const auto& b : c.blocks) {
            ++n;
            for (int y = b[1]; y < b[1] + b[3]; ++y)
                for (int x = b[0]; x < b[0] + b[2]; ++x) labels[static_cast<size_t>(y) * c.W + x] = n;
        }
        Decision d{-1, -7, -7};
        d.result = label_area_to_arrayWhenStretch(labels.data(), c.W, c.H, n, &d.newWidth, &d.newHeight);
        EXPECT_EQ(d.result, c.expected.result) << c.name;
        EXPECT_EQ(d.newWidth, c.expected.newWidth) << c.name;
        EXPECT_EQ(d.newHeight, c.expected.newHeight) << c.name;
    }
}

TEST(Stretch, WithOneLabelTheAreaReferenceIsTheBackground) {
    // One 10 x 20 block (200 px) is a candidate only while it exceeds a
    // fourteenth of the background: 2300 / 14 = 164 on 50 x 50, 3400 / 14 =
    // 242 on 60 x 60.
    const Decision small = decide(50, 50, 1, 10, 20);
    EXPECT_EQ(small.result, 1);
    EXPECT_EQ(small.newHeight, 68);  // J = int(138.75f / I) = 69, rounded to 68
    const Decision large = decide(60, 60, 1, 10, 20);
    EXPECT_EQ(large.result, 0);
    EXPECT_EQ(large.newHeight, 60);
}

}  // namespace
