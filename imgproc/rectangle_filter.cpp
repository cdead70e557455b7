#include "imgproc/rectangle_filter.h"

#include <cstdlib>

#include "imgproc/filter_rules.h"
#include "imgproc/label_stats.h"
#include "imgproc/morphology.h"

namespace {

using filter_rules::between;
using filter_rules::betweenIncl;
using filter_rules::trunc;
using filter_rules::within;

// The rules read a label's measures under short names (A, w, h, d, minF,
// maxF, mch ... srw); LabelMeasures in label_stats.h says what each one is.
using Measures = LabelMeasures;

// Reference sizes over all labels, taken before any test.
struct References {
    int MW;  // largest width
    int MH;  // largest height
    int MA;  // mean area
};

// Components that reach this band are cut by the crop and get stricter tests.
bool touchesBorderBand(const Measures& m, int W, int H) {
    const bool inside = m.minX > 14 && m.minY > 9 && m.maxX < W - 10 && m.maxY < H - 9;
    return !inside;
}

// Samples about five rows of the box and counts every labelled pixel in
// them; a printed stroke has one row that differs from the first non-empty
// one by more than 3, a uniform slanted bar does not.
bool findsDifferingRow(const int* labels, int W, const Measures& m) {
    const int s = (m.maxY - m.minY + 1) / 5;
    if (s <= 0) return false;
    int reference = 0;
    for (int y = m.minY + s; y < m.maxY - s; y += s) {
        const int* row = labels + static_cast<size_t>(y) * W;
        int count = 0;
        for (int x = m.minX; x <= m.maxX; ++x)
            if (row[x] > 0) ++count;
        if (reference == 0) {
            reference = count;
            continue;
        }
        if (std::abs(count - reference) > 3) return true;
    }
    return false;
}

// A digit of moderate density whose mean column height and row width are
// alike: the exception that keeps a low or compact component.
bool digitLike(const Measures& m) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    return between(0.7 * mrw, mch, 1.2 * mrw) &&
           w > 1.6 * mrw &&
           h > 2 * mch &&
           between(0.85 * w, h, 1.4 * w) &&
           within(d, 541, 639);
}

// Pieces cut by the border band: tall frame edges and wide blobs.
bool rejectAtBorder(const Measures& m, const References& R) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    if (mch > 1.4 * mrw &&
        w > 1.5 * mrw &&
        h > 1.55 * w &&
        sch > 15 &&
        minF > 0.95 * maxF &&
        d <= 619 &&
        w > 1.1 * xrw &&
        h > 1.1 * xch)
        return true;
    if (mrw > 1.5 * mch &&
        h > 1.5 * mch &&
        (sch > 10 || srw > 10) &&
        minF > 0.9 * maxF &&
        d <= 619 &&
        srw > 15 &&
        w > 1.1 * xrw &&
        h > 1.1 * xch) {
        const bool digitSized = mch < 0.6 * mrw &&
                                h > 0.85 * R.MH &&
                                w > 0.85 * R.MW &&
                                between(1.3 * w, h, 1.8 * w) &&
                                sch > 4 &&
                                within(d, 301, 449) &&
                                w < 1.5 * xrw &&
                                h > 1.5 * xch;
        if (!digitSized) return true;
    }
    return false;
}

// Low components, "low" meaning below two fifths of the tallest one.
bool rejectLow(const Measures& m, const References& R, int mode) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    const bool low = h < (2 * R.MH) / 5;
    if (low &&
        h < w &&
        (h >= 0.94 * w || maxF <= 1.27 * A || minF <= 0.5 * maxF || minF >= 0.8 * maxF)) {
        bool horizontalBar = false;  // a lit middle or bottom segment
        if (mode == 1) {
            horizontalBar = between(0.3 * w, h, 0.5 * w) &&
                            d > 700 &&
                            minF > 0.985 * maxF &&
                            A > 0.985 * maxF &&
                            w < 1.1 * xrw &&
                            h < 1.1 * xch;
        } else if (mode == 0) {
            horizontalBar = (w < 1.5 * mrw &&
                             h < 1.5 * mch &&
                             between(0.15 * w, h, 0.6 * w) &&
                             d > 790 &&
                             minF > 0.98 * maxF &&
                             A > 0.98 * maxF &&
                             w < 1.1 * xrw &&
                             h < 1.1 * xch) ||
                            (w < 1.2 * mrw &&
                             between(2 * mch, h, 3 * mch) &&
                             between(0.8 * w, h, 1.2 * w) &&
                             d > 550 &&
                             A > 0.98 * minF &&
                             w < 1.1 * xrw &&
                             h < 1.1 * xch);
        }
        if (!horizontalBar) {
            if (!digitLike(m)) return true;
        }
    }
    if (w < (2 * R.MW) / 5 && low && d > 512) {
        if (w <= 1.15 * xrw &&
            h <= 1.15 * xch &&
            mch > 1.1 * mrw &&
            (h >= 1.5 * w || between(w, h, 1.36 * w)) &&
            sch > 5 &&
            within(d, 491, 649))
            return false;
        if (!(mch > 2.2 * mrw && h >= 1.5 * w)) return true;
        if ((sch < 6 && d > 600) || (sch >= 6 && d > 800)) return false;
        if (sch > 9 || minF <= 0.99 * maxF || A <= 0.99 * minF || d <= 600) return true;
    }
    return false;
}

// Flat filled components; the mode exceptions keep a solid horizontal bar.
bool rejectFlatFilled(const Measures& m, int mode) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    if (!(h < (2 * w) / 3 && minF > (80 * maxF) / 100)) return false;
    bool horizontalBar = false;
    if (mode == 1) {
        horizontalBar = w <= 1.1 * xrw &&
                        h <= 1.1 * xch &&
                        between(0.3 * w, h, 0.5 * w) &&
                        d > 700 &&
                        minF > 0.985 * maxF &&
                        A > 0.985 * maxF;
    } else if (mode == 0) {
        horizontalBar = w < 1.5 * mrw &&
                        h < 1.5 * mch &&
                        between(0.15 * w, h, 0.6 * w) &&
                        d > 790 &&
                        minF > 0.99 * maxF &&
                        A > 0.98 * maxF &&
                        w < 1.1 * xrw &&
                        h < 1.1 * xch;
    }
    return !horizontalBar;
}

// Components that are not much taller than wide.
bool rejectSquarish(const Measures& m) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    if (!(h < trunc(1.5 * w))) return false;
    if (h < trunc(1.35 * w) && maxF > 1.02 * A && within(d, 801, 879)) return false;
    if (1024 * A <= 950 * maxF) return false;
    if (A > 0.98 * minF && minF > 0.95 * maxF) return false;
    if (w <= 1.15 * xrw &&
        h <= 1.1 * xch &&
        mch > 0.9 * mrw &&
        between(0.8 * w, h, 1.2 * w) &&
        w > 2.9 * mrw &&
        h > 2.9 * mch &&
        within(d, 401, 599) &&
        minF > 0.95 * maxF &&
        A > 0.95 * maxF)
        return false;
    return true;
}

// Compact components with nearly equal extent sums: blobs and rings.
bool rejectBlob(const Measures& m) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    if (!(h <= trunc(1.9 * w) &&
          w <= trunc(1.9 * h) &&
          512 * w * h < 1024 * minF &&
          1024 * maxF < 900 * w * h &&
          970 * maxF < 1024 * minF))
        return false;
    const bool toFinalTest = between(1.03 * A, maxF, 1.08 * A) &&
                             minF > 0.95 * maxF &&
                             within(d, 781, 869);
    if (!toFinalTest && 950 * maxF < 1024 * A) {
        const bool zeroLike = xrw <= w && w <= 1.15 * xrw &&
                              h >= xch &&
                              h <= 1.15 * xch &&
                              mch > 1.7 * mrw &&
                              w > 1.8 * mrw &&
                              h > 1.5 * w &&
                              sch > 8 &&
                              within(d, 501, 689);
        const bool ringLike = w <= 1.15 * xrw &&
                              h <= 1.07 * xch &&
                              w > 1.6 * mrw &&
                              (h >= 1.5 * w || between(0.95 * w, h, 1.4 * w)) &&
                              sch > 3 &&
                              within(d, 481, 639);
        if (!zeroLike && !ringLike) {
            if (!digitLike(m)) return true;
        }
    }
    return w < 1.05 * xrw &&
           h < 1.05 * xch &&
           between(1.5 * w, h, 1.7 * w) &&
           srw > 3 &&
           minF > 0.98 * maxF &&
           within(d, 761, 839);
}

// Upright solid bars that are too uniform to be a printed stroke.
bool rejectUprightBar(const int* labels, int W, const Measures& m) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;
    if (h < 2.8 * w &&
        2 * w < h &&
        minF >= 0.99 * maxF &&
        A >= 0.99 * maxF &&
        within(d, 370, 499) &&
        betweenIncl(1.8 * xrw, w, 2.4 * xrw) &&
        betweenIncl(1.5 * xch, h, 2.1 * xch) &&
        sch <= 6 &&
        srw <= 4 &&
        between(2.4 * mrw, mch, 4 * mrw) &&
        mch < 0.98 * xch &&
        mrw < 0.9 * xrw)
        return true;
    if (h > 30 &&
        h < 3 * w &&
        2 * w < h &&
        minF >= 0.997 * maxF &&
        A >= 0.997 * maxF &&
        within(d, 300, 399) &&
        betweenIncl(2.1 * xrw, w, 3.3 * xrw) &&
        betweenIncl(1.8 * xch, h, 2.8 * xch) &&
        between(2.4 * mrw, mch, 4 * mrw) &&
        mch > 0.9 * xch &&
        mrw > 0.8 * xrw &&
        !findsDifferingRow(labels, W, m))
        return true;
    if (between(2.9 * w, h, 3.2 * w) &&
        between(0.53 * maxF, minF, 0.65 * maxF) &&
        within(d, 450, 549) &&
        between(0.5 * maxF, A, 0.63 * maxF) &&
        w <= 1.1 * xrw &&
        h <= 1.1 * xch &&
        sch > 7 &&
        srw > 2 &&
        between(0.7 * mrw, mch, mrw) &&
        between(0.2 * xch, mch, 0.3 * xch))
        return true;
    if (h < 3.5 * w &&
        h > 3.1 * w &&
        minF > 0.98 * maxF &&
        within(d, 500, 649) &&
        between(0.6 * maxF, A, 0.7 * maxF) &&
        w <= 1.1 * xrw &&
        h <= 1.05 * xch &&
        sch <= 9 &&
        srw <= 6 &&
        between(3.5 * mrw, mch, 4 * mrw))
        return true;
    return false;
}

// The whole cascade for one label; true when the label is rejected.
bool rejectLabel(const int* labels, int W, int H, const Measures& m, const References& R, int mode) {
    [[maybe_unused]] const auto [A, w, h, d, minF, maxF, mch, mrw, xch, xrw, sch, srw, minX, minY, maxX, maxY] = m;

    if (touchesBorderBand(m, W, H) && rejectAtBorder(m, R)) return true;

    // Small in both directions, unless it is a clean upright stroke.
    if (35 * w < 10 * R.MW &&
        35 * h < 10 * R.MH &&
        !(mch > 2.2 * mrw && h >= 1.5 * w && sch < 8 && d > 600))
        return true;

    if (w < R.MW / 2.25 && h < R.MH / 2) {
        // Hollow specks.
        if (w < 2 * (h + 1) &&
            h < 2 * (w + 2) &&
            minF < 0.93 * maxF &&
            A < 0.9 * maxF &&
            !(2 * mrw < mch &&
              h >= 1.5 * w &&
              within(d, 351, 829) &&
              w <= 1.05 * xrw &&
              h <= 1.05 * xch))
            return true;
        // Thin dense slivers that are no wider than their rows.
        if (((h > 2.6 * w &&
              w <= 7 &&
              minF > 0.99 * maxF &&
              A > 0.99 * maxF &&
              mch > 2.6 * mrw &&
              d > 760) ||
             (between(2.7 * w, h, 4 * w) &&
              w <= 9 &&
              minF > 0.99 * maxF &&
              A > 0.99 * maxF &&
              mch > 2.7 * mrw &&
              d > 980)) &&
            w <= 1.5 * mrw &&
            h <= 1.2 * xch)
            return true;
    }

    // Long thin dense bars, upright or lying.
    if ((h > 12 * w || w > 4 * h) && d > 512) return true;

    if (h < trunc(2.5 * w) && rejectLow(m, R, mode)) return true;
    if (rejectFlatFilled(m, mode)) return true;
    if (rejectSquarish(m)) return true;

    // Small square dense blobs.
    if (w < R.MW / 2 &&
        h < R.MH / 2 &&
        h < trunc(1.2 * w) &&
        w < trunc(1.2 * h) &&
        95 * maxF < 100 * minF &&
        1024 * A < 784 * minF)
        return true;

    if (rejectBlob(m)) return true;
    if (rejectUprightBar(labels, W, m)) return true;

    // Small dense sliver.
    if (w < R.MW / 8 &&
        h < R.MH / 4 &&
        h > 2.5 * w &&
        d > 750 &&
        10 * A < R.MA &&
        minF > 0.99 * maxF)
        return true;

    // In mode 1 a small component must be a narrow upright stroke.
    if (mode == 1 &&
        w < R.MW / 1.8 &&
        h < R.MH / 1.8 &&
        w < 1.3 * h &&
        !(between(2.5 * w, h, 6 * w) &&
          H < 9 * h &&
          minF > 0.97 * maxF &&
          d >= 700 &&
          A > 0.95 * maxF &&
          w <= 1.2 * xrw &&
          h <= 1.2 * xch &&
          between(2.5 * mrw, mch, 6 * mrw)))
        return true;

    return false;
}

}  // namespace

namespace quiln {

void rectangleFilter(int* labels, int W, int H, int n, int* minX, int* minY, int* maxX, int* maxY, int* keep,
                     int mode, const LabelBoxes* boxes, unsigned char* mask) {
    if (n < 0) return;  // the caller's arrays have no entry to write
    if (n < 1) {
        keep[0] = 0;
        if (mask != nullptr) ConvertIntUcharBinary(labels, mask, W, H);
        return;
    }
    LabelStats st(n);
    // Without statistics nothing can be judged; the image stays as it is.
    if (!st.ok() || !st.fillSolid(labels, W, H, minX, minY, maxX, maxY, keep, boxes)) {
        if (mask != nullptr) ConvertIntUcharBinary(labels, mask, W, H);
        return;
    }

    References R{0, 0, 0};
    long long areaSum = 0;
    for (int k = 1; k <= n; ++k) {
        if (k == 1 || st.width[k] > R.MW) R.MW = st.width[k];
        if (k == 1 || st.height[k] > R.MH) R.MH = st.height[k];
        areaSum += st.area[k];
    }
    R.MA = static_cast<int>(areaSum / n);

    for (int k = 1; k <= n; ++k) {
        const Measures m = measuresOf(st, k, minX, minY, maxX, maxY);
        if (rejectLabel(labels, W, H, m, R, mode)) keep[k] = 0;
    }

    st.removeRejected(labels, W, H, mask);
}

}  // namespace quiln

extern "C" void label_area_to_arrayRectangle(int* labels, int W, int H, int n, int* minX, int* minY, int* maxX,
                                             int* maxY, int* keep, int mode) {
    quiln::rectangleFilter(labels, W, H, n, minX, minY, maxX, maxY, keep, mode, nullptr, nullptr);
}
