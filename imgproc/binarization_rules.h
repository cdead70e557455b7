// The rules of the local mean-deviation binarisation and of the edge map,
// written once for the plain routines (binarization.cpp, edges.cpp) and for
// the two-window sweep that fuses them (two_window_sweep.cpp), with the
// vector kernels that make the same values faster. Internal to the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/simd.h"

namespace quiln {

// Mirror padding with the edge pixel repeated: ... 1 0 | 0 1 ... | n-2 n-1 | n-1 n-2 ...
// The reflection repeats, so an image smaller than half a window (a tiny
// panel) is padded from its own pixels instead of being read past its ends;
// for larger images one reflection is all there is.
inline int mirrorIndex(int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
}

// Static split of `total` items into contiguous shares for thread t of n,
// the first total % n threads taking one more.
struct Share {
    int begin;
    int count;
};

inline Share contiguousShare(int total, int t, int n) {
    const int q = total / n;
    const int r = total % n;
    if (t < r) return {t * (q + 1), q + 1};
    return {r + t * q, q};
}

// ---------------------------------------------------------------------------
// Padded integral rows. Integral images are kept in 32 bits with
// wrap-around: a four-corner difference is the window sum modulo 2^32, and
// the true window sums fit an int32.

// The running sums along a padded row of the centred values d = v - mean0
// and of d^2, plus the row above, for the padded columns X0 .. X1 - 1 that
// take source columns X - X0 + x0 straight; iRun and qRun carry the sums.
inline void integralSpanScalar(const unsigned char* srcRow, int x0, int X0, int X1, int mean0, uint32_t* iRow,
                               uint32_t* qRow, const uint32_t* iAbove, const uint32_t* qAbove, uint32_t& iRun,
                               uint32_t& qRun) {
    for (int X = X0; X < X1; ++X) {
        const int d = srcRow[X - X0 + x0] - mean0;
        iRun += static_cast<uint32_t>(d);
        qRun += static_cast<uint32_t>(d * d);
        iRow[X] = iRun + iAbove[X];
        qRow[X] = qRun + qAbove[X];
    }
}

#if defined(QUILN_SIMD_SSE2)
// SSE2 version of integralSpanScalar, 16 columns a step: running sums by
// two shifted additions within four lanes plus the carry; the same values
// modulo 2^32 (d in -255 .. 255, d^2 at most 65025 in 16 bits unsigned).
// Returns the first padded column it did not do.
inline __m128i prefix4(__m128i v, __m128i& carry) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    carry = _mm_shuffle_epi32(v, 0xFF);
    return v;
}

inline int integralSpanVector(const unsigned char* srcRow, int x0, int X0, int X1, int mean0, uint32_t* iRow,
                              uint32_t* qRow, const uint32_t* iAbove, const uint32_t* qAbove, uint32_t& iRun,
                              uint32_t& qRun) {
    const __m128i z = _mm_setzero_si128();
    const __m128i m0 = _mm_set1_epi16(static_cast<short>(mean0));
    __m128i iCarry = _mm_set1_epi32(static_cast<int>(iRun));
    __m128i qCarry = _mm_set1_epi32(static_cast<int>(qRun));
    int X = X0;
    for (; X + 16 <= X1; X += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcRow + (X - X0 + x0)));
        const __m128i d16[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(v, z), m0), _mm_sub_epi16(_mm_unpackhi_epi8(v, z), m0)};
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m128i q16 = _mm_mullo_epi16(d16[h], d16[h]);
            const __m128i d32[2] = {_mm_srai_epi32(_mm_unpacklo_epi16(d16[h], d16[h]), 16),
                                    _mm_srai_epi32(_mm_unpackhi_epi16(d16[h], d16[h]), 16)};
            const __m128i q32[2] = {_mm_unpacklo_epi16(q16, z), _mm_unpackhi_epi16(q16, z)};
#pragma GCC unroll 2
            for (int g = 0; g < 2; ++g) {
                const int at = X + 8 * h + 4 * g;
                const __m128i iv = prefix4(d32[g], iCarry);
                const __m128i qv = prefix4(q32[g], qCarry);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(iRow + at),
                                 _mm_add_epi32(iv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(iAbove + at))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(qRow + at),
                                 _mm_add_epi32(qv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(qAbove + at))));
            }
        }
    }
    iRun = static_cast<uint32_t>(_mm_cvtsi128_si32(iCarry));
    qRun = static_cast<uint32_t>(_mm_cvtsi128_si32(qCarry));
    return X;
}
#elif defined(QUILN_SIMD_NEON)
// NEON version of integralSpanScalar, 16 columns a step, as the SSE2 one:
// running sums by two lane shifts within four lanes plus the carry; the
// same values modulo 2^32. Returns the first padded column it did not do.
inline uint32x4_t prefix4(uint32x4_t v, uint32x4_t& carry) {
    const uint32x4_t z = vdupq_n_u32(0);
    v = vaddq_u32(v, vextq_u32(z, v, 3));
    v = vaddq_u32(v, vextq_u32(z, v, 2));
    v = vaddq_u32(v, carry);
    carry = vdupq_n_u32(vgetq_lane_u32(v, 3));
    return v;
}

inline int integralSpanVector(const unsigned char* srcRow, int x0, int X0, int X1, int mean0, uint32_t* iRow,
                              uint32_t* qRow, const uint32_t* iAbove, const uint32_t* qAbove, uint32_t& iRun,
                              uint32_t& qRun) {
    const int16x8_t m0 = vdupq_n_s16(static_cast<int16_t>(mean0));
    uint32x4_t iCarry = vdupq_n_u32(iRun);
    uint32x4_t qCarry = vdupq_n_u32(qRun);
    int X = X0;
    for (; X + 16 <= X1; X += 16) {
        const uint8x16_t v = vld1q_u8(srcRow + (X - X0 + x0));
        const int16x8_t d16[2] = {vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(v))), m0),
                                  vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(v))), m0)};
        for (int h = 0; h < 2; ++h) {
            // d^2 <= 65025: exact as an unsigned 16-bit product.
            const uint16x8_t q16 = vreinterpretq_u16_s16(vmulq_s16(d16[h], d16[h]));
            const uint32x4_t d32[2] = {vreinterpretq_u32_s32(vmovl_s16(vget_low_s16(d16[h]))),
                                       vreinterpretq_u32_s32(vmovl_s16(vget_high_s16(d16[h])))};
            const uint32x4_t q32[2] = {vmovl_u16(vget_low_u16(q16)), vmovl_u16(vget_high_u16(q16))};
            for (int g = 0; g < 2; ++g) {
                const int at = X + 8 * h + 4 * g;
                vst1q_u32(iRow + at, vaddq_u32(prefix4(d32[g], iCarry), vld1q_u32(iAbove + at)));
                vst1q_u32(qRow + at, vaddq_u32(prefix4(q32[g], qCarry), vld1q_u32(qAbove + at)));
            }
        }
    }
    iRun = vgetq_lane_u32(iCarry, 0);
    qRun = vgetq_lane_u32(qCarry, 0);
    return X;
}
#else
inline int integralSpanVector(const unsigned char*, int, int X0, int, int, uint32_t*, uint32_t*, const uint32_t*,
                              const uint32_t*, uint32_t&, uint32_t&) {
    return X0;
}
#endif

// Padded integral row of source row srcRow (width pixels) with `half`
// columns of mirror padding on each side, width + 2 half entries: the
// padding columns take their reflected pixels, the inner ones the row's
// own, in one pass that adds the row above.
inline void buildIntegralRow(const unsigned char* srcRow, int width, int half, int mean0, uint32_t* __restrict iRow,
                             uint32_t* __restrict qRow, const uint32_t* __restrict iAbove,
                             const uint32_t* __restrict qAbove) {
    const int pw = width + 2 * half;
    uint32_t iRun = 0;
    uint32_t qRun = 0;
    auto padding = [&](int X) {
        integralSpanScalar(srcRow, mirrorIndex(X - half, width), X, X + 1, mean0, iRow, qRow, iAbove, qAbove, iRun,
                           qRun);
    };
    const int inner = std::min(pw, half + width);
    for (int X = 0; X < std::min(half, pw); ++X) padding(X);
    if (half < inner) {
        const int X = integralSpanVector(srcRow, 0, half, inner, mean0, iRow, qRow, iAbove, qAbove, iRun, qRun);
        integralSpanScalar(srcRow, X - half, X, inner, mean0, iRow, qRow, iAbove, qAbove, iRun, qRun);
    }
    for (int X = std::max(half, inner); X < pw; ++X) padding(X);
}

// ---------------------------------------------------------------------------
// Window statistics. The window of a pixel spans entries x + 1 .. x + e of
// the integral rows between top (the row above the window) and bottom; S is
// the sum of the centred values, var = sq - (S / e)^2 with the division
// truncating toward zero (e^2 times the variance, near enough).

// Truncating division by 2^shift: adding 2^shift - 1 to a negative value
// turns the arithmetic shift's floor into truncation toward zero.
inline int divideByPowerOfTwo(int v, int shift) { return (v + ((v >> 31) & ((1 << shift) - 1))) >> shift; }

// The four-corner differences wrap in 32 bits to the true window sums:
// S fits an int, the sum of squares an unsigned int for windows up to 257.
template <class DivideByE>
inline void windowStatistic(const uint32_t* iTop, const uint32_t* iBottom, const uint32_t* qTop,
                            const uint32_t* qBottom, int x, int e, DivideByE divideByE, int& S, int& var) {
    const uint32_t s = iTop[x] - iBottom[x] - iTop[x + e] + iBottom[x + e];
    const uint32_t sq = qTop[x] - qBottom[x] - qTop[x + e] + qBottom[x + e];
    S = static_cast<int>(s);
    const int meanTerm = divideByE(S);
    // In 32-bit unsigned arithmetic: a window wider than 181 pixels takes
    // sums of squares past int, and up to 257 pixels they still fit here.
    const uint32_t meanSquare = static_cast<uint32_t>(meanTerm) * static_cast<uint32_t>(meanTerm);
    var = static_cast<int>(sq - meanSquare);
}

#if defined(QUILN_SIMD_SSE2)
// SSE2 version of windowStatistic for the windows 16 and 32 over 8 pixels;
// the same values. The mean term is at most 255 E = 8160 in size, so it is
// squared in 16-bit halves; every variance is at least 0 (S^2 <= E^2 sq),
// so the signed maximum is the unsigned one. Stores S and var when Store;
// folds the largest var into maxVar. Returns the first column it did not do.
template <int E, bool Store>
[[gnu::always_inline]] inline int windowRowVector(const uint32_t* iTop, const uint32_t* iBottom, const uint32_t* qTop,
                                                  const uint32_t* qBottom, int width, int* sums, int* vars,
                                                  uint32_t& maxVar) {
    static_assert(E == 32 || E == 16, "the sweeps use the windows 16 and 32");
    constexpr int shift = E == 32 ? 5 : 4;
    const __m128i round = _mm_set1_epi32(E - 1);
    __m128i best = _mm_set1_epi32(static_cast<int>(maxVar));
    auto ld = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i S[2], Q[2], M[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const int o = x + 4 * h;
            S[h] = _mm_add_epi32(_mm_sub_epi32(ld(iTop + o), ld(iBottom + o)),
                                 _mm_sub_epi32(ld(iBottom + o + E), ld(iTop + o + E)));
            Q[h] = _mm_add_epi32(_mm_sub_epi32(ld(qTop + o), ld(qBottom + o)),
                                 _mm_sub_epi32(ld(qBottom + o + E), ld(qTop + o + E)));
            M[h] = _mm_srai_epi32(_mm_add_epi32(S[h], _mm_and_si128(_mm_srai_epi32(S[h], 31), round)), shift);
        }
        const __m128i m = _mm_packs_epi32(M[0], M[1]);
        const __m128i lo = _mm_mullo_epi16(m, m);
        const __m128i hi = _mm_mulhi_epi16(m, m);
        const __m128i V[2] = {_mm_sub_epi32(Q[0], _mm_unpacklo_epi16(lo, hi)),
                              _mm_sub_epi32(Q[1], _mm_unpackhi_epi16(lo, hi))};
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            if (Store) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 4 * h), S[h]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(vars + x + 4 * h), V[h]);
            }
            const __m128i more = _mm_cmpgt_epi32(V[h], best);
            best = _mm_or_si128(_mm_and_si128(more, V[h]), _mm_andnot_si128(more, best));
        }
    }
    int lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), best);
    for (int v : lanes) maxVar = std::max(maxVar, static_cast<uint32_t>(v));
    return x;
}
#elif defined(QUILN_SIMD_NEON)
// NEON version of windowStatistic for the windows 16 and 32 over 8 pixels;
// the same values (the mean term squared in 32 bits, at most 8160^2; every
// variance at least 0, so the signed maximum is the unsigned one).
template <int E, bool Store>
[[gnu::always_inline]] inline int windowRowVector(const uint32_t* iTop, const uint32_t* iBottom, const uint32_t* qTop,
                                                  const uint32_t* qBottom, int width, int* sums, int* vars,
                                                  uint32_t& maxVar) {
    static_assert(E == 32 || E == 16, "the sweeps use the windows 16 and 32");
    constexpr int shift = E == 32 ? 5 : 4;
    const int32x4_t round = vdupq_n_s32(E - 1);
    int32x4_t best = vdupq_n_s32(static_cast<int>(maxVar));
    auto corners = [](const uint32_t* top, const uint32_t* bottom) {
        return vreinterpretq_s32_u32(vaddq_u32(vsubq_u32(vld1q_u32(top), vld1q_u32(bottom)),
                                               vsubq_u32(vld1q_u32(bottom + E), vld1q_u32(top + E))));
    };
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        for (int h = 0; h < 2; ++h) {
            const int o = x + 4 * h;
            const int32x4_t S = corners(iTop + o, iBottom + o);
            const int32x4_t Q = corners(qTop + o, qBottom + o);
            const int32x4_t mean = vshrq_n_s32(vaddq_s32(S, vandq_s32(vshrq_n_s32(S, 31), round)), shift);
            const int32x4_t V = vsubq_s32(Q, vmulq_s32(mean, mean));
            if (Store) {
                vst1q_s32(sums + o, S);
                vst1q_s32(vars + o, V);
            }
            best = vmaxq_s32(best, V);
        }
    }
    int lanes[4];
    vst1q_s32(lanes, best);
    for (int v : lanes) maxVar = std::max(maxVar, static_cast<uint32_t>(v));
    return x;
}
#else
template <int E, bool Store>
int windowRowVector(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, int, int*, int*, uint32_t&) {
    return 0;
}
#endif

// ---------------------------------------------------------------------------
// Thresholds.

// From this window mean on, the single-channel rule is linear.
constexpr float kBrightMean = 128;

inline float windowMean(int sum, float invArea, float mean0) { return static_cast<float>(sum) * invArea + mean0; }

// Between 0 and 1; not a number when the image has no deviation at all
// (0 times an infinite 1 / maxVar), which no pixel compares above.
inline float relativeDeviation(int var, float invMaxVar) { return sqrtf(static_cast<float>(var) * invMaxVar); }

// The colour overlays' rule for every mean, and the single-channel one for
// dark windows.
inline float proportionalThreshold(float m, float s, float k) { return m * (1 + k * (s - 1)); }

// Single-channel rule: proportional for dark windows, linear for bright
// ones so that the deviation term does not grow with the mean.
inline float singleChannelThreshold(float m, float s, float k, float brightMean) {
    if (m < brightMean) return proportionalThreshold(m, s, k);
    return m + brightMean * k * (s - 1);
}

// The values the single-channel binarisation writes for a (polarity,
// invert) pair, above its threshold first; false for pairs it does not
// know (it then writes nothing).
inline bool singleChannelValues(int polarity, int invert, unsigned char& above, unsigned char& below) {
    if ((polarity == 0 && invert == 0) || (polarity == 1 && invert == 1)) {
        above = 0;
        below = 255;
        return true;
    }
    if ((polarity == 1 && invert == 0) || (polarity == 0 && invert == 1)) {
        above = 255;
        below = 0;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The edge map of ZQ_sobeledgeBinaryImage0.

// Gradients of interior row y into out[1 .. width - 2]: the largest of the
// four kernel magnitudes, each at most 5 x 255 (edges.cpp).
void gradientRow(const unsigned char* image, int width, int y, int16_t* out);

// Folds the gradients of an interior row (columns 1 .. width - 2) into the
// image's largest gradient and their sum.
inline void addGradientRow(const int16_t* row, int width, int& gmax, int64_t& gsum) {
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
        gsum += stretchSum;
    }
    gmax = std::max(gmax, rowMax);
}

struct EdgeRule {
    int threshold;  // what ZQ_sobeledgeBinaryImage0 returns
    int16_t limit;  // the smallest gradient that is an edge
};

// The threshold from the interior's largest gradient and gradient sum.
inline EdgeRule edgeRuleOf(int gmax, int64_t gsum, int width, int height) {
    if (gmax == 0) gmax = 1;
    // The divisor counts (height - 1) x (width - 1) pixels, one row and one
    // column more than were summed, so the threshold sits a little below
    // the mean normalised gradient. 64 bits: 255 * sum passes 2^31 on
    // panels of a few megapixels.
    const int64_t divisor = static_cast<int64_t>(height - 1) * (width - 1) * gmax;
    const int thr = divisor == 0 ? 0 : static_cast<int>((255 * gsum) / divisor);
    // (255 g) / gmax > thr, with g, thr >= 0, is 255 g >= (thr + 1) gmax,
    // and for an integer g that is g >= ceil((thr + 1) gmax / 255), at most
    // 1280: the same test without a division a pixel, in 16 bits.
    return {thr, static_cast<int16_t>(((thr + 1) * gmax + 254) / 255)};
}

// Edge row `row` of a width x height image from its gradients (row-major,
// interior rows written): 255 where the gradient reaches the limit, 0 on
// the border rows and columns and for any row outside the image.
inline void edgeRowOf(const int16_t* gradients, int width, int height, int row, int16_t limit,
                      unsigned char* __restrict out) {
    if (row < 1 || row > height - 2 || width < 3) {
        std::memset(out, 0, static_cast<size_t>(width));
        return;
    }
    const int16_t* __restrict g = gradients + static_cast<size_t>(row) * width;
    out[0] = 0;
    out[width - 1] = 0;
#pragma omp simd
    for (int x = 1; x < width - 1; ++x) out[x] = g[x] >= limit ? 255 : 0;
}

}  // namespace quiln
