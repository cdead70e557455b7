// The flat entries handed to Java: one per digit, one per decimal point and
// one closing each line, in parallel arrays.
#pragma once

#include <vector>

#include "pipeline/result_set.h"

constexpr int decimalPointCode = -50;
constexpr int lineEndCode = -100;

struct ResultEntries {
    std::vector<int> codes;
    std::vector<float> reliabilities;
    std::vector<int> tops, lefts, bottoms, rights;
};

// Moves the digit corners from the resized panel into the turned region:
// undoes the 1.5 enlargement when `upscaled`, then shifts by the panel origin.
void mapToRegion(ResultSet& set, const myRect_<int>& display, bool upscaled);
// Flattens the set's lines into entries. The tables grow with the need, so a
// display with more than 100 entries loses nothing.
void buildResultEntries(const ResultSet& set, ResultEntries& out);
