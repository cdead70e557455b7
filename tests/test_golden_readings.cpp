// Every reading of the pinned frames, byte for byte: each frame's line (its
// entries with codes, reliabilities and boxes, and its glare boxes) must be
// the one in tests/golden/readings.txt, with one, two and four threads, in
// every build that runs the suite (plain, sanitizers, arm64, scalar). The
// rendered frames always; the real photos of ../shared/frames when present.
//
// A change that moves a reading on purpose regenerates the file in the same
// commit, from a build with the photos present, and says why:
//   build/tests/quiln_frame_digest ../shared > tests/golden/readings.txt
#include <gtest/gtest.h>
#include <omp.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pipeline/engines.h"
#include "support/digest_frames.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

// Frame name (up to the first space) to its whole line; the digest line at
// the end of the file is left out.
std::map<std::string, std::string> goldenLines(std::vector<std::string>& order) {
    std::ifstream in(QUILN_SOURCE_DIR "/tests/golden/readings.txt");
    std::map<std::string, std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("digest ", 0) == 0) continue;
        const std::string name = line.substr(0, line.find(' '));
        order.push_back(name);
        lines[name] = line;
    }
    return lines;
}

struct Config {
    bool real;
    int threads;
};

void PrintTo(const Config& c, std::ostream* os) {
    *os << (c.real ? "real" : "rendered") << " frames, " << c.threads << " threads";
}

class GoldenReadings : public ::testing::TestWithParam<Config> {};

TEST_P(GoldenReadings, EveryFrameReadsAsRecorded) {
    const Config cfg = GetParam();
    std::vector<std::string> order;
    const std::map<std::string, std::string> golden = goldenLines(order);
    ASSERT_FALSE(golden.empty()) << "tests/golden/readings.txt is missing or empty";

    const std::vector<DigestFrame> rendered = renderedDigestFrames();
    std::set<std::string> renderedNames;
    for (const DigestFrame& f : rendered) renderedNames.insert(f.name);
    std::string whyNone;
    std::vector<DigestFrame> frames = cfg.real ? realDigestFrames(QUILN_SHARED_DIR, whyNone) : rendered;
    if (frames.empty()) GTEST_SKIP() << whyNone;

    // The file names just these frames: none added, none gone.
    std::set<std::string> expectedNames;
    for (const std::string& name : order)
        if ((renderedNames.count(name) != 0) != cfg.real) expectedNames.insert(name);
    std::set<std::string> readNames;
    for (const DigestFrame& f : frames) readNames.insert(f.name);
    EXPECT_EQ(readNames, expectedNames) << "the frames read are not those the file records";

    createEngines();
    omp_set_num_threads(cfg.threads);
    int differing = 0;
    for (const DigestFrame& f : frames) {
        const auto it = golden.find(f.name);
        if (it == golden.end()) continue;
        const std::string line = readingLine(f.name, turnCounterclockwise(f.upright));
        if (line == it->second) continue;
        ++differing;
        ADD_FAILURE() << f.name << " reads differently with " << cfg.threads << " threads\n  recorded: "
                      << it->second << "\n  read now: " << line;
    }
    omp_set_num_threads(1);
    EXPECT_EQ(differing, 0) << "of " << frames.size() << " frames";
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenReadings,
                         ::testing::Values(Config{false, 1}, Config{false, 2}, Config{false, 4}, Config{true, 1},
                                           Config{true, 2}, Config{true, 4}),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             return std::string(info.param.real ? "Real" : "Rendered") + "With" +
                                    std::to_string(info.param.threads) + "Threads";
                         });

}  // namespace
