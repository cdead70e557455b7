// Digit-area extraction: from the grey display panel to the binary crop of
// the area that holds its digits.
#pragma once

#include <vector>

#include "engines/CC.h"
#include "image/myMat.h"

// Binarises `gray` (W x H, one 8-bit channel, W a multiple of 4), filters
// and joins the components that look like digit strokes and returns the
// union box of the survivors, widened by 6 pixels and rounded up to
// multiples of 4, as a new image with ink 0 on 255.
// - `gray` is contrast-adjusted and smoothed in place (its buffer is shared
//   with the caller).
// - `binary` (caller-created, W x H) receives the first binarisation, ink
//   255 on 0; `ccs` and `ccCount` the boxes of its components. Both are
//   written on every call and describe the panel at its size on entry.
// - `offsetX`, `offsetY` receive the crop's top-left corner in `gray`; they
//   are written only when a crop is made.
// - No component left: a new 1 x 1 image. So also for a W that is not a
//   multiple of 4, with `binary` cleared and no components.
// - Out of memory: throws std::bad_alloc, or returns with the calling
//   thread's failure mark set (see image/allocation.h); a mark that an
//   earlier call left does not end this one.
myMat QV_segmentDigit(myMat gray, myMat binary, int& offsetX, int& offsetY, std::vector<CC>& ccs, int& ccCount,
                      int mode);

// Crop box from the verdict of the last component filter: the union of the
// boxes of the labels 1..n with keep[L] = 1, widened by 6 pixels, its sides
// rounded up to multiples of 4 and moved back inside the W x H image where
// the rounding leaves it (a side stops at the image's edge when the image
// is too small). No kept label: the whole image. The arrays hold n + 1
// entries with inclusive boxes.
myRect_<int> digitAreaBox(const int* minX, const int* minY, const int* maxX, const int* maxY, const int* keep, int n,
                          int W, int H);
