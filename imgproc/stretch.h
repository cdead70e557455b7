// Whether the panel should be resampled before the digit area is extracted:
// squat digits are made taller, slender ones wider.
#pragma once

extern "C" {

// Reads `labels` (W x H, row stride W, labels 0..n, some numbers possibly
// without pixels) and changes nothing in it. Sets *newWidth = W and
// *newHeight = H, then returns 1 when the image should be resampled, with
// exactly one of them replaced by a larger multiple of 4 (more than 3 above
// the old size); returns 0 with both left at W and H otherwise.
int label_area_to_arrayWhenStretch(const int* labels, int W, int H, int n, int* newWidth, int* newHeight);

}  // extern "C"
