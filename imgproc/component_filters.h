// Component filters of the digit-area extraction: each judges every label of
// a label image by its size, box, fill and stroke statistics and zeroes the
// labels that cannot be digit strokes. Labels are never renumbered, so some
// numbers of 1..n may be missing from the image afterwards.
#pragma once

#include <vector>

extern "C" {

// First filter, on a fresh labelling of a full-size binarisation. Reads
// `labels` (W x H, row stride W, labels 0..n, every label present) and
// `gray` (W x H bytes, the image that was binarised, read only). Rejected
// labels become 0, except pixels that are re-attached to a wide or tall
// kept component in the right part of the image, which take its number;
// every other pixel is unchanged. mode 0 adds the density-bar rules.
void label_area_to_array(int* labels, int W, int H, int n, int mode, const unsigned char* gray);

// 2nd stage, on the labelling after broken-digit joining (labels may have
// lost pixels, some all of them). Reads and changes `labels` (W x H, labels
// 0..n): rejected labels become 0, others are unchanged. mode 1 also removes
// narrow upright fragments.
void label_area_to_array2nd(int* labels, int W, int H, int n, int mode);

// 3rd stage, on a fresh labelling. Same buffer contract as the 2nd stage;
// mode 0 and any other value select different near-square rules. Returns the
// height of the tallest label before filtering, 0 when n < 1.
int label_area_to_array3nd(int* labels, int W, int H, int n, int mode);

// 4th stage, on a fresh labelling. Same buffer contract. Returns 1 when the
// surviving components are dominated by wide ones (more than two, and more
// than twice as many as the square ones), else 0.
int label_area_to_array4nd(int* labels, int W, int H, int n);

}  // extern "C"

struct LabelBoxes;

namespace quiln {

// The four filters above for the digit-area extraction, which has the
// boxes of a fresh labelling at hand (`boxes`, or nullptr when the image is
// no longer as labelled) and wants the byte image of what is left (`mask`:
// 255 where a label remains, 0 elsewhere, as ConvertIntUcharBinary would
// write it; or nullptr). The label image comes out as from the plain calls.
void firstFilter(int* labels, int W, int H, int n, int mode, const unsigned char* gray, const LabelBoxes* boxes,
                 unsigned char* mask);
void secondFilter(int* labels, int W, int H, int n, int mode, const LabelBoxes* boxes, unsigned char* mask);
int thirdFilter(int* labels, int W, int H, int n, int mode, const LabelBoxes* boxes, unsigned char* mask);
int fourthFilter(int* labels, int W, int H, int n, const LabelBoxes* boxes, unsigned char* mask);

// One scan of the first filter's casing test: in each row y0..y1, from the
// pixel of `label` nearest `start` on the far side (at or left of it for a
// left scan, at or right of it for a right scan) out to the image border.
struct SideScan {
    int label, y0, y1, start;
};
// Sets sideKeep[M] = 0 for every label M > 0 that some scan passes and that
// is not the scan's own label. A row where the scan's label has no such
// pixel is skipped. All scans in one pass over the rows they cross.
void clearBeyondSideScans(const int* labels, int W, int H, int n, const std::vector<SideScan>& leftScans,
                          const std::vector<SideScan>& rightScans, int* sideKeep);

}  // namespace quiln
