#include "imgproc/component_filters.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "image/allocation.h"
#include "imgproc/filter_rules.h"
#include "imgproc/label_stats.h"
#include "imgproc/labeling.h"
#include "imgproc/morphology.h"

namespace {

using filter_rules::between;
using filter_rules::trunc;
using filter_rules::truncf;
using filter_rules::within;

// The rules read a label's measures under short names (A, w, h, d, minF,
// maxF, mch ... srw); LabelMeasures in label_stats.h says what each one is.
using Measures = LabelMeasures;

// References from the largest component, taken before any label is tested.
struct References {
    int LA = 0;       // largest area; a tie keeps the earlier label
    int LW = 0;       // width of the label holding LA
    int LH = 0;       // height of the label holding LA
    int SA = 0;       // smallest area
    int MA = 0;       // mean area
    int tallest = 0;  // largest height
};

References referencesOf(const LabelStats& st, int W, int H, int n) {
    References R;
    R.SA = W * H;
    long long areaSum = 0;
    for (int L = 1; L <= n; ++L) {
        const int A = st.area[L];
        if (A > R.LA) {
            R.LA = A;
            R.LW = st.width[L];
            R.LH = st.height[L];
        }
        if (A < R.SA) R.SA = A;
        if (st.height[L] > R.tallest) R.tallest = st.height[L];
        areaSum += A;
    }
    R.MA = n > 0 ? static_cast<int>(areaSum / n) : 0;
    return R;
}

// ---------------------------------------------------------------------------
// 2nd stage

// (i): an upright digit stroke of moderate density.
bool isUprightStroke(const Measures& m, int dLow) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    return w <= 1.15 * xrw &&
           h <= 1.1 * xch &&
           mch > 1.1 * mrw &&
           (h > 1.5 * w || between(w, h, 1.36 * w)) &&
           sch >= 5 &&
           within(d, dLow, 599);
}

// (ii): a dense, clearly taller-than-wide stroke.
bool isDenseUprightStroke(const Measures& m) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    return mch > 1.5 * mrw &&
           between(1.8 * w, h, 2.7 * w) &&
           sch >= 3 &&
           d >= 841 &&
           w <= 1.1 * xrw &&
           h <= 1.1 * xch;
}

// (iii): a solid vertical segment.
bool isSolidSegment(const Measures& m) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    return 5 * mrw < mch && mch < 8 * mrw &&
           4 * w < h && h < 6 * w &&
           minF > 0.85 * maxF &&
           A > 0.99 * minF;
}

// Rules 8 and 9, the same in the 2nd and the 4th stage: large near-square
// labels, solid ones out of proportion to their area and hollow ones.
bool isLargeBlob(const Measures& m, int W, int H) {
    const int A = m.A, w = m.w, h = m.h, minF = m.minF, maxF = m.maxF;
    // 8. large solid blobs
    if (h < trunc(1.6 * w) &&
        w < trunc(1.6 * h) &&
        minF > (W * H) / 2) {
        if (minF < 2 * A ||
            minF > (1024 * A) / 400 ||
            maxF < (1024 * A) / 1000)
            return true;
    }
    // 9. large hollow near-squares
    if (h < trunc(1.9 * w) &&
        w < trunc(1.9 * h) &&
        minF > (W * H) / 2 &&
        minF > 2 * A)
        return true;
    return false;
}

bool rejectSecondStage(const Measures& m, const References& R, int W, int H, int mode, int minArea) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    const int maxA = (W * H) / 8;
    const int maxW = std::min((9 * W) / 20, 2 * ((19 * H) / 20));
    const int maxH = std::min((19 * H) / 20, 2 * maxW);
    const int LA = R.LA, LW = R.LW, LH = R.LH, SA = R.SA, MA = R.MA;

    // 1. size gate
    if (!(minArea < A && A <= maxA &&
          1 < w && w <= maxW &&
          1 < h && h <= maxH))
        return true;
    // 2. sparse, or a frame around most of the image
    if (d < 32 ||
        w * h > ((2 * W) / 3) * ((2 * H) / 3))
        return true;
    // 3. tiny beside the largest component
    if (w < LW / 8 &&
        h < LH / 8)
        return true;
    // 4. narrow labels
    if (w < LW / 2.2) {
        if (h < LH / 2 &&
            A < MA / 2 &&
            w < 2 * h &&
            h < 1.6 * w &&
            !isUprightStroke(m, 491))
            return true;
        if (mode == 1 &&
            h < LH / 3.3 &&
            w < 2 * h &&
            h > 1.7 * w &&
            h < 2 * w)
            return true;
    }
    // 5. far below the mean area
    if (A <= MA / 8) return true;
    // 6. small labels must look like a segment
    if (A <= LA / 10) {
        const bool segmentLike = 5 * mrw < mch && mch < 8 * mrw &&
                                 minF > 0.85 * maxF &&
                                 A > 0.98 * minF;
        if (!segmentLike &&
            !isUprightStroke(m, 351) &&
            !isDenseUprightStroke(m))
            return true;
    }
    // 7. very small labels
    if (A <= (MA + LA + SA) / 18 &&
        !isDenseUprightStroke(m) &&
        !isSolidSegment(m))
        return true;
    // 8. large solid blobs, 9. large hollow near-squares
    if (isLargeBlob(m, W, H)) return true;
    // 10. filled block
    if (100 * mch < 120 * mrw &&
        100 * mrw < 120 * mch &&
        80 * h < 100 * mch &&
        100 * mch < 95 * h &&
        80 * w < 100 * mrw &&
        100 * mrw < 95 * w)
        return true;
    // 11. squat ring
    if (between(0.73 * w, h, 0.95 * w) &&
        minF < 0.92 * maxF &&
        within(d, 450, 579) &&
        maxF < 1.45 * A &&
        1.3 * mrw <= w && w <= 2 * mrw &&
        1.1 * mch <= h && h <= 1.4 * mch &&
        srw >= 8)
        return true;
    return false;
}

// ---------------------------------------------------------------------------
// 3rd stage

// Shape check of compact, well-filled labels: true when the label may go on
// to the last test, false when it is rejected.
bool compactShapePasses(const Measures& m) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    // Each step names the shape it tests; BoxFit only chooses the next one by
    // how closely the box fits the largest column and row.
    enum Step { ZeroShape, NarrowDense, BoxFit, SquarishDense, EvenTall };
    Step p = ZeroShape;
    for (;;) {
        switch (p) {
            case ZeroShape:
                if (w > 1.15 * xrw) {
                    p = BoxFit;
                    break;
                }
                if (xrw <= w &&
                    xch <= h && h <= 1.15 * xch &&
                    mch > 1.7 * mrw &&
                    w > 1.8 * mrw &&
                    h > 1.5 * w &&
                    sch >= 9 &&
                    within(d, 501, 689))
                    return true;
                p = NarrowDense;
                break;
            case NarrowDense:
                if (h > 1.1 * xch) {
                    p = BoxFit;
                    break;
                }
                if (h > 1.5 * w &&
                    w < 1.25 * mrw &&
                    within(d, 701, 799))
                    return true;
                p = w <= 1.1 * xrw ? SquarishDense : EvenTall;
                break;
            case BoxFit:
                p = (w <= 1.1 * xrw && h <= 1.1 * xch) ? SquarishDense : EvenTall;
                break;
            case SquarishDense:
                if (between(1.1 * w, h, 1.3 * w) &&
                    w < 1.1 * mrw &&
                    within(d, 751, 849))
                    return true;
                p = EvenTall;
                break;
            case EvenTall:
                return w <= 1.05 * xrw &&
                       h <= 1.05 * xch &&
                       between(1.7 * w, h, 1.8 * w) &&
                       w < 1.2 * mrw &&
                       within(d, 551, 699) &&
                       100 * minF > 99 * maxF;
        }
    }
}

bool rejectThirdStage(const Measures& m, const References& R, int W, int H, int mode, int minArea,
                      int hasNeighbour) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    const int LA = R.LA, LW = R.LW, LH = R.LH, MA = R.MA;

    // 1. isolated and under 1% of the image
    if (hasNeighbour == 0 &&
        1000 * A < 10 * W * H)
        return true;
    // 2. size gate
    if (A <= minArea ||
        w < 2 ||
        h < 2)
        return true;
    // 3. tiny beside the largest component
    if (w < LW / 8 &&
        h < LH / 8)
        return true;
    // 4. small squat label
    if (w < LW / 2.2 &&
        h < LH / 2 &&
        w < 2 * h &&
        h < 1.6 * w &&
        A <= LA / 5)
        return true;
    // 5. far below the mean area
    if (A <= MA / 9) return true;
    // 6. small near-squares must be moderately filled
    if (w < LW / 2 &&
        h < LH / 2 &&
        h < trunc(1.2 * w) &&
        w < trunc(1.2 * h) &&
        95 * maxF < 100 * minF) {
        if (!(512 * minF <= 1024 * A &&
              1024 * A <= 800 * minF))
            return true;
    }
    // 7. near-square blobs, by mode
    if (w < LW &&
        h < LH / 1.8) {
        if (mode == 0) {
            if (between(trunc(0.9 * w), h, trunc(1.2 * w)) &&
                minF > 0.98 * maxF &&
                within(d, 821, 899) &&
                between(1.1 * A, maxF, 1.2 * A))
                return true;
        } else if (between(trunc(1.2 * w), h, trunc(1.8 * w)) &&
                   minF > 0.98 * maxF &&
                   within(d, 701, 899) &&
                   between(1.1 * A, maxF, 1.45 * A) &&
                   (d <= 0.4 * A || d >= 0.44 * A)) {
            const bool stroke = w <= 1.15 * xrw &&
                                h <= 1.1 * xch &&
                                h > 1.6 * w &&
                                w < 1.2 * mrw &&
                                minF > 0.99 * maxF &&
                                d >= 741;
            if (!stroke) return true;
        }
    }
    // 8. squat and over-filled
    if (h < trunc(1.5 * w) &&
        minF < (1024 * A) / 900 &&
        maxF < (1024 * A) / 910)
        return true;
    // 9. compact, well-filled labels must have a digit's shape
    if (h <= trunc(1.9 * w) &&
        w <= trunc(1.9 * h) &&
        1024 * minF > 512 * w * h &&
        1024 * maxF < 900 * w * h &&
        100 * minF > 95 * maxF &&
        1024 * A > 880 * maxF &&
        !compactShapePasses(m))
        return true;
    // 10. ring-like near-square
    if (within(d, 531, 649) &&
        maxF < 1.2 * A &&
        between(0.96 * maxF, minF, 0.99 * maxF) &&
        between(1.05 * mrw, w, 1.2 * mrw) &&
        between(1.15 * mch, h, 1.3 * mch) &&
        srw >= 4)
        return true;
    return false;
}

// ---------------------------------------------------------------------------
// 4th stage

// Ink runs along the middle row of the box, counting pixels of any label as
// the image stands during the filter: a ring has two, a filled blob one.
int inkRunsOfMiddleRow(const int* labels, int W, const Measures& m) {
    const int* row = labels + static_cast<std::size_t>((m.minY + m.maxY) / 2) * W;
    int runs = 0;
    bool inRun = false;
    for (int x = m.minX; x <= m.maxX; ++x) {
        const bool ink = row[x] > 0;
        if (ink && !inRun) ++runs;
        inRun = ink;
    }
    return runs;
}

// Near-square labels whose fill says ring or blob rather than digit; the
// ratio test is reached from two density bands.
bool rejectNearSquareFourth(const int* labels, int W, const Measures& m) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    // a. by density, for labels whose two fills nearly agree
    if (100 * minF > 97 * maxF && d > 610) {
        if (d >= 656) {
            if (between(1.36 * A, maxF, 1.6 * A)) return true;
            if (maxF <= 1.36 * A && d >= 671) {
                if (maxF > 1.33 * A && (sch > 4 || srw > 4)) return true;
                if (d >= 681 &&
                    maxF > 1.17 * A &&
                    sch > 4 &&
                    srw > 4)
                    return true;
            }
        }
        // ratio test
        if (between(1.34 * A, maxF, 1.7 * A)) {
            if (inkRunsOfMiddleRow(labels, W, m) > 2) return true;
        } else if (d > 695) {
            if (between(1.3 * A, maxF, 1.55 * A)) return true;
            if (d > 770) {
                if (between(1.2 * A, maxF, 1.5 * A)) return true;
            } else if (d > 700 && between(1.2 * A, maxF, 1.5 * A)) {
                if (inkRunsOfMiddleRow(labels, W, m) > 2) return true;
            }
        }
    }
    // b. two flat, evenly filled blobs
    if (within(d, 571, 679) &&
        maxF < 1.1 * A &&
        minF > 0.92 * maxF &&
        between(1.3 * mrw, w, 1.5 * mrw) &&
        between(1.15 * mch, h, 1.4 * mch) &&
        sch <= 6 &&
        srw <= 6)
        return true;
    if (within(d, 681, 739) &&
        maxF < 1.1 * A &&
        between(0.94 * maxF, minF, 0.98 * maxF) &&
        between(1.24 * mrw, w, 1.5 * mrw) &&
        between(1.15 * mch, h, 1.4 * mch) &&
        sch <= 6 &&
        srw <= 6)
        return true;
    return false;
}

bool rejectFourthStage(const int* labels, const Measures& m, const References& R, int W, int H, int minArea,
                       int hasNeighbour) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    const int LW = R.LW, LH = R.LH;

    // 1. isolated and under 1% of the image
    if (hasNeighbour == 0 &&
        1000 * A < 10 * W * H)
        return true;
    // 2. area gate
    if (!(minArea < A &&
          A <= (W * H) / 12))
        return true;
    // 3. degenerate, sparse, frame-sized or tiny
    if (w < 2 ||
        h < 2 ||
        d < 32 ||
        w * h > ((2 * W) / 3) * ((2 * H) / 3) ||
        (w < LW / 8 && h < LH / 8))
        return true;
    // 4. thin solid bar
    if (w < LW / 2 &&
        h < LH / 6 &&
        w > 3.3 * h &&
        minF == maxF)
        return true;
    // 5. narrow labels
    if (w < LW / 2.5 &&
        h < LH / 2) {
        const bool T1 = h <= LH / 4 &&
                        (h <= 2 * w ||
                         minF <= 0.99 * maxF ||
                         A <= 0.99 * maxF ||
                         mch <= 2 * mrw ||
                         d < 801);
        const bool T2 = A < 150 &&
                        d < 700 &&
                        w <= LW / 2 &&
                        h < 2 * w;
        const bool bothTests = h < 2.2 * w && w <= LW / 4;
        if (w < 2 * h && h < 2 * w) {
            if (minF < 0.98 * maxF &&
                w < 1.8 * h &&
                h <= 1.7 * w &&
                within(d, 401, 499))
                return true;
            if (bothTests ? (T1 || T2) : T2) return true;
        } else if (w >= 2 * h) {
            if (bothTests ? (T1 || T2) : T2) return true;
        } else if (bothTests && (T1 || T2)) {
            return true;
        }
    }
    // 6. hollow wide box
    if (between(trunc(1.1 * h), w, trunc(1.35 * h)) &&
        between(0.4 * maxF, minF, 0.5 * maxF) &&
        within(d, 381, 429) &&
        between(2 * A, maxF, 2.7 * A))
        return true;
    // 7. near-square labels
    if (h < trunc(1.2 * w) &&
        w < trunc(1.2 * h) &&
        rejectNearSquareFourth(labels, W, m))
        return true;
    // 8. large solid blobs, 9. large hollow near-squares
    if (isLargeBlob(m, W, H)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// First filter

// Sizes derived once per call from the image.
struct FirstLimits {
    int minArea;
    int maxArea;
    int maxWidth;
    int maxHeight;
    int bigBox;
};

FirstLimits firstLimitsOf(int W, int H) {
    FirstLimits lim;
    lim.minArea = filterMinArea(W, H, false);
    lim.maxArea = (W * H) / 12;
    lim.maxWidth = std::min((3 * W) / 10, 2 * ((9 * H) / 10));
    lim.maxHeight = (9 * H) / 10;
    if ((9 * H) / 10 > 3.1 * lim.maxWidth) lim.maxHeight = trunc(3.1 * lim.maxWidth);
    lim.bigBox = ((2 * W) / 3) * ((2 * H) / 3);
    return lim;
}

// What lies beyond a thin bar at the left or right edge, or left of a large
// component, is casing, not display.
void clearBesideBars(const LabelStats& st, const int* labels, int W, int H, int n, int* sideKeep) {
    std::vector<quiln::SideScan> leftScans, rightScans;
    for (int L = 1; L <= n; ++L) {
        const Measures m = measuresOf(st, L);
        const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
        const int y0 = minY + h / 5;
        const int y1 = maxY - h / 5;
        const bool thin = h > 12 * mrw;
        const bool imageCondition = 5 * W <= 6 * H ||
                                    (h >= (80 * H) / 100 && h > 8 * w);
        // 1. left bar
        if (thin &&
            maxX < (65 * W) / 100 &&
            minX < W / 4 &&
            imageCondition)
            leftScans.push_back({L, y0, y1, std::min(maxX, (45 * W) / 100)});
        // 2. large component
        if (w >= W / 2 &&
            h >= H / 2 &&
            2 * w < 3 * h &&
            (st.rowsSmaller[L] == 0 || 2 * maxF < 7 * minF))
            leftScans.push_back({L, y0, y1, std::min(minX + (30 * (maxX - minX)) / 100, (45 * W) / 100)});
        // 3. right bar
        if (thin &&
            minX > W - (65 * W) / 100 &&
            maxX > W - W / 4 &&
            imageCondition)
            rightScans.push_back({L, y0, y1, std::max(minX, W - (45 * W) / 100)});
    }
    quiln::clearBeyondSideScans(labels, W, H, n, leftScans, rightScans, sideKeep);
}

// Label-level conditions under which a pixel of an elongated component near
// the border is scored for contrast; the fourth one also reads the pixel,
// through `darkPixel` (its grey is at most 54).
bool scoredForContrast(const Measures& m, int W, int H, bool darkPixel) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    const bool darkUprightRight = maxX >= (60 * W) / 100 &&
                                  darkPixel &&
                                  10 * h > 17 * w &&
                                  h < 5 * w;
    return (10 * A > 7 * minF || 10 * A > 7 * maxF) &&
           (w > 2 * h || h > 2 * w) &&
           (minX <= W / 5 || maxX >= (80 * W) / 100 || minY <= H / 5 || maxY >= (80 * H) / 100) &&
           !darkUprightRight &&
           (w <= 15 || h <= 15 || mch <= 15 || mrw <= 15);
}

// True when the eight entries from p on are all 0 (one OR, no branch).
inline bool noLabelIn8(const int* p) {
    int any = 0;
    for (int i = 0; i < 8; ++i) any |= p[i];
    return any == 0;
}

// A pixel whose background ring at distance 2 is as dark as itself or
// darker belongs to a shadow or an edge, not to ink; one such pixel rejects
// its whole label.
void clearLowContrast(const LabelStats& st, const int* labels, const unsigned char* gray, int W, int H,
                      int* contrastKeep) {
    if (H <= 4 || W <= 4) return;
    static const int ring[8][2] = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}};
    // The pixel enters the conditions only as dark or not, so each label's
    // answer for both cases is taken once rather than a pixel.
    std::vector<unsigned char> scoredDark(static_cast<std::size_t>(st.n) + 1, 0);
    std::vector<unsigned char> scoredLight(static_cast<std::size_t>(st.n) + 1, 0);
    for (int L = 1; L <= st.n; ++L) {
        const Measures m = measuresOf(st, L);
        scoredDark[L] = scoredForContrast(m, W, H, true);
        scoredLight[L] = scoredForContrast(m, W, H, false);
    }
    // Pixel (x, y) of label L rejects L when its ring scores above 99; the
    // score only reads the labels and the grey image, which the test does
    // not change, so a label's verdict does not depend on the order in
    // which the pixels are visited.
    auto lowContrastAt = [&](int x, int y, int L) {
        const std::size_t P = static_cast<std::size_t>(y) * W + x;
        const int gP = gray[P];
        if (!(gP <= 54 ? scoredDark[L] : scoredLight[L])) return false;
        int score = 0;
        for (const auto& o : ring) {
            const std::size_t N = static_cast<std::size_t>(y + o[1]) * W + (x + o[0]);
            if (labels[N] != 0) continue;
            const int gN = gray[N];
            if (gN <= gP - 2) score += 30;
            else if (gN <= gP) score += 20;
        }
        return score > 99;
    };
    // Only labels scored for one of the two cases can be rejected: they
    // are visited in their boxes (within the rows and columns 2 .. size - 3)
    // when those boxes cover less than the image, else the image is swept.
    long long boxArea = 0;
    for (int L = 1; L <= st.n; ++L)
        if ((scoredDark[L] || scoredLight[L]) && contrastKeep[L] == 1 && st.area[L] > 0)
            boxArea += static_cast<long long>(st.width[L]) * st.height[L];
    if (boxArea < static_cast<long long>(W) * H) {
        for (int L = 1; L <= st.n; ++L) {
            if (!(scoredDark[L] || scoredLight[L]) || contrastKeep[L] != 1 || st.area[L] <= 0) continue;
            const int y0 = std::max(st.minY[L], 2), y1 = std::min(st.maxY[L], H - 3);
            const int x0 = std::max(st.minX[L], 2), x1 = std::min(st.maxX[L], W - 3);
            for (int y = y0; y <= y1 && contrastKeep[L] == 1; ++y) {
                const int* row = labels + static_cast<std::size_t>(y) * W;
                for (int x = x0; x <= x1; ++x) {
                    if (row[x] != L) continue;
                    if (lowContrastAt(x, y, L)) {
                        contrastKeep[L] = 0;
                        break;
                    }
                }
            }
        }
        return;
    }
    for (int y = 2; y <= H - 3; ++y) {
        const int* row = labels + static_cast<std::size_t>(y) * W;
        for (int x = 2; x <= W - 3; ++x) {
            // Background, which no test looks at, is passed eight at a time.
            while (x + 8 <= W - 2 && noLabelIn8(row + x)) x += 8;
            if (x > W - 3) break;
            const int L = row[x];
            if (L <= 0 || contrastKeep[L] != 1) continue;
            if (lowContrastAt(x, y, L)) contrastKeep[L] = 0;
        }
    }
}

// Labelled pixels of one row over columns minX to maxX - 1.
int countLabelled(const int* labels, int W, int y, int minX, int maxX) {
    const int* row = labels + static_cast<std::size_t>(y) * W;
    int count = 0;
    for (int x = minX; x < maxX; ++x)
        if (row[x] > 0) ++count;
    return count;
}

// Dense bars: two probe rows near the top and bottom of the box filled
// across the mean row width mark a solid bar rather than a segment.
bool rejectDensityBar(const int* labels, int W, int H, const Measures& m) {
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    const int b = sch / 3 == 0 ? 1 : std::min(sch / 3, 2);
    const int rowA = std::min(minY + b + 1, H - 1);
    const int rowB = std::max(maxY - b - 1, 0);
    const int countA = countLabelled(labels, W, rowA, minX, maxX);
    const int countB = countLabelled(labels, W, rowB, minX, maxX);
    const auto bothReach = [&](int v) { return countA >= v && countB >= v; };

    if (xrw <= 7) return false;
    // tall stroke
    if (xrw > 10 && xch > 5 * xrw) {
        if (d > 870) {
            if (bothReach(mrw - 1)) return true;
        } else if (srw <= 5) {
            if (d > 830) {
                if (bothReach(mrw - 1)) return true;
            } else if (srw <= 4) {
                if (d > 780 && xch > 6 * xrw) {
                    if (bothReach(mrw - 1)) return true;
                } else if (sch <= 13 &&
                           d > 690 &&
                           xch > 6.5 * xrw &&
                           (countA >= xrw - 2 || countB >= xrw - 2)) {
                    return true;
                }
            }
        }
    }
    // upright block
    if (between(1.8 * w, h, 2.5 * w) &&
        d > 950 &&
        2 * xrw < xch && xch < 3 * xrw &&
        bothReach(mrw - 1))
        return true;
    // dense stroke
    if (xrw > 10 && d > 835) {
        if (d > 900) {
            if (between(1.7 * xrw, xch, 3.3 * xrw) &&
                bothReach(mrw - 1))
                return true;
        } else if (within(d, 836, 899) &&
                   between(1.8 * xrw, xch, 3 * xrw)) {
            if (countB >= xrw - 1 ||
                (countA >= xrw - 1 && d > 885))
                return true;
        }
    }
    return false;
}

bool rejectFirstShape(const LabelStats& st, const int* labels, int W, int H, int L, int mode,
                      const FirstLimits& lim) {
    const Measures m = measuresOf(st, L);
    const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;

    // 1. gate
    if (A <= lim.minArea ||
        A > lim.maxArea ||
        w <= 1 ||
        w > lim.maxWidth ||
        h <= 1 ||
        h > lim.maxHeight ||
        d <= 31)
        return true;
    // 2. border labels: only digit-like windows go on, and they skip rule 3
    bool border = false;
    if (minX == 0 || maxX == W - 1) {
        const bool squareWindow = between(0.8 * w, h, 1.3 * w) &&
                                  within(d, 501, 849) &&
                                  w < 1.1 * mrw &&
                                  between(1.36 * A, maxF, 1.6 * A);
        const bool uprightWindow = between(1.4 * w, h, 2.5 * w) &&
                                   within(d, 351, 499);
        if (!squareWindow && !uprightWindow) return true;
        border = true;
    } else if (minY == 0 || maxY == H - 1 || minX == 1) {
        if (!(3 * h < w &&
              w < 5.5 * h))
            return true;
        border = true;
    }
    // 3. interior limits
    if (!border) {
        if (w * h > lim.bigBox ||
            w > 6 * h ||
            w > 9 * mch ||
            h > 12 * w ||
            h > 12 * mrw)
            return true;
        const bool solid = srw <= 1 &&
                           sch <= 1 &&
                           minF == maxF;
        if (solid &&
            ((h >= 12 * mrw && 95 * A >= 100 * h * mrw) ||
             (h >= 10 * mrw && 90 * A >= 100 * h * mrw) ||
             (10 * h > 72 * mrw && 2 * w > 5 * mrw && 90 * A >= 100 * h * mrw)))
            return true;
    }
    // 4. wide and unbalanced
    if (w > trunc(1.8 * h) &&
        5 * minF < 4 * maxF)
        return true;
    // 5. near-square within 1.2
    if (h < trunc(1.2 * w) &&
        w < trunc(1.2 * h) &&
        20 * minF > 19 * maxF) {
        if (minF > 2 * A) return true;
        if (d > 655 && maxF < 1.6 * A) {
            if (maxF > 1.36 * A) return true;
            if (d > 670 &&
                maxF > 1.34 * A &&
                (sch > 4 || srw > 4))
                return true;
            if (d > 680 &&
                maxF > 1.17 * A &&
                sch > 4 &&
                srw > 4)
                return true;
        }
    }
    // 6. near-square within 1.6
    if (h < trunc(1.6 * w) &&
        w < trunc(1.6 * h)) {
        if (minF > (W * H) / 2 &&
            (minF < (A * 1024) / 768 ||
             minF > (A * 1024) / 205 ||
             maxF < (A * 1024) / 1000))
            return true;
        if (between(1.2 * w, h, 1.3 * w) &&
            minF > 0.97 * maxF &&
            within(d, 301, 399) &&
            0.4 * maxF <= A && A < 0.5 * maxF)
            return true;
    }
    // 7. near-square within 1.9
    if (h < trunc(1.9 * w) &&
        w < trunc(1.9 * h) &&
        minF > (A * 1024) / 400)
        return true;
    // 8. flat and even
    if (sch <= 1 &&
        w > 8 * mch)
        return true;
    // 9. line tests
    if (srw <= 1 &&
        h > 12 * mrw)
        return true;
    if (sch <= 6 &&
        2 * w > 17 * mch)
        return true;
    if (srw <= 6 &&
        2 * h > 29 * mrw &&
        d < 800)
        return true;
    // 10. density bars
    if (mode == 0 && rejectDensityBar(labels, W, H, m)) return true;
    // 11. wide plate
    if (between(3.8 * h, w, 4.5 * h) &&
        between(0.8 * maxF, minF, 0.94 * maxF) &&
        within(d, 701, 799) &&
        0.8 * maxF <= A && A < 0.93 * maxF)
        return true;
    return false;
}

// Gives the rejected pixels of [x0, x1] x [y0, y1] to label j when the
// region holds more than a quarter of j's area in labelled pixels.
void reattachRegion(int* labels, int W, int j, int A, const int* keep, int x0, int x1, int y0, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
        const int* row = labels + static_cast<std::size_t>(y) * W;
        for (int x = x0; x <= x1; ++x)
            if (row[x] > 0) ++count;
    }
    if (count <= A / 4) return;
    for (int y = y0; y <= y1; ++y) {
        int* row = labels + static_cast<std::size_t>(y) * W;
        for (int x = x0; x <= x1; ++x) {
            const int M = row[x];
            if (M > 0 && keep[M] == 0) row[x] = j;
        }
    }
}

// Digits at the right edge of the display (often the last, sometimes split
// by glare) take back the rejected fragments above or below them.
void reattachFragments(const LabelStats& st, int* labels, int W, int H, int n) {
    // Fragments shorter than a fifth of the reference height are not worth
    // re-attaching (one tall frame or bar should not set the scale).
    const int t = secondOrThirdLargest(st.height, n) / 5;
    for (int j = 1; j <= n; ++j) {
        const Measures m = measuresOf(st, j);
        const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
        const bool qualifies = st.keep[j] == 1 &&
                               (w > t || h > t) &&
                               minX > (77 * W) / 100 &&
                               100 * minF > 85 * maxF &&
                               ((1024 * A > 800 * maxF && 2 * A > w * h) ||
                                (1024 * A > 400 * maxF && w > 32 && h > 32 && (h < 2 * mch || w < 2 * mrw)));
        if (!qualifies) continue;
        if (truncf(1.4f * h) <= w && w <= truncf(4.1f * h)) {
            // wide: regions above and below, shifted to the right edge
            if (!(maxX + h / 4 < W)) continue;
            const int x0 = maxX - h / 3;
            const int x1 = maxX + h / 4 - 1;
            if (maxY - w > 0)
                reattachRegion(labels, W, j, A, st.keep, x0, x1, maxY - w, maxY - 1);
            if (minY > 0 && minY + w < H)
                reattachRegion(labels, W, j, A, st.keep, x0, x1, minY, minY + w - 1);
        } else if (truncf(1.9f * w) <= h && h <= truncf(4.8f * w)) {
            // tall: regions reaching a digit height above and below
            const int x0 = minX;
            const int x1 = maxX - 1;
            if (minY - (5 * h) / 4 > 0)
                reattachRegion(labels, W, j, A, st.keep, x0, x1, minY - (5 * h) / 4, maxY - 1);
            if (minY > 0 && maxY + (5 * h) / 4 < H)
                reattachRegion(labels, W, j, A, st.keep, x0, x1, minY, maxY + (5 * h) / 4 - 1);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

namespace quiln {

namespace {

// A filter that cannot judge leaves the image as it came; the mask then
// shows the image as it is.
void maskAsItIs(const int* labels, int W, int H, unsigned char* mask) {
    if (mask != nullptr) ConvertIntUcharBinary(labels, mask, W, H);
}

}  // namespace

// Clearing only ever sets sideKeep to 0 and reads nothing but the labels,
// so the scans may be done in any order and merged. Row by row: a left scan
// of label L that meets L at column x clears every other label in columns
// 0..x. Of all the row's left scans, the one reaching furthest (label L1, to
// x1) clears every label but L1 there; any other scan reaches no further and
// adds at most L1, which the furthest scan of a label other than L1 (to x2)
// clears when L1 has a pixel in 0..x2. Each row is thus read a few times,
// however many scans cross it. Right scans mirror this.
void clearBeyondSideScans(const int* labels, int W, int H, int n, const std::vector<SideScan>& leftScans,
                          const std::vector<SideScan>& rightScans, int* sideKeep) {
    if (W <= 0 || H <= 0) return;
    std::vector<int> stamp(static_cast<std::size_t>(n) + 1, -1);  // the last row a scan of the label crossed
    std::vector<int> seen(static_cast<std::size_t>(n) + 1, -1);   // column of its pixel met so far in that row
    std::vector<std::pair<int, int>> starts;                      // (start column, label) of the row's scans
    for (const bool toLeft : {true, false}) {
        const std::vector<SideScan>& scans = toLeft ? leftScans : rightScans;
        std::vector<std::size_t> byTop(scans.size());
        for (std::size_t k = 0; k < scans.size(); ++k) byTop[k] = k;
        std::sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) { return scans[a].y0 < scans[b].y0; });
        std::vector<std::size_t> active;
        std::size_t next = 0;
        for (int y = 0; y < H; ++y) {
            for (; next < byTop.size() && scans[byTop[next]].y0 <= y; ++next) active.push_back(byTop[next]);
            std::size_t kept = 0;
            for (const std::size_t k : active)
                if (scans[k].y1 >= y) active[kept++] = k;
            active.resize(kept);
            starts.clear();
            for (const std::size_t k : active) starts.emplace_back(scans[k].start, scans[k].label);
            if (starts.empty()) continue;
            const int* row = labels + static_cast<std::size_t>(y) * W;
            for (const auto& s : starts) {
                stamp[s.second] = y;
                seen[s.second] = -1;
            }
            // Walk from the scans' far side towards them: a scan meets its
            // label at the last pixel of it seen when the walk reaches start.
            // best: the furthest reach (column, label); other: the furthest
            // of a label other than best's.
            int bestX = -1, bestL = 0, otherX = -1;
            auto reach = [&](int x, int L) {
                const bool further = bestX < 0 || (toLeft ? x > bestX : x < bestX);
                if (further) {
                    if (bestX >= 0 && bestL != L) otherX = bestX;
                    bestX = x;
                    bestL = L;
                } else if (L != bestL && (otherX < 0 || (toLeft ? x > otherX : x < otherX))) {
                    otherX = x;
                }
            };
            if (toLeft) {
                std::sort(starts.begin(), starts.end());
                std::size_t q = 0;
                for (; q < starts.size() && starts[q].first < 0; ++q) {}
                for (int x = 0; x < W && q < starts.size(); ++x) {
                    const int M = row[x];
                    if (M > 0 && M <= n && stamp[M] == y) seen[M] = x;
                    for (; q < starts.size() && starts[q].first == x; ++q)
                        if (seen[starts[q].second] >= 0) reach(seen[starts[q].second], starts[q].second);
                }
            } else {
                std::sort(starts.begin(), starts.end(), std::greater<std::pair<int, int>>());
                std::size_t q = 0;
                for (; q < starts.size() && starts[q].first >= W; ++q) {}
                for (int x = W - 1; x >= 0 && q < starts.size(); --x) {
                    const int M = row[x];
                    if (M > 0 && M <= n && stamp[M] == y) seen[M] = x;
                    for (; q < starts.size() && starts[q].first == x; ++q)
                        if (seen[starts[q].second] >= 0) reach(seen[starts[q].second], starts[q].second);
                }
            }
            if (bestX < 0) continue;
            const int from = toLeft ? 0 : bestX, to = toLeft ? bestX : W - 1;
            int firstBest = -1;  // the pixel of bestL nearest the far side
            for (int x = toLeft ? from : to; toLeft ? x <= to : x >= from; x += toLeft ? 1 : -1) {
                const int M = row[x];
                if (M <= 0) continue;
                if (M != bestL)
                    sideKeep[M] = 0;
                else if (firstBest < 0)
                    firstBest = x;
            }
            if (otherX >= 0 && firstBest >= 0 && (toLeft ? firstBest <= otherX : firstBest >= otherX))
                sideKeep[bestL] = 0;
        }
    }
}

void firstFilter(int* labels, int W, int H, int n, int mode, const unsigned char* gray, const LabelBoxes* boxes,
                 unsigned char* mask) {
    LabelStats st(n);
    if (!st.fillSolid(labels, W, H, boxes)) return maskAsItIs(labels, W, H, mask);
    std::vector<int> contrastKeep(st.keep, st.keep + n + 1);
    std::vector<int> sideKeep(st.keep, st.keep + n + 1);

    if (n > 0) clearBesideBars(st, labels, W, H, n, sideKeep.data());
    clearLowContrast(st, labels, gray, W, H, contrastKeep.data());
    for (int L = 0; L <= n; ++L)
        if (contrastKeep[L] == 0 || sideKeep[L] == 0) st.keep[L] = 0;

    const FirstLimits lim = firstLimitsOf(W, H);
    for (int L = 1; L <= n; ++L)
        if (st.keep[L] != 0 && rejectFirstShape(st, labels, W, H, L, mode, lim)) st.keep[L] = 0;

    if (n > 0) reattachFragments(st, labels, W, H, n);
    st.removeRejected(labels, W, H, mask);
}

void secondFilter(int* labels, int W, int H, int n, int mode, const LabelBoxes* boxes, unsigned char* mask) {
    LabelStats st(n);
    if (!st.fillSolid(labels, W, H, boxes)) return maskAsItIs(labels, W, H, mask);
    const References R = referencesOf(st, W, H, n);
    const int minArea = filterMinArea(W, H, false);
    for (int L = 1; L <= n; ++L)
        if (rejectSecondStage(measuresOf(st, L), R, W, H, mode, minArea)) st.keep[L] = 0;
    st.removeRejected(labels, W, H, mask);
}

int thirdFilter(int* labels, int W, int H, int n, int mode, const LabelBoxes* boxes, unsigned char* mask) {
    LabelStats st(n);
    if (!st.fillSolid(labels, W, H, boxes)) {
        maskAsItIs(labels, W, H, mask);
        return 0;
    }
    st.fillNeighbour(labels, W, H);
    const References R = referencesOf(st, W, H, n);
    const int minArea = filterMinArea(W, H, true);
    for (int L = 1; L <= n; ++L)
        if (rejectThirdStage(measuresOf(st, L), R, W, H, mode, minArea, st.hasNeighbour[L])) st.keep[L] = 0;
    st.removeRejected(labels, W, H, mask);
    return n < 1 ? 0 : R.tallest;
}

int fourthFilter(int* labels, int W, int H, int n, const LabelBoxes* boxes, unsigned char* mask) {
    LabelStats st(n);
    if (!st.fillSolid(labels, W, H, boxes)) {
        maskAsItIs(labels, W, H, mask);
        return 0;
    }
    st.fillNeighbour(labels, W, H);
    const References R = referencesOf(st, W, H, n);
    const int minArea = filterMinArea(W, H, false);
    for (int L = 1; L <= n; ++L)
        if (rejectFourthStage(labels, measuresOf(st, L), R, W, H, minArea, st.hasNeighbour[L])) st.keep[L] = 0;
    st.removeRejected(labels, W, H, mask);

    int wide = 0, square = 0;
    for (int L = 1; L <= n; ++L) {
        if (st.keep[L] == 0) continue;
        const int w = st.width[L], h = st.height[L];
        if (w > 2 * h) ++wide;
        else if (0.8 * h < w) ++square;
    }
    return (wide > 2 && wide > 2 * square) ? 1 : 0;
}

}  // namespace quiln

extern "C" void label_area_to_array(int* labels, int W, int H, int n, int mode, const unsigned char* gray) try {
    quiln::firstFilter(labels, W, H, n, mode, gray, nullptr, nullptr);
} catch (...) {
    quiln::markAllocationFailed();  // out of memory, the image maybe half done: the frame path gives up the call
}

extern "C" void label_area_to_array2nd(int* labels, int W, int H, int n, int mode) try {
    quiln::secondFilter(labels, W, H, n, mode, nullptr, nullptr);
} catch (...) {
    quiln::markAllocationFailed();  // out of memory, the image maybe half done: the frame path gives up the call
}

extern "C" int label_area_to_array3nd(int* labels, int W, int H, int n, int mode) try {
    return quiln::thirdFilter(labels, W, H, n, mode, nullptr, nullptr);
} catch (...) {
    quiln::markAllocationFailed();  // out of memory, the image maybe half done: the frame path gives up the call
    return 0;
}

extern "C" int label_area_to_array4nd(int* labels, int W, int H, int n) try {
    return quiln::fourthFilter(labels, W, H, n, nullptr, nullptr);
} catch (...) {
    quiln::markAllocationFailed();  // out of memory, the image maybe half done: the frame path gives up the call
    return 0;
}
