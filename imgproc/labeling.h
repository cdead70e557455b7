// Connected-component labelling of binary buffers and per-label statistics.
// Buffers are row-major with row stride W; label images hold one int32 per
// pixel, 0 for background and 1..n for components.
#pragma once

#include <cstddef>
#include <vector>

// Six extents of one label measured over its box (see label_area_to_parametersSolid).
struct LabelShape {
    int meanColumnHeight;
    int meanRowWidth;
    int maxColumnHeight;
    int maxRowWidth;
    int stdColumnHeight;
    int stdRowWidth;
};

extern "C" {

// Root of `index` in the labelling's parent forest (no path compression).
int find(int* parent, int index);
// Labels the non-zero pixels of `binary` (conn 8, any other value 4) into
// `labels`; returns the number of components, 0 if the parent array could
// not be allocated (labels then untouched).
int bwlabel(const unsigned char* binary, int conn, int* labels, int W, int H);
// Boxes, areas (area[0] = background pixels), densities and keep flags of
// labels 0..n; arrays of n + 1 entries owned by the caller.
void label_area_to_parameters(const int* labels, int W, int H, int n, int* minX, int* minY, int* maxX, int* maxY,
                              int* width, int* height, int* area, int* density, int* keep);
// label_area_to_parameters plus the column/row extent sums and shapes.
void label_area_to_parametersSolid(const int* labels, int W, int H, int n, int* minX, int* minY, int* maxX,
                                   int* maxY, int* width, int* height, int* area, int* density, int* minFill,
                                   int* maxFill, int* rowsSmaller, LabelShape* shapes, int* keep);
// hasNeighbour[i] = 1 when some other label's box meets label i's widened box.
void label_area_to_parametersNeighbor(const int* labels, int W, int H, int n, const int* minX, const int* minY,
                                      const int* maxX, const int* maxY, const int* width, const int* height,
                                      const int* keep, int* hasNeighbour);
// Quicksort step: places the middle element and returns its final index.
int partition(int* values, int lo, int hi);
// Sorts values[lo..hi] (inclusive) ascending in place.
void quickSort(int* values, int lo, int hi);

}  // extern "C"

// Boxes and pixel counts of the labels 1..n of a fresh labelling, as
// label_area_to_parameters measures them on the label image (inclusive
// boxes; area[0] the background pixels); n + 1 entries each.
struct LabelBoxes {
    int n = -1;
    std::vector<int> minX, minY, maxX, maxY, area;
};

// label_area_to_parametersSolid, with the boxes and areas taken from
// `boxes` (of this very label image) instead of a sweep over it when given.
// Returns false, having written nothing, when its scratch arrays could not
// be allocated.
bool labelParametersSolid(const int* labels, int W, int H, int n, const LabelBoxes* boxes, int* minX, int* minY,
                          int* maxX, int* maxY, int* width, int* height, int* area, int* density, int* minFill,
                          int* maxFill, int* rowsSmaller, LabelShape* shapes, int* keep);

// 4-connected labelling for a caller that labels many images of up to one
// size in a row: the parent forest and the run rows are allocated once (on
// the first use) and reused, so each labelling only touches the entries it
// needs. label4 gives exactly bwlabel(binary, 4, labels, W, H) and writes
// all W x H labels; it throws std::bad_alloc when its arrays cannot be had
// (the calling thread is then also marked, as by every raw allocation).
class LabelScratch {
public:
    LabelScratch() = default;
    LabelScratch(const LabelScratch&) = delete;
    LabelScratch& operator=(const LabelScratch&) = delete;
    ~LabelScratch();
    // With `boxes`, also measures every label's box and pixel count on the way.
    int label4(const unsigned char* binary, int* labels, int W, int H, LabelBoxes* boxes = nullptr);

private:
    void reserve(size_t pixels, int W);
    int* parent_ = nullptr;
    void* runs_ = nullptr;
    size_t pixels_ = 0;
    size_t rowRuns_ = 0;
};
