// Choosing between the two passes' results and arranging the chosen lines.
#pragma once

#include "pipeline/result_set.h"

// Picks set A or B by their digit, unreadable-digit and line counts.
WhichSet chooseResultSet(const ResultSet& a, const ResultSet& b, int mode);
TextBox textBox(const ResultSet& chosen);
// Mode 1 keeps only the tallest line; mode 0 reorders three lines, cuts four
// or five down to three, then reads a leading 7 of a three-character first or
// third line as 1. `which` selects the variants that differ between sets.
void arrangeLines(ResultSet& set, WhichSet which, int mode);
