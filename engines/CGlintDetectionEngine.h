// Finds glare spots: areas of the panel where the grey level saturates.
#pragma once

#include <vector>

#include "image/myMat.h"

class CGlintDetectionEngine {
public:
    CGlintDetectionEngine() {}
    ~CGlintDetectionEngine() {}

    // Labels the spots of grey above 250 in `gray` (after closing small gaps)
    // into `labels` (W x H ints, caller-owned, every pixel written) and
    // appends per spot, in label order, its box shrunk by `shrink` of its
    // extent, its fill percentage of the box and its size class (0 under 300
    // pixels, 1 up to 10000, 2 above). A `polarity` of 0 grows the spots one
    // pixel more. Returns -1 for an image without pixels (nothing written),
    // else 0.
    int runGlintDetection(myMat gray, std::vector<myRect_<int>>& glintRects, std::vector<float>& glintFills,
                          std::vector<int>& glintClasses, double shrink, int* labels, int polarity);
};
