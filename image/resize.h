// Bilinear resize of 8-bit single-channel images in 11-bit fixed point.
#pragma once

#include "image/myMat.h"

// Resizes `src` (dense, type 0, at least 1 x 1) into `dst`, which the caller
// has already created at the target size: the target is always dst.rows x
// dst.cols. `width` and `height` are accepted for the callers' sake and not
// read. Every destination pixel is written; a destination side of 0 writes
// nothing.
void my_resize(myMat src, myMat& dst, int width, int height);

// Same bytes as my_resize, with the portable vertical pass in place of the
// vector kernel; kept so the two can be checked against each other.
void my_resize_scalar(myMat src, myMat& dst);

// Nearest integer; an exact half goes to even for positive x and away from
// zero for negative x (2.5 -> 2, 3.5 -> 4, -2.5 -> -3); then limited to the
// int16 range.
short casting_float2short(float x);

// Vertical pass over 16 pixels a step. `rows` holds the two int32 row
// buffers of the horizontal pass (upper, lower), `beta` the two int16
// weights (upper, lower). Writes dst[0 .. 16 * (width / 16) - 1], leaves the
// rest of the row untouched and returns the count written.
int vresize_32s8u(const uchar** rows, uchar* dst, const uchar* beta, int width);

// Portable version of vresize_32s8u, byte for byte the same.
int vresize_32s8u_scalar(const uchar** rows, uchar* dst, const uchar* beta, int width);
