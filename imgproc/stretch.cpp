#include "imgproc/stretch.h"

#include <cmath>

#include "image/allocation.h"
#include "imgproc/filter_rules.h"
#include "imgproc/label_stats.h"
#include "imgproc/labeling.h"

namespace {

// Rounds a size to a multiple of 4, as the resampling keeps rows aligned.
int roundToFour(int J) { return (J + 2) / 4 * 4; }

}  // namespace

extern "C" int label_area_to_arrayWhenStretch(const int* labels, int W, int H, int n, int* newWidth,
                                              int* newHeight) try {
    *newWidth = W;
    *newHeight = H;
    if (n <= 0) return 0;
    LabelStats st(n);
    if (!st.fillSolid(labels, W, H)) return 0;  // no statistics: no resampling

    const int refH = secondOrThirdLargest(st.height, n);
    const int refA = secondOrThirdLargest(st.area, n);
    const int hMin = (10 * refH) / 35;
    const int aMin = refA / 14;

    // Mean square-root aspect of the solid, upright digit-like components.
    float sum = 0.0f;
    int count = 0;
    for (int L = 1; L <= n; ++L) {
        const int w = st.width[L], h = st.height[L], A = st.area[L];
        const int minF = st.minFill[L], maxF = st.maxFill[L];
        const bool candidate = (w > hMin || h > hMin) &&
                               A > aMin &&
                               100 * minF >= 85 * maxF &&
                               900 * maxF < 1024 * A &&
                               350 * w * h < 1024 * A;
        if (!candidate) continue;
        const bool wide = filter_rules::truncf(1.2f * h) <= w && w <= filter_rules::truncf(7.1f * h);
        if (wide) continue;
        const bool tall = filter_rules::truncf(1.3f * w) <= h && h <= filter_rules::truncf(8.8f * w);
        if (!tall) continue;
        // The ratio of the two box sides is an integer quotient; only its root is taken in float.
        const float r = std::sqrt(static_cast<float>(h / w));
        if (r >= 2.1f || 100 * minF >= 95 * maxF) {
            sum += r;
            ++count;
        }
    }
    if (count == 0) return 0;
    const float mean = sum / count;
    const float I = mean * mean;

    if (I < 2.5f) {
        const int J = static_cast<int>(((H * 2.5f) * 1.11f) / I);
        const int taller = roundToFour(J);
        if (taller > H + 3) {
            *newHeight = taller;
            return 1;
        }
        return 0;
    }
    if (4.5f < I && I < 8.0f) {
        const int J = static_cast<int>((W * I) / 4.5f);
        const int wider = roundToFour(J);
        if (wider > W + 3) {
            *newWidth = wider;
            return 1;
        }
        return 0;
    }
    return 0;
} catch (...) {
    quiln::markAllocationFailed();  // out of memory: the frame path gives up the call
    return 0;
}
