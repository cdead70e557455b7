// The digit-area extraction's shortcuts through the labelling and the
// component filters, held to the plain routines: the labelling scratch gives
// bwlabel's labels, the boxes it measures on the way are those of
// label_area_to_parameters, and the filters fed with those boxes and asked
// for the mask leave the label image of the plain call and the mask that
// ConvertIntUcharBinary makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engines/CC.h"
#include "imgproc/component_filters.h"
#include "imgproc/labeling.h"
#include "imgproc/morphology.h"
#include "imgproc/rectangle_filter.h"
#include "imgproc/stroke_joining.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Ints = std::vector<int>;

// Bars, blocks and rings of many sizes with specks between them, so that
// every filter keeps some labels and rejects others.
Bytes scene(int W, int H, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes img(static_cast<size_t>(W) * H, 0);
    auto rect = [&](int x0, int y0, int w, int h, unsigned char v) {
        for (int y = std::max(0, y0); y < std::min(H, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(W, x0 + w); ++x) img[static_cast<size_t>(y) * W + x] = v;
    };
    for (int k = 0; k < 40; ++k) {
        const int w = 1 + static_cast<int>(rng() % std::max(1, W / 4)), h = 1 + static_cast<int>(rng() % std::max(1, H / 3));
        const int x = static_cast<int>(rng() % W) - 2, y = static_cast<int>(rng() % H) - 2;
        rect(x, y, w, h, 255);
        if (k % 3 == 0 && w > 4 && h > 4) rect(x + 2, y + 2, w - 4, h - 4, 0);  // a ring
    }
    for (int k = 0; k < W * H / 50; ++k) img[rng() % img.size()] = 255;
    return img;
}

struct Case {
    int W, H;
    uint32_t seed;
};
const Case kCases[] = {{1, 1, 1}, {7, 3, 2}, {40, 30, 3}, {161, 97, 4}, {320, 200, 5}, {96, 300, 6}};

TEST(LabelBoxes, ScratchLabelsAsBwlabelAndMeasuresTheParameters) {
    LabelScratch scratch;
    for (const Case& c : kCases) {
        const Bytes img = scene(c.W, c.H, c.seed);
        const size_t P = img.size();
        Ints plain(P, -7), fast(P, -9);
        const int n = bwlabel(img.data(), 4, plain.data(), c.W, c.H);
        LabelBoxes boxes;
        ASSERT_EQ(scratch.label4(img.data(), fast.data(), c.W, c.H, &boxes), n) << c.W << "x" << c.H;
        ASSERT_EQ(fast, plain) << c.W << "x" << c.H;
        const size_t e = static_cast<size_t>(n) + 1;
        Ints minX(e), minY(e), maxX(e), maxY(e), w(e), h(e), area(e), density(e, 0), keep(e);
        label_area_to_parameters(plain.data(), c.W, c.H, n, minX.data(), minY.data(), maxX.data(), maxY.data(),
                                 w.data(), h.data(), area.data(), density.data(), keep.data());
        ASSERT_EQ(boxes.n, n);
        EXPECT_EQ(boxes.minX, minX) << c.W << "x" << c.H;
        EXPECT_EQ(boxes.minY, minY) << c.W << "x" << c.H;
        EXPECT_EQ(boxes.maxX, maxX) << c.W << "x" << c.H;
        EXPECT_EQ(boxes.maxY, maxY) << c.W << "x" << c.H;
        EXPECT_EQ(boxes.area, area) << c.W << "x" << c.H;
    }
}

TEST(LabelBoxes, ComponentRecordsFromTheBoxesAreThoseOfTheImage) {
    LabelScratch scratch;
    for (const Case& c : kCases) {
        const Bytes img = scene(c.W, c.H, c.seed + 50);
        Ints labels(img.size());
        LabelBoxes boxes;
        const int n = scratch.label4(img.data(), labels.data(), c.W, c.H, &boxes);
        std::vector<CC> plain, fast;
        fillCCs(labels.data(), c.W, c.H, n, plain);
        fillCCs(boxes, fast);
        ASSERT_EQ(plain.size(), fast.size()) << c.W << "x" << c.H;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].xmin, fast[i].xmin) << i;
            EXPECT_EQ(plain[i].xmax, fast[i].xmax) << i;
            EXPECT_EQ(plain[i].ymin, fast[i].ymin) << i;
            EXPECT_EQ(plain[i].ymax, fast[i].ymax) << i;
        }
    }
}

// Runs `plain` on one copy of a fresh labelling and `fast` (with the boxes
// and a mask) on another; both label images and the mask must agree.
void expectSameFilter(const char* name, const std::function<int(Ints&, int, int, int)>& plain,
                      const std::function<int(Ints&, int, int, int, const LabelBoxes*, unsigned char*)>& fast) {
    LabelScratch scratch;
    for (const Case& c : kCases) {
        const Bytes img = scene(c.W, c.H, c.seed + 100);
        Ints a(img.size()), b(img.size());
        LabelBoxes boxes;
        const int n = scratch.label4(img.data(), a.data(), c.W, c.H, &boxes);
        b = a;
        const int ra = plain(a, c.W, c.H, n);
        Bytes expectedMask(img.size()), mask(img.size(), 0xAB);
        ConvertIntUcharBinary(a.data(), expectedMask.data(), c.W, c.H);
        for (bool withBoxes : {true, false}) {
            Ints bb = b;
            std::fill(mask.begin(), mask.end(), 0xAB);
            const int rb = fast(bb, c.W, c.H, n, withBoxes ? &boxes : nullptr, mask.data());
            EXPECT_EQ(ra, rb) << name << " " << c.W << "x" << c.H;
            EXPECT_EQ(bb, a) << name << " " << c.W << "x" << c.H << " boxes " << withBoxes;
            EXPECT_EQ(mask, expectedMask) << name << " " << c.W << "x" << c.H << " boxes " << withBoxes;
        }
    }
}

TEST(LabelBoxes, FiltersWithBoxesAndMaskMatchThePlainCalls) {
    for (int mode : {0, 1}) {
        const Bytes grey = scene(400, 400, 9);  // any bytes will do as the grey image
        expectSameFilter(
            "first",
            [&](Ints& l, int W, int H, int n) {
                label_area_to_array(l.data(), W, H, n, mode, grey.data());
                return 0;
            },
            [&](Ints& l, int W, int H, int n, const LabelBoxes* bx, unsigned char* m) {
                quiln::firstFilter(l.data(), W, H, n, mode, grey.data(), bx, m);
                return 0;
            });
        expectSameFilter(
            "second",
            [&](Ints& l, int W, int H, int n) {
                label_area_to_array2nd(l.data(), W, H, n, mode);
                return 0;
            },
            [&](Ints& l, int W, int H, int n, const LabelBoxes* bx, unsigned char* m) {
                quiln::secondFilter(l.data(), W, H, n, mode, bx, m);
                return 0;
            });
        expectSameFilter(
            "third", [&](Ints& l, int W, int H, int n) { return label_area_to_array3nd(l.data(), W, H, n, mode); },
            [&](Ints& l, int W, int H, int n, const LabelBoxes* bx, unsigned char* m) {
                return quiln::thirdFilter(l.data(), W, H, n, mode, bx, m);
            });
        expectSameFilter(
            "rectangle",
            [&](Ints& l, int W, int H, int n) {
                Ints box(static_cast<size_t>(n) + 1);
                Ints x0 = box, y0 = box, x1 = box, y1 = box, keep = box;
                label_area_to_arrayRectangle(l.data(), W, H, n, x0.data(), y0.data(), x1.data(), y1.data(),
                                             keep.data(), mode);
                int sum = 0;
                for (size_t i = 0; i < box.size(); ++i) sum += (x0[i] + 3 * y0[i] + 5 * x1[i] + 7 * y1[i]) * (keep[i] + 1);
                return sum;
            },
            [&](Ints& l, int W, int H, int n, const LabelBoxes* bx, unsigned char* m) {
                Ints box(static_cast<size_t>(n) + 1);
                Ints x0 = box, y0 = box, x1 = box, y1 = box, keep = box;
                quiln::rectangleFilter(l.data(), W, H, n, x0.data(), y0.data(), x1.data(), y1.data(), keep.data(),
                                       mode, bx, m);
                int sum = 0;
                for (size_t i = 0; i < box.size(); ++i) sum += (x0[i] + 3 * y0[i] + 5 * x1[i] + 7 * y1[i]) * (keep[i] + 1);
                return sum;
            });
    }
    expectSameFilter(
        "fourth", [&](Ints& l, int W, int H, int n) { return label_area_to_array4nd(l.data(), W, H, n); },
        [&](Ints& l, int W, int H, int n, const LabelBoxes* bx, unsigned char* m) {
            return quiln::fourthFilter(l.data(), W, H, n, bx, m);
        });
    for (int mode : {0, 1, 2}) {
        // The joining writes no mask; the plain conversion stands in for it.
        expectSameFilter(
            "joining", [&](Ints& l, int W, int H, int n) { return label_area_to_arrayFixDisconnected(l.data(), W, H, n, mode); },
            [&](Ints& l, int W, int H, int n, const LabelBoxes* bx, unsigned char* m) {
                const int r = quiln::joinStrokes(l.data(), W, H, n, mode, bx);
                ConvertIntUcharBinary(l.data(), m, W, H);
                return r;
            });
    }
}

}  // namespace
