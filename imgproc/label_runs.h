// Runs of one label along a row of a label image: the routines that measure
// or clear labels work run by run rather than pixel by pixel.
#pragma once

// End (exclusive) of the run of row[x]'s value that starts at x, x < W.
// Eight entries are compared at a time without a branch, so the common long
// runs cost a few vector operations.
inline int labelRunEnd(const int* row, int x, int W) {
    const int L = row[x];
    int end = x + 1;
    while (end + 8 <= W) {
        unsigned differ = 0;
        for (int i = 0; i < 8; ++i) differ |= static_cast<unsigned>(row[end + i] ^ L);
        if (differ != 0) break;
        end += 8;
    }
    while (end < W && row[end] == L) ++end;
    return end;
}
