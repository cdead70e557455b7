#include "engines/CBinarizationEngine.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "image/resize.h"
#include "imgproc/morphology.h"

CBinarizationEngine::CBinarizationEngine() {}

CBinarizationEngine::~CBinarizationEngine() {}

myMat CBinarizationEngine::runBinarization(myMat gray, myMat binary, int& offsetX, int& offsetY,
                                           std::vector<CC>& ccs, int& ccCount, int mode) {
    myMat area = QV_segmentDigit(gray, binary, offsetX, offsetY, ccs, ccCount, mode);
    if (area.data == nullptr || area.rows <= 0 || area.cols <= 0) {
        myMat none(1, 1, 0);
        none.data[0] = 255;
        return none;
    }
    return area;
}

int CBinarizationEngine::runBinarization_CheckColor_confidence(myMat gray, myMat mask, int x, int y,
                                                               int polarity) {
    return checkColor_confidence(gray, mask, x, y, polarity) ? 1 : 0;
}

int CBinarizationEngine::runBinarization_detectColor(myMat gray) { return PolarityCheck(gray); }

// ---------------------------------------------------------------------------
// Colour confidence

bool checkColor_confidence(myMat gray, myMat mask, int x, int y, int polarity) {
    if (mask.data == nullptr || mask.rows <= 0 || mask.cols <= 0) return false;

    myMat roi(mask.rows, mask.cols, 0);
    CopyImageROIUC(gray.data, roi.data, gray.cols, gray.rows, x, y, mask.cols, mask.rows);
    int maxValue = 0;
    int minValue = 255;
    find_max_min_value_full_image(roi.data, 0, 0, roi.cols, roi.rows, &maxValue, &minValue);

    int threshold = 128;
    if (polarity == 0) threshold = (3 * (maxValue + minValue)) / 4;
    if (polarity == 1) threshold = (maxValue + minValue) / 4;

    int zeros = 0;
    int hits = 0;
    const int count = mask.rows * mask.cols;
    for (int i = 0; i < count; ++i) {
        if (mask.data[i] != 0) continue;
        ++zeros;
        if (polarity == 0 && roi.data[i] < threshold) ++hits;
        if (polarity == 1 && roi.data[i] > threshold) ++hits;
    }
    return zeros < 2 * hits;
}

// ---------------------------------------------------------------------------
// Polarity test

void GetIntegral(myMat image, int* integral) {
    const int W = image.cols;
    const int H = image.rows;
    if (W <= 0 || H <= 0) return;
    const uchar* px = image.data;

    integral[0] = px[0];
    for (int x = 1; x < W; ++x) integral[x] = integral[x - 1] + px[x];
    for (int y = 1; y < H; ++y) integral[y * W] = integral[(y - 1) * W] + px[y * W];
    for (int y = 1; y < H; ++y) {
        for (int x = 1; x < W; ++x) {
            const int i = y * W + x;
            integral[i] = integral[i - W] + px[i] + integral[i - 1] - integral[i - W - 1];
        }
    }
}

int getRegionSum(const int* integral, int x0, int y0, int x1, int y1, int stride) {
    const int whole = integral[y1 * stride + x1];
    const int above = y0 - 1 < 0 ? 0 : integral[(y0 - 1) * stride + x1];
    const int left = x0 - 1 < 0 ? 0 : integral[y1 * stride + x0 - 1];
    const int corner = (x0 - 1 < 0 || y0 - 1 < 0) ? 0 : integral[(y0 - 1) * stride + x0 - 1];
    return whole - above - left + corner;
}

std::vector<int> polarityScales(int halfWidth) {
    std::vector<int> scales;
    int s = (int)((float)halfWidth * 0.1f);
    scales.push_back(s);
    for (;;) {
        s = (int)((float)s * 0.8f);
        if (s <= 9) break;
        scales.push_back(s);
    }
    return scales;
}

namespace {

// What every thread of the polarity team reads, and the vote slots it adds to.
struct PolarityTeamData {
    const int* integral;
    const int* scales;
    const int* halves;
    int W;
    int H;
    float fraction;
    int N;
    int* positiveVotes;
    int* negativeVotes;
};

// True when num / den, in float, is below 0.5; a zero divisor never is
// (x / 0 is infinite, 0 / 0 not a number).
inline bool quotientBelowHalf(int num, int den) { return den != 0 && (float)num / (float)den < 0.5; }

// Four strips with sums p0..p3 in a row: a stroke as wide as the middle two
// whose two edges have a like contrast answers p0 + p3 - p1 - p2, positive
// for a dark stroke; anything else answers 0.
inline int stripResponse(int p0, int p1, int p2, int p3) {
    const int outer = std::abs(p0 - p1);
    const int inner = std::abs(p2 - p3);
    if (quotientBelowHalf(outer, inner) || quotientBelowHalf(inner, outer)) return 0;
    return p0 + p3 - p1 - p2;
}

void countVotes(const std::vector<float>& response, int maxResponse, float fraction, int& positive,
                int& negative) {
    const float limit = (float)maxResponse * fraction;
    for (float v : response) {
        if ((float)std::abs((int)v) > limit) {
            if (v > 0) ++positive;
            else ++negative;
        }
    }
}

// Line-filter responses of one scale: strips side by side (vertical strokes)
// and bands one above the other (horizontal strokes), then their votes.
void voteScale(const PolarityTeamData& d, int h, int& positive, int& negative) {
    const int W = d.W;
    const int H = d.H;
    const int q = h >> 1;
    // With q = 0 the four strips are one empty range and every response is
    // 0; the sums are not looked up, as the empty range would reach column -1.
    if (q == 0) return;

    std::vector<float> lineResponseX(static_cast<size_t>(W) * H, 0.0f);
    std::vector<float> lineResponseY(static_cast<size_t>(W) * H, 0.0f);
    int maxX = 0;
    int maxY = 0;
    for (int j = h; j < H - 1 - h; ++j) {
        for (int k = h; k < W - 1 - h; ++k) {
            int strip[4];
            for (int m = 0; m < 4; ++m) {
                const int x0 = k - h + m * q;
                strip[m] = getRegionSum(d.integral, x0, j - q, x0 + q - 1, j + q, W);
            }
            const int rx = stripResponse(strip[0], strip[1], strip[2], strip[3]);
            lineResponseX[static_cast<size_t>(j) * W + k] = (float)rx;
            maxX = std::max(maxX, std::abs(rx));

            int band[4];
            for (int m = 0; m < 4; ++m) {
                const int y0 = j - h + m * q;
                band[m] = getRegionSum(d.integral, k - q, y0, k + q, y0 + q - 1, W);
            }
            const int ry = stripResponse(band[0], band[1], band[2], band[3]);
            lineResponseY[static_cast<size_t>(j) * W + k] = (float)ry;
            maxY = std::max(maxY, std::abs(ry));
        }
    }
    countVotes(lineResponseX, maxX, d.fraction, positive, negative);
    countVotes(lineResponseY, maxY, d.fraction, positive, negative);
}

// Run by every thread of the team: a static contiguous share of the scales,
// votes added to the thread's own slot only.
void PolarityCheckBody(const PolarityTeamData& d) {
    const int t = omp_get_thread_num();
    const int n = omp_get_num_threads();
    const int base = d.N / n;
    const int extra = d.N % n;
    const int count = t < extra ? base + 1 : base;
    const int first = t < extra ? t * (base + 1) : t * base + extra;
    for (int i = first; i < first + count; ++i) {
        int positive = 0;
        int negative = 0;
        voteScale(d, d.halves[i], positive, negative);
        d.positiveVotes[t] += positive;
        d.negativeVotes[t] += negative;
    }
}

}  // namespace

int PolarityCheck(myMat gray) {
    const int H = gray.rows / 2;
    const int W = gray.cols / 2;
    if (gray.data == nullptr || H < 1 || W < 1) return -1;

    myMat half(H, W, 0);
    my_resize(gray, half, W, H);
    std::vector<int> integral(static_cast<size_t>(W) * H);
    GetIntegral(half, integral.data());

    const std::vector<int> scales = polarityScales(W);
    std::vector<int> halves;
    for (int s : scales) halves.push_back(s >> 1);
    const int N = static_cast<int>(scales.size());

    const int T = std::max(1, std::min(N, omp_get_max_threads() / 2));
    std::vector<int> positiveVotes(T, 0);
    std::vector<int> negativeVotes(T, 0);

    const PolarityTeamData data{integral.data(), scales.data(), halves.data(), W, H, 0.1f, N,
                                positiveVotes.data(), negativeVotes.data()};
#pragma omp parallel num_threads(T)
    PolarityCheckBody(data);

    int P = 0;
    int M = 0;
    for (int t = 0; t < T; ++t) {
        P += positiveVotes[t];
        M += negativeVotes[t];
    }
    if (P > M) return 0;
    if (M > P) return 1;
    return -1;
}
