#include "imgproc/edges.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/allocation.h"
#include "image/simd.h"
#include "imgproc/binarization_rules.h"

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

// The edge map's per-pixel rule: the largest of the four kernel magnitudes
// at interior column x of the row b, between rows a and c.
inline int gradientAt(const unsigned char* a, const unsigned char* b, const unsigned char* c, int x) {
    const int gx = std::abs(a[x - 1] - a[x + 1] + 3 * (b[x - 1] - b[x + 1]) + c[x - 1] - c[x + 1]);
    const int gy = std::abs(a[x - 1] + 3 * a[x] + a[x + 1] - c[x - 1] - 3 * c[x] - c[x + 1]);
    const int g45 = std::abs(-a[x] - 2 * a[x + 1] + b[x - 1] - b[x + 1] + 2 * c[x - 1] + c[x]);
    const int g135 = std::abs(2 * a[x - 1] + a[x] - c[x] - 2 * c[x + 1]);
    return std::max(std::max(gx, gy), std::max(g45, g135));
}

// Gradients of interior row y into out[1 .. width - 2], by gradientAt; each
// at most 5 x 255, so 16 bits hold them.
void gradientRowScalar(const unsigned char* image, int width, int y, int16_t* __restrict out, int x0) {
    const unsigned char* a = image + static_cast<size_t>(y - 1) * width;
    const unsigned char* b = a + width;
    const unsigned char* c = b + width;
    for (int x = x0; x < width - 1; ++x) out[x] = static_cast<int16_t>(gradientAt(a, b, c, x));
}

#if defined(QUILN_SIMD_SSE2)
// SSE2 version of gradientAt over 8 pixels in 16-bit lanes; the same sums,
// every partial sum within +-1275. Returns the first column it did not do.
inline __m128i absEpi16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i gradientLanes(__m128i a0, __m128i a1, __m128i a2, __m128i b0, __m128i b2, __m128i c0, __m128i c1,
                             __m128i c2) {
    const __m128i bd = _mm_sub_epi16(b0, b2);
    const __m128i gx = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(a0, a2), _mm_sub_epi16(c0, c2)),
                                     _mm_add_epi16(bd, _mm_add_epi16(bd, bd)));
    const __m128i top = _mm_add_epi16(_mm_add_epi16(a0, a2), _mm_add_epi16(a1, _mm_add_epi16(a1, a1)));
    const __m128i bottom = _mm_add_epi16(_mm_add_epi16(c0, c2), _mm_add_epi16(c1, _mm_add_epi16(c1, c1)));
    const __m128i gy = _mm_sub_epi16(top, bottom);
    const __m128i ca = _mm_sub_epi16(c0, a2);
    const __m128i g45 = _mm_add_epi16(_mm_add_epi16(bd, _mm_add_epi16(ca, ca)), _mm_sub_epi16(c1, a1));
    const __m128i ac = _mm_sub_epi16(a0, c2);
    const __m128i g135 = _mm_add_epi16(_mm_add_epi16(ac, ac), _mm_sub_epi16(a1, c1));
    return _mm_max_epi16(_mm_max_epi16(absEpi16(gx), absEpi16(gy)), _mm_max_epi16(absEpi16(g45), absEpi16(g135)));
}

int gradientRowVector(const unsigned char* image, int width, int y, int16_t* out) {
    const unsigned char* a = image + static_cast<size_t>(y - 1) * width;
    const unsigned char* b = a + width;
    const unsigned char* c = b + width;
    const __m128i z = _mm_setzero_si128();
    int x = 1;
    // The loads reach column x + 16, which must be at most width - 1.
    for (; x + 17 <= width; x += 16) {
        auto ld = [&](const unsigned char* row, int at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        };
        const __m128i A0 = ld(a, x - 1), A1 = ld(a, x), A2 = ld(a, x + 1);
        const __m128i B0 = ld(b, x - 1), B2 = ld(b, x + 1);
        const __m128i C0 = ld(c, x - 1), C1 = ld(c, x), C2 = ld(c, x + 1);
        const __m128i lo = gradientLanes(_mm_unpacklo_epi8(A0, z), _mm_unpacklo_epi8(A1, z), _mm_unpacklo_epi8(A2, z),
                                         _mm_unpacklo_epi8(B0, z), _mm_unpacklo_epi8(B2, z), _mm_unpacklo_epi8(C0, z),
                                         _mm_unpacklo_epi8(C1, z), _mm_unpacklo_epi8(C2, z));
        const __m128i hi = gradientLanes(_mm_unpackhi_epi8(A0, z), _mm_unpackhi_epi8(A1, z), _mm_unpackhi_epi8(A2, z),
                                         _mm_unpackhi_epi8(B0, z), _mm_unpackhi_epi8(B2, z), _mm_unpackhi_epi8(C0, z),
                                         _mm_unpackhi_epi8(C1, z), _mm_unpackhi_epi8(C2, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), hi);
        // The last step ends at column width - 2, overlapping the one
        // before: the columns it does again get the same values.
        if (x + 16 < width - 1 && x + 33 > width) x = width - 33;
    }
    return x;
}
#elif defined(QUILN_SIMD_NEON)
// NEON version of gradientAt over 8 pixels in 16-bit lanes; the same sums,
// every partial sum within +-1275. Returns the first column it did not do.
inline int16x8_t gradientLanes(int16x8_t a0, int16x8_t a1, int16x8_t a2, int16x8_t b0, int16x8_t b2, int16x8_t c0,
                               int16x8_t c1, int16x8_t c2) {
    const int16x8_t bd = vsubq_s16(b0, b2);
    const int16x8_t gx = vaddq_s16(vaddq_s16(vsubq_s16(a0, a2), vsubq_s16(c0, c2)), vaddq_s16(bd, vaddq_s16(bd, bd)));
    const int16x8_t top = vaddq_s16(vaddq_s16(a0, a2), vaddq_s16(a1, vaddq_s16(a1, a1)));
    const int16x8_t bottom = vaddq_s16(vaddq_s16(c0, c2), vaddq_s16(c1, vaddq_s16(c1, c1)));
    const int16x8_t gy = vsubq_s16(top, bottom);
    const int16x8_t ca = vsubq_s16(c0, a2);
    const int16x8_t g45 = vaddq_s16(vaddq_s16(bd, vaddq_s16(ca, ca)), vsubq_s16(c1, a1));
    const int16x8_t ac = vsubq_s16(a0, c2);
    const int16x8_t g135 = vaddq_s16(vaddq_s16(ac, ac), vsubq_s16(a1, c1));
    return vmaxq_s16(vmaxq_s16(vabsq_s16(gx), vabsq_s16(gy)), vmaxq_s16(vabsq_s16(g45), vabsq_s16(g135)));
}

int gradientRowVector(const unsigned char* image, int width, int y, int16_t* out) {
    const unsigned char* a = image + static_cast<size_t>(y - 1) * width;
    const unsigned char* b = a + width;
    const unsigned char* c = b + width;
    int x = 1;
    for (; x + 9 <= width; x += 8) {
        auto ld = [&](const unsigned char* row, int at) { return vreinterpretq_s16_u16(vmovl_u8(vld1_u8(row + at))); };
        vst1q_s16(out + x, gradientLanes(ld(a, x - 1), ld(a, x), ld(a, x + 1), ld(b, x - 1), ld(b, x + 1),
                                         ld(c, x - 1), ld(c, x), ld(c, x + 1)));
    }
    return x;
}
#else
int gradientRowVector(const unsigned char*, int, int, int16_t*) { return 1; }
#endif

}  // namespace

void quiln::gradientRow(const unsigned char* image, int width, int y, int16_t* out) {
    gradientRowScalar(image, width, y, out, gradientRowVector(image, width, y, out));
}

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
    // 16 bits a gradient (at most 5 x 255); only the interior is written
    // and read, the border rows and columns are never edges.
    int16_t* gradient = static_cast<int16_t*>(quiln::allocate(count * sizeof(int16_t)));
    if (gradient == nullptr) {
        std::memset(edges, 0, count);
        return -1;
    }
    // The four kernels over three row pointers, the same sums as the
    // exported per-pixel gradients (gradientAt, vector kernel included).
    int gmax = 0;
    int64_t sum = 0;
    for (int y = 1; y < height - 1; ++y) {
        int16_t* row = gradient + static_cast<size_t>(y) * width;
        quiln::gradientRow(image, width, y, row);
        quiln::addGradientRow(row, width, gmax, sum);
    }
    const quiln::EdgeRule rule = quiln::edgeRuleOf(gmax, sum, width, height);
    for (int y = 0; y < height; ++y)
        quiln::edgeRowOf(gradient, width, height, y, rule.limit, edges + static_cast<size_t>(y) * width);
    std::free(gradient);
    return rule.threshold;
}

}  // extern "C"
