// Bounding box of one connected component, inclusive on both ends; the
// initial values make any first pixel widen it.
#pragma once

#include <vector>

struct CC {
    int xmin = 10000;
    int xmax = -10000;
    int ymin = 10000;
    int ymax = -10000;
};

// Replaces `ccs` by n records, record L - 1 the box of label L of the W x H
// label image; a label without pixels keeps the starting record.
void fillCCs(const int* labels, int W, int H, int n, std::vector<CC>& ccs);

struct LabelBoxes;
// The same records from the boxes a labelling measured (every label of a
// fresh labelling has pixels, so each gets its box).
void fillCCs(const LabelBoxes& boxes, std::vector<CC>& ccs);
