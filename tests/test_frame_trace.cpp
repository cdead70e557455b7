// The frame trace is a client of the real frame path: what it reports is
// what readFrame did, stage by stage, and watching changes nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/scene.h"
#include "support/trace.h"

using namespace testsupport;

namespace {

struct Sample {
    std::string name;
    Gray upright;
    int mode;
};

Gray rendered(std::vector<std::string> lines, bool light, int digitHeight, int width, int height) {
    PanelSpec s;
    s.lines = std::move(lines);
    s.lightDigits = light;
    s.digitHeight = digitHeight;
    return renderFrame(s, width, height);
}

std::vector<Sample> renderedSamples() {
    std::vector<Sample> out;
    for (int mode : {0, 1}) {
        out.push_back({"dark 12.5", rendered({"12.5"}, false, 80, 640, 480), mode});
        out.push_back({"light 1234", rendered({"1234"}, true, 80, 640, 480), mode});
        out.push_back({"dark two lines", rendered({"12", "34"}, false, 80, 640, 480), mode});
        out.push_back({"three lines", rendered({"7.5", "12", "700"}, false, 50, 640, 480), mode});
        out.push_back({"tiny undecided", rendered({"42"}, false, 14, 50, 34), mode});
        // The photo size of the drift that the trace once had.
        out.push_back({"1024 x 595", rendered({"58.3"}, false, 120, 1024, 595), mode});
    }
    return out;
}

void expectSameEntries(const ResultEntries& a, const ResultEntries& b, const std::string& what) {
    EXPECT_EQ(a.codes, b.codes) << what;
    EXPECT_EQ(a.reliabilities, b.reliabilities) << what;
    EXPECT_EQ(a.tops, b.tops) << what;
    EXPECT_EQ(a.lefts, b.lefts) << what;
    EXPECT_EQ(a.bottoms, b.bottoms) << what;
    EXPECT_EQ(a.rights, b.rights) << what;
}

std::string joined(const std::vector<std::string>& stages) {
    std::string s;
    for (const std::string& st : stages) s += st + ";";
    return s;
}

// Whether the stages of one frame come in the order the path runs them:
// region, panel, and unless the panel rounds to nothing, the resized panel,
// polarity, one or two passes, choice, glints and arranged lines. A pass
// without a digit area ends after it; only a checked pass tests its colour.
bool inPathOrder(const std::vector<std::string>& stages) {
    size_t i = 0;
    auto take = [&](const char* name) {
        if (i >= stages.size() || stages[i] != name) return false;
        ++i;
        return true;
    };
    if (!take("region") || !take("panel")) return false;
    if (i == stages.size()) return true;
    if (!take("resized") || !take("polarity")) return false;
    int passes = 0;
    while (take("pass")) {
        ++passes;
        if (!take("input") || !take("digit area")) return false;
        const bool colour = take("colour");
        if (take("shear")) {
            if (!take("segmentation")) return false;
            while (take("entry")) {
            }
            if (!take("result")) return false;
        } else if (colour) {
            return false;
        }
    }
    return passes >= 1 && passes <= 2 && take("choice") && take("glints") && take("arranged") && i == stages.size();
}

// The arranged lines as the log lists them (the quoted lines after
// "arranged into"), joined as the reading joins its lines.
std::string arrangedLinesInLog(const std::string& log) {
    std::istringstream in(log);
    std::string line, joinedLines;
    bool listing = false;
    while (std::getline(in, line)) {
        if (line.find(" arranged into ") != std::string::npos) {
            listing = true;
            continue;
        }
        if (!listing || line.size() < 4 || line.compare(0, 3, "  \"") != 0) continue;
        if (!joinedLines.empty()) joinedLines += " / ";
        joinedLines += line.substr(3, line.size() - 4);
    }
    return joinedLines;
}

// Reads the whole photo as the tools do, with and without the trace, and
// holds the trace to what the path did.
void checkTrace(const Sample& s) {
    const Gray turned = turnCounterclockwise(s.upright);
    const myMat frame = toMat(turned);
    const int right = turned.w, bottom = turned.h - 2;
    FrameResult plain, traced;
    ASSERT_TRUE(readFrame(frame, 0, 0, right, bottom, s.mode, plain)) << s.name;
    FrameTrace trace;
    ASSERT_TRUE(readFrame(frame, 0, 0, right, bottom, s.mode, traced, &trace)) << s.name;
    const std::string what = s.name + ", mode " + std::to_string(s.mode);

    // Watching changes no output.
    expectSameEntries(plain.entries, traced.entries, what);
    EXPECT_EQ(plain.glints.size(), traced.glints.size()) << what;
    for (size_t i = 0; i < plain.glints.size() && i < traced.glints.size(); ++i) {
        EXPECT_EQ(plain.glints[i].x, traced.glints[i].x) << what;
        EXPECT_EQ(plain.glints[i].y, traced.glints[i].y) << what;
        EXPECT_EQ(plain.glints[i].width, traced.glints[i].width) << what;
        EXPECT_EQ(plain.glints[i].height, traced.glints[i].height) << what;
    }

    EXPECT_TRUE(inPathOrder(trace.stages)) << what << ": " << joined(trace.stages);

    // The region is the rounded one, with its two extra rows, turned.
    EXPECT_EQ(trace.region.width, right - right % 4) << what;
    EXPECT_EQ(trace.region.height, (bottom + 2) - (bottom + 2) % 4) << what;
    EXPECT_EQ(trace.turnedRows, trace.region.width) << what;
    EXPECT_EQ(trace.turnedCols, trace.region.height) << what;

    if (trace.passes.empty()) {
        EXPECT_TRUE(plain.entries.codes.empty()) << what;
        return;
    }
    // Each pass read the panel the trace reports, and the reading rebuilt
    // from the trace's panel rectangle and arranged lines is the path's.
    for (const FrameTrace::Pass& p : trace.passes) {
        EXPECT_EQ(p.inputRows, trace.panelRows) << what;
        EXPECT_EQ(p.inputCols, trace.panelCols) << what;
    }
    expectSameEntries(trace.entries(), plain.entries, what + ", rebuilt from the trace");
    EXPECT_EQ(readingText(trace.entries()), readingText(plain.entries)) << what;
    // The log writes an unreadable digit as the reading does.
    EXPECT_EQ(arrangedLinesInLog(trace.log), readingText(plain.entries)) << what;
    EXPECT_EQ(trace.keptGlints.size(), plain.glints.size()) << what;
}

TEST(FrameTrace, FollowsTheFramePathOnRenderedFrames) {
    createEngines();
    for (const Sample& s : renderedSamples()) checkTrace(s);
}

TEST(FrameTrace, FollowsTheFramePathOnRealFrames) {
    std::string whyNone;
    const std::vector<LabelledFrame> labelled = readLabelledFrames(QUILN_SHARED_DIR, whyNone);
    if (labelled.empty()) GTEST_SKIP() << whyNone;
    createEngines();
    for (const LabelledFrame& f : labelled) {
        ASSERT_GT(f.upright.w, 0) << f.file;
        for (int mode : {0, 1}) checkTrace({f.file, f.upright, mode});
    }
}

// The observer belongs to its call: calls on several threads at once each
// report to their own, and nothing of one reaches another.
TEST(FrameTrace, CallsOnSeveralThreadsReportToTheirOwnObservers) {
    createEngines();
    const Gray frames[] = {rendered({"12.5"}, false, 80, 640, 480), rendered({"1234"}, true, 80, 640, 480),
                           rendered({"12", "34"}, false, 80, 640, 480)};
    constexpr int n = 3, rounds = 4;
    std::string alone[n];
    for (int i = 0; i < n; ++i) alone[i] = readUpright(frames[i], 0);
    std::vector<std::string> traced[n], read[n];
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < rounds; ++k) {
                FrameTrace trace;
                read[i].push_back(readUpright(frames[i], 0, &trace));
                traced[i].push_back(readingText(trace.entries()));
            }
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(read[i], std::vector<std::string>(rounds, alone[i])) << "frame " << i;
        EXPECT_EQ(traced[i], std::vector<std::string>(rounds, alone[i])) << "frame " << i;
    }
}

// The passes of one frame as (set, invertInput, check).
std::vector<std::string> passesOf(const FrameTrace& t) {
    std::vector<std::string> out;
    for (const FrameTrace::Pass& p : t.passes)
        out.push_back(std::string(p.set == WhichSet::A ? "A" : "B") + " invert " + std::to_string(p.invertInput) +
                      " check " + std::to_string(p.check));
    return out;
}

TEST(FrameTrace, PassesRunInTheOrderThePolarityGives) {
    createEngines();
    using P = std::vector<std::string>;
    struct Case {
        const char* name;
        Gray upright;
        int polarity;
        P passes;
    } cases[] = {
        // Dark digits: set A's pass checks itself; a confident one is alone.
        {"dark, confident", rendered({"12", "34"}, false, 80, 640, 480), 0, P{"A invert 0 check 1"}},
        // Four characters are never confident, so the other polarity runs too.
        {"dark, four characters", rendered({"1234"}, false, 80, 640, 480), 0,
         P{"A invert 0 check 1", "B invert 1 check 0"}},
        {"light, confident", rendered({"12", "34"}, true, 80, 640, 480), 1, P{"B invert 1 check 1"}},
        {"light, four characters", rendered({"1234"}, true, 80, 640, 480), 1,
         P{"B invert 1 check 1", "A invert 0 check 0"}},
        // A panel under 80 columns has no polarity: both passes, unchecked.
        {"undecided", rendered({"42"}, false, 14, 50, 34), -1, P{"A invert 0 check 0", "B invert 1 check 0"}},
    };
    for (const Case& c : cases) {
        FrameTrace trace;
        readUpright(c.upright, 0, &trace);
        EXPECT_EQ(trace.polarityFound, c.polarity) << c.name;
        EXPECT_EQ(passesOf(trace), c.passes) << c.name;
        // The second pass ran exactly when the checked first was not confident.
        if (c.polarity != -1 && !trace.passes.empty()) {
            EXPECT_EQ(trace.passes[0].confident == 0, trace.passes.size() == 2) << c.name;
        }
    }
}

}  // namespace
