#include "image/resize.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/allocation.h"
#include "image/simd.h"

namespace {

// Weights carry 11 fractional bits (1.0 == 2048), so a row after the
// horizontal pass holds pixel * 2^11 sums, at most 255 * 2048 = 522240.
// The vertical rule scales by 2^-4 (fits int16: 32640), 2^11 and 2^-16,
// leaving pixel * 2^2; the final (+2) >> 2 rounds that back to a pixel.
constexpr int kWeightBits = 11;
constexpr int kWeightOne = 1 << kWeightBits;  // 2048

// The per-pixel vertical rule; the vector kernels reproduce it exactly.
inline uchar vresizePixel(int d0, int d1, int b0, int b1) {
    int v = ((((d0 >> 4) * b0) >> 16) + (((d1 >> 4) * b1) >> 16) + 2) >> 2;
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    return static_cast<uchar>(v);
}

inline void weightsOf(const uchar* beta, int& b0, int& b1) {
    short pair[2];
    std::memcpy(pair, beta, sizeof(pair));
    b0 = pair[0];
    b1 = pair[1];
}

// Horizontal pass of one source row into an int32 row buffer.
void hresizeRow(const uchar* S, int* D, int dcols, int xmax, const int* xofs, const short* alpha) {
    int dx = 0;
    for (; dx < xmax; ++dx) {
        int sx = xofs[dx];
        D[dx] = S[sx] * alpha[2 * dx] + S[sx + 1] * alpha[2 * dx + 1];
    }
    for (; dx < dcols; ++dx) D[dx] = S[xofs[dx]] * kWeightOne;
}

typedef int (*VerticalKernel)(const uchar**, uchar*, const uchar*, int);

void resizeBilinear(const myMat& src, myMat& dst, VerticalKernel vertical) {
    const int scols = src.cols;
    const int srows = src.rows;
    const int dcols = dst.cols;
    const int drows = dst.rows;
    if (dcols <= 0 || drows <= 0) return;
    if (src.data == nullptr || scols <= 0 || srows <= 0 || dst.data == nullptr) return;

    // One block for the four tables: xofs, yofs (int32), alpha, beta (int16 pairs).
    size_t tableBytes = sizeof(int) * (static_cast<size_t>(dcols) + drows) +
                        sizeof(short) * 2 * (static_cast<size_t>(dcols) + drows);
    char* tables = static_cast<char*>(quiln::allocate(tableBytes));
    if (tables == nullptr) return;
    int* xofs = reinterpret_cast<int*>(tables);
    int* yofs = xofs + dcols;
    short* alpha = reinterpret_cast<short*>(yofs + drows);
    short* beta = alpha + 2 * dcols;

    const int bufLen = (dcols + 15) / 16 * 16;
    int* rowBuffers = static_cast<int*>(quiln::allocate(sizeof(int) * 2 * static_cast<size_t>(bufLen)));
    if (rowBuffers == nullptr) {
        std::free(tables);
        return;
    }

    const double scaleX = static_cast<double>(scols) / static_cast<double>(dcols);
    const double scaleY = static_cast<double>(srows) / static_cast<double>(drows);

    int xmax = dcols;
    for (int dx = 0; dx < dcols; ++dx) {
        float fx = static_cast<float>(std::fma(dx + 0.5, scaleX, -0.5));
        int sx = static_cast<int>(std::floor(fx));
        fx -= static_cast<float>(sx);
        if (sx < 0) {
            sx = 0;
            fx = 0.f;
        }
        if (sx + 1 >= scols) {
            sx = scols - 1;
            fx = 0.f;
            if (dx < xmax) xmax = dx;
        }
        xofs[dx] = sx;
        alpha[2 * dx] = casting_float2short((1.f - fx) * 2048.f);
        alpha[2 * dx + 1] = casting_float2short(fx * 2048.f);
    }
    for (int dy = 0; dy < drows; ++dy) {
        float fy = static_cast<float>(std::fma(dy + 0.5, scaleY, -0.5));
        int sy = static_cast<int>(std::floor(fy));
        fy -= static_cast<float>(sy);
        yofs[dy] = sy;
        beta[2 * dy] = casting_float2short((1.f - fy) * 2048.f);
        beta[2 * dy + 1] = casting_float2short(fy * 2048.f);
    }

    // Two slots keyed by the source row they hold, so a source row shared by
    // consecutive destination rows is passed horizontally once.
    int* slot0 = rowBuffers;
    int* slot1 = rowBuffers + bufLen;
    int key0 = -1;
    int key1 = -1;
    for (int dy = 0; dy < drows; ++dy) {
        int r0 = yofs[dy];
        int r1 = yofs[dy] + 1;
        r0 = r0 < 0 ? 0 : (r0 > srows - 1 ? srows - 1 : r0);
        r1 = r1 < 0 ? 0 : (r1 > srows - 1 ? srows - 1 : r1);

        bool recomputed0 = false;
        if (key0 == r0) {
            // slot 0 already holds it
        } else if (key1 == r0) {
            std::memcpy(slot0, slot1, sizeof(int) * static_cast<size_t>(dcols));
            key0 = r0;
        } else {
            hresizeRow(src.data + static_cast<size_t>(r0) * scols, slot0, dcols, xmax, xofs, alpha);
            key0 = r0;
            recomputed0 = true;
        }
        if (recomputed0 || key1 != r1) {
            hresizeRow(src.data + static_cast<size_t>(r1) * scols, slot1, dcols, xmax, xofs, alpha);
            key1 = r1;
        }

        const uchar* rows[2] = {reinterpret_cast<const uchar*>(slot0), reinterpret_cast<const uchar*>(slot1)};
        const uchar* betaPair = reinterpret_cast<const uchar*>(beta + 2 * dy);
        uchar* out = dst.data + static_cast<size_t>(dy) * dcols;
        int dx = vertical(rows, out, betaPair, dcols);
        const int b0 = beta[2 * dy];
        const int b1 = beta[2 * dy + 1];
        for (; dx < dcols; ++dx) out[dx] = vresizePixel(slot0[dx], slot1[dx], b0, b1);
    }

    std::free(rowBuffers);
    std::free(tables);
}

}  // namespace

short casting_float2short(float x) {
    // Limits first, so the rounding below only sees values that fit.
    if (x >= 32767.f) return 32767;
    if (x <= -32768.f) return -32768;
    double v = x;
    double lower = std::floor(v);
    double frac = v - lower;
    int r = static_cast<int>(lower);
    if (frac > 0.5) {
        ++r;
    } else if (frac == 0.5) {
        if (v > 0) {
            if (r % 2 != 0) ++r;  // half to even
        }
        // negative halves stay at the lower integer: away from zero
    }
    return static_cast<short>(r);
}

int vresize_32s8u_scalar(const uchar** rows, uchar* dst, const uchar* beta, int width) {
    const int* S0 = reinterpret_cast<const int*>(rows[0]);
    const int* S1 = reinterpret_cast<const int*>(rows[1]);
    int b0, b1;
    weightsOf(beta, b0, b1);
    const int count = width < 16 ? 0 : width / 16 * 16;
    for (int x = 0; x < count; ++x) dst[x] = vresizePixel(S0[x], S1[x], b0, b1);
    return count;
}

#if defined(QUILN_SIMD_SSE2)

// SSE2 version of vresize_32s8u_scalar; same bytes: _mm_mulhi_epi16 is the
// (d >> 4) * b >> 16 of the rule, and every value stays inside int16.
int vresize_32s8u(const uchar** rows, uchar* dst, const uchar* beta, int width) {
    const int* S0 = reinterpret_cast<const int*>(rows[0]);
    const int* S1 = reinterpret_cast<const int*>(rows[1]);
    int b0i, b1i;
    weightsOf(beta, b0i, b1i);
    const __m128i b0 = _mm_set1_epi16(static_cast<short>(b0i));
    const __m128i b1 = _mm_set1_epi16(static_cast<short>(b1i));
    const __m128i two = _mm_set1_epi16(2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i out[2];
        for (int h = 0; h < 2; ++h) {
            const int o = x + 8 * h;
            __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S0 + o));
            __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S0 + o + 4));
            __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S1 + o));
            __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S1 + o + 4));
            __m128i up = _mm_packs_epi32(_mm_srai_epi32(u0, 4), _mm_srai_epi32(u1, 4));
            __m128i lo = _mm_packs_epi32(_mm_srai_epi32(l0, 4), _mm_srai_epi32(l1, 4));
            __m128i sum = _mm_add_epi16(_mm_mulhi_epi16(up, b0), _mm_mulhi_epi16(lo, b1));
            out[h] = _mm_srai_epi16(_mm_add_epi16(sum, two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(out[0], out[1]));
    }
    return x;
}

#elif defined(QUILN_SIMD_NEON)

// NEON version of vresize_32s8u_scalar; same bytes: the doubling high-half
// multiply followed by a halving shift is the (d >> 4) * b >> 16 of the rule.
int vresize_32s8u(const uchar** rows, uchar* dst, const uchar* beta, int width) {
    const int* S0 = reinterpret_cast<const int*>(rows[0]);
    const int* S1 = reinterpret_cast<const int*>(rows[1]);
    int b0i, b1i;
    weightsOf(beta, b0i, b1i);
    const int16x8_t b0 = vdupq_n_s16(static_cast<int16_t>(b0i));
    const int16x8_t b1 = vdupq_n_s16(static_cast<int16_t>(b1i));
    const int16x8_t two = vdupq_n_s16(2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        uint8x8_t out[2];
        for (int h = 0; h < 2; ++h) {
            const int o = x + 8 * h;
            int16x8_t up = vcombine_s16(vqmovn_s32(vshrq_n_s32(vld1q_s32(S0 + o), 4)),
                                        vqmovn_s32(vshrq_n_s32(vld1q_s32(S0 + o + 4), 4)));
            int16x8_t lo = vcombine_s16(vqmovn_s32(vshrq_n_s32(vld1q_s32(S1 + o), 4)),
                                        vqmovn_s32(vshrq_n_s32(vld1q_s32(S1 + o + 4), 4)));
            int16x8_t t0 = vshrq_n_s16(vqdmulhq_s16(up, b0), 1);
            int16x8_t t1 = vshrq_n_s16(vqdmulhq_s16(lo, b1), 1);
            out[h] = vqmovun_s16(vshrq_n_s16(vaddq_s16(vaddq_s16(t0, t1), two), 2));
        }
        vst1q_u8(dst + x, vcombine_u8(out[0], out[1]));
    }
    return x;
}

#else

int vresize_32s8u(const uchar** rows, uchar* dst, const uchar* beta, int width) {
    return vresize_32s8u_scalar(rows, dst, beta, width);
}

#endif

void my_resize(myMat src, myMat& dst, int width, int height) {
    (void)width;
    (void)height;
    resizeBilinear(src, dst, vresize_32s8u);
}

void my_resize_scalar(myMat src, myMat& dst) {
    resizeBilinear(src, dst, vresize_32s8u_scalar);
}
