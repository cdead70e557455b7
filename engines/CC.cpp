#include "engines/CC.h"

#include <algorithm>

#include "imgproc/label_runs.h"
#include "imgproc/labeling.h"

void fillCCs(const int* labels, int W, int H, int n, std::vector<CC>& ccs) {
    ccs.clear();
    ccs.resize(n > 0 ? n : 0);
    for (int y = 0; y < H; ++y) {
        const int* row = labels + static_cast<long>(y) * W;
        for (int x = 0; x < W;) {
            const int L = row[x];
            const int end = labelRunEnd(row, x, W);
            if (L > 0) {
                CC& c = ccs[L - 1];
                c.xmin = std::min(c.xmin, x);
                c.xmax = std::max(c.xmax, end - 1);
                c.ymin = std::min(c.ymin, y);
                c.ymax = std::max(c.ymax, y);
            }
            x = end;
        }
    }
}

void fillCCs(const LabelBoxes& boxes, std::vector<CC>& ccs) {
    const int n = boxes.n;
    ccs.clear();
    ccs.resize(n > 0 ? n : 0);
    for (int L = 1; L <= n; ++L) {
        CC& c = ccs[L - 1];
        if (boxes.area[L] == 0) continue;  // no pixels: the starting record
        c.xmin = boxes.minX[L];
        c.xmax = boxes.maxX[L];
        c.ymin = boxes.minY[L];
        c.ymax = boxes.maxY[L];
    }
}
