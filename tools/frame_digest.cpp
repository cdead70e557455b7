// Golden output of the frame path: reads a fixed set of rendered frames (and
// the real photos of ../shared/frames when that folder exists) and prints
// every entry and glare box of each, one line a frame, then a hash of all the
// lines. Two builds that print the same digest read frames identically, so a
// speed-up can be checked against the build before it.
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
#include "support/reading.h"
#include "support/render.h"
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

struct Case {
    std::string name;
    Gray upright;
};

std::vector<Case> renderedCases() {
    struct Params {
        int w, h;
        std::vector<std::string> lines;
        double slant;
        bool light;
        int digitDiv;
        uint8_t ghost;
        int noise;
        uint32_t seed;
    };
    const std::vector<Params> table = {
        {640, 480, {"12.5"}, 0.0, false, 5, 178, 4, 1},
        {640, 480, {"3847.5"}, 0.1, false, 6, 178, 4, 2},
        {640, 480, {"908"}, 0.15, true, 5, 0, 6, 3},
        {640, 480, {"12", "34.5"}, 0.0, false, 8, 178, 3, 4},
        {800, 600, {"0.123"}, 0.08, false, 6, 0, 8, 5},
        {960, 540, {"5678"}, 0.12, true, 5, 60, 4, 6},
        {1024, 576, {"3847.5"}, 0.1, false, 5, 178, 4, 7},
        {1024, 576, {"111.11"}, 0.0, false, 6, 178, 2, 8},
        {1024, 576, {"42"}, 0.2, true, 4, 0, 5, 9},
        {1024, 576, {"765", "4321"}, 0.05, false, 9, 178, 4, 10},
        {1024, 768, {"86420"}, 0.1, false, 6, 0, 10, 11},
        {1280, 720, {"2468.0"}, 0.1, false, 6, 178, 4, 12},
        {1280, 720, {"97531"}, 0.0, true, 5, 0, 3, 13},
        {1280, 960, {"7.77"}, 0.18, false, 5, 178, 6, 14},
        {1600, 900, {"10203"}, 0.06, false, 7, 178, 4, 15},
        {1920, 1080, {"3847.5"}, 0.1, false, 5, 178, 4, 16},
        {1920, 1080, {"66", "99.9"}, 0.0, true, 9, 0, 4, 17},
        {1920, 1080, {"123456"}, 0.12, false, 8, 178, 12, 18},
        {720, 1280, {"58.1"}, 0.1, false, 10, 178, 4, 19},
        {640, 480, {"8888"}, 0.1, false, 3, 178, 4, 20},
    };
    std::vector<Case> out;
    for (const Params& p : table) {
        PanelSpec spec;
        spec.lines = p.lines;
        spec.digitHeight = p.h / p.digitDiv;
        spec.margin = p.h / 16;
        spec.slant = p.slant;
        spec.lightDigits = p.light;
        spec.ghost = p.ghost;
        spec.noise = p.noise;
        spec.seed = p.seed;
        std::string name = std::to_string(p.w) + "x" + std::to_string(p.h);
        for (const std::string& l : p.lines) name += "_" + l;
        if (p.light) name += "_light";
        out.push_back({name, renderFrame(spec, p.w, p.h)});
    }
    return out;
}

std::vector<Case> realCases(const std::string& shared) {
    std::vector<Case> out;
    std::string whyNone;
    for (LabelledFrame& f : readLabelledFrames(shared, whyNone))
        if (f.upright.w > 0) out.push_back({f.file, std::move(f.upright)});
    return out;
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
    std::vector<Case> cases = renderedCases();
    for (Case& c : realCases(shared)) cases.push_back(std::move(c));

    uint64_t hash = 1469598103934665603ULL;
    for (const Case& c : cases) {
        if (!only.empty() && c.name.find(only) == std::string::npos) continue;
        const Gray turned = turnCounterclockwise(c.upright);
        const myMat frame = toMat(turned);
        FrameResult result;
        readFrame(frame, 0, 0, turned.w, turned.h - 2, 0, result);
        const std::string line = c.name + describeResult(result);
        hash = fnv1a(hash, line + "\n");
        if (timeRuns > 0) {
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
