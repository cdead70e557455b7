#include "engines/CC.h"

#include <algorithm>

void fillCCs(const int* labels, int W, int H, int n, std::vector<CC>& ccs) {
    ccs.clear();
    ccs.resize(n > 0 ? n : 0);
    for (int y = 0; y < H; ++y) {
        const int* row = labels + static_cast<long>(y) * W;
        for (int x = 0; x < W; ++x) {
            const int L = row[x];
            if (L <= 0) continue;
            CC& c = ccs[L - 1];
            c.xmin = std::min(c.xmin, x);
            c.xmax = std::max(c.xmax, x);
            c.ymin = std::min(c.ymin, y);
            c.ymax = std::max(c.ymax, y);
        }
    }
}
