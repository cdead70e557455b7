// Which glare spots are worth reporting: by where they lie against the text
// area and its widened line boxes, by line count, shape and fill.
#pragma once

#include <vector>

#include "image/myMat.h"
#include "pipeline/result_set.h"

// `labels` holds k + 1 on the pixels of spot k (rows x cols, stride cols).
// The corner lists are the chosen set's, before the lines are arranged.
std::vector<myRect_<int>> filterGlints(const std::vector<myRect_<int>>& glintRects,
                                       const std::vector<float>& glintFills, const std::vector<int>& glintClasses,
                                       const int* labels, int polarity, int mode, const TextBox& text,
                                       const std::vector<std::vector<myPoint_<int>>>& topLefts,
                                       const std::vector<std::vector<myPoint_<int>>>& bottomRights, int rows,
                                       int cols);
