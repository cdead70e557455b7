// Comparison helpers for the rule cascades of the component filters.
//
// The rules mix three kinds of arithmetic and the helpers keep each one
// visible on the rule's own line:
//   - a decimal constant times an int (1.3 * w) is a double product and is
//     compared in double; C++ already does this when the literal has no
//     suffix, so such rules are written as they read: h < 1.3 * w;
//   - a constant with suffix f (1.4f * h) is a float product;
//   - a quotient of two ints (W / 5, LW / 8) is integer division, and a
//     quotient by a decimal constant (LW / 2.2) is a double quotient.
// What the helpers add is the truncation of a product and the two kinds of
// interval, so that "d in [501, 849]" and "0.8 w < h < 1.3 w" read as one
// condition each.
#pragma once

namespace filter_rules {

// (int)(x) of a double product: truncation toward zero.
inline int trunc(double x) { return static_cast<int>(x); }

// (int)(x) of a single-precision product: truncation toward zero.
inline int truncf(float x) { return static_cast<int>(x); }

// "v in [lo, hi]": both ends included.
inline bool within(int v, int lo, int hi) { return lo <= v && v <= hi; }

// lo < v < hi, both ends excluded; the bounds are usually double products
// (0.8 * w < h < 1.3 * w), which stay exact because every int converts to
// double without loss.
inline bool between(double lo, double v, double hi) { return lo < v && v < hi; }

// lo <= v <= hi with double bounds (1.1 * mch <= h <= 1.4 * mch).
inline bool betweenIncl(double lo, double v, double hi) { return lo <= v && v <= hi; }

}  // namespace filter_rules
