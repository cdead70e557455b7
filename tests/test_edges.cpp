#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imgproc/binarization.h"
#include "imgproc/edges.h"
#include "imgproc/morphology.h"
#include "support/render.h"

namespace {

using Bytes = std::vector<unsigned char>;
typedef long (*Gradient)(const unsigned char*, int, int, int);

struct Operator {
    const char* name;
    Gradient fn;
    int weights[9];  // |weight| of each tap, rows top to bottom
    long largest;    // all positive taps 255, all negative 0
};

// Blocks of blockW x blockH pixels, a share `density` (percent) of them at
// `level` and the rest at 0, plus hashed noise below `noise`: with level
// 255 and noise 1 a 0/255 panel, whose gradients are all multiples of 255
// and so meet the edge limit (thr + 1) gmax / 255 exactly; with a small
// level a near-black panel, tiny gradients and window means far below 128.
Bytes blockPanel(int w, int h, int blockW, int blockH, int density, int level, int noise, uint32_t seed) {
    Bytes img(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t b = static_cast<uint32_t>((y / blockH) * 64 + x / blockW) * 2654435761u + seed * 40503u;
            b ^= b >> 15;
            b *= 2246822519u;
            b ^= b >> 13;
            uint32_t n = static_cast<uint32_t>(y * 131 + x * 7919) * 2654435761u + seed * 97u;
            n ^= n >> 13;
            n *= 0x5bd1e995u;
            n ^= n >> 15;
            const int base = static_cast<int>(b % 100) < density ? level : 0;
            img[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(base + static_cast<int>(n % noise));
        }
    return img;
}

// Both found to put gradients exactly on the edge limit; on the near-black
// one also where the two windows disagree, with and without the widened
// edges. (On a 0/255 panel the fine window agrees wherever the coarse one
// marks, so there the edges cannot move the two-window result.)
Bytes zeroAnd255Panel() { return blockPanel(48, 40, 3, 4, 50, 255, 1, 5); }
Bytes nearBlackPanel() { return blockPanel(48, 40, 3, 3, 20, 2, 2, 15); }

const Operator kOperators[] = {
    {"X", ZQ_Xgradient, {1, 0, 1, 3, 0, 3, 1, 0, 1}, 1275},
    {"Y", ZQ_Ygradient, {1, 3, 1, 0, 0, 0, 1, 3, 1}, 1275},
    {"45", ZQ_45gradient, {0, 1, 2, 1, 0, 1, 2, 1, 0}, 1020},
    {"135", ZQ_135gradient, {2, 1, 0, 0, 0, 0, 0, 1, 2}, 765},
};

TEST(Edges, EachTapHasItsWeight) {
    // A 5-wide buffer so the row stride differs from the 3 x 3 patch.
    for (const Operator& op : kOperators) {
        for (int tap = 0; tap < 9; ++tap) {
            Bytes img(5 * 3, 0);
            img[(tap / 3) * 5 + 1 + tap % 3] = 100;
            EXPECT_EQ(op.fn(img.data(), 5, 2, 1), 100L * op.weights[tap]) << op.name << " tap " << tap;
        }
    }
}

TEST(Edges, LargestMagnitudesNeedOppositeSigns) {
    // Positive taps of each kernel: one side of the line through the centre.
    const int positive[4][9] = {
        {1, 0, 0, 1, 0, 0, 1, 0, 0},  // X: left column
        {1, 1, 1, 0, 0, 0, 0, 0, 0},  // Y: top row
        {0, 0, 0, 1, 0, 0, 1, 1, 0},  // 45: lower left
        {1, 1, 0, 0, 0, 0, 0, 0, 0},  // 135: upper left
    };
    for (int o = 0; o < 4; ++o) {
        Bytes img(9), flipped(9);
        for (int i = 0; i < 9; ++i) {
            img[i] = positive[o][i] ? 255 : 0;
            flipped[i] = positive[o][i] ? 0 : 255;
        }
        EXPECT_EQ(kOperators[o].fn(img.data(), 3, 1, 1), kOperators[o].largest) << kOperators[o].name;
        EXPECT_EQ(kOperators[o].fn(flipped.data(), 3, 1, 1), kOperators[o].largest) << kOperators[o].name;
    }
    // The 135 kernel has no middle row; the 45 kernel weights it 1, 0, -1.
    const Bytes centreLeft = {0, 0, 0, 200, 0, 0, 0, 0, 0};
    EXPECT_EQ(ZQ_135gradient(centreLeft.data(), 3, 1, 1), 0);
    EXPECT_EQ(ZQ_45gradient(centreLeft.data(), 3, 1, 1), 200);
}

TEST(Edges, VerticalStepInFiveByFive) {
    // Columns 0 to 2 dark, 3 and 4 bright: g = 1275 at columns 2 and 3 of
    // rows 1 to 3, thr = 255 * 7650 / (4 * 4 * 1275) = 95.
    Bytes img(25);
    for (int i = 0; i < 25; ++i) img[i] = i % 5 >= 3 ? 255 : 0;
    Bytes edges(25, 0xAB);
    EXPECT_EQ(ZQ_sobeledgeBinaryImage0(img.data(), 5, 5, edges.data()), 95);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool edge = y >= 1 && y <= 3 && (x == 2 || x == 3);
            EXPECT_EQ(edges[y * 5 + x], edge ? 255 : 0) << x << "," << y;
        }
}

TEST(Edges, NormalisedGradientEqualToTheThresholdIsNoEdge) {
    // 5 wide, 4 high. Interior g (row 1, then row 2): 120 180 660 / 540 240
    // 420, gmax 660; thr = 255 * 2160 / (3 * 4 * 660) = 69. Pixel (2, 1)
    // normalises to 255 * 180 / 660 = 69 exactly and must stay off.
    const Bytes img = {60,  180, 120, 180, 180,  //
                       0,   180, 0,   180, 180,  //
                       180, 180, 60,  180, 120,  //
                       180, 60,  0,   180, 0};
    Bytes edges(img.size(), 0xAB);
    EXPECT_EQ(ZQ_sobeledgeBinaryImage0(img.data(), 5, 4, edges.data()), 69);
    const Bytes expected = {0, 0, 0,   0,   0,  //
                            0, 0, 0,   255, 0,  //
                            0, 255, 255, 255, 0,  //
                            0, 0, 0,   0,   0};
    EXPECT_EQ(edges, expected);
}

TEST(Edges, NoInteriorOrNoGradientGivesNoEdges) {
    struct Case {
        int w, h;
    } noInterior[] = {{1, 1}, {2, 7}, {7, 2}, {1, 9}};
    for (const Case& c : noInterior) {
        Bytes img(c.w * c.h);
        for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<unsigned char>(i * 97);
        Bytes edges(img.size(), 0xAB);
        EXPECT_EQ(ZQ_sobeledgeBinaryImage0(img.data(), c.w, c.h, edges.data()), 0) << c.w << "x" << c.h;
        EXPECT_EQ(edges, Bytes(img.size(), 0)) << c.w << "x" << c.h;
    }
    Bytes flat(12 * 9, 77), edges(12 * 9, 0xAB);
    EXPECT_EQ(ZQ_sobeledgeBinaryImage0(flat.data(), 12, 9, edges.data()), 0);
    EXPECT_EQ(edges, Bytes(flat.size(), 0));
}

TEST(Edges, EdgeMapAgreesWithThePerPixelGradientsOnRandomImages) {
    // The map from the largest of the four gradients, normalised by the
    // largest one and cut at the mean, recomputed pixel by pixel.
    // Besides random images, the 0/255 and the near-black panel, where
    // gradients meet the limit exactly.
    struct Image {
        int w, h;
        Bytes px;
        const char* what;
    };
    std::vector<Image> images = {{3, 3, {}, "random"}, {17, 5, {}, "random"}, {64, 48, {}, "random"},
                                 {131, 97, {}, "random"}};
    uint32_t seed = 12345;
    for (Image& i : images) {
        i.px.resize(static_cast<size_t>(i.w) * i.h);
        for (auto& v : i.px) v = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    }
    images.push_back({48, 40, zeroAnd255Panel(), "0/255 blocks"});
    images.push_back({48, 40, nearBlackPanel(), "near black"});
    for (const Image& image : images) {
        const int w = image.w, h = image.h;
        const Bytes& img = image.px;
        std::vector<long> g(img.size(), 0);
        long gmax = 0, sum = 0;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                long v = std::max({ZQ_Xgradient(img.data(), w, x, y), ZQ_Ygradient(img.data(), w, x, y),
                                   ZQ_45gradient(img.data(), w, x, y), ZQ_135gradient(img.data(), w, x, y)});
                g[static_cast<size_t>(y) * w + x] = v;
                gmax = std::max(gmax, v);
                sum += v;
            }
        if (gmax == 0) gmax = 1;
        const long thr = 255 * sum / (static_cast<long>(h - 1) * (w - 1) * gmax);
        Bytes expected(img.size());
        for (size_t i = 0; i < img.size(); ++i) expected[i] = 255 * g[i] / gmax > thr ? 255 : 0;
        Bytes edges(img.size(), 0xAB);
        const std::string what = std::to_string(w) + "x" + std::to_string(h) + " (" + image.what + ")";
        EXPECT_EQ(ZQ_sobeledgeBinaryImage0(img.data(), w, h, edges.data()), thr) << what;
        EXPECT_EQ(edges, expected) << what;
    }
}

Bytes twoWindow(const testsupport::Gray& img, int dilate, int polarity = 0, int invert = 0) {
    Bytes dst(img.px.size(), 0xAB);
    EXPECT_EQ(KRT_GetBinaryImage(img.px.data(), dst.data(), img.w, img.h, polarity, invert, dilate), 0);
    return dst;
}

TEST(Edges, FlatImageGivesTheCoarseResultEverywhere) {
    const testsupport::Gray flat(48, 40, 120);
    EXPECT_EQ(twoWindow(flat, 0), Bytes(flat.px.size(), 255));
    EXPECT_EQ(twoWindow(flat, 1), Bytes(flat.px.size(), 255));
    EXPECT_EQ(twoWindow(flat, 0, 1, 0), Bytes(flat.px.size(), 0));
}

TEST(Edges, DarkBarIsMarkedExactly) {
    // A 6-pixel bar of 40 on 200. Every window within reach holds the whole
    // bar or none of it, so both windows put their thresholds between the
    // two levels and the result is the bar.
    testsupport::Gray img(64, 48, 200);
    testsupport::fillRect(img, 28, 0, 6, 48, 40);
    for (int dilate : {0, 1}) {
        const Bytes dst = twoWindow(img, dilate);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                ASSERT_EQ(dst[y * img.w + x], x >= 28 && x < 34 ? 255 : 0) << x << "," << y << " dilate " << dilate;
    }
}

// Where "2580" stands on a panel h rows high, and in which ink.
testsupport::NumberLayout panelLayout(int h, int ink) {
    testsupport::NumberLayout layout;
    layout.x = 12;
    layout.y = h * 0.18;
    layout.digitH = h * 0.64;
    layout.digitW = layout.digitH / 2;
    layout.pitch = layout.digitW * 1.35;
    layout.ink = ink;
    return layout;
}

testsupport::Gray renderPanel(int w, int h) {
    testsupport::Gray img(w, h, 190);
    testsupport::drawNumber(img, "2580", panelLayout(h, 50));
    testsupport::blur(img, 1);
    testsupport::addGradient(img, -35, 30);
    testsupport::addNoise(img, 5, 3);
    return img;
}

TEST(Edges, RenderedDigitsSurviveAndBackgroundStaysClear) {
    const int w = 200, h = 90;
    // The ink mask from a clean rendering of the same layout.
    testsupport::Gray clean(w, h, 255);
    testsupport::drawNumber(clean, "2580", panelLayout(h, 0));

    const Bytes dst = twoWindow(renderPanel(w, h), 1);
    int ink = 0, inkMarked = 0, far = 0, farMarked = 0;
    for (int y = 2; y < h - 2; ++y) {
        for (int x = 2; x < w - 2; ++x) {
            bool nearInk = false, core = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const bool isInk = clean.at(x + dx, y + dy) < 128;
                    nearInk = nearInk || isInk;
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) core = core && isInk;
                }
            const bool marked = dst[y * w + x] == 255;
            if (core) {
                ++ink;
                inkMarked += marked;
            } else if (!nearInk) {
                ++far;
                farMarked += marked;
            }
        }
    }
    ASSERT_GT(ink, 500);
    EXPECT_GT(inkMarked, ink * 97 / 100) << inkMarked << " of " << ink;
    EXPECT_LT(farMarked, far / 100) << farMarked << " of " << far;
}

// 3 x 3 maximum of the interior where columns 1 and W-2 do not see the
// border column; border 0.
Bytes dilatedEdges(const Bytes& e, int w, int h) {
    Bytes out(e.size(), 0);
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            unsigned char m = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int cx = x + dx;
                    if (cx < 1 || cx > w - 2) continue;
                    m = std::max(m, e[(y + dy) * w + cx]);
                }
            out[y * w + x] = m;
        }
    return out;
}

TEST(Edges, FineWindowDecidesOnlyOnEdgesTheCoarseOneMarks) {
    const testsupport::Gray img = renderPanel(160, 64);
    const int w = img.w, h = img.h;
    Bytes coarse(w * h), fine(w * h), edges(w * h);
    ASSERT_EQ(KRTLib_GetBinaryImage_Parameters(img.px.data(), coarse.data(), w, h, 0, 0, 32, 0.3f), 1);
    ASSERT_EQ(KRTLib_GetBinaryImage_Parameters(img.px.data(), fine.data(), w, h, 0, 0, 16, 0.125f), 1);
    ZQ_sobeledgeBinaryImage0(img.px.data(), w, h, edges.data());
    const Bytes wide = dilatedEdges(edges, w, h);

    struct Case {
        int dilate;
        const Bytes* edgeMap;
    } cases[] = {{0, &edges}, {-3, &edges}, {1, &wide}, {4, &wide}};
    for (const Case& c : cases) {
        const Bytes dst = twoWindow(img, c.dilate);
        int fromFine = 0;
        for (int i = 0; i < w * h; ++i) {
            const bool onEdge = coarse[i] != 0 && (*c.edgeMap)[i] != 0;
            ASSERT_EQ(dst[i], onEdge ? fine[i] : coarse[i]) << "pixel " << i << " dilate " << c.dilate;
            fromFine += onEdge && fine[i] != coarse[i];
        }
        EXPECT_GT(fromFine, 0) << "dilate " << c.dilate;  // the fine window does change something
    }
}

// Panels smaller than a window, where the padding reflects again and again,
// and both polarities: the two-window result is still the one the two
// windows' own calls give.
TEST(Edges, SmallPanelsCombineTheWindowsOwnResults) {
    struct Size {
        int w, h;
    } sizes[] = {{5, 3}, {12, 7}, {17, 33}, {40, 9}};
    std::mt19937 rng(3);
    for (const Size& z : sizes) {
        testsupport::Gray img(z.w, z.h, 0);
        for (auto& v : img.px) v = static_cast<uint8_t>(rng());
        for (int polarity : {0, 1}) {
            Bytes coarse(z.w * z.h), fine(z.w * z.h), edges(z.w * z.h);
            const uint8_t* src = img.px.data();
            ASSERT_EQ(KRTLib_GetBinaryImage_Parameters(src, coarse.data(), z.w, z.h, polarity, 0, 32, 0.3f), 1);
            ASSERT_EQ(KRTLib_GetBinaryImage_Parameters(src, fine.data(), z.w, z.h, polarity, 0, 16, 0.125f), 1);
            ZQ_sobeledgeBinaryImage0(img.px.data(), z.w, z.h, edges.data());
            const Bytes dst = twoWindow(img, 0, polarity);
            for (int i = 0; i < z.w * z.h; ++i)
                ASSERT_EQ(dst[i], coarse[i] != 0 && edges[i] != 0 ? fine[i] : coarse[i])
                    << z.w << "x" << z.h << " polarity " << polarity << " pixel " << i;
        }
    }
}

TEST(Edges, BytesDoNotDependOnTheNumberOfThreads) {
    const testsupport::Gray img = renderPanel(240, 101);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    const Bytes one = twoWindow(img, 1);
    for (int threads : {2, 7}) {
        omp_set_num_threads(threads);
        EXPECT_TRUE(twoWindow(img, 1) == one) << threads << " threads";
    }
    omp_set_num_threads(saved);
}

}  // namespace

namespace {

// The two-window rule spelled out with the plain routines: the edge map
// (widened by the two dilation passes when asked) and both windows' own
// binarisations, combined pixel by pixel.
Bytes twoWindowByItsRule(const Bytes& img, int w, int h, int polarity, int invert, int dilate) {
    const size_t n = static_cast<size_t>(w) * h;
    Bytes coarse(n, 0), fine(n, 0), edges(n, 0), scratch(n, 0);
    ZQ_sobeledgeBinaryImage0(img.data(), w, h, edges.data());
    if (dilate > 0) {
        dilate_1d_v0(edges.data(), scratch.data(), h, w);
        std::fill(edges.begin(), edges.end(), 0);
        dilate_1d_h0(scratch.data(), edges.data(), h, w);
    }
    KRTLib_GetBinaryImage_Parameters(img.data(), fine.data(), w, h, polarity, invert, 16, 0.125f);
    KRTLib_GetBinaryImage_Parameters(img.data(), coarse.data(), w, h, polarity, invert, 32, 0.3f);
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = coarse[i] != 0 && edges[i] != 0 ? fine[i] : coarse[i];
    return out;
}

}  // namespace

// The sweeps of KRT_GetBinaryImage (one integral ring for both windows,
// edge rows recomputed, the vector kernels, row bands per thread) against
// the rule: sizes from 1 x 1 up, widths on both sides of the vector steps,
// both polarities and inverts, pairs that write nothing, with and without
// the widened edges, and teams of 1 to 3 threads whose bands cut the image
// anywhere. Besides noisy blobs: a panel of 0/255 blocks, whose gradients
// are multiples of 255 and so meet the edge limit exactly, and a near-black
// panel, with tiny gradients and window means far below 128.
TEST(Edges, TwoWindowSweepsMakeTheBytesOfThePlainRoutines) {
    enum Pattern { Blobs, Blocks, NearBlack };
    struct Case {
        int w, h;
        const char* what;
        Pattern pattern = Blobs;
    } cases[] = {
        {1, 1, "one pixel"},         {2, 5, "narrower than the gradient kernel"},
        {7, 3, "under a window"},    {16, 16, "one fine window"},
        {17, 18, "one vector step and a tail"},
        {33, 40, "just over a coarse window"},
        {95, 61, "odd sides"},       {160, 120, "several vector steps"},
        {257, 33, "long rows"},      {48, 300, "tall panel"},
        {48, 40, "0/255 blocks", Blocks},
        {48, 40, "near black", NearBlack},
    };
    const int saved = omp_get_max_threads();
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        const size_t n = static_cast<size_t>(c.w) * c.h;
        // Noise over smooth blobs, so that edges, flat areas and both
        // threshold rules (means below and above 128) all occur.
        Bytes img(n);
        const int cx = static_cast<int>(rng() % (c.w + 1)), cy = static_cast<int>(rng() % (c.h + 1));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                const int base = r2 < (c.w * c.w + c.h * c.h) / 16 ? 40 : 200;
                img[static_cast<size_t>(y) * c.w + x] = static_cast<unsigned char>(
                    std::clamp(base + static_cast<int>(rng() % 61) - 30, 0, 255));
            }
        if (c.pattern == Blocks) img = zeroAnd255Panel();
        if (c.pattern == NearBlack) img = nearBlackPanel();
        for (int polarity : {0, 1, 2})
            for (int invert : {0, 1, 5})
                for (int dilate : {0, 1}) {
                    const Bytes expected = twoWindowByItsRule(img, c.w, c.h, polarity, invert, dilate);
                    for (int threads : {1, 4, 6}) {
                        omp_set_num_threads(threads);
                        Bytes dst(n, 0xAB);
                        EXPECT_EQ(KRT_GetBinaryImage(img.data(), dst.data(), c.w, c.h, polarity, invert, dilate), 0);
                        ASSERT_EQ(dst, expected) << c.w << "x" << c.h << " (" << c.what << ") polarity " << polarity
                                                 << " invert " << invert << " dilate " << dilate << " threads "
                                                 << threads;
                    }
                }
    }
    omp_set_num_threads(saved);
}
