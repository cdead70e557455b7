#include "imgproc/edges.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/allocation.h"
#include "imgproc/binarization.h"
#include "imgproc/morphology.h"

namespace {

// Weights of the 3 x 3 neighbourhood, rows top to bottom, columns left to
// right.
const int kXKernel[9] = {1, 0, -1, 3, 0, -3, 1, 0, -1};
const int kYKernel[9] = {1, 3, 1, 0, 0, 0, -1, -3, -1};
const int k45Kernel[9] = {0, -1, -2, 1, 0, -1, 2, 1, 0};
const int k135Kernel[9] = {2, 1, 0, 0, 0, 0, 0, -1, -2};

inline long kernelMagnitude(const int* kernel, const unsigned char* image, int width, int x, int y) {
    long sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        const unsigned char* row = image + static_cast<long>(y + dy) * width;
        for (int dx = -1; dx <= 1; ++dx) sum += kernel[(dy + 1) * 3 + (dx + 1)] * static_cast<long>(row[x + dx]);
    }
    return sum < 0 ? -sum : sum;
}

}  // namespace

extern "C" {

long ZQ_Xgradient(const unsigned char* image, int width, int x, int y) {
    return kernelMagnitude(kXKernel, image, width, x, y);
}

long ZQ_Ygradient(const unsigned char* image, int width, int x, int y) {
    return kernelMagnitude(kYKernel, image, width, x, y);
}

long ZQ_45gradient(const unsigned char* image, int width, int x, int y) {
    return kernelMagnitude(k45Kernel, image, width, x, y);
}

long ZQ_135gradient(const unsigned char* image, int width, int x, int y) {
    return kernelMagnitude(k135Kernel, image, width, x, y);
}

int ZQ_sobeledgeBinaryImage0(const unsigned char* image, int width, int height, unsigned char* edges) {
    if (width <= 0 || height <= 0) return 0;
    const size_t count = static_cast<size_t>(width) * height;
    int* gradient = static_cast<int*>(quiln::allocateZeroed(count, sizeof(int)));
    if (gradient == nullptr) {
        std::memset(edges, 0, count);
        return -1;
    }
    // The four kernels written out over three row pointers: the same sums as
    // the exported per-pixel gradients, in a loop the compiler vectorises.
    for (int y = 1; y < height - 1; ++y) {
        const unsigned char* a = image + static_cast<size_t>(y - 1) * width;
        const unsigned char* b = a + width;
        const unsigned char* c = b + width;
        int* out = gradient + static_cast<size_t>(y) * width;
#pragma omp simd
        for (int x = 1; x < width - 1; ++x) {
            const int gx = std::abs(a[x - 1] - a[x + 1] + 3 * (b[x - 1] - b[x + 1]) + c[x - 1] - c[x + 1]);
            const int gy = std::abs(a[x - 1] + 3 * a[x] + a[x + 1] - c[x - 1] - 3 * c[x] - c[x + 1]);
            const int g45 = std::abs(-a[x] - 2 * a[x + 1] + b[x - 1] - b[x + 1] + 2 * c[x - 1] + c[x]);
            const int g135 = std::abs(2 * a[x - 1] + a[x] - c[x] - 2 * c[x + 1]);
            out[x] = std::max(std::max(gx, gy), std::max(g45, g135));
        }
    }
    int gmax = 0;
    int64_t sum = 0;
    for (int y = 1; y < height - 1; ++y) {
        const int* row = gradient + static_cast<size_t>(y) * width;
        int rowMax = 0;
        // A gradient is at most 5 x 255, so a stretch of 2^20 of them sums
        // exactly in 32 bits, where the reduction vectorises.
        for (int x0 = 1; x0 < width - 1; x0 += 1 << 20) {
            const int x1 = std::min(width - 1, x0 + (1 << 20));
            int stretchSum = 0;
#pragma omp simd reduction(max : rowMax) reduction(+ : stretchSum)
            for (int x = x0; x < x1; ++x) {
                rowMax = row[x] > rowMax ? row[x] : rowMax;
                stretchSum += row[x];
            }
            sum += stretchSum;
        }
        gmax = std::max(gmax, rowMax);
    }
    if (gmax == 0) gmax = 1;
    // The divisor counts (height - 1) x (width - 1) pixels, one row and one
    // column more than were summed, so the threshold sits a little below
    // the mean normalised gradient. 64 bits: 255 * sum passes 2^31 on
    // panels of a few megapixels.
    const int64_t divisor = static_cast<int64_t>(height - 1) * (width - 1) * gmax;
    const int thr = divisor == 0 ? 0 : static_cast<int>((255 * sum) / divisor);
    // (255 g) / gmax > thr, with g, thr >= 0, is 255 g >= (thr + 1) gmax:
    // the same test without a division a pixel.
    const int limit = (thr + 1) * gmax;
#pragma omp simd
    for (size_t i = 0; i < count; ++i) edges[i] = 255 * gradient[i] >= limit ? 255 : 0;
    std::free(gradient);
    return thr;
}

int KRT_GetBinaryImage(const unsigned char* src, unsigned char* dst, int width, int height, int polarity,
                       int invert, int dilateEdges) {
    if (width <= 0 || height <= 0) return 0;
    const size_t count = static_cast<size_t>(width) * height;
    // Zeroed, so that a binarisation that writes nothing (polarity or
    // invert out of range) leaves a defined, empty result.
    unsigned char* coarse = static_cast<unsigned char*>(quiln::allocateZeroed(count, 1));
    unsigned char* fine = static_cast<unsigned char*>(quiln::allocateZeroed(count, 1));
    unsigned char* edges = static_cast<unsigned char*>(quiln::allocateZeroed(count, 1));
    unsigned char* scratch = static_cast<unsigned char*>(quiln::allocateZeroed(count, 1));
    bool ok = coarse != nullptr && fine != nullptr && edges != nullptr && scratch != nullptr;

    if (ok) ok = ZQ_sobeledgeBinaryImage0(src, width, height, edges) >= 0;
    if (ok && dilateEdges > 0) {
        SetZero(scratch, height, width);
        dilate_1d_v0(edges, scratch, height, width);
        SetZero(edges, height, width);
        dilate_1d_h0(scratch, edges, height, width);
    }
    // One workspace, sized for the larger window, serves both: the image is
    // centred and the work arrays allocated once.
    BinarizationWorkspace work;
    if (ok) ok = work.build(src, width, height, 32);
    if (ok) ok = work.binarize(fine, polarity, invert, 16, 0.125f) != 0;
    if (ok) ok = work.binarize(coarse, polarity, invert, 32, 0.3f) != 0;

    if (ok) {
        // The coarse map decides away from edges; on an edge a marked pixel
        // survives only if the fine window marks it too.
#pragma omp simd
        for (size_t i = 0; i < count; ++i) {
            const unsigned char c = coarse[i];
            const unsigned char f = fine[i];
            dst[i] = ((c != 0) & (edges[i] != 0)) ? f : c;
        }
    } else {
        std::memset(dst, 0, count);
    }
    std::free(coarse);
    std::free(fine);
    std::free(edges);
    std::free(scratch);
    return 0;
}

}  // extern "C"
