#include "imgproc/contrast.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/allocation.h"

namespace {

// Smallest and largest of n bytes, folded into lo and hi; min and max are
// order-free, so the loop runs in vector lanes.
void foldRange(const unsigned char* p, int n, int& lo, int& hi) {
    int l = lo;
    int h = hi;
#pragma omp simd reduction(min : l) reduction(max : h)
    for (int i = 0; i < n; ++i) {
        l = std::min(l, static_cast<int>(p[i]));
        h = std::max(h, static_cast<int>(p[i]));
    }
    lo = l;
    hi = h;
}

}  // namespace

extern "C" {

int ContrastAdjustmentCenter(unsigned char* image, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t count = static_cast<size_t>(width) * height;

    int gmin = 255;
    int unusedMax = 0;
    for (int y = 0; y < height; ++y) foldRange(image + static_cast<size_t>(y) * width, width, gmin, unusedMax);

    const int cy = (6 * height) / 20;
    const int cx = (6 * width) / 20;
    int cmin = 255;
    int cmax = 0;
    for (int y = cy; y <= height - cy - 1; ++y)
        foldRange(image + static_cast<size_t>(y) * width + cx, width - 2 * cx, cmin, cmax);

    const int bandRows = height / 5;
    const int bandCols = width / 5;
    int bmin = 255;
    int bmax = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image + static_cast<size_t>(y) * width;
        const bool fullRow = y < bandRows || y >= height - bandRows;
        // Columns below bandCols and from width - bandCols on; on a narrow
        // image the two ranges meet and cover the row.
        const int leftEnd = fullRow ? width : std::min(bandCols, width);
        const int rightStart = std::max(leftEnd, width - bandCols);
        foldRange(row, leftEnd, bmin, bmax);
        foldRange(row + rightStart, width - rightStart, bmin, bmax);
    }

    // A border brighter than the centre's range (glare, a bright bezel) is
    // clipped so that it cannot dominate the local thresholds.
    const int clip = cmax + (cmax - cmin) / 6;
    if (bmax > clip) {
#pragma omp simd
        for (size_t i = 0; i < count; ++i) image[i] = static_cast<unsigned char>(std::min<int>(image[i], clip));
    }

    int extra;
    int shift;
    int c;
    if (gmin <= 10) {
        if (gmin >= cmin - 20 || cmin <= 15) {
            extra = 0;
            shift = 0;
        } else {
            extra = cmin - gmin - 8;
            shift = extra;
        }
        c = cmin;
    } else {
        const int base = gmin - 10;
        c = cmin - base;
        extra = c > 30 ? c - 18 : 0;
        shift = base + extra;
    }

    if (shift > 0) {
#pragma omp simd
        for (size_t i = 0; i < count; ++i) image[i] = static_cast<unsigned char>(std::max(image[i] - shift, 0));
    }
    return c < bmin ? extra : -1;
}

void ImgGaussSmooth(unsigned char* image, int width, int height, int mode) {
    if (width <= 2 || height <= 2) return;
    if (mode != 0 && mode != 1) return;
    const int stride = ((width + 3) / 4) * 4;
    const size_t bytes = static_cast<size_t>(stride) * height;
    unsigned char* copy = static_cast<unsigned char*>(quiln::allocate(bytes));
    if (copy == nullptr) return;
    std::memcpy(copy, image, bytes);

    for (int y = 1; y < height - 1; ++y) {
        const unsigned char* up = copy + static_cast<size_t>(y - 1) * stride;
        const unsigned char* mid = up + stride;
        const unsigned char* down = mid + stride;
        unsigned char* out = image + static_cast<size_t>(y) * stride;
        if (mode == 0) {
#pragma omp simd
            for (int x = 1; x < width - 1; ++x) {
                const int s = up[x - 1] + 2 * up[x] + up[x + 1] + 2 * mid[x - 1] + 4 * mid[x] + 2 * mid[x + 1] +
                              down[x - 1] + 2 * down[x] + down[x + 1];
                out[x] = static_cast<unsigned char>(s >> 4);
            }
            continue;
        }
        for (int x = 1; x < width - 1; ++x) {
            const int s = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x] + mid[x + 1] + down[x - 1] + down[x] +
                          down[x + 1];
            // 1020 = 4 x 255 and 1274 < 5 x 255: on 0/255 a majority vote.
            if (s < 1020) out[x] = 0;
            else if (s > 1274) out[x] = 255;
        }
    }
    std::free(copy);
}

}  // extern "C"
