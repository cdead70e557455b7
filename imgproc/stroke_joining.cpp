#include "imgproc/stroke_joining.h"

#include <algorithm>
#include <vector>

#include "image/allocation.h"
#include "imgproc/label_stats.h"
#include "imgproc/labeling.h"
#include "imgproc/morphology.h"

namespace {

constexpr int kNoPartner = 100000;

// Partner kinds; the candidate kinds are the first two.
enum Kind { KIND_NONE = 0, KIND_WIDE = 1, KIND_TALL = 2, KIND_FRAGMENT = 3 };

// A rectangle to paint with label L, columns x0..x1 and rows y0..y1.
struct Paint {
    int x0, x1, y0, y1, L;
};

// Shared state of one call: the image as it came in, which every search
// reads, the paintings in the order they were decided (applied only once
// every search is done, so that no search sees one), the statistics of the
// image and the per-label verdicts of the candidate selection and
// classification.
struct Joining {
    const int* work;
    std::vector<Paint>& paints;
    int W, H;
    const LabelStats& st;
    std::vector<int> isCandidate, candidateKind;
    std::vector<int> upperKind, lowerKind, upperDistance, lowerDistance;
};

void paintRect(Joining& J, int x0, int x1, int y0, int y1, int L) { J.paints.push_back(Paint{x0, x1, y0, y1, L}); }

void applyPaint(int* labels, int W, const Paint& p) {
    const int x0 = p.x0, x1 = p.x1, L = p.L;
    for (int y = p.y0; y <= p.y1; ++y) {
        int* row = labels + static_cast<size_t>(y) * W;
        for (int x = x0; x <= x1; ++x) row[x] = L;
    }
}

// r lies within `tol` rows of the top or the bottom of the range [lo, hi].
bool nearEnd(int r, int lo, int hi, int tol) {
    return (lo <= r && r <= lo + tol) || (hi - tol <= r && r <= hi);
}

// KIND_WIDE, KIND_TALL, or KIND_NONE when label L is no candidate.
int candidateKindOf(const LabelStats& st, int L, int refHeight, int refArea, int mode) {
    const int w = st.width[L], h = st.height[L], A = st.area[L], d = st.density[L];
    const int minFill = st.minFill[L], maxFill = st.maxFill[L];
    const int mch = st.shapes[L].meanColumnHeight, mrw = st.shapes[L].meanRowWidth;

    if (!(w > refHeight / 5 || h > refHeight / 5)) return KIND_NONE;
    if (!(A > refArea / 24)) return KIND_NONE;
    if (mode <= 1) {
        if (!(100 * minFill > 85 * maxFill)) return KIND_NONE;
        const bool solid = 1024 * A > 800 * minFill && 2 * A > w * h;
        const bool bigOutline = 1024 * A > 400 * minFill &&
                                w > 32 &&
                                h > 32 &&
                                (h < 2 * mch || w < 2 * mrw);
        if (!solid && !bigOutline) return KIND_NONE;
    } else {
        if (!(100 * minFill > 95 * maxFill && 1024 * A > 850 * minFill)) return KIND_NONE;
    }
    if (static_cast<int>(1.4f * h) <= w && w <= static_cast<int>(7.1f * h)) return KIND_WIDE;
    const float t1 = mode < 1 ? 1.9f : 1.7f;
    const float t2 = mode < 1 ? 8.8f : 4.4f;
    if (static_cast<int>(t1 * w) <= h &&
        h <= static_cast<int>(t2 * w) &&
        1024 * A > 800 * minFill &&
        !(10 * h < 22 * w && d <= 599 && 10 * w < 30 * mrw))
        return KIND_TALL;
    return KIND_NONE;
}

// ---- wide candidates: look left and right along the bar's rows ----------

void joinWideLeft(Joining& J, int L) {
    const LabelStats& st = J.st;
    const int h = st.height[L], A = st.area[L];
    const int minX = st.minX[L], maxX = st.maxX[L], minY = st.minY[L], maxY = st.maxY[L];
    const int startL = h >= 7 ? minX + (60 * h) / 100 : minX + h / 2;
    const int stopL = std::max(1, minX - h);
    if (startL < stopL) return;

    auto paint = [&](int c) {
        int far = c - h / 16 > stopL ? c - h / 16 - 1 : c;
        far = std::min(far, minX);
        if (far <= startL) paintRect(J, far, startL, minY, maxY, L);
    };

    for (int c = startL; c >= stopL; --c) {
        const int s = startL - c;
        for (int r = minY; r <= maxY; ++r) {
            const int v = J.work[static_cast<size_t>(r) * J.W + c];
            if (v == L) continue;
            const int Av = st.area[v];
            if (J.isCandidate[v] == 1 && 10 * A < 35 * Av && 10 * Av < 35 * A) {
                if (J.candidateKind[v] == KIND_WIDE) return;
                if (s >= (7 * h) / 8) break;
                if (nearEnd(r, st.minY[v], st.maxY[v], (12 * h) / 8)) paint(c);
                return;
            }
            if (10 * Av < 15 * A || 10 * Av >= 60 * A) continue;
            if (st.minX[v] < minX - 3 * h && st.minX[v] < minX - (maxX - minX) / 2) break;
            if (800 * st.minFill[L] >= 1024 * A) continue;
            if (s >= (6 * h) / 8) break;
            paint(c);
            return;
        }
    }
}

void joinWideRight(Joining& J, int L) {
    const LabelStats& st = J.st;
    const int h = st.height[L], A = st.area[L];
    const int minX = st.minX[L], maxX = st.maxX[L], minY = st.minY[L], maxY = st.maxY[L];
    const int startR = maxX - h / 2;
    const int endR = std::min(maxX + (6 * h) / 8, J.W - 2);
    if (endR < startR) return;

    auto paint = [&](int c) {
        int far = c + h / 16 < endR ? c + h / 16 + 1 : c;
        far = std::max(far, maxX);
        if (startR <= far) paintRect(J, startR, far, minY, maxY, L);
    };

    for (int c = startR; c <= endR; ++c) {
        const int s = c - startR;
        for (int r = minY; r <= maxY; ++r) {
            const int v = J.work[static_cast<size_t>(r) * J.W + c];
            if (v == L) continue;
            const int Av = st.area[v];
            if (J.isCandidate[v] == 1) {
                if (J.candidateKind[v] == KIND_WIDE) return;
                if (s >= (7 * h) / 8) break;
                // Deliberately 12 * (h / 8), coarser than the left search's (12 * h) / 8; a test pins both.
                if (nearEnd(r, st.minY[v], st.maxY[v], 12 * (h / 8))) paint(c);
                return;
            }
            if (10 * Av <= 15 * A || 10 * Av >= 60 * A) continue;
            if (st.minX[v] < minX - 3 * h && st.minX[v] < minX - (maxX - minX) / 2) break;
            if (800 * st.minFill[L] >= 1024 * A) continue;
            const int stepLimit = 10 * Av < 35 * A ? (7 * h) / 8 : (6 * h) / 8;
            if (s >= stepLimit) break;
            paint(c);
            return;
        }
    }
}

// ---- tall candidates: look above and below the bar ----------------------

enum class Pass { Classify, Join };
enum class Side { Upper, Lower };

// Reach and row limits of one tall candidate in one pass.
struct TallReach {
    int u;
    bool thin;    // rows much narrower than the bar is high
    bool narrow;  // the stroke is narrower than three quarters of the box
    int q, reachW, reachS;
    int startUp, startDown, upLimit, downLimit;
};

TallReach tallReachOf(const LabelStats& st, int L, int H, Pass pass) {
    const int w = st.width[L], h = st.height[L], mrw = st.shapes[L].meanRowWidth;
    const int minY = st.minY[L], maxY = st.maxY[L];
    TallReach t{};
    t.u = std::max(1, w / 8);
    t.thin = 25 * mrw < 10 * h;
    t.narrow = 100 * mrw < 75 * w;
    if (h <= 23)
        t.q = t.thin ? (mrw == 0 ? 0 : (14 * h) / mrw) : 14;
    else if (h <= 29)
        t.q = 10;
    else if (pass == Pass::Classify)
        t.q = 8;
    else
        t.q = h <= 47 ? 8 : 7;
    t.reachW = (t.q * w) / 8;
    t.reachS = (t.q * mrw) / 8;
    t.startUp = minY + w / 2;
    t.startDown = maxY - w / 2;

    const int narrowReach = t.thin ? t.reachS : t.reachW;
    if (pass == Pass::Classify) {
        t.upLimit = t.narrow ? std::max(0, minY - narrowReach) : minY - t.reachW;
        if (t.reachW > h / 2) t.upLimit = minY - h / 2;
    } else {
        t.upLimit = t.narrow ? std::max(0, minY - narrowReach) : minY - std::min(t.reachW, h / 2);
    }
    t.upLimit = std::max(t.upLimit, 1);
    t.downLimit = t.narrow ? maxY + narrowReach : maxY + std::min(t.reachW, h / 2);
    t.downLimit = std::min(t.downLimit, H - 2);
    return t;
}

// First and last column of L on `row` of the copy; the first is looked for
// up to column firstEnd. A missing end takes the given default.
void quarterRun(const Joining& J, int L, int row, int firstEnd, int defaultFirst, int defaultLast, int& first,
                int& last) {
    const int minX = J.st.minX[L], maxX = J.st.maxX[L];
    const int* px = J.work + static_cast<size_t>(row) * J.W;
    first = defaultFirst;
    for (int x = minX; x <= firstEnd; ++x)
        if (px[x] == L) {
            first = x;
            break;
        }
    last = defaultLast;
    for (int x = maxX; x >= minX; --x)
        if (px[x] == L) {
            last = x;
            break;
        }
}

int quarterRow(const LabelStats& st, int L, Side side) {
    const int minY = st.minY[L], maxY = st.maxY[L];
    return side == Side::Upper ? minY + (maxY - minY) / 4 : maxY - (maxY - minY) / 4;
}

enum class Action { NextPixel, AbandonRow, Stop };

// What a search does at one pixel of label v. On Stop, `kind` is the kind
// found, or -1 when the side keeps the kind that it recorded before.
struct Verdict {
    Action action;
    int kind;
};

Verdict judgeTallPixel(const Joining& J, int L, const TallReach& t, Pass pass, Side side, int r, int s, int v) {
    const LabelStats& st = J.st;
    const int w = st.width[L], h = st.height[L], A = st.area[L];
    const int minY = st.minY[L], maxY = st.maxY[L];
    const int mrw = st.shapes[L].meanRowWidth;
    const int Av = st.area[v];
    const int mrwV = st.shapes[v].meanRowWidth, mchV = st.shapes[v].meanColumnHeight;
    const bool classify = pass == Pass::Classify;
    const bool upper = side == Side::Upper;

    const int span = upper ? maxY - st.minY[v] : st.maxY[v] - minY;
    const int beyond = upper ? minY - r : r - maxY;
    const bool rowOK = (h > 30 && 10 * h > 35 * (beyond + 1)) || (h <= 30 && 10 * h >= 30 * beyond);
    const bool rowOK1 = 10 * h > 35 * (beyond + 1) || h <= 30;
    const bool fat = 10 * mrwV >= 20 * mrw && 10 * mchV >= 20 * mrw;
    const bool dense = 1024 * A > 800 * st.minFill[L];
    const bool similar = J.isCandidate[v] == 1 && 10 * A < 35 * Av && 10 * Av < 35 * A;
    const bool midSize = 100 * Av > 135 * A && 10 * Av < 35 * A;
    const bool large = 35 * A <= 10 * Av && 10 * Av < 60 * A;
    const int tol = classify ? (16 * mrw) / 8 : (14 * mrw) / 8;
    const bool wideNear = upper ? minY - st.minY[v] < tol : st.maxY[v] - maxY < tol;
    const bool spanFits = (classify && upper) || 10 * span < 25 * h;
    const bool tallTest = 10 * mrw < 17 * mrwV &&
                          10 * mrwV < 17 * mrw &&
                          rowOK1 &&
                          10 * span < 88 * mrw &&
                          spanFits;
    const int gapLimit = classify ? ((t.q / 2 + 4) * w) / 8 : ((t.q / 2 + 4) * w + 4) / 8;

    const Verdict next{Action::NextPixel, 0};
    const Verdict abandon{Action::AbandonRow, 0};
    const Verdict fragment{Action::Stop, KIND_FRAGMENT};

    if (similar && J.candidateKind[v] == KIND_WIDE) {
        if (wideNear) return {Action::Stop, KIND_WIDE};
    } else if (similar && J.candidateKind[v] == KIND_TALL) {
        if (!classify) return {Action::Stop, tallTest ? KIND_TALL : -1};
        if (tallTest) return {Action::Stop, KIND_TALL};
    }

    if (midSize) {
        if (classify && upper) {
            if (!dense ||
                fat)
                return next;
            if (s >= gapLimit ||
                !rowOK1 ||
                10 * span >= 28 * h ||
                10 * span >= 88 * mrw)
                return abandon;
        } else if (classify) {
            if (!dense ||
                !rowOK ||
                10 * span >= 28 * h ||
                10 * span >= 88 * mrw ||
                fat)
                return next;
        } else if (upper) {
            if (!dense ||
                10 * span >= 25 * h ||
                !rowOK ||
                fat ||
                s >= gapLimit ||
                10 * span >= 88 * mrw)
                return next;
        } else {
            if (!dense ||
                10 * span >= 25 * h ||
                10 * span >= 88 * mrw ||
                !rowOK ||
                fat)
                return next;
        }
        return fragment;
    }
    if (large) {
        if (classify && upper) {
            if (!dense) return next;
            if (s >= w ||
                !rowOK1 ||
                10 * span >= 28 * h ||
                10 * span >= 88 * mrw)
                return abandon;
        } else if (classify) {
            if (!dense ||
                s >= gapLimit ||
                !rowOK ||
                10 * span >= 28 * h ||
                10 * span >= 88 * mrw)
                return next;
        } else if (upper) {
            if (!dense ||
                !rowOK ||
                10 * span >= 28 * h ||
                10 * span >= 88 * mrw ||
                s >= w)
                return next;
        } else {
            if (!dense ||
                10 * span >= 28 * h ||
                10 * span >= 88 * mrw ||
                !rowOK ||
                s >= w)
                return next;
        }
        return fragment;
    }
    return next;
}

// Where a search of one side stopped: the pixel, its label, the step.
struct Hit {
    bool found = false;
    int r = 0, c = 0, v = 0, s = 0;
    int kind = 0;
};

// Walks the rows of one side outwards from the start row, each row from cL
// to cR in the copy, until a pixel stops the search.
Hit searchTallSide(const Joining& J, int L, const TallReach& t, Pass pass, Side side, int cL, int cR) {
    const bool upper = side == Side::Upper;
    const int start = upper ? t.startUp : t.startDown;
    const int limit = upper ? t.upLimit : t.downLimit;
    if (upper ? start < limit : limit < start) return {};
    const int step = upper ? -1 : 1;
    for (int s = 0, r = start; upper ? r >= limit : r <= limit; ++s, r += step) {
        const int* row = J.work + static_cast<size_t>(r) * J.W;
        for (int c = cL; c <= cR; ++c) {
            const int v = row[c];
            if (v == L) continue;
            const Verdict vd = judgeTallPixel(J, L, t, pass, side, r, s, v);
            if (vd.action == Action::NextPixel) continue;
            if (vd.action == Action::AbandonRow) break;
            Hit hit;
            hit.found = true;
            hit.r = r;
            hit.c = c;
            hit.v = v;
            hit.s = s;
            hit.kind = vd.kind;
            return hit;
        }
    }
    return {};
}

// Column range of a side's search: the stroke's own run on the side's
// quarter row when the stroke is narrow, else the whole box.
void searchColumns(const Joining& J, int L, const TallReach& t, Side side, int& cL, int& cR) {
    const int minX = J.st.minX[L], maxX = J.st.maxX[L];
    cL = minX;
    cR = maxX;
    if (!t.narrow) return;
    quarterRun(J, L, quarterRow(J.st, L, side), maxX, minX, maxX, cL, cR);
}

void classifyTall(Joining& J, int L) {
    const TallReach t = tallReachOf(J.st, L, J.H, Pass::Classify);
    int cL, cR;
    searchColumns(J, L, t, Side::Upper, cL, cR);
    const Hit up = searchTallSide(J, L, t, Pass::Classify, Side::Upper, cL, cR);
    if (up.found) {
        J.upperKind[L] = up.kind;
        J.upperDistance[L] = up.s + 1;
    }
    searchColumns(J, L, t, Side::Lower, cL, cR);
    const Hit down = searchTallSide(J, L, t, Pass::Classify, Side::Lower, cL, cR);
    if (down.found) {
        J.lowerKind[L] = down.kind;
        J.lowerDistance[L] = down.s + 1;
    }
    // Between two tall partners only the nearer one is joined.
    if (J.upperKind[L] == KIND_TALL && J.lowerKind[L] == KIND_TALL) {
        if (J.upperDistance[L] > J.lowerDistance[L])
            J.upperDistance[L] = -1;
        else if (J.lowerDistance[L] > J.upperDistance[L])
            J.lowerDistance[L] = -1;
    }
}

// A tall stroke meets a horizontal bar at one of the bar's ends, as a
// vertical segment meets a horizontal one; a pixel further inside the bar
// is not a joint of the digit.
bool meetsWideEnd(const LabelStats& st, int v, int c, int u) {
    return nearEnd(c, st.minX[v], st.maxX[v], 12 * u);
}

void joinTallSide(Joining& J, int L, const TallReach& t, Side side) {
    const LabelStats& st = J.st;
    const int minX = st.minX[L], maxX = st.maxX[L], minY = st.minY[L], maxY = st.maxY[L];
    const bool upper = side == Side::Upper;

    int cL, cR;
    searchColumns(J, L, t, side, cL, cR);
    const Hit hit = searchTallSide(J, L, t, Pass::Join, side, cL, cR);
    if (!hit.found) return;
    int& kind = upper ? J.upperKind[L] : J.lowerKind[L];
    int& distance = upper ? J.upperDistance[L] : J.lowerDistance[L];
    if (hit.kind >= 0) kind = hit.kind;
    if (distance < 0) return;
    distance = hit.s + 1;
    if (kind == KIND_NONE) return;

    int y0, y1;
    if (upper) {
        y0 = std::min(minY, t.upLimit < hit.r - t.u ? hit.r - t.u - 1 : t.upLimit);
        y1 = t.startUp;
    } else {
        y0 = t.startDown;
        y1 = std::max(maxY, hit.r + t.u < t.downLimit ? hit.r + t.u + 1 : t.downLimit);
    }
    if (y0 > y1) return;

    // The run is looked up again for the painting; on the lower side its
    // first end is looked for only left of maxX.
    int qL, qR;
    if (upper)
        quarterRun(J, L, quarterRow(st, L, side), maxX, cL, cR, qL, qR);
    else
        quarterRun(J, L, quarterRow(st, L, side), maxX - 1, minX, maxX, qL, qR);
    if (t.narrow) {
        cL = qL;
        cR = qR;
    } else {
        cL = minX;
        cR = maxX;
    }

    const int v = hit.v;
    int x0, x1;
    if (kind == KIND_WIDE) {
        if (!meetsWideEnd(st, v, hit.c, t.u)) return;
        if (st.maxX[v] < maxX) {
            x0 = cL;
            x1 = qR;
        } else if (st.minX[v] <= minX) {
            x0 = cL;
            x1 = cR;
        } else {
            x0 = qL;
            x1 = cR;
        }
    } else if (kind == KIND_TALL) {
        if (!nearEnd(hit.r, st.minY[v], st.maxY[v], 12 * t.u)) return;
        if (maxY - minY <= 4) {
            x0 = cL;
            x1 = cR;
        } else {
            x0 = qL;
            x1 = qR;
        }
    } else {
        x0 = cL;
        x1 = cR;
    }
    paintRect(J, x0, x1, y0, y1, L);
}

void joinTall(Joining& J, int L) {
    const TallReach t = tallReachOf(J.st, L, J.H, Pass::Join);
    joinTallSide(J, L, t, Side::Upper);
    joinTallSide(J, L, t, Side::Lower);
}

}  // namespace

extern "C" int label_area_to_arrayFixDisconnected(int* labels, int W, int H, int n, int mode) try {
    return quiln::joinStrokes(labels, W, H, n, mode, nullptr);
} catch (...) {
    quiln::markAllocationFailed();  // out of memory, the image maybe half done: the frame path gives up the call
    return 0;
}

int quiln::joinStrokes(int* labels, int W, int H, int n, int mode, const LabelBoxes* boxes) {
    if (n <= 0 || W <= 0 || H <= 0) return 0;
    // Without statistics nothing is joined; the image stays as it is.
    LabelStats st(n);
    if (!st.ok() || !st.fillSolid(labels, W, H, boxes)) return 0;

    const int refHeight = secondOrThirdLargest(st.height, n);
    const int refArea = secondOrThirdLargest(st.area, n);

    const size_t entries = static_cast<size_t>(n) + 1;
    std::vector<Paint> paints;
    Joining J{labels, paints, W, H, st, std::vector<int>(entries, 0), std::vector<int>(entries, 0),
              std::vector<int>(entries, KIND_NONE), std::vector<int>(entries, KIND_NONE),
              std::vector<int>(entries, kNoPartner), std::vector<int>(entries, kNoPartner)};

    for (int L = 1; L <= n; ++L) {
        const int kind = candidateKindOf(st, L, refHeight, refArea, mode);
        if (kind == KIND_NONE) continue;
        J.isCandidate[L] = 1;
        J.candidateKind[L] = kind;
    }

    for (int L = 1; L <= n; ++L)
        if (J.candidateKind[L] == KIND_TALL) classifyTall(J, L);

    for (int L = 1; L <= n; ++L) {
        if (J.candidateKind[L] == KIND_WIDE) {
            joinWideLeft(J, L);
            joinWideRight(J, L);
        } else if (J.candidateKind[L] == KIND_TALL) {
            joinTall(J, L);
        }
    }
    // Every search read the image as it came in; the paintings now go on
    // in the order they were decided.
    for (const Paint& p : paints) applyPaint(labels, W, p);
    return refHeight;
}
