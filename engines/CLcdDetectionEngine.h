// Finds the display panel inside the turned region of interest from the
// bands of long, sharp grey-level edges that its frame leaves.
#pragma once

#include "image/myMat.h"

class CLcdDetectionEngine {
public:
    CLcdDetectionEngine() {}
    ~CLcdDetectionEngine() {}

    // Writes the panel rectangle {x, y, width, height} of the one-channel
    // image `gray` (row stride cols) into `display`; `gray` is only read.
    // Always returns 0; the rectangle always lies inside `gray` and never
    // holds its last column or row.
    int runLcdDetection(myMat gray, myRect_<int>& display);
};
