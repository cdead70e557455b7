#include "imgproc/morphology.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/allocation.h"
#include "imgproc/label_runs.h"

namespace {

inline size_t at(int row, int width) { return static_cast<size_t>(row) * static_cast<size_t>(width); }

struct MaxOf {
    unsigned char operator()(unsigned char a, unsigned char b) const { return a > b ? a : b; }
};
struct MinOf {
    unsigned char operator()(unsigned char a, unsigned char b) const { return a < b ? a : b; }
};

// dst[c0..c1] = combine of rows[0..count-1] at the same columns. Max and min
// do not care for the order, so the rows combine one whole row at a time.
template <typename Combine>
void combineRows(const unsigned char* const* rows, int count, unsigned char* __restrict dst, int c0, int c1,
                 Combine combine) {
    const unsigned char* first = rows[0];
#pragma omp simd
    for (int x = c0; x <= c1; ++x) dst[x] = first[x];
    for (int k = 1; k < count; ++k) {
        const unsigned char* row = rows[k];
#pragma omp simd
        for (int x = c0; x <= c1; ++x) dst[x] = combine(dst[x], row[x]);
    }
}

// dst(y, x) = combine of src(y - reach .. y + reach, x) for rows r0..r1 and
// columns c0..c1; nothing else of dst is written. dst is not src.
template <typename Combine>
void verticalPass(const unsigned char* src, unsigned char* dst, int width, int r0, int r1, int c0, int c1, int reach,
                  Combine combine) {
    const unsigned char* rows[5];
    for (int y = r0; y <= r1; ++y) {
        for (int k = -reach; k <= reach; ++k) rows[k + reach] = src + at(y + k, width);
        combineRows(rows, 2 * reach + 1, dst + at(y, width), c0, c1, combine);
    }
}

// out[c0..c1] = combine of in(x - 1 .. x + 1).
template <typename Combine>
void horizontalRow(const unsigned char* __restrict in, unsigned char* __restrict out, int c0, int c1,
                   Combine combine) {
#pragma omp simd
    for (int x = c0; x <= c1; ++x) out[x] = combine(combine(in[x - 1], in[x]), in[x + 1]);
}

// dst(y, x) = combine of src(y, x - 1 .. x + 1) for rows r0..r1 and
// columns c0..c1; nothing else of dst is written. dst is not src.
template <typename Combine>
void horizontalPass(const unsigned char* src, unsigned char* dst, int width, int r0, int r1, int c0, int c1,
                    Combine combine) {
    for (int y = r0; y <= r1; ++y) horizontalRow(src + at(y, width), dst + at(y, width), c0, c1, combine);
}

// The 3 x 3 opening step in place, rows r0..r1: a vertical 3-tap pass into a
// row whose columns outside vc0..vc1 are 0, then a horizontal 3-tap pass of
// that row into columns hc0..hc1 of the image. Row y's vertical pass reads
// rows y - 1 .. y + 1 as they were, so the original of the row above is kept
// aside before a row is overwritten. Three rows of scratch stand in for a
// whole temporary image.
template <typename Combine>
void separablePassInPlace(unsigned char* image, int height, int width, int r0, int r1, int vc0, int vc1, int hc0,
                          int hc1, Combine combine) {
    (void)height;
    const size_t w = static_cast<size_t>(width);
    unsigned char* scratch = static_cast<unsigned char*>(quiln::allocateZeroed(3 * w, 1));
    if (scratch == nullptr) return;
    unsigned char* vertical = scratch;
    unsigned char* above = scratch + w;
    unsigned char* current = scratch + 2 * w;
    std::memcpy(above, image + at(r0 - 1, width), w);
    for (int y = r0; y <= r1; ++y) {
        unsigned char* row = image + at(y, width);
        const unsigned char* rows[3] = {above, row, row + w};
        combineRows(rows, 3, vertical, vc0, vc1, combine);
        std::memcpy(current, row, w);
        horizontalRow(vertical, row, hc0, hc1, combine);
        unsigned char* t = above;
        above = current;
        current = t;
    }
    std::free(scratch);
}

inline bool isSet(unsigned char v) { return v >= 128; }

}  // namespace

extern "C" {

void dilate_1d_v(const unsigned char* src, unsigned char* dst, int height, int width) {
    verticalPass(src, dst, width, 2, height - 3, 2, width - 3, 2, MaxOf());
}

void dilate_1d_v0(const unsigned char* src, unsigned char* dst, int height, int width) {
    verticalPass(src, dst, width, 1, height - 2, 1, width - 2, 1, MaxOf());
}

void dilate_1d_h0(const unsigned char* src, unsigned char* dst, int height, int width) {
    horizontalPass(src, dst, width, 1, height - 2, 1, width - 2, MaxOf());
}

void erode_1d_v0(const unsigned char* src, unsigned char* dst, int height, int width) {
    verticalPass(src, dst, width, 2, height - 3, 2, width - 3, 1, MinOf());
}

void erode_1d_h0(const unsigned char* src, unsigned char* dst, int height, int width) {
    horizontalPass(src, dst, width, 2, height - 3, 2, width - 3, MinOf());
}

void dilate_2d(unsigned char* image, int height, int width) {
    if (height <= 2 || width <= 2) return;
    // The zeroed border columns of the vertical row are what keeps the
    // image's border column out of the maximum at columns 1 and W-2.
    separablePassInPlace(image, height, width, 1, height - 2, 1, width - 2, 1, width - 2, MaxOf());
}

void erode_2d(unsigned char* image, int height, int width) {
    if (height <= 4 || width <= 4) return;
    // Columns 1 and W-2 too: the horizontal pass at columns 2 and W-3 reads
    // them, and a zero there would erode those columns to 0.
    separablePassInPlace(image, height, width, 2, height - 3, 1, width - 2, 2, width - 3, MinOf());
}

void MaskPass(unsigned char* dst, const unsigned char* mask, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t pixels = at(height, width);
#pragma omp simd
    for (size_t i = 0; i < pixels; ++i) dst[i] = mask[i] == 0 ? 0 : dst[i];
}

void RestoreFromLabel(int* labels, unsigned char* mask, int width, int height, int n) {
    if (width <= 0 || height <= 0 || n < 0) return;
    int* touched = static_cast<int*>(quiln::allocateZeroed(static_cast<size_t>(n) + 1, sizeof(int)));
    if (touched == nullptr) return;
    // Run by run: a run of one label is touched when any of its mask bytes is set.
    for (int y = 0; y < height; ++y) {
        const int* row = labels + at(y, width);
        const unsigned char* maskRow = mask + at(y, width);
        for (int x = 0; x < width;) {
            const int L = row[x];
            const int end = labelRunEnd(row, x, width);
            if (L > 0 && !touched[L]) {
                unsigned char any = 0;
#pragma omp simd reduction(| : any)
                for (int i = x; i < end; ++i) any |= maskRow[i];
                if (any != 0) touched[L] = 1;
            }
            x = end;
        }
    }
    for (int y = 0; y < height; ++y) {
        int* row = labels + at(y, width);
        unsigned char* maskRow = mask + at(y, width);
        for (int x = 0; x < width;) {
            const int L = row[x];
            const int end = labelRunEnd(row, x, width);
            if (L > 0 && touched[L])
                std::memset(maskRow + x, 255, static_cast<size_t>(end - x));
            else if (L > 0)
                std::fill(row + x, row + end, 0);
            x = end;
        }
    }
    std::free(touched);
}

void SetZero(unsigned char* buffer, int a, int b) {
    if (a <= 0 || b <= 0) return;
    std::memset(buffer, 0, at(a, b));
}

void FillSelf(unsigned char* image, int width, int height, int thr) {
    if (width <= 2 || height <= 2) return;
    // Set flags (0 or 1) of three rows as they were before any write: row
    // y's test reads rows y - 1 .. y + 1, and only row y is written.
    const size_t w = static_cast<size_t>(width);
    unsigned char* flags = static_cast<unsigned char*>(quiln::allocate(3 * w));
    if (flags == nullptr) return;
    unsigned char* above = flags;
    unsigned char* current = flags + w;
    unsigned char* below = flags + 2 * w;
    auto flagRow = [width](const unsigned char* __restrict row, unsigned char* __restrict out) {
#pragma omp simd
        for (int x = 0; x < width; ++x) out[x] = isSet(row[x]) ? 1 : 0;
    };
    flagRow(image, above);
    flagRow(image + w, current);
    for (int y = 1; y < height - 1; ++y) {
        flagRow(image + at(y + 1, width), below);
        unsigned char* __restrict row = image + at(y, width);
        const unsigned char* __restrict a = above;
        const unsigned char* __restrict c = current;
        const unsigned char* __restrict b = below;
#pragma omp simd
        for (int x = 1; x < width - 1; ++x) {
            const int neighbours = a[x - 1] + a[x] + a[x + 1] + c[x - 1] + c[x + 1] + b[x - 1] + b[x] + b[x + 1];
            // Written back unchanged when not set: a plain store vectorises.
            row[x] = (c[x] != 0 || neighbours >= thr) ? 255 : row[x];
        }
        unsigned char* t = above;
        above = current;
        current = below;
        below = t;
    }
    std::free(flags);
}

void FillSelfSelectedNonOverlap(int* labels, int width, int height, int thr) {
    if (width <= 2 || height <= 2) return;
    const size_t w = static_cast<size_t>(width);
    // Row y's test reads rows y - 1 .. y + 1 as they were before the call and
    // only row y is written, so the originals of rows y - 1 and y are kept
    // aside (row y + 1 is still untouched in the image). Per row: 1 where a
    // labelled pixel of the interior lies within one column; three such
    // rows, for rows y - 1 .. y + 1, and one scratch row.
    int* kept = static_cast<int*>(quiln::allocate(2 * w * sizeof(int)));
    unsigned char* near = static_cast<unsigned char*>(quiln::allocate(4 * w));
    if (kept == nullptr || near == nullptr) {
        std::free(kept);
        std::free(near);
        return;
    }
    int* before = kept;       // row y - 1 as it was
    int* current = kept + w;  // row y as it was

    unsigned char* flags = near + 3 * w;
    auto nearRow = [&](const int* row, int y, unsigned char* __restrict out) {
        std::memset(out, 0, w);
        if (y < 1 || y > height - 2) return;
        flags[0] = 0;
        flags[width - 1] = 0;
#pragma omp simd
        for (int x = 1; x < width - 1; ++x) flags[x] = row[x] > 0 ? 1 : 0;
#pragma omp simd
        for (int x = 1; x < width - 1; ++x) out[x] = flags[x - 1] | flags[x] | flags[x + 1];
        out[0] = flags[0] | flags[1];
        out[width - 1] = flags[width - 2] | flags[width - 1];
    };
    unsigned char* above = near;
    unsigned char* middle = near + w;
    unsigned char* below = near + 2 * w;
    std::memcpy(before, labels, w * sizeof(int));
    nearRow(labels, 0, above);
    nearRow(labels + w, 1, middle);

    for (int y = 1; y < height - 1; ++y) {
        int* row = labels + at(y, width);
        const int* next = row + w;  // not written yet
        std::memcpy(current, row, w * sizeof(int));
        nearRow(next, y + 1, below);
        const int* rows[3] = {before, current, next};
        for (int x = 1; x < width - 1; ++x) {
            // Stretches far from any label, which hold no candidate, are
            // passed eight columns at a time.
            while (x + 8 <= width - 1) {
                uint64_t a, m, b;
                std::memcpy(&a, above + x, 8);
                std::memcpy(&m, middle + x, 8);
                std::memcpy(&b, below + x, 8);
                if ((a | m | b) != 0) break;
                x += 8;
            }
            if (x >= width - 1) break;
            // A candidate: background next to a labelled pixel of the interior.
            if (current[x] != 0 || (above[x] | middle[x] | below[x]) == 0) continue;
            int label = 0;
            int count = 0;
            bool agree = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dy == 0 && dx == 0) continue;
                    const int v = rows[dy + 1][x + dx];
                    if (v <= 0) continue;
                    if (count > 0 && v != label) agree = false;
                    label = v;
                    ++count;
                }
            if (count > 0 && agree && count >= thr) row[x] = label;
        }
        std::swap(before, current);
        unsigned char* t = above;
        above = middle;
        middle = below;
        below = t;
    }
    std::free(kept);
    std::free(near);
}

void MycvNot(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t pixels = at(height, width);
#pragma omp simd
    for (size_t i = 0; i < pixels; ++i) dst[i] = static_cast<unsigned char>(255 - src[i]);
}

void CopyImageUC(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    std::memcpy(dst, src, at(height, width));
}

void CopyImageInt(const int* src, int* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    std::memcpy(dst, src, at(height, width) * sizeof(int));
}

void CopyImageROIUC(const unsigned char* src, unsigned char* dst, int srcWidth, int /*srcHeight*/, int x, int y,
                    int w, int h) {
    if (w <= 0 || h <= 0) return;
    for (int r = 0; r < h; ++r) std::memcpy(dst + at(r, w), src + at(y + r, srcWidth) + x, static_cast<size_t>(w));
}

void ConvertIntUcharBinary(const int* labels, unsigned char* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t pixels = at(height, width);
#pragma omp simd
    for (size_t i = 0; i < pixels; ++i) dst[i] = labels[i] > 0 ? 255 : 0;
}

void ConvertIntUchar(const int* labels, unsigned char* dst, int width, int height, int n) {
    if (width <= 0 || height <= 0) return;
    const int factor = n > 255 ? 1 : (n == 0 ? 0 : 255 / n);
    const size_t pixels = at(height, width);
    // Unsigned product: its low 8 bits are those of the int product, without
    // the overflow.
    for (size_t i = 0; i < pixels; ++i)
        dst[i] = static_cast<unsigned char>(static_cast<unsigned>(labels[i]) * static_cast<unsigned>(factor));
}

void ResampleImage(const unsigned char* src, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int channels,
                   unsigned char* dst, int align) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    if (channels != 1 && channels != 3) return;
    const float scaleX = static_cast<float>(dstWidth) / static_cast<float>(srcWidth);
    const float scaleY = static_cast<float>(dstHeight) / static_cast<float>(srcHeight);
    size_t srcStride = static_cast<size_t>(srcWidth) * channels;
    size_t dstStride = static_cast<size_t>(dstWidth) * channels;
    if (align == 1) {
        srcStride = (srcStride + 3) / 4 * 4;
        dstStride = (dstStride + 3) / 4 * 4;
    }
    auto sourceColumn = [scaleX](int j) { return static_cast<int>(static_cast<float>(j) / scaleX); };
    // Every row reads the same source columns: divided out once when a row
    // of them can be had, else a pixel at a time.
    int* columns = static_cast<int*>(quiln::allocate(static_cast<size_t>(dstWidth) * sizeof(int)));
    if (columns != nullptr)
        for (int j = 0; j < dstWidth; ++j) columns[j] = sourceColumn(j);
    for (int i = 0; i < dstHeight; ++i) {
        const int sy = static_cast<int>(static_cast<float>(i) / scaleY);
        const unsigned char* in = src + static_cast<size_t>(sy) * srcStride;
        unsigned char* out = dst + static_cast<size_t>(i) * dstStride;
        if (i > 0 && static_cast<int>(static_cast<float>(i - 1) / scaleY) == sy) {
            // The same source row as the row before: the same bytes.
            std::memcpy(out, out - dstStride, static_cast<size_t>(dstWidth) * channels);
            continue;
        }
        if (columns != nullptr && channels == 1) {
            // The common case without a test a pixel.
            for (int j = 0; j < dstWidth; ++j) out[j] = in[columns[j]];
            continue;
        }
        for (int j = 0; j < dstWidth; ++j) {
            const int sx = columns != nullptr ? columns[j] : sourceColumn(j);
            if (channels == 1) {
                out[j] = in[sx];
            } else {
                out[3 * j] = in[3 * sx];
                out[3 * j + 1] = in[3 * sx + 1];
                out[3 * j + 2] = in[3 * sx + 2];
            }
        }
    }
    std::free(columns);
}

void find_max_min_value_full_image(const unsigned char* image, int x, int y, int w, int h, int* maxValue,
                                   int* minValue) {
    int largest = 0;
    int smallest = 255;
    for (int r = y; r < y + h; ++r) {
        for (int c = x; c < x + w; ++c) {
            const int v = image[at(r, w) + c];
            if (v > largest) largest = v;
            if (v < smallest) smallest = v;
        }
    }
    *maxValue = largest;
    *minValue = smallest;
}

}  // extern "C"

void my_dilate(myMat& m) { dilate_2d(m.data, m.rows, m.cols); }
