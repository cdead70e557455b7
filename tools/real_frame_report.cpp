// Reads the real photos of ../shared/frames through the frame path and
// prints every frame's reading beside its label, then the accuracy per set.
// A report, not a check: tests/golden/readings.txt pins the readings.
//
//   quiln_real_frame_report [shared dir]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

std::string reading(const ResultEntries& e, std::string& reliabilities) {
    std::string s;
    char buf[32];
    for (size_t i = 0; i < e.codes.size(); ++i) {
        const int c = e.codes[i];
        if (c == -100) break;
        if (c == -50) {
            s += '.';
            continue;
        }
        s += c < 0 ? std::string("?") : std::to_string(c);
        std::snprintf(buf, sizeof buf, "%s%.2f", reliabilities.empty() ? "" : " ", e.reliabilities[i]);
        reliabilities += buf;
    }
    return s;
}

std::string intPart(const std::string& r) { return r.substr(0, r.find('.')); }

std::string digitsOnly(std::string r) {
    r.erase(std::remove(r.begin(), r.end(), '.'), r.end());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shared = argc > 1 ? argv[1] : "../shared";
    std::string whyNone;
    const std::vector<LabelledFrame> labelled = readLabelledFrames(shared, whyNone);
    if (labelled.empty()) {
        std::fprintf(stderr, "no real frames: %s\n", whyNone.c_str());
        return 1;
    }
    createEngines();
    struct Score { int total = 0, exact = 0, withinOne = 0; };
    std::map<std::string, Score> scores;
    std::printf("%-60s %-10s %-12s %s\n", "frame", "expected", "reading", "reliabilities");
    for (const LabelledFrame& f : labelled) {
        const std::string &file = f.file, &expected = f.expected, &match = f.match;
        const Gray& upright = f.upright;
        if (upright.w == 0) {
            std::printf("%-60s %-10s unreadable file\n", file.c_str(), expected.c_str());
            continue;
        }
        const Gray turned = turnCounterclockwise(upright);
        FrameResult result;
        readFrame(toMat(turned), 0, 0, turned.w, turned.h - 2, 0, result);
        std::string rel;
        const std::string r = reading(result.entries, rel);
        const std::string set = file.substr(0, file.find('/'));
        Score& s = scores[set];
        ++s.total;
        const std::string got = match == "int_part" ? intPart(r) : digitsOnly(r);
        const bool exact = got == expected;
        s.exact += exact;
        if (match == "int_part" && !exact && !got.empty() && got.find('?') == std::string::npos &&
            got.size() < 10 && std::abs(std::atol(got.c_str()) - std::atol(expected.c_str())) <= 1)
            ++s.withinOne;
        std::printf("%-60s %-10s %-12s %s%s\n", file.c_str(), expected.c_str(), r.c_str(), rel.c_str(),
                    exact ? "" : "   <- miss");
    }
    for (const auto& [set, s] : scores)
        std::printf("%s: %d of %d exact (%.0f%%)%s\n", set.c_str(), s.exact, s.total, 100.0 * s.exact / s.total,
                    set == "gaspump" ? (", " + std::to_string(s.exact + s.withinOne) + " within 1").c_str() : "");
    return 0;
}
