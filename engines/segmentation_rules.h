// Comparison helpers for the rules of the line, digit and merge splitters.
//
// A decimal constant without suffix times an int (0.9 * w) is a double
// product; with suffix f (0.9f * w) it is a float product. The helpers only
// give the two kinds of interval one name each, so that "0.9 w < h < 1.2 w"
// stays one condition on the rule's line; the caller chooses the precision
// by the bounds it passes.
#pragma once

#include "imgproc/filter_rules.h"

namespace seg_rules {

// lo < v < hi, both ends excluded, in double precision: the component
// filters' open interval.
using filter_rules::between;

// lo <= v <= hi, both ends included, in single precision.
inline bool betweenInclF(float lo, float v, float hi) { return lo <= v && v <= hi; }

}  // namespace seg_rules
