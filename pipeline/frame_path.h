// The whole reading of one frame, from the copied grey frame to the result
// entries and the glare boxes that the native method hands to Java.
#pragma once

#include <vector>

#include "image/myMat.h"
#include "pipeline/result_entries.h"

struct FrameResult {
    ResultEntries entries;
    std::vector<myRect_<int>> glints;  // in the resized panel
};

// Whether the region, its width and height (bottom - top + 2) rounded down to
// multiples of 4, is at least 4 x 4 and lies inside a width x height frame.
bool regionFits(int width, int height, int left, int top, int right, int bottom);

// That region of the frame, for arguments that regionFits accepts.
myRect_<int> regionRect(int left, int top, int right, int bottom);

// Reads `frame` (dense, 8-bit grey) in the region; the caller checks the
// region with regionFits first. A panel too small to resize gives no entries.
// Returns false, with `out` empty, when memory ran out: the frame was not
// read. No exception leaves it. The calling thread's failure mark (see
// image/allocation.h) is left as the caller had it.
bool readFrame(myMat frame, int left, int top, int right, int bottom, int mode, FrameResult& out);

class FrameObserver;
// The same, reporting every stage to `observer` (null: none).
bool readFrame(myMat frame, int left, int top, int right, int bottom, int mode, FrameResult& out,
               FrameObserver* observer);
