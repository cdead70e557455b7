#include "pipeline/result_choice.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Counts {
    int n;    // digits
    int u;    // unreadable digits
    int L;    // lines
    float r;  // unreadable ratio, single precision; only formed when n != 0
};

Counts countsOf(const ResultSet& s) {
    Counts c{s.digitCount, s.unreadableCount, static_cast<int>(s.numbers.size()), 0.0f};
    if (c.n != 0) c.r = static_cast<float>(c.u) / static_cast<float>(c.n);
    return c;
}

// A set with fewer than three lines yields to one with three or more only
// on a good enough unreadable ratio (the float ratio widened to double).
WhichSet leanToA(const Counts& A, const Counts& B, int mode) {
    if (mode == 0 && A.L < 3 && B.L >= 3) return static_cast<double>(B.r) < 0.3 ? WhichSet::B : WhichSet::A;
    return WhichSet::A;
}

WhichSet leanToB(const Counts& A, const Counts& B, int mode) {
    if (mode == 0 && B.L < 3 && A.L >= 3) return static_cast<double>(A.r) >= 0.3 ? WhichSet::B : WhichSet::A;
    return WhichSet::B;
}

int lineHeight(const ResultSet& s, size_t l) { return s.bottomRights[l][0].y - s.topLefts[l][0].y; }

void eraseLine(ResultSet& s, size_t l) {
    s.numbers.erase(s.numbers.begin() + l);
    s.reliabilities.erase(s.reliabilities.begin() + l);
    s.topLefts.erase(s.topLefts.begin() + l);
    s.bottomRights.erase(s.bottomRights.begin() + l);
}

void keepOnlyLine(ResultSet& s, size_t l) {
    s.numbers = {s.numbers[l]};
    s.reliabilities = {s.reliabilities[l]};
    s.topLefts = {s.topLefts[l]};
    s.bottomRights = {s.bottomRights[l]};
}

void swapLines(ResultSet& s, size_t a, size_t b) {
    std::swap(s.numbers[a], s.numbers[b]);
    std::swap(s.reliabilities[a], s.reliabilities[b]);
    std::swap(s.topLefts[a], s.topLefts[b]);
    std::swap(s.bottomRights[a], s.bottomRights[b]);
}

// Line 1 starting wholly left of lines 0 and 2 is the line printed below them.
void swapTest(ResultSet& s) {
    const int x0 = s.topLefts[0][0].x;
    const int x2 = s.topLefts[2][0].x;
    const int left1 = s.topLefts[1][0].x;
    const int right1 = s.bottomRights[1][0].x;
    if (x0 > left1 && x2 > left1 && x0 > right1 && x2 > right1) swapLines(s, 1, 2);
}

void leadingSevenToOne(std::string& text) {
    if (text.size() == 3 && text[0] == '7') text[0] = '1';
}

}  // namespace

WhichSet chooseResultSet(const ResultSet& a, const ResultSet& b, int mode) {
    const Counts A = countsOf(a), B = countsOf(b);
    if (A.n == 0) return B.n != 0 ? WhichSet::B : WhichSet::A;
    if (B.n == 0) return WhichSet::A;
    if (A.u == 0 && B.u == 0 && A.n > B.n) {
        if (mode == 1) return A.L >= 2 ? WhichSet::B : WhichSet::A;
        return WhichSet::A;
    }
    if (A.u == 0 && B.u == 0 && A.n < B.n) {
        if (mode == 1) return B.L <= 1 ? WhichSet::B : WhichSet::A;
        return WhichSet::B;
    }
    if (A.u == B.u) return A.n >= B.n ? WhichSet::A : WhichSet::B;
    if (A.n > 2 * B.n) {
        if (std::abs(A.u - B.u) <= 1) return WhichSet::A;
        return A.r > B.r && B.n != 1 ? leanToB(A, B, mode) : leanToA(A, B, mode);
    }
    if (B.n > 2 * A.n) {
        if (std::abs(A.u - B.u) <= 1) return WhichSet::B;
        return A.r > B.r ? leanToB(A, B, mode) : leanToA(A, B, mode);
    }
    return A.r > B.r ? leanToB(A, B, mode) : leanToA(A, B, mode);
}

TextBox textBox(const ResultSet& s) {
    return TextBox{s.offsetX, s.offsetY, s.offsetX + s.binarizedOut.cols, s.offsetY + s.binarizedOut.rows};
}

void arrangeLines(ResultSet& s, WhichSet which, int mode) {
    const size_t L = s.numbers.size();
    if (mode == 1) {
        if (L < 2) return;
        size_t best = 0;
        int bestHeight = -100;
        for (size_t l = 0; l < L; ++l) {
            if (lineHeight(s, l) > bestHeight) {
                bestHeight = lineHeight(s, l);
                best = l;
            }
        }
        keepOnlyLine(s, best);
        return;
    }
    if (mode != 0 || L < 3 || L > 5) return;

    // An unreadable digit in the first line makes its height trustworthy as it is.
    const float heightFactor = s.numbers[0].find('-') != std::string::npos ? 1.0f : 1.05f;
    const int h0 = lineHeight(s, 0);
    const int h0Scaled = static_cast<int>(static_cast<float>(h0) * heightFactor);

    if (L == 4) {
        const int h1 = lineHeight(s, 1), h2 = lineHeight(s, 2), h3 = lineHeight(s, 3);
        const double low = which == WhichSet::A ? 0.8 : 0.9;
        const double high = which == WhichSet::A ? 1.25 : 1.1;
        const bool eraseFirst = static_cast<double>(h0Scaled) <= low * h1 || static_cast<double>(h0Scaled) >= high * h1;
        if (eraseFirst) {
            eraseLine(s, 0);
        } else {
            const bool similar = 0.9 * h3 < h2 && h2 < 1.1 * h3;
            eraseLine(s, similar || h2 <= h3 ? 2 : 3);
        }
        swapTest(s);
    } else if (L == 5) {
        // Running selection of the two lowest lines; only the first
        // comparison uses the scaled height of line 0.
        const int h1 = lineHeight(s, 1);
        size_t lowest = 1, second = 0;
        if (h0Scaled < h1) {
            lowest = 0;
            second = 1;
        }
        for (size_t k = 2; k < 5; ++k) {
            const int hk = lineHeight(s, k);
            const int hLowest = lineHeight(s, lowest), hSecond = lineHeight(s, second);
            if (which == WhichSet::A) {
                if (hk <= hLowest) {
                    second = lowest;
                    lowest = k;
                } else if (hk < hSecond) {
                    second = k;
                }
            } else {
                if (hk < hLowest) {
                    second = lowest;
                    lowest = k;
                } else if (hLowest < hk && hk < hSecond) {
                    second = k;
                }
            }
        }
        // Erase the later line first so the earlier index still names its line.
        eraseLine(s, std::max(lowest, second));
        eraseLine(s, std::min(lowest, second));
    } else {
        swapTest(s);
    }

    if (s.numbers.size() == 3) {
        leadingSevenToOne(s.numbers[0]);
        leadingSevenToOne(s.numbers[2]);
    }
}
