// Edge map from four directional gradients, and the two-window binarisation
// that lets a fine local threshold decide on edges and a coarse one
// everywhere else.
//
// Images are row-major bytes with row stride equal to the width.
#pragma once

#include <cstdint>

extern "C" {

// Absolute responses of the 3 x 3 difference kernels centred on column x,
// row y of `image` (row stride width). (x, y) must be an interior pixel;
// nothing is checked. Horizontal and vertical weight the centre line by 3;
// the 45 degree kernel has six taps, the 135 degree kernel four.
long ZQ_Xgradient(const unsigned char* image, int width, int x, int y);
long ZQ_Ygradient(const unsigned char* image, int width, int x, int y);
long ZQ_45gradient(const unsigned char* image, int width, int x, int y);
long ZQ_135gradient(const unsigned char* image, int width, int x, int y);

// Writes every pixel of `edges` (width x height bytes): 255 where the
// largest of the four gradient magnitudes, scaled to 0..255 by the image's
// largest one, exceeds a threshold a little below their mean, 0 elsewhere;
// border rows and columns are never edges. Returns that threshold, or -1
// with `edges` all 0 when the gradient buffer cannot be allocated.
int ZQ_sobeledgeBinaryImage0(const unsigned char* image, int width, int height, unsigned char* edges);

// Binarises src into dst (width x height bytes each, different buffers):
// the window-32 local threshold (k 0.3f) everywhere, except that where it
// marks a pixel on an edge the window-16 one (k 0.125f) decides. With
// dilateEdges > 0 the edge map is first widened by a 3 x 3 maximum. With
// polarity 0 and invert 0 dark pixels become 255. Any size from 1 x 1 up
// works: an image narrower than a window is mirrored as often as the window
// needs. When a work buffer cannot be allocated dst is cleared to 0. Returns 0.
// The rows are shared by a team of omp_get_max_threads() / 2 threads (at
// least one); the bytes do not depend on how many there are.
int KRT_GetBinaryImage(const unsigned char* src, unsigned char* dst, int width, int height, int polarity,
                       int invert, int dilateEdges);

}  // extern "C"

namespace quiln {

// KRT_GetBinaryImage for a caller with room for width x height 16-bit
// gradients at hand (`gradientScratch`, which it may overwrite; nullptr to
// have it allocated).
int twoWindowBinarize(const unsigned char* src, unsigned char* dst, int width, int height, int polarity,
                      int invert, int dilateEdges, int16_t* gradientScratch);

}  // namespace quiln
