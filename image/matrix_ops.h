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
// Number of non-zero bytes.
int countNonZeroMat(myMat m);
// 3 x 3 Sobel derivative (direction 0 horizontal, else vertical) into a dst
// the caller created at src's size; stores the low 8 bits of |sum|.
void SobelMat(myMat src, myMat& dst, int direction);
// 1 unless the cell has edges and they run mostly the wrong way for a
// horizontal (orientation 0) or vertical (other) stroke.
bool region_check_EDGEMAP(myMat edgeA, myMat edgeB, int orientation);
bool region_check(myMat m, int orientation);
