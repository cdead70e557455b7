// Which vector kernels the library is built with, chosen here once for
// every file that has them: SSE2 on x86-64, NEON on arm64, and the scalar
// routines alone where neither is there or when the build asks for them
// (QUILN_SIMD_OFF, the CMake option QUILN_SIMD=OFF). Every vector kernel
// makes the same bytes as its scalar routine; tests hold each to it.
#pragma once

#if !defined(QUILN_SIMD_OFF) && defined(__SSE2__)
#include <emmintrin.h>
#define QUILN_SIMD_SSE2 1
#elif !defined(QUILN_SIMD_OFF) && (defined(__ARM_NEON) || defined(__aarch64__))
#include <arm_neon.h>
#define QUILN_SIMD_NEON 1
#endif
