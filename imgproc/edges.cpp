#include "imgproc/edges.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILN_EDGES_SSE2 1
#elif defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#define QUILN_EDGES_NEON 1
#endif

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


// ---------------------------------------------------------------------------
// The two-window binarisation in two sweeps over the rows.
//
// By its rule, KRT_GetBinaryImage combines three full-size maps: the edge
// map of ZQ_sobeledgeBinaryImage0 (widened by dilate_1d_v0 and dilate_1d_h0
// when asked) and KRTLib_GetBinaryImage_Parameters with the windows 16 and
// 32. The sweeps below make the same bytes without any of those maps:
//  - both windows' statistics come from one ring of the 32-window's padded
//    integral rows: the 16-window of pixel (y, x) covers padded rows
//    y + 9 .. y + 24 and columns x + 9 .. x + 24 of the 32-padding, and
//    these hold the same pixels as the 16-padding's (one mirror rule);
//  - a four-corner difference only depends on the rows it spans, so each
//    thread starts its integral rows at its own first row, a zero row above;
//  - the first sweep keeps the gradients (16 bits each), from which the
//    second makes the edge rows it needs, widened on the fly.
// The first sweep takes the gradient's maximum and sum and both windows'
// largest variances; the second the thresholds, edges and combination.
// Every value is an exact integer or the same float expression as in the
// plain routines, so the bytes depend neither on the split nor on the
// thread count (tests/test_edges.cpp holds them to the plain routines).

constexpr int kCoarseHalf = 16;  // window 32: half a window of padding
constexpr int kCoarseE = 32;
constexpr int kFineOffset = 8;  // window 16 inside the 32-padding
constexpr int kFineE = 16;
constexpr int kRing = kCoarseE + 1;  // integral rows a window row reads

struct TwoWindowJob {
    const unsigned char* src = nullptr;
    unsigned char* dst = nullptr;
    int width = 0;
    int height = 0;
    bool dilate = false;
    unsigned char aboveValue = 0;
    unsigned char belowValue = 0;
    float kFine = 0;
    float kCoarse = 0;
    int mean0 = 0;
};

// The values MeanStdv_Binarize writes for a pair; false for pairs it does
// not know (it then writes nothing).
bool valuesOf(int polarity, int invert, unsigned char& above, unsigned char& below) {
    if (invert != 0 && invert != 1) return false;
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

// Mirror padding with the edge pixel repeated, as the binarisation pads.
inline int mirrorIndex(int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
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

#if defined(QUILN_EDGES_SSE2)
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
#elif defined(QUILN_EDGES_NEON)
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

void gradientRow(const unsigned char* image, int width, int y, int16_t* out) {
    gradientRowScalar(image, width, y, out, gradientRowVector(image, width, y, out));
}

// One thread's buffers: the integral ring, a zero row, the window rows of
// both windows and three edge rows.
struct SweepScratch {
    uint32_t* integral = nullptr;
    uint32_t* squares = nullptr;
    uint32_t* zeros = nullptr;
    int* sums32 = nullptr;
    int* vars32 = nullptr;
    int* sums16 = nullptr;
    int* vars16 = nullptr;
    unsigned char* edgeRows = nullptr;  // rows y - 1, y, y + 1 by y % 3
    unsigned char* edges = nullptr;     // the (widened) edge row in use

    bool allocate(int width) {
        const size_t pw = static_cast<size_t>(width) + kCoarseE;
        const size_t w = static_cast<size_t>(width);
        const size_t bytes = (2 * kRing + 1) * pw * sizeof(uint32_t) + 4 * w * sizeof(int) + 4 * w;
        char* block = static_cast<char*>(quiln::allocate(bytes));
        if (block == nullptr) return false;
        integral = reinterpret_cast<uint32_t*>(block);
        squares = integral + kRing * pw;
        zeros = squares + kRing * pw;
        sums32 = reinterpret_cast<int*>(zeros + pw);
        vars32 = sums32 + w;
        sums16 = vars32 + w;
        vars16 = sums16 + w;
        edgeRows = reinterpret_cast<unsigned char*>(vars16 + w);
        edges = edgeRows + 3 * w;
        std::memset(zeros, 0, pw * sizeof(uint32_t));
        return true;
    }
    void release() { std::free(integral); }
};

// The binarisation's window statistics of one pixel (windowRow in
// binarization.cpp) for a power-of-two side E: the window sum S from the
// four corners of the integral rows above (top) and at the bottom of the
// window, which wrap in 32 bits to the true sum, and S's variance term.
template <int E>
inline void windowStat(const uint32_t* iTop, const uint32_t* iBottom, const uint32_t* qTop, const uint32_t* qBottom,
                       int x, int& S, int& var) {
    constexpr int shift = E == 32 ? 5 : 4;
    static_assert(E == 32 || E == 16, "the sweeps use the windows 16 and 32");
    const uint32_t s = iTop[x] - iBottom[x] - iTop[x + E] + iBottom[x + E];
    const uint32_t sq = qTop[x] - qBottom[x] - qTop[x + E] + qBottom[x + E];
    S = static_cast<int>(s);
    // Adding e - 1 to a negative value turns the shift's floor into
    // truncation toward zero.
    const int meanTerm = (S + ((S >> 31) & (E - 1))) >> shift;
    var = static_cast<int>(sq) - meanTerm * meanTerm;
}

#if defined(QUILN_EDGES_SSE2)
// SSE2 version of windowStat over 8 pixels; the same values. The mean term
// is at most 255 E = 8160 in size, so it is squared in 16-bit halves; every
// variance is at least 0 (S^2 <= E^2 sq), so the signed maximum is the
// unsigned one. Returns the first column it did not do.
template <int E, bool Store>
int windowRowVector(const uint32_t* iTop, const uint32_t* iBottom, const uint32_t* qTop, const uint32_t* qBottom,
                    int width, int* sums, int* vars, uint32_t& maxVar) {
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
#else
template <int E, bool Store>
int windowRowVector(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, int, int*, int*, uint32_t&) {
    return 0;
}
#endif

// Window sums and variances of one row (stored when Store), and their
// largest variance folded into maxVar.
template <int E, bool Store>
void windowRow(const uint32_t* iTop, const uint32_t* iBottom, const uint32_t* qTop, const uint32_t* qBottom, int width,
               int* sums, int* vars, uint32_t& maxVar) {
    int x = windowRowVector<E, Store>(iTop, iBottom, qTop, qBottom, width, sums, vars, maxVar);
    for (; x < width; ++x) {
        int S, var;
        windowStat<E>(iTop, iBottom, qTop, qBottom, x, S, var);
        if (Store) {
            sums[x] = S;
            vars[x] = var;
        }
        maxVar = std::max(maxVar, static_cast<uint32_t>(var));
    }
}

// One padded integral row: the running sums along the row of the centred
// values d = v - mean0 and of d^2, plus the row above (the binarisation's
// buildRow), for the padded columns X0 .. X1 - 1 that take source columns
// X - X0 + x0 straight; iRun and qRun carry the sums along.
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

#if defined(QUILN_EDGES_SSE2)
// SSE2 version of integralSpanScalar, 16 columns a step: running sums by
// two shifted additions within four lanes plus the carry; the same values
// modulo 2^32 (d in -64 .. 255, d^2 at most 65025 in 16 bits unsigned).
// Returns the first padded column it did not do.
inline __m128i prefix4(__m128i v, __m128i& carry) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    carry = _mm_shuffle_epi32(v, 0xFF);
    return v;
}

int integralSpanVector(const unsigned char* srcRow, int x0, int X0, int X1, int mean0, uint32_t* iRow, uint32_t* qRow,
                       const uint32_t* iAbove, const uint32_t* qAbove, uint32_t& iRun, uint32_t& qRun) {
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
#else
int integralSpanVector(const unsigned char*, int, int X0, int, int, uint32_t*, uint32_t*, const uint32_t*,
                       const uint32_t*, uint32_t&, uint32_t&) {
    return X0;
}
#endif

// Walks the output rows y0 .. y1 - 1 with the integral ring of the
// 32-window, filling both windows' sums and variances of each row before
// calling rowDone(y).
template <bool Store, class RowDone>
void sweepWindows(const TwoWindowJob& job, SweepScratch& s, int y0, int y1, uint32_t& max32, uint32_t& max16,
                  RowDone rowDone) {
    const int width = job.width;
    const int height = job.height;
    const int pw = width + kCoarseE;
    const int half = kCoarseHalf;
    const int mean0 = job.mean0;
    auto integralRow = [&](int Y) { return s.integral + static_cast<size_t>((Y - y0) % kRing) * pw; };
    auto squareRow = [&](int Y) { return s.squares + static_cast<size_t>((Y - y0) % kRing) * pw; };
    auto buildRow = [&](int Y) {
        const unsigned char* srcRow = job.src + static_cast<size_t>(mirrorIndex(Y - half, height)) * width;
        uint32_t* __restrict iRow = integralRow(Y);
        uint32_t* __restrict qRow = squareRow(Y);
        const uint32_t* __restrict iAbove = Y > y0 ? integralRow(Y - 1) : s.zeros;
        const uint32_t* __restrict qAbove = Y > y0 ? squareRow(Y - 1) : s.zeros;
        uint32_t iRun = 0;
        uint32_t qRun = 0;
        auto put = [&](int X, int x) {
            const int d = srcRow[x] - mean0;
            iRun += static_cast<uint32_t>(d);
            qRun += static_cast<uint32_t>(d * d);
            iRow[X] = iRun + iAbove[X];
            qRow[X] = qRun + qAbove[X];
        };
        const int inner = std::min(pw, half + width);
        for (int X = 0; X < std::min(half, pw); ++X) put(X, mirrorIndex(X - half, width));
        if (half < inner) {
            const int X = integralSpanVector(srcRow, 0, half, inner, mean0, iRow, qRow, iAbove, qAbove, iRun, qRun);
            integralSpanScalar(srcRow, X - half, X, inner, mean0, iRow, qRow, iAbove, qAbove, iRun, qRun);
        }
        for (int X = std::max(half, inner); X < pw; ++X) put(X, mirrorIndex(X - half, width));
    };
    if (y0 >= y1) return;
    for (int Y = y0; Y < y0 + kCoarseE; ++Y) buildRow(Y);
    for (int y = y0; y < y1; ++y) {
        buildRow(y + kCoarseE);
        windowRow<kCoarseE, Store>(integralRow(y), integralRow(y + kCoarseE), squareRow(y), squareRow(y + kCoarseE), width,
                            s.sums32, s.vars32, max32);
        const int top = y + kFineOffset;
        const int bottom = y + kFineOffset + kFineE;
        // The fine window's statistics of columns x0 .. x1 - 1: the whole
        // row for the first sweep, and in the second only where rowDone
        // asks for them.
        auto fine = [&](int x0, int x1) {
            windowRow<kFineE, Store>(integralRow(top) + kFineOffset + x0, integralRow(bottom) + kFineOffset + x0,
                                     squareRow(top) + kFineOffset + x0, squareRow(bottom) + kFineOffset + x0,
                                     x1 - x0, s.sums16 + x0, s.vars16 + x0, max16);
        };
        if (!Store) fine(0, width);
        rowDone(y, fine);
    }
}

// The single-channel threshold rule of the binarisation (thresholdY in
// binarization.cpp): proportional below a mean of 128, linear above.
inline float thresholdOf(int sum, int var, float invArea, float mean0, float invMaxVar, float k) {
    const float m = static_cast<float>(sum) * invArea + mean0;
    const float s = sqrtf(static_cast<float>(var) * invMaxVar);
    const float brightMean = 128;
    if (m < brightMean) return m * (1 + k * (s - 1));
    return m + brightMean * k * (s - 1);
}

// What the team shares: the job, each thread's buffers and its partial
// results of the first sweep.
struct TwoWindowTeam {
    const TwoWindowJob* job;
    SweepScratch* scratch;
    int16_t* gradients;  // the interior rows' gradients, by the first sweep
    int* gmax;
    int64_t* gsum;
    uint32_t* max32;
    uint32_t* max16;
};

// Run by thread t of the n threads of the team runTwoWindowJob opened, or
// as thread 0 of 1 when it runs the body itself: the numbers are handed
// in, since a direct call may sit inside a caller's team, whose thread
// numbers would index past the scratch slots.
void twoWindowBody(const TwoWindowTeam& team, int t, int n) {
    const TwoWindowJob& job = *team.job;
    const int width = job.width;
    const int height = job.height;
    SweepScratch& s = team.scratch[t];
    const int q = height / n;
    const int r = height % n;
    const int y0 = t < r ? t * (q + 1) : r + t * q;
    const int y1 = y0 + (t < r ? q + 1 : q);

    // First sweep: the gradients of this thread's interior rows, and its
    // largest window variances.
    int gmax = 0;
    int64_t gsum = 0;
    for (int y = std::max(y0, 1); y < std::min(y1, height - 1); ++y) {
        int16_t* row = team.gradients + static_cast<size_t>(y) * width;
        gradientRow(job.src, width, y, row);
        int rowMax = 0;
        // A gradient is at most 5 x 255, so a stretch of 2^20 of them sums
        // exactly in 32 bits, where the reduction vectorises.
        for (int x0 = 1; x0 < width - 1; x0 += 1 << 20) {
            const int x1 = std::min(width - 1, x0 + (1 << 20));
            int stretchSum = 0;
            const int16_t* g = row;
#pragma omp simd reduction(max : rowMax) reduction(+ : stretchSum)
            for (int x = x0; x < x1; ++x) {
                rowMax = g[x] > rowMax ? g[x] : rowMax;
                stretchSum += g[x];
            }
            gsum += stretchSum;
        }
        gmax = std::max(gmax, rowMax);
    }
    uint32_t max32 = 0;
    uint32_t max16 = 0;
    sweepWindows<false>(job, s, y0, y1, max32, max16, [](int, auto&) {});
    team.gmax[t] = gmax;
    team.gsum[t] = gsum;
    team.max32[t] = max32;
    team.max16[t] = max16;
    // Only a team of our own has a barrier to meet; a lone body must not
    // bind one to a caller's team.
    if (n > 1) {
#pragma omp barrier
    }
    gmax = 0;
    gsum = 0;
    max32 = 0;
    max16 = 0;
    for (int i = 0; i < n; ++i) {
        gmax = std::max(gmax, team.gmax[i]);
        gsum += team.gsum[i];
        max32 = std::max(max32, team.max32[i]);
        max16 = std::max(max16, team.max16[i]);
    }
    // The edge threshold as ZQ_sobeledgeBinaryImage0 takes it.
    if (gmax == 0) gmax = 1;
    const int64_t divisor = static_cast<int64_t>(height - 1) * (width - 1) * gmax;
    const int thr = divisor == 0 ? 0 : static_cast<int>((255 * gsum) / divisor);
    const int limit = (thr + 1) * gmax;
    // 255 g >= limit for the integer g >= 0 is g >= ceil(limit / 255), at
    // most 1280: the test in 16 bits.
    const int16_t gradientLimit = static_cast<int16_t>((limit + 254) / 255);

    // Edge row r (all 0 outside the interior rows, and in columns 0 and
    // width - 1, where the gradient is 0 and limit >= 1).
    auto edgeRow = [&](int row, unsigned char* __restrict out) {
        if (row < 1 || row > height - 2) {
            std::memset(out, 0, static_cast<size_t>(width));
            return;
        }
        // Written by the first sweep (whichever thread's band it lies in).
        const int16_t* g = team.gradients + static_cast<size_t>(row) * width;
        out[0] = 0;
        out[width - 1] = 0;
#pragma omp simd
        for (int x = 1; x < width - 1; ++x) out[x] = g[x] >= gradientLimit ? 255 : 0;
    };
    auto edgeSlot = [&](int row) { return s.edgeRows + static_cast<size_t>(((row % 3) + 3) % 3) * width; };
    if (job.dilate && y0 < y1) {
        edgeRow(y0 - 1, edgeSlot(y0 - 1));
        edgeRow(y0, edgeSlot(y0));
    }

    const float invArea32 = 1 / (static_cast<float>(kCoarseE) * kCoarseE);
    const float invArea16 = 1 / (static_cast<float>(kFineE) * kFineE);
    const float invMax32 = 1.0f / static_cast<float>(max32);
    const float invMax16 = 1.0f / static_cast<float>(max16);
    const float mean0 = static_cast<float>(job.mean0);
    const float kCoarse = job.kCoarse;
    const float kFine = job.kFine;
    const unsigned char above = job.aboveValue;
    const unsigned char below = job.belowValue;
    max32 = 0;
    max16 = 0;
    sweepWindows<true>(job, s, y0, y1, max32, max16, [&](int y, auto& fine) {
        const unsigned char* edges;
        if (job.dilate) {
            // 3 x 3 maximum of the interior, 0 on the border: the two
            // dilation passes over an edge map whose border is 0.
            edgeRow(y + 1, edgeSlot(y + 1));
            unsigned char* __restrict e = s.edges;
            std::memset(e, 0, static_cast<size_t>(width));
            if (y >= 1 && y <= height - 2) {
                const unsigned char* __restrict a = edgeSlot(y - 1);
                const unsigned char* __restrict b = edgeSlot(y);
                const unsigned char* __restrict c = edgeSlot(y + 1);
#pragma omp simd
                for (int x = 1; x < width - 1; ++x) {
                    const unsigned char l = std::max(std::max(a[x - 1], b[x - 1]), c[x - 1]);
                    const unsigned char m = std::max(std::max(a[x], b[x]), c[x]);
                    const unsigned char h = std::max(std::max(a[x + 1], b[x + 1]), c[x + 1]);
                    e[x] = std::max(std::max(l, m), h);
                }
            }
            edges = e;
        } else {
            edgeRow(y, s.edges);
            edges = s.edges;
        }
        const unsigned char* __restrict in = job.src + static_cast<size_t>(y) * width;
        unsigned char* __restrict out = job.dst + static_cast<size_t>(y) * width;
        const int* __restrict S32 = s.sums32;
        const int* __restrict V32 = s.vars32;
        const int* __restrict S16 = s.sums16;
        const int* __restrict V16 = s.vars16;
        // The coarse map decides away from edges; on an edge a marked pixel
        // survives only if the fine window marks it too. The fine
        // thresholds are only worked out for stretches of 16 pixels that
        // hold such a pixel.
#pragma omp simd
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<float>(in[x]) > thresholdOf(S32[x], V32[x], invArea32, mean0, invMax32, kCoarse)
                         ? above
                         : below;
        for (int x0 = 0; x0 < width; x0 += 16) {
            const int x1 = std::min(width, x0 + 16);
            // Both maps hold only 0 and 255, so a marked edge pixel is a
            // non-zero byte of their AND.
            uint64_t any = 0;
            if (x1 - x0 == 16) {
                uint64_t o[2], e[2];
                std::memcpy(o, out + x0, sizeof o);
                std::memcpy(e, edges + x0, sizeof e);
                any = (o[0] & e[0]) | (o[1] & e[1]);
            } else {
                for (int x = x0; x < x1; ++x) any |= out[x] & edges[x];
            }
            if (any == 0) continue;
            fine(x0, x1);
#pragma omp simd
            for (int x = x0; x < x1; ++x) {
                const unsigned char c = out[x];
                const unsigned char f =
                    static_cast<float>(in[x]) > thresholdOf(S16[x], V16[x], invArea16, mean0, invMax16, kFine)
                        ? above
                        : below;
                out[x] = ((c != 0) & (edges[x] != 0)) ? f : c;
            }
        }
    });
}

// Runs the two sweeps in a team of half the available threads (at least
// one); false, with dst unwritten, when a thread's buffers cannot be had.
bool runTwoWindowJob(const TwoWindowJob& job, int16_t* gradientScratch) {
    const int T = std::max(1, omp_get_max_threads() / 2);
    const size_t slots = static_cast<size_t>(T);
    SweepScratch* scratch = static_cast<SweepScratch*>(quiln::allocate(slots * sizeof(SweepScratch)));
    char* partials = static_cast<char*>(quiln::allocate(slots * (sizeof(int) + sizeof(int64_t) + 2 * sizeof(uint32_t))));
    // 16 bits a gradient; only the interior rows are written and read.
    int16_t* gradients = gradientScratch != nullptr
                             ? gradientScratch
                             : static_cast<int16_t*>(quiln::allocate(static_cast<size_t>(job.width) *
                                                                     static_cast<size_t>(job.height) * sizeof(int16_t)));
    bool ok = scratch != nullptr && partials != nullptr && gradients != nullptr;
    int made = 0;
    for (; ok && made < T; ++made) {
        new (&scratch[made]) SweepScratch();
        if (!scratch[made].allocate(job.width)) ok = false;
    }
    if (ok) {
        int64_t* gsum = reinterpret_cast<int64_t*>(partials);
        int* gmax = reinterpret_cast<int*>(gsum + slots);
        uint32_t* max32 = reinterpret_cast<uint32_t*>(gmax + slots);
        uint32_t* max16 = max32 + slots;
        const TwoWindowTeam team{&job, scratch, gradients, gmax, gsum, max32, max16};
        if (T == 1) {
            twoWindowBody(team, 0, 1);
        } else {
#pragma omp parallel num_threads(T)
            twoWindowBody(team, omp_get_thread_num(), omp_get_num_threads());
        }
    }
    for (int i = 0; i < made; ++i) scratch[i].release();
    std::free(scratch);
    std::free(partials);
    if (gradientScratch == nullptr) std::free(gradients);
    return ok;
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
        gradientRow(image, width, y, row);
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
    // (255 g) / gmax > thr, with g, thr >= 0, is 255 g >= (thr + 1) gmax,
    // and for an integer g that is g >= ceil((thr + 1) gmax / 255), at most
    // 1280: the same test without a division a pixel, in 16 bits.
    const int16_t limit = static_cast<int16_t>(((thr + 1) * gmax + 254) / 255);
    for (int y = 0; y < height; ++y) {
        unsigned char* out = edges + static_cast<size_t>(y) * width;
        if (y == 0 || y == height - 1 || width < 3) {
            std::memset(out, 0, static_cast<size_t>(width));
            continue;
        }
        const int16_t* row = gradient + static_cast<size_t>(y) * width;
        out[0] = 0;
        out[width - 1] = 0;
#pragma omp simd
        for (int x = 1; x < width - 1; ++x) out[x] = row[x] >= limit ? 255 : 0;
    }
    std::free(gradient);
    return thr;
}

int KRT_GetBinaryImage(const unsigned char* src, unsigned char* dst, int width, int height, int polarity,
                       int invert, int dilateEdges) {
    return quiln::twoWindowBinarize(src, dst, width, height, polarity, invert, dilateEdges, nullptr);
}

}  // extern "C"

int quiln::twoWindowBinarize(const unsigned char* src, unsigned char* dst, int width, int height, int polarity,
                             int invert, int dilateEdges, int16_t* gradientScratch) {
    if (width <= 0 || height <= 0) return 0;
    const size_t count = static_cast<size_t>(width) * height;
    TwoWindowJob job;
    // Pairs the binarisation does not know write nothing there, so both
    // window maps stay at 0 and so does the result.
    if (!valuesOf(polarity, invert, job.aboveValue, job.belowValue)) {
        std::memset(dst, 0, count);
        return 0;
    }
    job.src = src;
    job.dst = dst;
    job.width = width;
    job.height = height;
    job.dilate = dilateEdges > 0;
    // k is negated by invert, as KRTLib_GetBinaryImage_Parameters does.
    job.kFine = invert == 1 ? -0.125f : 0.125f;
    job.kCoarse = invert == 1 ? -0.3f : 0.3f;
    job.mean0 = static_cast<int>(static_cast<double>(ImageAveragingStep(src, width, height, 8)) + 0.5);
    if (!runTwoWindowJob(job, gradientScratch)) std::memset(dst, 0, count);
    return 0;
}
