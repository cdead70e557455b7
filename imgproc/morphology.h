// Small pixel routines on caller-owned raw buffers: grey-level dilation and
// erosion, masks, hole filling, label-to-byte conversions, copies,
// nearest-neighbour resampling and a min/max scan.
//
// Byte images are row-major with row stride equal to the width; label images
// hold one int32 per pixel (0 background, 1..n). The dilation and erosion
// routines take (height, width), all others (width, height). Sizes of 0 or
// less do nothing. No routine checks bounds or reports a status.
#pragma once

#include "image/myMat.h"

extern "C" {

// Vertical 5-tap maximum: dst(y, x) = max of src rows y-2..y+2 in column x,
// written for rows 2..H-3 and columns 2..W-3 only; every other dst byte
// keeps its value. src and dst must be different buffers.
void dilate_1d_v(const unsigned char* src, unsigned char* dst, int height, int width);
// Vertical 3-tap maximum over rows y-1..y+1, written for rows 1..H-2 and
// columns 1..W-2 only. src and dst must differ.
void dilate_1d_v0(const unsigned char* src, unsigned char* dst, int height, int width);
// Horizontal 3-tap maximum over columns x-1..x+1, written for rows 1..H-2
// and columns 1..W-2 only. src and dst must differ.
void dilate_1d_h0(const unsigned char* src, unsigned char* dst, int height, int width);
// Vertical 3-tap minimum over rows y-1..y+1, written for rows 2..H-3 and
// columns 2..W-3 only. src and dst must differ.
void erode_1d_v0(const unsigned char* src, unsigned char* dst, int height, int width);
// Horizontal 3-tap minimum over columns x-1..x+1, written for rows 2..H-3
// and columns 2..W-3 only. src and dst must differ.
void erode_1d_h0(const unsigned char* src, unsigned char* dst, int height, int width);

// In place 3 x 3 maximum of the interior (rows 1..H-2, columns 1..W-2);
// columns 1 and W-2 do not see the border column. The outermost rows and
// columns keep their values; unchanged when the temporary cannot be had.
void dilate_2d(unsigned char* image, int height, int width);
// In place 3 x 3 minimum of rows 2..H-3 and columns 2..W-3, of the image as
// it was before the call; the two-pixel frame keeps its values. Nothing
// happens unless both sides exceed 4 or when the temporary cannot be had.
void erode_2d(unsigned char* image, int height, int width);

// dst[i] = 0 wherever mask[i] is 0; other dst bytes untouched.
void MaskPass(unsigned char* dst, const unsigned char* mask, int width, int height);
// Every label (0..n) with a pixel where mask is non-zero is painted 255 whole
// into mask; every other label is erased (set 0) in `labels`. Mask pixels of
// label 0 keep their value. Nothing changes when the flags cannot be had.
void RestoreFromLabel(int* labels, unsigned char* mask, int width, int height, int n);
// Clears a x b bytes (callers pass height, width).
void SetZero(unsigned char* buffer, int a, int b);
// Writes 255 into every interior pixel that is 128 or more, or has at least
// thr of its 8 neighbours at 128 or more, judged on the image before the
// call. Never clears a pixel; border rows and columns are never written.
void FillSelf(unsigned char* image, int width, int height, int thr);
// An interior background pixel next to a label of the interior takes label
// L when its labelled neighbours (8-neighbourhood, judged before the call)
// all carry L and number at least thr. Only background pixels change.
void FillSelfSelectedNonOverlap(int* labels, int width, int height, int thr);
// dst[i] = 255 - src[i]; src and dst may be one buffer.
void MycvNot(const unsigned char* src, unsigned char* dst, int width, int height);
// Copies width x height bytes; the buffers must not overlap.
void CopyImageUC(const unsigned char* src, unsigned char* dst, int width, int height);
// Copies width x height int32 values; the buffers must not overlap.
void CopyImageInt(const int* src, int* dst, int width, int height);
// Copies the w x h rectangle at column x, row y of src (row stride srcWidth)
// into the dense w x h dst. srcHeight is not read; the rectangle must lie
// inside src.
void CopyImageROIUC(const unsigned char* src, unsigned char* dst, int srcWidth, int srcHeight, int x, int y, int w,
                    int h);
// dst[i] = 255 where labels[i] > 0, else 0.
void ConvertIntUcharBinary(const int* labels, unsigned char* dst, int width, int height);
// dst[i] = low 8 bits of labels[i] x factor, factor 255 / n (1 when n > 255,
// 0 when n = 0): spreads labels over the grey scale for viewing.
void ConvertIntUchar(const int* labels, unsigned char* dst, int width, int height, int n);
// Nearest-neighbour resize of a 1- or 3-channel byte image. With align 1
// both row strides are rounded up to a multiple of 4; the padding bytes of
// dst rows are not written. Other channel counts write nothing.
void ResampleImage(const unsigned char* src, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int channels,
                   unsigned char* dst, int align);
// Largest and smallest byte of rows y..y+h-1, columns x..x+w-1 read with row
// stride w; 0 and 255 when the block is empty.
void find_max_min_value_full_image(const unsigned char* image, int x, int y, int w, int h, int* maxValue,
                                   int* minValue);

}  // extern "C"

// dilate_2d on the shared pixel buffer of a one-channel 8-bit image (rows as
// the height, cols as the width); every header sharing it sees the change.
void my_dilate(myMat& m);
