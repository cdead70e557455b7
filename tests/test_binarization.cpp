#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imgproc/binarization.h"
#include "support/render.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A meter-like panel: dark digits on a lit background with a brightness
// ramp, blur and noise, tall enough that digits cross every thread split.
testsupport::Gray renderPanel(int w, int h) {
    testsupport::Gray img(w, h, 185);
    testsupport::NumberLayout layout;
    layout.x = w * 0.08;
    layout.y = h * 0.15;
    layout.digitH = h * 0.7;
    layout.digitW = layout.digitH / 2;
    layout.pitch = layout.digitW * 1.3;
    layout.ink = 45;
    testsupport::drawNumber(img, "8047.1", layout);
    testsupport::blur(img, 1);
    testsupport::addGradient(img, -30, 40);
    testsupport::addNoise(img, 6, 7);
    return img;
}

Bytes binarise(const testsupport::Gray& img, int polarity, int invert, int window, float k) {
    Bytes dst(img.px.size(), 0xAB);
    EXPECT_EQ(KRTLib_GetBinaryImage_Parameters(img.px.data(), dst.data(), img.w, img.h, polarity, invert, window, k),
              1);
    return dst;
}

// Runs `fn` with omp_get_max_threads() set to n, restoring it afterwards.
template <class Fn>
auto withThreads(int n, Fn fn) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(n);
    auto result = fn();
    omp_set_num_threads(saved);
    return result;
}

// Reflects until the index lands inside, so a window wider than twice the
// image still reads only the image's own pixels.
int mirror(int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
}

// Window statistics summed directly in 64 bits over the mirror-padded
// image: window of (y, x) = rows y-half+1 .. y+half, columns x-half+1 ..
// x+half.
struct Reference {
    std::vector<int> sums, vars;
    uint32_t maxVar = 0;
    float meanVar = 0;
    int mean0 = 0;
};

Reference directStatistics(const testsupport::Gray& img, int window) {
    const int half = window / 2, e = 2 * half, w = img.w, h = img.h;
    Reference ref;
    ref.mean0 = static_cast<int>(static_cast<double>(ImageAveragingStep(img.px.data(), w, h, 8)) + 0.5);
    const int rows = h + e;
    // Horizontal window sums of every padded row, then vertical ones.
    std::vector<int64_t> rowS(static_cast<size_t>(rows) * w), rowQ(rowS.size());
    for (int Y = 0; Y < rows; ++Y) {
        const int sy = mirror(Y - half, h);
        for (int x = 0; x < w; ++x) {
            int64_t s = 0, q = 0;
            for (int dx = -half + 1; dx <= half; ++dx) {
                const int64_t d = img.at(mirror(x + dx, w), sy) - ref.mean0;
                s += d;
                q += d * d;
            }
            rowS[static_cast<size_t>(Y) * w + x] = s;
            rowQ[static_cast<size_t>(Y) * w + x] = q;
        }
    }
    ref.sums.resize(static_cast<size_t>(w) * h);
    ref.vars.resize(ref.sums.size());
    double varSum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int64_t s = 0, q = 0;
            for (int Y = y + 1; Y <= y + e; ++Y) {
                s += rowS[static_cast<size_t>(Y) * w + x];
                q += rowQ[static_cast<size_t>(Y) * w + x];
            }
            const int64_t var = q - (s / e) * (s / e);
            EXPECT_GE(var, 0);
            EXPECT_LT(q, INT64_C(1) << 32);
            ref.sums[static_cast<size_t>(y) * w + x] = static_cast<int>(s);
            ref.vars[static_cast<size_t>(y) * w + x] = static_cast<int>(var);
            if (static_cast<uint32_t>(var) > ref.maxVar) ref.maxVar = static_cast<uint32_t>(var);
            varSum += static_cast<double>(var);
        }
    }
    ref.meanVar = static_cast<float>(varSum / (static_cast<double>(w) * h));
    return ref;
}

TEST(Binarization, WindowSumsMatchDirectSumsOnALargeRandomImage) {
    // The whole image's sum of squares is about 9e10, far past 2^32, so
    // the 32-bit integral images wrap many times over.
    const int w = 2000, h = 2000;
    testsupport::Gray img(w, h, 0);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> px(0, 255);
    for (auto& v : img.px) v = static_cast<uint8_t>(px(rng));

    for (int window : {32, 16}) {
        SCOPED_TRACE(window);
        const Reference ref = directStatistics(img, window);
        EXPECT_GT(ref.mean0, 0);  // the centring offset takes part
        // Same thresholding, fed once with the 64-bit statistics: any window
        // sum off by one would move thresholds and flip pixels somewhere in
        // four million random ones.
        Bytes expected(img.px.size(), 0xAB);
        MeanStdv_Binarize(ref.sums.data(), ref.vars.data(), img.px.data(), expected.data(), w, h, ref.maxVar, 1,
                          ref.meanVar, static_cast<float>(ref.mean0), 0.3f, window, window, 0, 0, 2);
        const Bytes actual = binarise(img, 0, 0, window, 0.3f);
        ASSERT_TRUE(actual == expected);
    }
}

// A bright image and a window of 256: each window's sum of squares is past
// 2^31 (the largest an int holds) but below 2^32, and every statistic stays
// exact (the sanitizer build reports any signed overflow on the way).
TEST(Binarization, WindowsPastTheIntRangeOfTheirSquaresStayExact) {
    const int w = 260, h = 260, window = 256;
    testsupport::Gray img(w, h, 0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> px(215, 255);
    for (auto& v : img.px) v = static_cast<uint8_t>(px(rng));
    const Reference ref = directStatistics(img, window);
    EXPECT_GT(ref.maxVar, 0u);
    Bytes expected(img.px.size(), 0xAB);
    MeanStdv_Binarize(ref.sums.data(), ref.vars.data(), img.px.data(), expected.data(), w, h, ref.maxVar, 1,
                      ref.meanVar, static_cast<float>(ref.mean0), 0.3f, window, window, 0, 0, 2);
    EXPECT_TRUE(binarise(img, 0, 0, window, 0.3f) == expected);
}

TEST(Binarization, PanelsSmallerThanHalfAWindowArePaddedFromTheirOwnPixels) {
    // A 32-wide window over a panel a few pixels across reaches past the
    // padding of a single reflection; every read must stay in the image and
    // the sums must still be those of the reflected panel.
    const int sizes[][2] = {{5, 3}, {4, 2}, {1, 1}, {3, 20}, {20, 3}, {15, 15}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        testsupport::Gray img(size[0], size[1], 0);
        std::mt19937 rng(size[0] * 100 + size[1]);
        std::uniform_int_distribution<int> px(0, 255);
        for (auto& v : img.px) v = static_cast<uint8_t>(px(rng));
        const Reference ref = directStatistics(img, 32);
        Bytes expected(img.px.size(), 0xAB);
        MeanStdv_Binarize(ref.sums.data(), ref.vars.data(), img.px.data(), expected.data(), img.w, img.h, ref.maxVar,
                          1, ref.meanVar, static_cast<float>(ref.mean0), 0.3f, 32, 32, 0, 0, 2);
        EXPECT_TRUE(binarise(img, 0, 0, 32, 0.3f) == expected);
    }
}

TEST(Binarization, SmallestSizesAndWindowsGiveTheDirectResultOrFail) {
    // Every side at its smallest, and every window at its smallest (2, the
    // same 2 x 2 window as 3), just below it (1, refused) and at the
    // defaults (0 and below mean 32).
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}};
    struct Window {
        int asked, used;  // used 0: the call fails
    } windows[] = {{3, 3}, {2, 2}, {1, 0}, {0, 32}, {-1, 32}};
    for (const auto& size : sizes) {
        testsupport::Gray img(size[0], size[1], 0);
        std::mt19937 rng(size[0] * 10 + size[1]);
        for (auto& v : img.px) v = static_cast<uint8_t>(rng() % 256);
        for (const Window& window : windows) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " window " << window.asked);
            Bytes dst(img.px.size(), 0xAB);
            const int result = KRTLib_GetBinaryImage_Parameters(img.px.data(), dst.data(), img.w, img.h, 0, 0,
                                                                window.asked, 0.3f);
            if (window.used == 0) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(dst, Bytes(img.px.size(), 0xAB));
                continue;
            }
            const Reference ref = directStatistics(img, window.used);
            Bytes expected(img.px.size(), 0xAB);
            MeanStdv_Binarize(ref.sums.data(), ref.vars.data(), img.px.data(), expected.data(), img.w, img.h,
                              ref.maxVar, 1, ref.meanVar, static_cast<float>(ref.mean0), 0.3f, window.used,
                              window.used, 0, 0, 2);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(dst, expected);
        }
    }
    // Sides of 0 and below: nothing to do, nothing written.
    unsigned char pixel = 9, out = 0xAB;
    EXPECT_EQ(KRTLib_GetBinaryImage_Parameters(&pixel, &out, 0, 1, 0, 0, 1, 0.3f), 1);
    EXPECT_EQ(KRTLib_GetBinaryImage_Parameters(&pixel, &out, 1, -1, 0, 0, 32, 0.3f), 1);
    EXPECT_EQ(out, 0xAB);

    // A workspace refuses window 1 and still serves the next window.
    testsupport::Gray img(3, 3, 0);
    for (size_t i = 0; i < img.px.size(); ++i) img.px[i] = static_cast<uint8_t>(i * 29);
    BinarizationWorkspace work;
    ASSERT_TRUE(work.build(img.px.data(), img.w, img.h, 1));
    Bytes dst(img.px.size(), 0xAB);
    EXPECT_EQ(work.binarize(dst.data(), 0, 0, 1, 0.3f), 0);
    EXPECT_EQ(dst, Bytes(img.px.size(), 0xAB));
    EXPECT_EQ(work.binarize(dst.data(), 0, 0, 2, 0.3f), 1);
    EXPECT_EQ(dst, binarise(img, 0, 0, 2, 0.3f));
}

TEST(Binarization, UniformImageGivesBelowValueEverywhere) {
    struct Case {
        int grey, polarity, invert, window, below;
    } cases[] = {
        {100, 0, 0, 32, 255},  // the program's call: dark marked
        {100, 1, 0, 32, 0},    // bright marked
        {100, 0, 1, 16, 0},
        {100, 1, 1, 16, 255},
        {0, 0, 0, 16, 255},    // no pixel is brighter than a 0 threshold either
        {255, 0, 0, 32, 255},
        {77, 0, 0, 0, 255},    // window 0 behaves as 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grey " << c.grey << " polarity " << c.polarity << " invert " << c.invert);
        testsupport::Gray img(40, 33, static_cast<uint8_t>(c.grey));
        const Bytes dst = binarise(img, c.polarity, c.invert, c.window, 0.3f);
        EXPECT_EQ(dst, Bytes(img.px.size(), static_cast<unsigned char>(c.below)));
    }
}

TEST(Binarization, ThresholdFollowsMeanAndRelativeDeviation) {
    // Window 16 (area 256), maxVar 2500: windowVar 100 gives s = 0.2 and
    // 2500 gives s = 1. k = 0.125f.
    struct Case {
        int sum, var, src;
        bool above;
        const char* why;
    } cases[] = {
        {25600, 100, 90, false, "mean 100, s 0.2: threshold 100 * 0.9 = 90"},
        {25600, 100, 91, true, "mean 100, s 0.2: 91 is above 90"},
        {51200, 100, 187, false, "mean 200, s 0.2: threshold 200 - 16 * 0.8 = 187.2"},
        {51200, 100, 188, true, "mean 200: 188 is above 187.2 (the proportional rule would give 180)"},
        {25600, 2500, 100, false, "s 1: threshold is the mean"},
        {25600, 2500, 101, true, "s 1: one above the mean"},
        {51200, 0, 184, false, "mean 200, s 0: threshold 200 - 16 = 184"},
        {51200, 0, 185, true, "mean 200, s 0: 185 is above 184"},
        {33024, 0, 113, false, "mean 129, s 0: 129 - 16 = 113 (the proportional rule: 112.875)"},
        {24832, 100, 91, true, "mean0 3 added back: mean 97 + 3 = 100"},
    };
    const int n = sizeof(cases) / sizeof(cases[0]);
    std::vector<int> sums(n), vars(n);
    Bytes src(n), dst(n, 0xAB);
    for (int i = 0; i < n; ++i) {
        sums[i] = cases[i].sum;
        vars[i] = cases[i].var;
        src[i] = static_cast<unsigned char>(cases[i].src);
    }
    // The mean0 case needs its own offset; all others run with mean0 0.
    MakeBinarizationImageY(n - 1, 1, n, 1, sums.data(), vars.data(), n, 1, 0.0f, 0.0f, 1.0f / 2500.0f,
                           1.0f / 256.0f, 0.125f, src.data(), dst.data(), 255, 0);
    MakeBinarizationImageY(1, 1, 1, 1, sums.data() + n - 1, vars.data() + n - 1, 1, 1, 0.0f, 3.0f,
                           1.0f / 2500.0f, 1.0f / 256.0f, 0.125f, src.data() + n - 1, dst.data() + n - 1, 255, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(dst[i], cases[i].above ? 255 : 0) << cases[i].why;
}

TEST(Binarization, BytesDoNotDependOnTheNumberOfThreads) {
    // 143 rows: with 3 threads the shares are 48, 48 and 47 rows, each cut
    // running through the digits.
    const testsupport::Gray img = renderPanel(260, 143);
    for (int window : {16, 32}) {
        SCOPED_TRACE(window);
        const Bytes one = withThreads(1, [&] { return binarise(img, 0, 0, window, 0.3f); });
        EXPECT_GT(std::count(one.begin(), one.end(), 255), 1000);
        EXPECT_GT(std::count(one.begin(), one.end(), 0), 1000);
        for (int threads : {2, 7}) {
            const Bytes many = withThreads(threads, [&] { return binarise(img, 0, 0, window, 0.3f); });
            EXPECT_TRUE(many == one) << threads << " threads";
        }
    }
}

TEST(Binarization, BlocksShareOneThresholdAndLeftoverRowsTakeTheLastBlockRow) {
    // 9 x 7 pixels in 2 x 2 blocks: 4 x 3 blocks, row 6 below them, column
    // 8 right of them. Block thresholds rise with the block index.
    const int w = 9, h = 7, bs = 2, bpr = 4, rows = 3;
    std::vector<int> sums(bpr * rows), vars(bpr * rows, 2500);
    for (int i = 0; i < bpr * rows; ++i) sums[i] = (40 + 10 * i) * 256;  // mean 40 + 10 i, s 1
    Bytes src(w * h);
    for (int i = 0; i < w * h; ++i) src[i] = static_cast<unsigned char>((i * 37) % 200 | 1);  // odd: never on a threshold
    auto run = [&] {
        Bytes dst(w * h, 0xAB);
        MakeBinarizationImageY(bpr, rows, w * bs, bs, sums.data(), vars.data(), w, h, 0.0f, 0.0f,
                               1.0f / 2500.0f, 1.0f / 256.0f, 0.125f, src.data(), dst.data(), 255, 0);
        return dst;
    };
    const Bytes dst = withThreads(1, run);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            const unsigned char got = dst[y * w + x];
            if (x >= bpr * bs) {
                EXPECT_EQ(got, 0xAB);  // no block covers the last column
                continue;
            }
            const int block = std::min(y / bs, rows - 1) * bpr + x / bs;
            EXPECT_EQ(got, src[y * w + x] > 40 + 10 * block ? 255 : 0);
        }
    }
    EXPECT_TRUE(withThreads(7, run) == dst);
}

TEST(Binarization, PolarityAndInvertChooseValuesAndSignOfK) {
    const testsupport::Gray img = renderPanel(96, 48);
    // invert 1 negates k and swaps the values of its polarity.
    EXPECT_TRUE(binarise(img, 0, 1, 32, 0.3f) == binarise(img, 1, 0, 32, -0.3f));
    EXPECT_TRUE(binarise(img, 1, 1, 32, 0.3f) == binarise(img, 0, 0, 32, -0.3f));
    // polarity 1 marks exactly what polarity 0 leaves.
    const Bytes dark = binarise(img, 0, 0, 16, 0.125f), bright = binarise(img, 1, 0, 16, 0.125f);
    for (size_t i = 0; i < dark.size(); ++i) ASSERT_EQ(dark[i] ^ bright[i], 255) << i;
    // Out-of-range pairs write nothing and still answer 1.
    for (auto [polarity, invert] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 0}})
        EXPECT_EQ(binarise(img, polarity, invert, 32, 0.3f), Bytes(img.px.size(), 0xAB));
    EXPECT_TRUE(binarise(img, 0, 0, -4, 0.3f) == binarise(img, 0, 0, 32, 0.3f));
}

TEST(Binarization, AveragingStepSamplesEveryStepthPixel) {
    struct Case {
        int w, h, step;
        float expected;
    } cases[] = {
        {16, 16, 8, 2.0f},  // 4 samples of 128 over 16 * 8 * 2 = 256
        {17, 16, 8, 768.0f / 272.0f},  // column 16 adds 2 samples: 6 * 128 / (17 * 8 * 2)
        {16, 16, 1, 128.0f},  // every pixel: the plain mean
        {16, 20, 8, 3.0f},  // rows 0, 8, 16 sampled, divisor 16 * 8 * (20 / 8) = 256
        {0, 16, 8, 0.0f},
        {16, 0, 8, 0.0f},
        {16, 7, 8, 0.0f},  // height below step: no whole band of rows
    };
    for (const Case& c : cases) {
        Bytes img(static_cast<size_t>(c.w) * c.h + 1, 128);
        EXPECT_FLOAT_EQ(ImageAveragingStep(img.data(), c.w, c.h, c.step), c.expected) << c.w << "x" << c.h;
    }
}

TEST(Binarization, ColourOverlaysFollowThePolarityTable) {
    // Four pixels with their own statistics: mean 100, s 1 (threshold 100).
    const int w = 2, h = 2;
    std::vector<int> sums(4, 25600), vars(4, 2500);
    Bytes src = {50, 150, 150, 150};  // one below, three above
    auto overlay = [&](int polarity, int invert, int kind) {
        Bytes dst(w * h * 3, 0xAB);
        MeanStdv_Binarize(sums.data(), vars.data(), src.data(), dst.data(), w, h, 2500, 1, 0.0f, 0.0f, 0.125f, 16,
                          16, polarity, invert, kind);
        return dst;
    };
    // Pixel 0 is below its threshold, pixels 1 to 3 above.
    EXPECT_EQ(overlay(0, 0, 0), (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(overlay(1, 0, 0), (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(overlay(2, 0, 0), (Bytes{255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(overlay(3, 0, 0), (Bytes{0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    // invert swaps the colours; with k negated the thresholds stay at the mean here.
    EXPECT_EQ(overlay(2, 1, 0), (Bytes{0, 0, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0}));
    EXPECT_EQ(overlay(4, 0, 0), Bytes(12, 0xAB));
    // Black and white through the colour frame convert to the same bytes.
    EXPECT_EQ(overlay(0, 0, 1), overlay(0, 0, 0));
    EXPECT_EQ(overlay(1, 1, 1), overlay(1, 1, 0));
    // Polarity 2 in the frame: the group is mostly above, so it takes black's
    // neutral chroma; the below pixel keeps yellow's luma 216 only.
    EXPECT_EQ(overlay(2, 0, 1), (Bytes{232, 232, 232, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Binarization, FrameConversionInTenBitFixedPoint) {
    // 2 x 2 luma plane then one V, U pair.
    struct Case {
        unsigned char y, v, u, r, g, b;
    } cases[] = {
        {100, 140, 120, 116, 91, 81},  // y' 100128: R 119736, G 93332, B 83600, each >> 10
        {255, 128, 128, 255, 255, 255},  // clamped at 262143
        {16, 128, 128, 0, 0, 0},
        {10, 128, 128, 0, 0, 0},  // luma below 16 counts as 16
        {216, 145, 29, 255, 255, 33},  // the overlay's yellow
        {29, 107, 216, 0, 0, 192},  // the overlay's blue
    };
    for (const Case& c : cases) {
        const Bytes yuv = {c.y, c.y, c.y, c.y, c.v, c.u};
        Bytes rgb(12, 0xAB);
        KrtLib_YUV420ToRGB_UChar(yuv.data(), rgb.data(), 2, 2);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(rgb[3 * p], c.r) << int(c.y);
            EXPECT_EQ(rgb[3 * p + 1], c.g) << int(c.y);
            EXPECT_EQ(rgb[3 * p + 2], c.b) << int(c.y);
        }
    }
    // Rows 0 and 1 share chroma row 0, rows 2 and 3 row 1; columns pair up.
    const Bytes yuv = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  // 4 x 3 luma
                       128, 128, 140, 120,  // chroma row 0
                       140, 120, 128, 128};  // chroma row 1
    Bytes rgb(36);
    KrtLib_YUV420ToRGB_UChar(yuv.data(), rgb.data(), 4, 3);
    EXPECT_EQ(rgb[3 * 0], 97);  // neutral: 100128 >> 10
    EXPECT_EQ(rgb[3 * 2], 116);  // column 2 takes pair 1
    EXPECT_EQ(rgb[3 * 5], 97);  // row 1 column 1
    EXPECT_EQ(rgb[3 * 8], 116);  // row 2 column 0 reads chroma row 1
    EXPECT_EQ(rgb[3 * 11], 97);
}

}  // namespace
