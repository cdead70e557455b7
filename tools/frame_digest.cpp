// Golden output of the frame path: reads a fixed set of rendered frames (and
// the real photos of ../shared/frames when that folder exists) and prints
// every entry and glare box of each, one line a frame, then a hash of all the
// lines. Two builds that print the same digest read frames identically, so a
// speed-up can be checked against the build before it. Its output with the
// photos present is tests/golden/readings.txt, which the golden-readings
// test holds every build to.
//
//   quiln_frame_digest [shared dir] [--time N] [--only NAME-PART]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/digest_frames.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

uint64_t fnv1a(uint64_t h, const std::string& s) {
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    std::string shared = "../shared";
    std::string only;
    int timeRuns = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time") == 0 && i + 1 < argc) timeRuns = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else shared = argv[i];
    }
    createEngines();
    std::vector<DigestFrame> cases = renderedDigestFrames();
    std::string whyNone;
    for (DigestFrame& c : realDigestFrames(shared, whyNone)) cases.push_back(std::move(c));

    uint64_t hash = 1469598103934665603ULL;
    for (const DigestFrame& c : cases) {
        if (!only.empty() && c.name.find(only) == std::string::npos) continue;
        const Gray turned = turnCounterclockwise(c.upright);
        const std::string line = readingLine(c.name, turned);
        hash = fnv1a(hash, line + "\n");
        if (timeRuns > 0) {
            const myMat frame = toMat(turned);
            FrameResult result;
            std::vector<double> ms;
            for (int k = 0; k < timeRuns; ++k) {
                const auto t0 = std::chrono::steady_clock::now();
                readFrame(frame, 0, 0, turned.w, turned.h - 2, 0, result);
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            std::sort(ms.begin(), ms.end());
            std::printf("%.2fms ", ms[ms.size() / 2]);
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("digest %016llx over %zu frames\n", static_cast<unsigned long long>(hash), cases.size());
    return 0;
}
