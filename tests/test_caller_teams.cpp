// The routines that open thread teams of their own (the binarisations, the
// polarity test) and the frame path, called from inside a caller's OpenMP
// team: every thread of the caller's team, or only its master or single
// thread, gets the same bytes as a call outside any team, and no call hangs.
//
// The runtime reads OMP_NUM_THREADS (a nested list included) only when it
// starts, so each setting runs the table in a child process of this test,
// under a watchdog that kills a child that does not finish.
#include <gtest/gtest.h>
#include <omp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "imgproc/binarization.h"
#include "imgproc/edges.h"
#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/reading.h"
#include "support/render.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

const char* const kChildMark = "QUILN_CALLER_TEAMS_CHILD";

// Grey bytes with texture at every scale: a ramp, blobs of ink and noise.
Gray texture(int w, int h, uint32_t seed) {
    Gray g(w, h, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ramp = 60 + (120 * x) / std::max(1, w);
            const bool ink = ((x / 7 + y / 5) % 4) == 0;
            g.at(x, y) = static_cast<uint8_t>(std::min(255, (ink ? ramp / 3 : ramp) + static_cast<int>(rng() % 40)));
        }
    return g;
}

std::string bytesOf(int result, const std::vector<unsigned char>& out) {
    return std::to_string(result) + ":" + std::string(out.begin(), out.end());
}

struct Call {
    std::string name;
    std::function<std::string()> run;  // the result and every byte written
};

std::vector<Call> calls() {
    std::vector<Call> table;
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 9}, {9, 1}, {37, 23}, {160, 120}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const Gray g = texture(w, h, static_cast<uint32_t>(w * 131 + h));
        const std::string dims = std::to_string(w) + "x" + std::to_string(h);
        for (int polarity = 0; polarity < 2; ++polarity)
            for (int dilate = 0; dilate < 2; ++dilate)
                table.push_back({"KRT_GetBinaryImage " + dims + " p" + std::to_string(polarity) + " d" +
                                     std::to_string(dilate),
                                 [g, polarity, dilate] {
                                     std::vector<unsigned char> out(g.px.size(), 7);
                                     const int r = KRT_GetBinaryImage(g.px.data(), out.data(), g.w, g.h, polarity,
                                                                      0, dilate);
                                     return bytesOf(r, out);
                                 }});
        for (int window : {3, 15, 32})
            table.push_back({"KRTLib_GetBinaryImage_Parameters " + dims + " w" + std::to_string(window), [g, window] {
                                 std::vector<unsigned char> out(g.px.size(), 7);
                                 const int r = KRTLib_GetBinaryImage_Parameters(g.px.data(), out.data(), g.w, g.h, 1,
                                                                                0, window, 0.2f);
                                 return bytesOf(r, out);
                             }});
        // Arbitrary window statistics: the thresholding passes alone, one
        // output kind and block size at a time.
        for (int kind = 0; kind < 3; ++kind)
            for (int block : {1, 2}) {
                table.push_back({"MeanStdv_Binarize " + dims + " kind" + std::to_string(kind) + " block" +
                                     std::to_string(block),
                                 [g, kind, block] {
                                     const size_t n = g.px.size();
                                     std::vector<int> sums(n), vars(n);
                                     std::mt19937 rng(static_cast<uint32_t>(n + kind));
                                     uint32_t maxVar = 1;
                                     for (size_t i = 0; i < n; ++i) {
                                         sums[i] = static_cast<int>(rng() % 20000) - 4000;
                                         vars[i] = static_cast<int>(rng() % 100000);
                                         maxVar = std::max(maxVar, static_cast<uint32_t>(vars[i]));
                                     }
                                     std::vector<unsigned char> out(n * 3, 7);
                                     MeanStdv_Binarize(sums.data(), vars.data(), g.px.data(), out.data(), g.w, g.h,
                                                       maxVar, block, 5000.0f, 20.0f, 0.2f, 16, 16, 1, 0, kind);
                                     return bytesOf(0, out);
                                 }});
            }
    }
    const Gray panel = renderPanel(PanelSpec{});
    for (const Gray& g : {panel, texture(96, 40, 3), texture(3, 3, 4)})
        table.push_back({"PolarityCheck " + std::to_string(g.w) + "x" + std::to_string(g.h), [g] {
                             try {
                                 return std::to_string(PolarityCheck(toMat(g)));
                             } catch (...) {
                                 return std::string("threw");
                             }
                         }});
    PanelSpec dark;
    dark.lines = {"3847.5"};
    dark.digitHeight = 80;
    PanelSpec light;
    light.lines = {"908"};
    light.lightDigits = true;
    light.digitHeight = 96;
    light.seed = 3;
    for (const PanelSpec& spec : {dark, light}) {
        const Gray turned = turnCounterclockwise(renderFrame(spec, 640, 480));
        table.push_back({"readFrame " + spec.lines[0], [turned] {
                             FrameResult result;
                             const bool read = readFrame(toMat(turned), 0, 0, turned.w, turned.h - 2, 0, result);
                             return std::to_string(read) + describeResult(result);
                         }});
    }
    return table;
}

// The caller's team: how many threads it has and which of them call.
enum class Callers { Every, Master, Single };
struct CallerTeam {
    int threads;
    Callers callers;
    const char* name;
};

// Runs `call` from the chosen threads of a caller's team of `team.threads`;
// one result a thread that called.
std::vector<std::string> runInTeam(const CallerTeam& team, const Call& call) {
    std::vector<std::string> results(static_cast<size_t>(team.threads));
    std::vector<int> called(static_cast<size_t>(team.threads), 0);
#pragma omp parallel num_threads(team.threads)
    {
        const int t = omp_get_thread_num();
        auto run = [&] {
            try {
                results[t] = call.run();
            } catch (...) {
                results[t] = "exception";
            }
            called[t] = 1;
        };
        switch (team.callers) {
            case Callers::Every:
                run();
                break;
            case Callers::Master:
#pragma omp master
                run();
                break;
            case Callers::Single:
#pragma omp single
                run();
                break;
        }
    }
    std::vector<std::string> out;
    for (size_t t = 0; t < results.size(); ++t)
        if (called[t]) out.push_back(results[t]);
    return out;
}

// The table itself, under whatever OMP_NUM_THREADS the parent gave the
// child; run on its own it skips.
TEST(CallerTeamsChild, SameBytesAsOutsideATeam) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "run by CallerTeams.EveryThreadSetting";
    ASSERT_TRUE(createEngines());
    const CallerTeam teams[] = {
        {2, Callers::Every, "2 threads, each calls"},   {4, Callers::Every, "4 threads, each calls"},
        {2, Callers::Master, "2 threads, master calls"}, {4, Callers::Master, "4 threads, master calls"},
        {2, Callers::Single, "2 threads, single calls"}, {4, Callers::Single, "4 threads, single calls"},
    };
    for (const Call& call : calls()) {
        const std::string outside = call.run();
        for (const CallerTeam& team : teams) {
            const std::vector<std::string> inside = runInTeam(team, call);
            ASSERT_EQ(inside.size(), team.callers == Callers::Every ? static_cast<size_t>(team.threads) : 1u)
                << call.name << ", " << team.name;
            for (size_t i = 0; i < inside.size(); ++i)
                EXPECT_TRUE(inside[i] == outside) << call.name << ", " << team.name << ": caller thread " << i
                                                  << " got other bytes than a call outside a team";
        }
    }
}

// Each OMP_NUM_THREADS setting in a child; a child that has not finished in
// the watchdog's time is taken to hang (a deadlock) and killed.
TEST(CallerTeams, EveryThreadSetting) {
    const char* settings[] = {"1", "2", "3", "4", "4,2", "4,4"};
    const auto watchdog = std::chrono::minutes(10);
    for (const char* setting : settings) {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("OMP_NUM_THREADS", setting, 1);
            setenv(kChildMark, "1", 1);
            // The caller's idle threads wait at the end of master and single
            // without spinning, so a loaded machine stays quick.
            setenv("OMP_WAIT_POLICY", "passive", 0);
            char filter[] = "--gtest_filter=CallerTeamsChild.*";
            char self[] = "/proc/self/exe";
            char* argv[] = {self, filter, nullptr};
            execv(self, argv);
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + watchdog;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "OMP_NUM_THREADS=" << setting << ": the calls did not finish (deadlock)";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "OMP_NUM_THREADS=" << setting << ": the child failed (status " << status << ")";
    }
}

}  // namespace
