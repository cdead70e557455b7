// Last component filter of the digit-area extraction: keeps the components
// that can be digit strokes and hands back every label's box and verdict.
#pragma once

extern "C" {

// Reads and changes `labels` (W x H label image, row stride W, labels 0..n):
// the pixels of every rejected label are set to 0, all others stay; labels
// are not renumbered. minX, minY, maxX, maxY and keep are caller arrays of
// n + 1 entries: they receive the inclusive box of every label (rejected
// ones too, entry 0 the empty starting box W - 1, H - 1, 0, 0) and its keep
// flag (1 kept, 0 rejected, keep[0] = 0). mode 0 and 1 enable their own
// exceptions; mode 1 also removes small components that are not upright
// strokes; any other mode has no exception.
void label_area_to_arrayRectangle(int* labels, int W, int H, int n, int* minX, int* minY, int* maxX, int* maxY,
                                  int* keep, int mode);

}  // extern "C"

struct LabelBoxes;

namespace quiln {

// label_area_to_arrayRectangle for a caller with the boxes of a fresh
// labelling (`boxes`, or nullptr) that wants the byte image of what is left
// (`mask`: 255 where a label remains, else 0; or nullptr).
void rectangleFilter(int* labels, int W, int H, int n, int* minX, int* minY, int* maxX, int* maxY, int* keep,
                     int mode, const LabelBoxes* boxes, unsigned char* mask);

}  // namespace quiln
