// Grey preparation of a display panel before binarisation: a contrast
// adjustment driven by the centre, where the digits are expected, against a
// band along the border, and a 3 x 3 smoothing.
#pragma once

extern "C" {

// Changes `image` (width x height bytes, row stride width) in place. When
// the border band (top and bottom height / 5 rows, left and right width / 5
// columns between them) holds a pixel brighter than the centre's range
// allows, every brighter pixel is clipped to that level; then all pixels
// are lowered by an offset from the darkest pixel of the image and of the
// centre (rows and columns from 6/20 to 14/20 of the sides). Returns the
// part of the offset beyond the overall darkness (0 or more), or -1 when
// the band holds a pixel as dark as the centre's lowered minimum. A side
// of 0 or less changes nothing and returns 0.
int ContrastAdjustmentCenter(unsigned char* image, int width, int height);

// Changes the interior (rows 1..height-2, columns 1..width-2) of `image` in
// place, rows being ((width + 3) / 4) * 4 bytes apart; the buffer must hold
// that stride times height bytes. Mode 0: 3 x 3 Gaussian 1 2 1 / 2 4 2 /
// 1 2 1, shifted right by 4. Mode 1: of a 0/255 image, a pixel with 3 or
// fewer set pixels in its 3 x 3 neighbourhood is cleared, one with 5 or
// more set, exactly 4 keep it. Other modes, sides of 2 or less, or a failed
// allocation of the private copy change nothing. Border pixels and the
// bytes between width and the stride are never written.
void ImgGaussSmooth(unsigned char* image, int width, int height, int mode);

}  // extern "C"
