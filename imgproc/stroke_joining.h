// Joins the segments of seven-segment digits that the binarisation broke
// apart, by painting the gap between a segment-shaped label and the piece
// that continues it.
#pragma once

extern "C" {

// `labels` is a W x H label image (row stride W, labels 0..n). Labels shaped
// like one horizontal bar (wide) or one vertical bar (tall) look left and
// right, or up and down, for their partner in a copy of the image as it came
// in, and paint the rectangle between the two with their own number into
// `labels`. Pixels are only ever overwritten with a candidate's number,
// never cleared; nothing is renumbered. mode 0, 1 or 2 selects the candidate
// rules (the stage of the extraction). Returns the reference height of the
// labels: the second or third largest height, or with at most two labels
// the largest. Returns 0 and changes nothing when n <= 0, the image is
// empty or the statistics cannot be allocated.
int label_area_to_arrayFixDisconnected(int* labels, int W, int H, int n, int mode);

}  // extern "C"

struct LabelBoxes;

namespace quiln {

// label_area_to_arrayFixDisconnected with the boxes of a fresh labelling of
// `labels` at hand (or nullptr when the image is no longer as labelled).
int joinStrokes(int* labels, int W, int H, int n, int mode, const LabelBoxes* boxes);

}  // namespace quiln
