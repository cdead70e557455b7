// Binarisation engine: cuts the digit area out of the display panel, checks
// that the ink of a crop lies on the expected side of the grey levels, and
// tells dark digits from light ones before any reading is tried.
#pragma once

#include <vector>

#include "engines/CC.h"
#include "engines/segment_digit.h"
#include "image/myMat.h"

class CBinarizationEngine {
public:
    CBinarizationEngine();
    ~CBinarizationEngine();

    // QV_segmentDigit on the same buffers; a result without pixels, rows or
    // columns becomes a new 1 x 1 image.
    myMat runBinarization(myMat gray, myMat binary, int& offsetX, int& offsetY, std::vector<CC>& ccs, int& ccCount,
                          int mode);
    // checkColor_confidence as 1 (true) or 0 (false).
    int runBinarization_CheckColor_confidence(myMat gray, myMat mask, int x, int y, int polarity);
    // PolarityCheck of the panel: 0 dark digits, 1 light digits, -1 undecided.
    int runBinarization_detectColor(myMat gray);
};

// True when strictly more than half of the ink pixels (0) of `mask` lie on
// the expected side of a threshold taken from the extremes of the grey
// rectangle (x, y, mask.cols, mask.rows) of `gray`: below (3 (max + min)) / 4
// for polarity 0 (dark ink), above (max + min) / 4 for polarity 1 (bright
// ink). Any other polarity, or a mask without ink, gives false. The
// rectangle must lie inside `gray`; neither image is written.
bool checkColor_confidence(myMat gray, myMat mask, int x, int y, int polarity);

// Polarity of the digits from line-filter votes on a half-size copy of the
// panel: 0 when dark strokes on light outvote light strokes on dark, 1 for
// the reverse, -1 on a tie (no strong response at all included). A panel
// under 2 x 2, whose half-size copy would be empty, is undecided (-1).
// The answer does not depend on how many threads the runtime grants.
int PolarityCheck(myMat gray);

// Integral image of an 8-bit one-channel image: integral[y * cols + x] is the
// sum of the pixels in columns 0..x and rows 0..y. `integral` holds
// rows x cols int32; an image without rows or columns writes nothing.
// Entries are kept modulo 2^32 (read as two's complement): they are exact
// up to 2^31 - 1, about 8.4 million white pixels, and beyond that every
// region sum taken from them (getRegionSum) is still exact while the
// region's own sum fits in int.
void GetIntegral(myMat image, int* integral);

// Sum of the pixels in columns x0..x1 and rows y0..y1 (both inclusive) from
// an integral image with row stride `stride`; the terms at column x0 - 1 or
// row y0 - 1 count as 0 where those fall below 0. x1 and y1 must be >= 0.
// Computed modulo 2^32: exact whenever the region's sum fits in int.
int getRegionSum(const int* integral, int x0, int y0, int x1, int y1, int stride);

// The polarity filters' strip test (float)num / (float)den < 0.5, where a
// zero divisor is never below, for 0 <= num, den < 2^24: exactly 2 num < den.
// (Both convert exactly; 2 num < den leaves num / den at least 1 / (2 den)
// >= 2^-25 below 0.5, more than the half unit, 2^-26, by which rounding
// could reach 0.5, and 2 num >= den keeps the quotient at 0.5 or above.)
inline bool quotientBelowHalfExact(int num, int den) { return 2 * num < den; }

// Line-filter widths for a half-size width `halfWidth`: (int)(0.1f w), then
// each (int)(0.8f s) of the last while it stays above 9.
std::vector<int> polarityScales(int halfWidth);
