#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imgproc/contrast.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 20 x 20 panel: the border band is rows 0-3 and 16-19 plus columns 0-3
// and 16-19 between them; the centre is rows and columns 6-13; the ring
// between them belongs to neither.
constexpr int kSide = 20;

struct Panel {
    Bytes px = Bytes(kSide * kSide, 0);
    unsigned char& at(int x, int y) { return px[y * kSide + x]; }
};

bool inBand(int x, int y) { return y < 4 || y >= 16 || x < 4 || x >= 16; }

// Band all `band`, centre and ring `filler`, one centre pixel `cmin` and
// one ring pixel `gmin`.
Panel panelOf(int gmin, int cmin, int band, int filler) {
    Panel p;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) p.at(x, y) = static_cast<unsigned char>(inBand(x, y) ? band : filler);
    p.at(9, 10) = static_cast<unsigned char>(cmin);
    p.at(4, 4) = static_cast<unsigned char>(gmin);
    return p;
}

TEST(Contrast, OffsetAndResultFromDarkestLevels) {
    struct Case {
        int gmin, cmin, bmin, result, shift;
        const char* why;
    } cases[] = {
        {5, 40, 60, 27, 27, "dark image, brighter centre: extra 40 - 5 - 8"},
        {30, 50, 60, 0, 20, "base 20, lowered centre minimum 30 is not above 30"},
        {30, 50, 30, -1, 20, "band as dark as the lowered centre minimum"},
        {30, 80, 100, 42, 62, "base 20, c 60: extra 42"},
        {8, 20, 40, 0, 0, "gmin within 20 of the centre minimum: no offset"},
        {8, 20, 20, -1, 0, "no offset, band at the centre minimum"},
        {3, 14, 50, 0, 0, "centre minimum near the darkest pixel: no offset"},
        {11, 60, 70, 41, 42, "base 1, c 59: extra 41"},
        {10, 30, 60, 0, 0, "gmin 10 equals cmin - 20: no offset"},
        {10, 31, 60, 13, 13, "gmin 10 no longer within 20 of cmin: extra 31 - 10 - 8"},
        {10, 50, 60, 32, 32, "gmin 10: extra 50 - 10 - 8"},
        {11, 50, 60, 31, 32, "gmin 11: base 1, c 49, extra 31, shift one more than the dark rule"},
        {11, 31, 60, 0, 1, "base 1, c 30 is not above 30: no extra"},
        {11, 32, 60, 13, 14, "base 1, c 31: extra 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Filler 120 above every band level, so no clipping happens here.
        Panel p = panelOf(c.gmin, c.cmin, c.bmin, 120);
        const Bytes before = p.px;
        EXPECT_EQ(ContrastAdjustmentCenter(p.px.data(), kSide, kSide), c.result);
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(p.px[i], std::max(0, before[i] - c.shift)) << "pixel " << i;
    }
}

TEST(Contrast, RegionsOfANonSquarePanel) {
    // 37 x 23: band rows 0-3 and 19-22 (23 / 5 = 4), band columns 0-6 and
    // 30-36 (37 / 5 = 7); centre rows 6-16 (cy = 138 / 20) and columns
    // 11-25 (cx = 222 / 20).
    const int w = 37, h = 23;
    struct Case {
        int x, y, value, result;
        const char* why;
    } cases[] = {
        // A 30 beside a centre minimum of 60 (base 20, c 40, extra 22):
        // -1 exactly when it lies in the band.
        {6, 10, 30, -1, "left band column"},
        {7, 10, 30, 22, "first column right of the left band"},
        {30, 10, 30, -1, "right band column"},
        {29, 10, 30, 22, "last column left of the right band"},
        {20, 3, 30, -1, "top band row"},
        {20, 4, 30, 22, "first row below the top band"},
        {20, 19, 30, -1, "bottom band row"},
        {20, 18, 30, 22, "last row above the bottom band"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes img(w * h, 120);
        img[13 * w + 18] = 60;  // centre minimum
        img[c.y * w + c.x] = static_cast<unsigned char>(c.value);
        EXPECT_EQ(ContrastAdjustmentCenter(img.data(), w, h), c.result);
    }
    struct CentreCase {
        int x, y;
        bool inCentre;
    } centre[] = {{11, 6, true},  {10, 6, false}, {11, 5, false},
                  {25, 16, true}, {26, 16, false}, {25, 17, false}};
    for (const CentreCase& c : centre) {
        SCOPED_TRACE(testing::Message() << "centre probe " << c.x << "," << c.y);
        // The only dark pixel, 50, on 120: inside the centre cmin = gmin
        // (base 40, c 10, result 0); outside it cmin stays 120 (c 80,
        // extra 62).
        Bytes img(w * h, 120);
        img[c.y * w + c.x] = 50;
        EXPECT_EQ(ContrastAdjustmentCenter(img.data(), w, h), c.inCentre ? 0 : 62);
    }
}

TEST(Contrast, ClipOnlyWhenTheBandIsBrighterThanTheLevel) {
    // Centre 40 to 160 gives clip 180; a ring pixel of 200 is clipped only
    // when the band holds a pixel above 180 (then 180 - 30, else 200 - 30).
    struct Case {
        int bandMax, ring;
    } cases[] = {{180, 170}, {181, 150}, {255, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bandMax);
        Panel p = panelOf(100, 100, 100, 100);
        p.at(7, 7) = 40;
        p.at(12, 12) = 160;
        p.at(0, 0) = static_cast<unsigned char>(c.bandMax);
        p.at(5, 5) = 200;
        ContrastAdjustmentCenter(p.px.data(), kSide, kSide);
        EXPECT_EQ(p.at(5, 5), c.ring);
    }
}

TEST(Contrast, UniformImageDropsToTen) {
    Bytes img(kSide * 13, 100);
    EXPECT_EQ(ContrastAdjustmentCenter(img.data(), kSide, 13), 0);
    EXPECT_EQ(img, Bytes(img.size(), 10));
}

TEST(Contrast, BrightBorderClipsTheWholeImage) {
    // Centre spans 40 to 160: clip = 160 + 120 / 6 = 180; gmin 40 gives
    // base 30 and c 10, so after clipping everything drops by 30.
    Panel p = panelOf(100, 100, 100, 100);
    p.at(7, 7) = 40;
    p.at(12, 12) = 160;
    p.at(0, 0) = 255;   // glare in the band
    p.at(5, 5) = 200;   // bright pixel in the ring, clipped as well
    p.at(14, 5) = 170;  // below the clip level: only lowered
    EXPECT_EQ(ContrastAdjustmentCenter(p.px.data(), kSide, kSide), 0);
    EXPECT_EQ(p.at(0, 0), 150);
    EXPECT_EQ(p.at(5, 5), 150);
    EXPECT_EQ(p.at(14, 5), 140);
    EXPECT_EQ(p.at(12, 12), 130);
    EXPECT_EQ(p.at(7, 7), 10);
    EXPECT_EQ(p.at(1, 1), 70);

    // Without a band pixel above 180 nothing is clipped.
    Panel q = panelOf(100, 100, 100, 100);
    q.at(7, 7) = 40;
    q.at(12, 12) = 160;
    q.at(5, 5) = 250;
    ContrastAdjustmentCenter(q.px.data(), kSide, kSide);
    EXPECT_EQ(q.at(5, 5), 220);
}

TEST(Contrast, EmptyImageIsLeftAlone) {
    unsigned char untouched = 77;
    EXPECT_EQ(ContrastAdjustmentCenter(&untouched, 0, 5), 0);
    EXPECT_EQ(ContrastAdjustmentCenter(&untouched, 5, 0), 0);
    EXPECT_EQ(untouched, 77);
}

TEST(Smooth, GaussianSpreadsOnePixel) {
    Bytes img(8 * 7, 0);  // width 8: the stride is the width
    const int c = 3 * 8 + 3;
    img[c] = 255;
    ImgGaussSmooth(img.data(), 8, 7, 0);
    EXPECT_EQ(img[c], 63);  // 255 * 4 >> 4
    for (int d : {-8, 8, -1, 1}) EXPECT_EQ(img[c + d], 31);
    for (int d : {-9, -7, 7, 9}) EXPECT_EQ(img[c + d], 15);
    EXPECT_EQ(img[c - 16], 0);

    Bytes uniform(8 * 6, 201);
    ImgGaussSmooth(uniform.data(), 8, 6, 0);
    EXPECT_EQ(uniform, Bytes(uniform.size(), 201));
}

TEST(Smooth, BorderIsNeverWritten) {
    // A bright frame around a dark interior: the frame stays, the interior
    // next to it takes part of its brightness.
    const int w = 8, h = 6;
    Bytes img(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) img[y * w + x] = 240;
    ImgGaussSmooth(img.data(), w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                EXPECT_EQ(img[y * w + x], 240) << x << "," << y;
            }
    EXPECT_EQ(img[w + 1], (240 * 7) >> 4);  // interior corner: frame taps weigh 1+2+1+2+1
    EXPECT_EQ(img[w + 3], (240 * 4) >> 4);  // below the top row only: 1+2+1
}

TEST(Smooth, WidthTenUsesRowsOfTwelveBytes) {
    // Bytes 10 and 11 of each row are padding: never written, never read
    // as neighbours of column 9 (which is border).
    Bytes img(12 * 4, 0);
    for (int y = 0; y < 4; ++y) img[y * 12 + 10] = img[y * 12 + 11] = 99;
    img[1 * 12 + 4] = 255;  // interior pixel at row 1, column 4
    ImgGaussSmooth(img.data(), 10, 4, 0);
    EXPECT_EQ(img[1 * 12 + 4], 63);
    EXPECT_EQ(img[2 * 12 + 4], 31);  // the row below is 12 bytes on
    EXPECT_EQ(img[2 * 12 + 5], 15);
    EXPECT_EQ(img[1 * 12 + 8], 0);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(img[y * 12 + 10], 99);
        EXPECT_EQ(img[y * 12 + 11], 99);
    }
}

TEST(Smooth, MajorityVoteOnBinaryImage) {
    struct Case {
        int neighbours;  // set pixels among the 8 neighbours
        int centre;      // centre value before
        int expected;    // centre after
    } cases[] = {
        {2, 255, 0},    // 3 set of 9: cleared
        {3, 255, 255},  // 4: kept
        {4, 0, 0},      // 4: kept
        {5, 0, 255},    // 5: set
        {4, 128, 128},  // sum 1148 between the bounds: kept as it is
        {0, 128, 0},
        {8, 255, 255},
    };
    // The 8 neighbours of (2, 2) in a 5 x 5 image with rows of 8 bytes.
    const int centre = 2 * 8 + 2;
    const int offsets[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
    for (const Case& c : cases) {
        Bytes img(8 * 5, 0);
        img[centre] = static_cast<unsigned char>(c.centre);
        for (int k = 0; k < c.neighbours; ++k) img[centre + offsets[k]] = 255;
        ImgGaussSmooth(img.data(), 5, 5, 1);
        EXPECT_EQ(img[centre], c.expected) << c.neighbours << " neighbours, centre " << c.centre;
    }
}

TEST(Smooth, OtherModesAndSmallImagesChangeNothing) {
    Bytes img = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    const Bytes before = img;
    ImgGaussSmooth(img.data(), 4, 4, 2);
    ImgGaussSmooth(img.data(), 4, 4, -1);
    ImgGaussSmooth(img.data(), 2, 8, 0);
    ImgGaussSmooth(img.data(), 4, 2, 1);
    EXPECT_EQ(img, before);
}

}  // namespace
