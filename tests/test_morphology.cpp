#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image/myMat.h"
#include "imgproc/morphology.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A buffer with guard bytes on both sides, to see writes outside it.
template <typename T>
struct Guarded {
    static constexpr size_t kGuard = 64;
    static constexpr T kPattern = static_cast<T>(0x5A);
    explicit Guarded(size_t n) : all(n + 2 * kGuard, kPattern), size(n) {}
    T* data() { return all.data() + kGuard; }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (all[i] != kPattern || all[kGuard + size + i] != kPattern) return false;
        return true;
    }
    std::vector<T> inside() const { return std::vector<T>(all.begin() + kGuard, all.begin() + kGuard + size); }
    std::vector<T> all;
    size_t size;
};

Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<unsigned char>(rng() & 0xFF);
    return b;
}

// Reference max/min over a rectangle of src, clipped to the given columns.
unsigned char windowOp(const Bytes& src, int W, int y0, int y1, int x0, int x1, bool takeMax) {
    unsigned char v = takeMax ? 0 : 255;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) v = takeMax ? std::max(v, src[y * W + x]) : std::min(v, src[y * W + x]);
    return v;
}

// --- 1-D passes ------------------------------------------------------------

TEST(OneDimensionalPasses, WriteOnlyTheirRectangle) {
    using Pass = void (*)(const unsigned char*, unsigned char*, int, int);
    struct Case {
        const char* name;
        Pass pass;
        bool takeMax;
        bool vertical;
        int reach;   // taps on each side
        int margin;  // first row and column written
    } cases[] = {
        {"dilate_1d_v", dilate_1d_v, true, true, 2, 2},   {"dilate_1d_v0", dilate_1d_v0, true, true, 1, 1},
        {"dilate_1d_h0", dilate_1d_h0, true, false, 1, 1}, {"erode_1d_v0", erode_1d_v0, false, true, 1, 2},
        {"erode_1d_h0", erode_1d_h0, false, false, 1, 2},
    };
    const int sizes[][2] = {{5, 5}, {9, 7}, {6, 11}, {3, 3}, {4, 8}};
    for (const Case& c : cases) {
        for (const auto& s : sizes) {
            const int H = s[0], W = s[1];
            const Bytes src = randomBytes(W * H, W * 31 + H);
            Guarded<unsigned char> dst(W * H);
            std::fill(dst.data(), dst.data() + W * H, 77);
            c.pass(src.data(), dst.data(), H, W);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool inRect = y >= c.margin && y <= H - 1 - c.margin && x >= c.margin && x <= W - 1 - c.margin;
                    unsigned char expected = 77;
                    if (inRect)
                        expected = c.vertical ? windowOp(src, W, y - c.reach, y + c.reach, x, x, c.takeMax)
                                              : windowOp(src, W, y, y, x - c.reach, x + c.reach, c.takeMax);
                    ASSERT_EQ(dst.data()[y * W + x], expected) << c.name << " " << H << "x" << W << " at " << y << "," << x;
                }
            EXPECT_TRUE(dst.guardsIntact()) << c.name;
        }
    }
}

TEST(OneDimensionalPasses, FiveTapOnFiveByFiveWritesOnlyTheCentre) {
    Bytes src(25, 0);
    src[0 * 5 + 2] = 200;  // row 0 of column 2 reaches the centre
    src[4 * 5 + 2] = 90;
    src[2 * 5 + 1] = 255;  // another column does not
    Bytes dst(25, 7);
    dilate_1d_v(src.data(), dst.data(), 5, 5);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(dst[i], i == 12 ? 200 : 7) << i;
}

// --- 2-D dilation and erosion ----------------------------------------------

TEST(Dilate2d, SinglePixelNextToTheCorner) {
    const int H = 5, W = 6;
    Bytes img(W * H, 0);
    img[1 * W + 1] = 255;
    dilate_2d(img.data(), H, W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool set = (y == 1 || y == 2) && (x == 1 || x == 2);
            EXPECT_EQ(img[y * W + x], set ? 255 : 0) << y << "," << x;
        }
}

TEST(Dilate2d, MatchesReferenceWithoutTheBorderColumns) {
    const int sizes[][2] = {{3, 3}, {3, 7}, {8, 3}, {9, 13}, {16, 16}};
    for (const auto& s : sizes) {
        const int H = s[0], W = s[1];
        const Bytes before = randomBytes(W * H, H * 100 + W);
        Guarded<unsigned char> img(W * H);
        std::copy(before.begin(), before.end(), img.data());
        dilate_2d(img.data(), H, W);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool interior = y >= 1 && y <= H - 2 && x >= 1 && x <= W - 2;
                // Rows 0 and H-1 take part; columns 0 and W-1 do not.
                const unsigned char expected =
                    interior ? windowOp(before, W, y - 1, y + 1, std::max(1, x - 1), std::min(W - 2, x + 1), true)
                             : before[y * W + x];
                ASSERT_EQ(img.data()[y * W + x], expected) << H << "x" << W << " at " << y << "," << x;
            }
        EXPECT_TRUE(img.guardsIntact());
    }
}

TEST(Dilate2d, MyDilateWorksOnTheSharedBuffer) {
    myMat m(4, 5, 0);
    std::fill(m.data, m.data + 20, 0);
    m.data[2 * 5 + 3] = 255;  // row 2, column 3
    myMat view(m);
    my_dilate(view);
    EXPECT_EQ(view.rows, 4);
    EXPECT_EQ(view.cols, 5);
    const Bytes expected = {0, 0, 0,   0,   0,  //
                            0, 0, 255, 255, 0,  //
                            0, 0, 255, 255, 0,  //
                            0, 0, 0,   0,   0};
    EXPECT_EQ(Bytes(m.data, m.data + 20), expected);
}

TEST(Erode2d, MatchesReferenceAndKeepsTheTwoPixelFrame) {
    const int sizes[][2] = {{5, 5}, {5, 9}, {10, 5}, {12, 17}};
    for (const auto& s : sizes) {
        const int H = s[0], W = s[1];
        const Bytes before = randomBytes(W * H, H * 7 + W * 3);
        Guarded<unsigned char> img(W * H);
        std::copy(before.begin(), before.end(), img.data());
        erode_2d(img.data(), H, W);
        int written = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inner = y >= 2 && y <= H - 3 && x >= 2 && x <= W - 3;
                written += inner;
                const unsigned char expected =
                    inner ? windowOp(before, W, y - 1, y + 1, x - 1, x + 1, false) : before[y * W + x];
                ASSERT_EQ(img.data()[y * W + x], expected) << H << "x" << W << " at " << y << "," << x;
            }
        if (H == 5 && W == 5) {
            EXPECT_EQ(written, 1);
        }
        EXPECT_TRUE(img.guardsIntact());
    }
}

TEST(Erode2d, UniformImageIsUnchanged) {
    Bytes img(8 * 9, 200);
    erode_2d(img.data(), 8, 9);
    EXPECT_EQ(img, Bytes(8 * 9, 200));
}

// Sides at or under a routine's limit change nothing, in or around the buffer.
TEST(SmallImages, SidesUnderTheLimitChangeNothing) {
    struct Routine {
        const char* name;
        int limit;  // nothing happens with a side of this or less
        std::function<void(unsigned char*, unsigned char*, int*, int, int)> run;  // (image, other, labels, W, H)
    } routines[] = {
        {"dilate_1d_v", 4, [](unsigned char* a, unsigned char* b, int*, int W, int H) { dilate_1d_v(b, a, H, W); }},
        {"dilate_1d_v0", 2, [](unsigned char* a, unsigned char* b, int*, int W, int H) { dilate_1d_v0(b, a, H, W); }},
        {"dilate_1d_h0", 2, [](unsigned char* a, unsigned char* b, int*, int W, int H) { dilate_1d_h0(b, a, H, W); }},
        {"erode_1d_v0", 4, [](unsigned char* a, unsigned char* b, int*, int W, int H) { erode_1d_v0(b, a, H, W); }},
        {"erode_1d_h0", 4, [](unsigned char* a, unsigned char* b, int*, int W, int H) { erode_1d_h0(b, a, H, W); }},
        {"dilate_2d", 2, [](unsigned char* a, unsigned char*, int*, int W, int H) { dilate_2d(a, H, W); }},
        {"erode_2d", 4, [](unsigned char* a, unsigned char*, int*, int W, int H) { erode_2d(a, H, W); }},
        {"FillSelf", 2, [](unsigned char* a, unsigned char*, int*, int W, int H) { FillSelf(a, W, H, 0); }},
        {"FillSelfSelectedNonOverlap", 2,
         [](unsigned char*, unsigned char*, int* l, int W, int H) { FillSelfSelectedNonOverlap(l, W, H, 0); }},
        {"MaskPass", 0, [](unsigned char* a, unsigned char* b, int*, int W, int H) { MaskPass(a, b, W, H); }},
        {"MycvNot", 0, [](unsigned char* a, unsigned char* b, int*, int W, int H) { MycvNot(b, a, W, H); }},
        {"CopyImageUC", 0, [](unsigned char* a, unsigned char* b, int*, int W, int H) { CopyImageUC(b, a, W, H); }},
        {"SetZero", 0, [](unsigned char* a, unsigned char*, int*, int W, int H) { SetZero(a, H, W); }},
        {"ConvertIntUcharBinary", 0,
         [](unsigned char* a, unsigned char*, int* l, int W, int H) { ConvertIntUcharBinary(l, a, W, H); }},
        {"RestoreFromLabel", 0,
         [](unsigned char* a, unsigned char*, int* l, int W, int H) { RestoreFromLabel(l, a, W, H, 3); }},
        {"CopyImageROIUC", 0,
         [](unsigned char* a, unsigned char* b, int*, int W, int H) { CopyImageROIUC(b, a, W, H, 0, 0, W, H); }},
        {"ResampleImage", 0,
         [](unsigned char* a, unsigned char* b, int*, int W, int H) { ResampleImage(b, 7, 7, W, H, 1, a, 0); }},
    };
    for (const Routine& r : routines) {
        for (int small : {-1, 0, 1, 2, 4}) {
            if (small > r.limit) continue;
            for (const auto& wh : {std::make_pair(small, 7), std::make_pair(7, small)}) {
                const int W = wh.first, H = wh.second;
                const size_t n = 7 * 7;
                Guarded<unsigned char> image(n);
                Bytes other = randomBytes(n, 5);
                std::fill(other.begin(), other.begin() + 20, 0);
                std::vector<int> labelValues(n);
                for (size_t i = 0; i < n; ++i) labelValues[i] = static_cast<int>(i % 4);  // 0..3, some zero
                Guarded<int> labels(n);
                std::copy(labelValues.begin(), labelValues.end(), labels.data());
                const Bytes start = image.inside();
                r.run(image.data(), other.data(), labels.data(), W, H);
                EXPECT_EQ(image.inside(), start) << r.name << " " << W << "x" << H;
                EXPECT_EQ(labels.inside(), labelValues) << r.name << " " << W << "x" << H;
                EXPECT_TRUE(image.guardsIntact() && labels.guardsIntact()) << r.name;
            }
        }
    }
}

// --- fills -------------------------------------------------------------------

TEST(FillSelf, ThresholdDecidesWhichInteriorPixelsFill) {
    const int W = 5, H = 4;
    // Pixels of 128..254 count as set and are raised to 255.
    const Bytes before = {0, 255, 0,   0,   0,   //
                          0, 0,   130, 0,   0,   //
                          0, 255, 127, 0,   200, //
                          0, 0,   0,   140, 0};
    struct Case {
        int thr;
        Bytes expected;
    } cases[] = {
        {9, {0, 255, 0, 0, 0,  //
             0, 0, 255, 0, 0,  //
             0, 255, 127, 0, 200,  //
             0, 0, 0, 140, 0}},
        // (row, column): (1, 1) sees 255, 130, 255; (2, 2) sees 130, 255, 140,
        // its own 127 not counting; (2, 3) sees 130, 200, 140; (1, 3) sees
        // only 130 and 200 and stays.
        {3, {0, 255, 0, 0, 0,  //
             0, 255, 255, 0, 0,  //
             0, 255, 255, 255, 200,  //
             0, 0, 0, 140, 0}},
        {0, {0, 255, 0, 0, 0,  //
             0, 255, 255, 255, 0,  //
             0, 255, 255, 255, 200,  //
             0, 0, 0, 140, 0}},
    };
    for (const Case& c : cases) {
        Bytes img = before;
        FillSelf(img.data(), W, H, c.thr);
        EXPECT_EQ(img, c.expected) << "thr " << c.thr;
    }
}

TEST(FillSelfSelectedNonOverlap, AgreeingNeighboursFillBackground) {
    struct Case {
        const char* name;
        std::vector<int> before;  // 5 x 5
        int thr;
        int centre;  // label of (2, 2) afterwards
    } cases[] = {
        {"four of label 5, thr 4", {0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 4, 5},
        {"four of label 5, thr 5", {0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 5, 0},
        {"labels 5 and 7, thr 0", {0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 5, 0, 7, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"labels 5 and 7, thr 1", {0, 0, 0, 0, 0, 0, 5, 5, 5, 0, 0, 5, 0, 5, 0, 0, 5, 5, 7, 0, 0, 0, 0, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> labels = c.before;
        FillSelfSelectedNonOverlap(labels.data(), 5, 5, c.thr);
        EXPECT_EQ(labels[12], c.centre) << c.name;
        for (int i = 0; i < 25; ++i)
            if (c.before[i] != 0) {
                EXPECT_EQ(labels[i], c.before[i]) << c.name << " labelled pixel " << i;
            }
    }
}

TEST(FillSelfSelectedNonOverlap, DecisionsReadTheImageBeforeTheCall) {
    // (row, column): (1, 2) and (3, 2) have three and four neighbours of
    // label 2 and fill. (1, 3) and (3, 3) have two each before the call; a
    // scan that let the new pixels count would fill them too.
    std::vector<int> labels = {0, 0, 0, 0, 0, 0,  //
                               0, 0, 0, 0, 0, 0,  //
                               0, 2, 2, 2, 0, 0,  //
                               0, 2, 0, 0, 0, 0,  //
                               0, 0, 0, 0, 0, 0};
    FillSelfSelectedNonOverlap(labels.data(), 6, 5, 3);
    const std::vector<int> expected = {0, 0, 0, 0, 0, 0,  //
                                       0, 0, 2, 0, 0, 0,  //
                                       0, 2, 2, 2, 0, 0,  //
                                       0, 2, 2, 0, 0, 0,  //
                                       0, 0, 0, 0, 0, 0};
    EXPECT_EQ(labels, expected);
}

TEST(FillSelfSelectedNonOverlap, BorderLabelsMakeNoCandidates) {
    // The centre's labelled neighbours lie on the border only.
    std::vector<int> labels = {3, 3, 3, 0,  //
                               3, 0, 0, 0,  //
                               3, 0, 0, 0,  //
                               0, 0, 0, 0};
    const std::vector<int> before = labels;
    FillSelfSelectedNonOverlap(labels.data(), 4, 4, 1);
    EXPECT_EQ(labels, before);
}

// --- masks and label conversions --------------------------------------------

// Random label images against the rule read directly: a background pixel
// of the interior next to a labelled interior pixel takes the label its
// labelled neighbours (borders included) agree on, when they are at least
// thr; everything is read from the image as it was before the call.
TEST(FillSelfSelectedNonOverlap, MatchesTheRuleOnRandomLabels) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        const int W = 3 + static_cast<int>(rng() % 20), H = 3 + static_cast<int>(rng() % 12);
        const int thr = static_cast<int>(rng() % 5);
        std::vector<int> before(W * H);
        for (int& v : before) v = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 3) : 0;
        auto at = [&](int x, int y) { return before[y * W + x]; };
        std::vector<int> expected = before;
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) {
                if (at(x, y) != 0) continue;
                bool nextToInterior = false;
                int label = 0, count = 0;
                bool agree = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy, v = at(nx, ny);
                        if (v > 0 && nx >= 1 && nx <= W - 2 && ny >= 1 && ny <= H - 2) nextToInterior = true;
                        if ((dx == 0 && dy == 0) || v <= 0) continue;
                        if (count > 0 && v != label) agree = false;
                        label = v;
                        ++count;
                    }
                if (nextToInterior && count > 0 && agree && count >= thr) expected[y * W + x] = label;
            }
        std::vector<int> labels = before;
        FillSelfSelectedNonOverlap(labels.data(), W, H, thr);
        ASSERT_EQ(labels, expected) << "trial " << trial << " " << W << "x" << H << " thr " << thr;
    }
}

TEST(RestoreFromLabel, TouchedLabelsComeBackWholeOthersVanish) {
    const int W = 5, H = 2;
    std::vector<int> labels = {1, 1, 0, 2, 2,  //
                               0, 1, 0, 3, 0};
    Bytes mask = {0, 255, 9, 0, 0,  //
                  0, 0,   0, 0, 40};
    RestoreFromLabel(labels.data(), mask.data(), W, H, 3);
    EXPECT_EQ(labels, (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(mask, (Bytes{255, 255, 9, 0, 0, 0, 255, 0, 0, 40}));

    std::vector<int> again = {1, 2, 0, 3};
    Bytes empty(4, 0);
    RestoreFromLabel(again.data(), empty.data(), 2, 2, 3);
    EXPECT_EQ(again, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(empty, Bytes(4, 0));
}

TEST(MaskAndConversions, PixelRules) {
    Bytes dst = {10, 20, 30, 40};
    const Bytes mask = {0, 1, 255, 0};
    MaskPass(dst.data(), mask.data(), 2, 2);
    EXPECT_EQ(dst, (Bytes{0, 20, 30, 0}));

    Bytes img = {0, 1, 128, 255};
    MycvNot(img.data(), img.data(), 4, 1);
    EXPECT_EQ(img, (Bytes{255, 254, 127, 0}));

    const std::vector<int> labels = {0, 1, 2, 3, 257, 300};
    Bytes binary(6, 9);
    ConvertIntUcharBinary(labels.data(), binary.data(), 3, 2);
    EXPECT_EQ(binary, (Bytes{0, 255, 255, 255, 255, 255}));

    struct Case {
        int n;
        Bytes expected;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0}},
        {3, {0, 85, 170, 255, static_cast<unsigned char>(257 * 85), static_cast<unsigned char>(300 * 85)}},
        {300, {0, 1, 2, 3, 1, 44}},
    };
    for (const Case& c : cases) {
        Bytes grey(6, 9);
        ConvertIntUchar(labels.data(), grey.data(), 3, 2, c.n);
        EXPECT_EQ(grey, c.expected) << "n " << c.n;
    }
}

// --- copies ------------------------------------------------------------------

TEST(Copies, PlainAndRectangle) {
    const Bytes src = randomBytes(6 * 4, 11);
    Bytes dst(6 * 4, 0);
    CopyImageUC(src.data(), dst.data(), 6, 4);
    EXPECT_EQ(dst, src);

    const std::vector<int> labels = {1, -2, 3, 400000, 5, 6};
    std::vector<int> copy(6, 0);
    CopyImageInt(labels.data(), copy.data(), 3, 2);
    EXPECT_EQ(copy, labels);

    // 3 x 2 block at column 2, row 1 of a 6-wide source.
    Guarded<unsigned char> roi(6);
    CopyImageROIUC(src.data(), roi.data(), 6, 999, 2, 1, 3, 2);
    EXPECT_EQ(roi.inside(), (Bytes{src[8], src[9], src[10], src[14], src[15], src[16]}));
    EXPECT_TRUE(roi.guardsIntact());

    Bytes zero = {1, 2, 3, 4, 5, 6, 7};
    SetZero(zero.data(), 2, 3);
    EXPECT_EQ(zero, (Bytes{0, 0, 0, 0, 0, 0, 7}));
}

// --- resampling ----------------------------------------------------------------

TEST(ResampleImage, NearestNeighbour) {
    Bytes src8(64);
    for (int i = 0; i < 64; ++i) src8[i] = static_cast<unsigned char>(i);
    Bytes down(16, 0);
    ResampleImage(src8.data(), 8, 8, 4, 4, 1, down.data(), 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(down[i * 4 + j], src8[(2 * i) * 8 + 2 * j]);

    Bytes src4(16);
    for (int i = 0; i < 16; ++i) src4[i] = static_cast<unsigned char>(100 + i);
    Bytes up(64, 0);
    ResampleImage(src4.data(), 4, 4, 8, 8, 1, up.data(), 1);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(up[i * 8 + j], src4[(i / 2) * 4 + j / 2]);
}

TEST(ResampleImage, AlignedStridesAndThreeChannels) {
    // 3 x 2 source, three channels: 9 bytes a row, stride 12 when aligned.
    Bytes src(24, 0);
    for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 9; ++k) src[y * 12 + k] = static_cast<unsigned char>(10 * y + k + 1);
    // 5 x 3 destination: 15 bytes a row, stride 16; byte 15 of a row is padding.
    Guarded<unsigned char> dst(48);
    std::fill(dst.data(), dst.data() + 48, 0xEE);
    ResampleImage(src.data(), 3, 2, 5, 3, 3, dst.data(), 1);
    const float scaleX = 5.0f / 3.0f, scaleY = 3.0f / 2.0f;
    for (int i = 0; i < 3; ++i) {
        const int sy = static_cast<int>(static_cast<float>(i) / scaleY);
        for (int j = 0; j < 5; ++j) {
            const int sx = static_cast<int>(static_cast<float>(j) / scaleX);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(dst.data()[i * 16 + 3 * j + ch], src[sy * 12 + 3 * sx + ch]) << i << "," << j;
        }
        EXPECT_EQ(dst.data()[i * 16 + 15], 0xEE) << "padding of row " << i;
    }
    EXPECT_TRUE(dst.guardsIntact());

    Bytes untouched(48, 0xEE);
    ResampleImage(src.data(), 3, 2, 5, 3, 2, untouched.data(), 1);
    EXPECT_EQ(untouched, Bytes(48, 0xEE));
}

// --- extremes ----------------------------------------------------------------

TEST(FindMaxMin, BlockReadWithItsOwnWidthAsStride) {
    const Bytes img = {250, 0, 0, 0,  //
                       0, 17, 90, 3,  //
                       1, 60, 40, 0};
    int maxValue = -1, minValue = -1;
    // Rows 1..2, columns 1..2 with stride w = 2: bytes 3, 4 and 5, 6, not
    // the 17, 90, 60, 40 of the 4-wide picture.
    find_max_min_value_full_image(img.data(), 1, 1, 2, 2, &maxValue, &minValue);
    EXPECT_EQ(maxValue, 90);
    EXPECT_EQ(minValue, 0);

    find_max_min_value_full_image(img.data(), 0, 0, 4, 3, &maxValue, &minValue);
    EXPECT_EQ(maxValue, 250);
    EXPECT_EQ(minValue, 0);

    find_max_min_value_full_image(img.data(), 0, 0, 4, 0, &maxValue, &minValue);
    EXPECT_EQ(maxValue, 0);
    EXPECT_EQ(minValue, 255);
}

}  // namespace
