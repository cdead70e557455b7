// Whole-image operations on dense 8-bit single-channel myMat images.
// Inputs come by value (shared pixels); results go to reference parameters.
#pragma once

#include "image/myMat.h"

// dst := 255 - src, pixel by pixel.
void invertMat(myMat src, myMat& dst);
// In place: v > threshold becomes value & 0xFF, every other byte 0.
void thresholdMat(myMat& m, int threshold, int value);
// Sets every byte to value & 0xFF.
void fillMat(myMat& m, int value);
// dst := left and right side by side; right needs at least left.rows rows.
void hconcatMat(myMat left, myMat right, myMat& dst);
// dst(j, i) := src(i, j).
void transposeMat(myMat src, myMat& dst);
// Left-right mirror.
void flipMatY(myMat src, myMat& dst);
// A quarter turn clockwise, dst(j, i) := src(rows - 1 - i, j): the mirror of
// the transpose in one pass.
void turnClockwiseMat(myMat src, myMat& dst);
// Number of non-zero bytes.
int countNonZeroMat(myMat m);
// 3 x 3 Sobel derivative (direction 0 horizontal, else vertical) into a dst
// the caller created at src's size; stores the low 8 bits of |sum|. Borders
// mirror without repeating the edge pixel (row -1 reads row 1, row n reads
// row n - 2; columns alike); an image of one row or one column has no
// mirror, so its only row or column stands in for the missing neighbours
// (the derivative across it is 0). An image without pixels writes nothing.
void SobelMat(myMat src, myMat& dst, int direction);
// 1 unless the cell has edges and they run mostly the wrong way for a
// horizontal (orientation 0) or vertical (other) stroke.
bool region_check_EDGEMAP(myMat edgeA, myMat edgeB, int orientation);
// region_check_EDGEMAP of SobelMat(m, 0) as edgeA and SobelMat(m, 1) as
// edgeB; any size, one row or column included (see SobelMat).
bool region_check(myMat m, int orientation);

namespace quiln {
// region_check_EDGEMAP of the two Sobel maps of m: the map of direction
// `firstDirection` (0 or 1) as edgeA, the other as edgeB.
bool sobelEdgeCheck(myMat m, int firstDirection, int orientation);
}  // namespace quiln
