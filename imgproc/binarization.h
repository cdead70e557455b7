// Local mean-deviation binarisation: every pixel is compared with a
// threshold built from the mean and the deviation of the grey values in a
// square window around it, the deviation normalised by the largest window
// deviation of the image. Window statistics come from integral images, so
// their cost does not depend on the window size.
//
// Images are row-major bytes with row stride equal to the width.
#pragma once

#include <cstddef>
#include <cstdint>

// Read-only record shared by the threads of one thresholding region.
struct BinarizationParams {
    int blocksPerRow;      // statistics entries per block row
    int blockRows;         // whole block rows
    int blockSize;         // side of a block of pixels sharing one threshold
    int rowStep;           // destination pixels per block row (width * blockSize)
    int pixelStride;       // pixels per image row
    int height;
    const int* windowSums; // per block: sum of (v - mean0) over the window
    const int* windowVar;  // per block: window pixel count times variance
    const unsigned char* src;
    unsigned char* dst;
    float mean0;           // centring offset of windowSums
    float invMaxVar;       // 1 / largest windowVar (infinite when that is 0)
    float invArea;         // 1 / window area
    float k;               // weight of the deviation term
    unsigned char aboveValue;   // single channel: pixel brighter than its threshold
    unsigned char belowValue;   // single channel: every other pixel
    unsigned char aboveColour[3];  // colour kinds: R, G, B (kind 0) or Y, V, U (kind 1)
    unsigned char belowColour[3];
    float brightMean;      // 128: means from here on take the linear bright-window rule
    int hasLeftoverRows;   // rows remain below the last whole block row
    float meanDeviation;   // sqrtf(meanVar * invArea)
};

extern "C" {

// Centring offset: the sum of the pixels at every step-th row and column,
// divided by width * step * (height / step). That divisor is about the
// whole pixel count, so with step 8 the result is near mean / 64. Returns
// 0.0f when the divisor is 0 (a side of 0, height below step) or step < 1.
float ImageAveragingStep(const unsigned char* image, int width, int height, int step);

// Binarises src into dst (width x height bytes each; they must differ). A
// pixel brighter than its threshold gets 0 and every other one 255 for
// (polarity, invert) = (0, 0) or (1, 1); (1, 0) and (0, 1) swap the two
// values, invert 1 also negating k. The window is windowSize pixels square
// (below 1 means 32; an odd size covers the even size below it), half a
// window lies on each side of the pixel and the image is mirror-padded with
// the edge pixel repeated; both sides must be at least windowSize / 2.
// The smallest window is 2 (2 x 2 pixels, as is 3). Returns 0 and leaves dst
// unwritten for windowSize 1, which has no half window, and when a work
// array cannot be allocated; 1 otherwise, including when polarity or invert is out of range (dst then
// unwritten) and when a side is 0 or less (nothing to do).
int KRTLib_GetBinaryImage_Parameters(const unsigned char* src, unsigned char* dst, int width, int height,
                                     int polarity, int invert, int windowSize, float k);

// Thresholds src into dst from per-block window statistics (blocksPerRow
// times blockRows entries of windowSums and windowVar; one entry per pixel
// with blockSize 1). outputKind 2 writes one byte per pixel; 0 writes
// R, G, B and 1 renders a colour frame converted to R, G, B, so dst holds
// 3 bytes per pixel for both. Pairs (polarity, invert) outside those the
// kind knows write nothing. A colour kind whose temporary cannot be
// allocated writes nothing.
void MeanStdv_Binarize(const int* windowSums, const int* windowVar, const unsigned char* src, unsigned char* dst,
                       int width, int height, uint32_t maxVar, int blockSize, float meanVar, float mean0, float k,
                       int winW, int winH, int polarity, int invert, int outputKind);

// Writes the single-channel binary image dst (aboveValue where src is
// brighter than its block's threshold, belowValue elsewhere) through an
// OpenMP parallel region of omp_get_max_threads() / 2 threads. Every pixel
// of the whole blocks is written; with blockSize above 1 the rows below the
// last whole block take the last block row's thresholds, and the columns
// right of the last whole block are not written.
void MakeBinarizationImageY(int blocksPerRow, int blockRows, int rowStep, int blockSize, const int* windowSums,
                            const int* windowVar, int width, int height, float meanVar, float mean0,
                            float invMaxVar, float invArea, float k, const unsigned char* src, unsigned char* dst,
                            unsigned char aboveValue, unsigned char belowValue);

// Parallel body of MakeBinarizationImageY: the calling thread's contiguous
// share of the block rows, then a barrier, then its share of the block
// columns of the leftover rows. Called outside a region it does all rows.
void BinarizationBodyY(const BinarizationParams* p);

// Colour overlay of the same statistics, one rule threshold = m * (1 + k *
// (s - 1)) for every mean. outputKind 0 writes the above or below colour
// (R, G, B) into 3 bytes per pixel. outputKind 1 writes an NV21 frame: one
// luma byte per pixel, then one V, U pair per 2 x 2 pixel group, in rows of
// 2 * ((width + 1) / 2) bytes; the colours are Y, V, U triples, and when
// both carry neutral chroma (128, 128) only the luma is thresholded and the
// chroma plane is set to 128. Any other kind writes nothing.
void MakeBinarizationImage(int blocksPerRow, int blockRows, int rowStep, int blockSize, const int* windowSums,
                           const int* windowVar, int width, int height, float meanVar, float mean0,
                           float invMaxVar, float invArea, float k, const unsigned char* src, unsigned char* dst,
                           unsigned char above0, unsigned char above1, unsigned char above2, unsigned char below0,
                           unsigned char below1, unsigned char below2, int outputKind);

// Parallel bodies of MakeBinarizationImage (same split and barrier as
// BinarizationBodyY): R, G, B pixels; NV21 luma only; NV21 luma and chroma,
// a 2 x 2 group taking the above colour's chroma when at least half of its
// pixels lie above their thresholds (pixels outside the whole blocks count
// as below), the below colour's otherwise.
void BinarizationBodyRgb(const BinarizationParams* p);
void BinarizationBodyYuvGray(const BinarizationParams* p);
void BinarizationBodyYuvColor(const BinarizationParams* p);

// NV21 (width x height luma, then V, U pairs per 2 x 2 group in rows of
// 2 * ((width + 1) / 2) bytes) to packed R, G, B (3 bytes per pixel) in
// 10-bit fixed point. yuv and rgb must differ.
void KrtLib_YUV420ToRGB_UChar(const unsigned char* yuv, unsigned char* rgb, int width, int height);

}  // extern "C"

// The work of KRTLib_GetBinaryImage_Parameters in two steps, so that a caller
// running several windows over one image centres it and allocates the work
// arrays once. The padded integral images are kept a window's height of
// rows at a time, which is all the window statistics read.
class BinarizationWorkspace {
public:
    BinarizationWorkspace() = default;
    BinarizationWorkspace(const BinarizationWorkspace&) = delete;
    BinarizationWorkspace& operator=(const BinarizationWorkspace&) = delete;
    ~BinarizationWorkspace();

    // Takes src (width x height, kept by the caller until the last
    // binarize), its centring offset and room for windows up to windowSize
    // (below 1 means 32). False when the arrays cannot be allocated.
    bool build(const unsigned char* src, int width, int height, int windowSize);
    // Binarises the built image into dst as KRTLib_GetBinaryImage_Parameters
    // does; 0, with dst unwritten, when nothing was built, windowSize is 1
    // or the arrays cannot be allocated.
    int binarize(unsigned char* dst, int polarity, int invert, int windowSize, float k);

private:
    bool reserve(size_t ringEntries, size_t pixels);
    void release();

    uint32_t* integralRows_ = nullptr;
    uint32_t* squareRows_ = nullptr;
    int* windowSums_ = nullptr;
    int* windowVar_ = nullptr;
    size_t ringCapacity_ = 0;
    size_t pixelCapacity_ = 0;
    const unsigned char* src_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int mean0_ = 0;
};
