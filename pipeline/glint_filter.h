// Which glare spots are worth reporting: by where they lie against the text
// area and its widened line boxes, by line count, shape and fill.
#pragma once

#include <vector>

#include "image/myMat.h"
#include "pipeline/result_set.h"

// A widened line box, inclusive, within the panel.
struct GlintLineBox {
    int minX, minY, maxX, maxY;
};

// Pixels of spot k (label k + 1) in b with its upper ends left out.
int spotPixelsInBox(const int* labels, int cols, int k, const GlintLineBox& b);

// spotPixelsInBox for many spots against a few boxes: each box is swept
// once, on the first question about it, counting every spot 0..spots - 1
// at once.
class SpotPixelCounts {
public:
    SpotPixelCounts(const int* labels, int cols, int spots, const std::vector<GlintLineBox>& lines);
    int count(int k, size_t line);

private:
    const int* labels_;
    int cols_, spots_;
    const std::vector<GlintLineBox>& lines_;
    std::vector<std::vector<int>> counts_;
};

// `labels` holds k + 1 on the pixels of spot k (rows x cols, stride cols).
// The corner lists are the chosen set's, before the lines are arranged.
std::vector<myRect_<int>> filterGlints(const std::vector<myRect_<int>>& glintRects,
                                       const std::vector<float>& glintFills, const std::vector<int>& glintClasses,
                                       const int* labels, int polarity, int mode, const TextBox& text,
                                       const std::vector<std::vector<myPoint_<int>>>& topLefts,
                                       const std::vector<std::vector<myPoint_<int>>>& bottomRights, int rows,
                                       int cols);
