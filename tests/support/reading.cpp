#include "support/reading.h"

#include <cstdio>

namespace testsupport {

std::string describeResult(const FrameResult& r) {
    std::string s;
    char buf[128];
    const ResultEntries& e = r.entries;
    for (size_t i = 0; i < e.codes.size(); ++i) {
        std::snprintf(buf, sizeof buf, " %d:%.9g@%d,%d,%d,%d", e.codes[i], static_cast<double>(e.reliabilities[i]),
                      e.lefts[i], e.tops[i], e.rights[i], e.bottoms[i]);
        s += buf;
    }
    s += " |";
    for (const myRect_<int>& g : r.glints) {
        std::snprintf(buf, sizeof buf, " %d,%d,%d,%d", g.x, g.y, g.width, g.height);
        s += buf;
    }
    return s;
}

}  // namespace testsupport
