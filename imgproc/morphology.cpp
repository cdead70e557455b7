#include "imgproc/morphology.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

inline size_t at(int row, int width) { return static_cast<size_t>(row) * static_cast<size_t>(width); }

inline unsigned char maxOf(unsigned char a, unsigned char b) { return a > b ? a : b; }
inline unsigned char minOf(unsigned char a, unsigned char b) { return a < b ? a : b; }

using Combine = unsigned char (*)(unsigned char, unsigned char);

// dst(y, x) = combine of src(y - reach .. y + reach, x) for rows r0..r1 and
// columns c0..c1; nothing else of dst is written.
void verticalPass(const unsigned char* src, unsigned char* dst, int width, int r0, int r1, int c0, int c1, int reach,
                  Combine combine) {
    for (int y = r0; y <= r1; ++y) {
        for (int x = c0; x <= c1; ++x) {
            unsigned char v = src[at(y - reach, width) + x];
            for (int k = -reach + 1; k <= reach; ++k) v = combine(v, src[at(y + k, width) + x]);
            dst[at(y, width) + x] = v;
        }
    }
}

// dst(y, x) = combine of src(y, x - 1 .. x + 1) for rows r0..r1 and columns
// c0..c1; nothing else of dst is written.
void horizontalPass(const unsigned char* src, unsigned char* dst, int width, int r0, int r1, int c0, int c1,
                    Combine combine) {
    for (int y = r0; y <= r1; ++y) {
        const unsigned char* in = src + at(y, width);
        unsigned char* out = dst + at(y, width);
        for (int x = c0; x <= c1; ++x) out[x] = combine(combine(in[x - 1], in[x]), in[x + 1]);
    }
}

inline bool isSet(unsigned char v) { return v >= 128; }

}  // namespace

extern "C" {

void dilate_1d_v(const unsigned char* src, unsigned char* dst, int height, int width) {
    verticalPass(src, dst, width, 2, height - 3, 2, width - 3, 2, maxOf);
}

void dilate_1d_v0(const unsigned char* src, unsigned char* dst, int height, int width) {
    verticalPass(src, dst, width, 1, height - 2, 1, width - 2, 1, maxOf);
}

void dilate_1d_h0(const unsigned char* src, unsigned char* dst, int height, int width) {
    horizontalPass(src, dst, width, 1, height - 2, 1, width - 2, maxOf);
}

void erode_1d_v0(const unsigned char* src, unsigned char* dst, int height, int width) {
    verticalPass(src, dst, width, 2, height - 3, 2, width - 3, 1, minOf);
}

void erode_1d_h0(const unsigned char* src, unsigned char* dst, int height, int width) {
    horizontalPass(src, dst, width, 2, height - 3, 2, width - 3, minOf);
}

void dilate_2d(unsigned char* image, int height, int width) {
    if (height <= 2 || width <= 2) return;
    // The zeroed border columns of the temporary are what keeps the image's
    // border column out of the maximum at columns 1 and W-2.
    unsigned char* temporary = static_cast<unsigned char*>(std::calloc(at(height, width), 1));
    if (temporary == nullptr) return;
    dilate_1d_v0(image, temporary, height, width);
    dilate_1d_h0(temporary, image, height, width);
    std::free(temporary);
}

void erode_2d(unsigned char* image, int height, int width) {
    if (height <= 4 || width <= 4) return;
    unsigned char* temporary = static_cast<unsigned char*>(std::calloc(at(height, width), 1));
    if (temporary == nullptr) return;
    // Columns 1 and W-2 too: the horizontal pass at columns 2 and W-3 reads
    // them, and a zero there would erode those columns to 0.
    verticalPass(image, temporary, width, 2, height - 3, 1, width - 2, 1, minOf);
    erode_1d_h0(temporary, image, height, width);
    std::free(temporary);
}

void MaskPass(unsigned char* dst, const unsigned char* mask, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t pixels = at(height, width);
    for (size_t i = 0; i < pixels; ++i)
        if (mask[i] == 0) dst[i] = 0;
}

void RestoreFromLabel(int* labels, unsigned char* mask, int width, int height, int n) {
    if (width <= 0 || height <= 0 || n < 0) return;
    int* touched = static_cast<int*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
    if (touched == nullptr) return;
    const size_t pixels = at(height, width);
    for (size_t i = 0; i < pixels; ++i)
        if (mask[i] != 0 && labels[i] > 0) touched[labels[i]] = 1;
    for (size_t i = 0; i < pixels; ++i) {
        if (labels[i] <= 0) continue;
        if (touched[labels[i]])
            mask[i] = 255;
        else
            labels[i] = 0;
    }
    std::free(touched);
}

void SetZero(unsigned char* buffer, int a, int b) {
    if (a <= 0 || b <= 0) return;
    std::memset(buffer, 0, at(a, b));
}

void FillSelf(unsigned char* image, int width, int height, int thr) {
    if (width <= 2 || height <= 2) return;
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(at(height, width)));
    if (copy == nullptr) return;
    std::memcpy(copy, image, at(height, width));
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const size_t p = at(y, width) + x;
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dy != 0 || dx != 0) && isSet(copy[at(y + dy, width) + x + dx])) ++neighbours;
            if (isSet(copy[p]) || neighbours >= thr) image[p] = 255;
        }
    }
    std::free(copy);
}

void FillSelfSelectedNonOverlap(int* labels, int width, int height, int thr) {
    if (width <= 2 || height <= 2) return;
    const size_t pixels = at(height, width);
    int* copy = static_cast<int*>(std::malloc(pixels * sizeof(int)));
    unsigned char* candidate = static_cast<unsigned char*>(std::calloc(pixels, 1));
    if (copy == nullptr || candidate == nullptr) {
        std::free(copy);
        std::free(candidate);
        return;
    }
    std::memcpy(copy, labels, pixels * sizeof(int));

    // Background pixels next to a label of the interior (border ones too).
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            if (copy[at(y, width) + x] <= 0) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t q = at(y + dy, width) + x + dx;
                    if (copy[q] == 0) candidate[q] = 1;
                }
        }
    }

    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const size_t p = at(y, width) + x;
            if (!candidate[p]) continue;
            int label = 0;
            int count = 0;
            bool agree = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dy == 0 && dx == 0) continue;
                    const int v = copy[at(y + dy, width) + x + dx];
                    if (v <= 0) continue;
                    if (count > 0 && v != label) agree = false;
                    label = v;
                    ++count;
                }
            if (count > 0 && agree && count >= thr) labels[p] = label;
        }
    }
    std::free(copy);
    std::free(candidate);
}

void MycvNot(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t pixels = at(height, width);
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
    for (int i = 0; i < dstHeight; ++i) {
        const int sy = static_cast<int>(static_cast<float>(i) / scaleY);
        const unsigned char* in = src + static_cast<size_t>(sy) * srcStride;
        unsigned char* out = dst + static_cast<size_t>(i) * dstStride;
        for (int j = 0; j < dstWidth; ++j) {
            const int sx = static_cast<int>(static_cast<float>(j) / scaleX);
            if (channels == 1) {
                out[j] = in[sx];
            } else {
                out[3 * j] = in[3 * sx];
                out[3 * j + 1] = in[3 * sx + 1];
                out[3 * j + 2] = in[3 * sx + 2];
            }
        }
    }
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
