// The label statistics every component filter shares: per-call measures of
// all labels, the reference size, the size gate, and the removal of rejected
// labels without renumbering.
// Internal to the library; the filters themselves are the exported routines.
#pragma once

#include <memory>

#include "imgproc/labeling.h"

// Statistics of labels 0..n of one label image, n + 1 zeroed entries per
// array, entry 0 belonging to the background. The arrays live as long as the
// object. When the allocation fails ok() is false, every pointer is null and
// the fill calls do nothing; a filter then returns without touching its image.
struct LabelStats {
    explicit LabelStats(int n);
    ~LabelStats();
    LabelStats(const LabelStats&) = delete;
    LabelStats& operator=(const LabelStats&) = delete;

    bool ok() const { return storage_ != nullptr; }

    // Boxes, areas, densities, keep flags, fills and shapes by
    // label_area_to_parametersSolid. Returns false (and leaves the arrays as
    // they were) when its scratch arrays could not be allocated.
    // With `boxes` (of this label image, from its labelling) the boxes and
    // areas are taken from there rather than measured again.
    bool fillSolid(const int* labels, int W, int H, const LabelBoxes* boxes = nullptr);
    // The same, but the boxes and keep flags go to the caller's arrays of
    // n + 1 entries, which from then on stand in for this object's own.
    bool fillSolid(const int* labels, int W, int H, int* callerMinX, int* callerMinY, int* callerMaxX,
                   int* callerMaxY, int* callerKeep, const LabelBoxes* boxes = nullptr);
    // hasNeighbour from the boxes and keep flags already filled.
    void fillNeighbour(const int* labels, int W, int H);

    // Sets to 0 every pixel whose label L > 0 has keep[L] == 0; the others
    // keep their numbers. `labels` is W x H, every value in 0..n.
    // With `mask`, also writes the W x H byte image of what is left: 255
    // where a label remains, 0 elsewhere (ConvertIntUcharBinary of the
    // result), in the same sweep.
    void removeRejected(int* labels, int W, int H, unsigned char* mask = nullptr) const;

    int n;
    int* minX = nullptr;
    int* minY = nullptr;
    int* maxX = nullptr;
    int* maxY = nullptr;
    int* width = nullptr;
    int* height = nullptr;
    int* area = nullptr;
    int* density = nullptr;
    int* keep = nullptr;
    int* minFill = nullptr;
    int* maxFill = nullptr;
    int* rowsSmaller = nullptr;
    int* hasNeighbour = nullptr;
    LabelShape* shapes = nullptr;

private:
    int* storage_ = nullptr;
    LabelShape* shapeStorage_ = nullptr;
};

// The measures of one label under the short names the filter rules use.
// A column's height (a row's width) is the span from the label's first to its
// last pixel in that box column (row), gaps included.
//   A           pixel count
//   w, h        box width and height
//   d           density: A per 1024 pixels of the box (A * 1024 / (w * h))
//   minF, maxF  the smaller and the larger of the sum of column heights and
//               the sum of row widths
//   mch, mrw    mean column height, mean row width (middle third of the box)
//   xch, xrw    largest column height, largest row width (whole box)
//   sch, srw    deviation of the column heights, of the row widths (middle third)
//   minX..maxY  the box, both ends included
struct LabelMeasures {
    int A, w, h, d, minF, maxF;
    int mch, mrw, xch, xrw, sch, srw;
    int minX, minY, maxX, maxY;
};

// Label L's measures from filled statistics, with its box from the given
// arrays (the caller's, when the statistics filled those).
LabelMeasures measuresOf(const LabelStats& st, int L, const int* minX, const int* minY, const int* maxX,
                         const int* maxY);
// The same with the box from the statistics themselves.
inline LabelMeasures measuresOf(const LabelStats& st, int L) {
    return measuresOf(st, L, st.minX, st.minY, st.maxX, st.maxY);
}

// The reference size of the labels 1..n: the second largest of values[0..n]
// (n + 1 entries), or the third when the second stands well above it. The
// largest is left out because it is often an outlier (the background count
// among areas, a frame among heights); with one or two labels it is taken.
int secondOrThirdLargest(const int* values, int n);

// Size gate: a filter that applies it rejects a label whose area is not
// greater than this. The 3rd-stage filter uses 6 in place of 9.
int filterMinArea(int W, int H, bool thirdStage);
