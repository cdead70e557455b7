// The routines that open thread teams of their own (the binarisations, the
// polarity test) and the frame path, called from inside a caller's OpenMP
// team: every thread of the caller's team, or only its master or single
// thread, gets the same bytes as a call outside any team, and no call hangs.
//
// Each OMP_NUM_THREADS setting is made through the runtime calls that set
// the same values the variable sets (the number of threads at each level
// and, for a nested list, two active levels), so one process runs them all,
// also under qemu. A watchdog ends the process, naming the call, when a
// call does not return.
#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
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

// An OMP_NUM_THREADS setting: the threads at the outer level and, for a
// nested list such as 4,2, those at the next level (0: no list).
struct ThreadSetting {
    const char* name;
    int threads;
    int nestedThreads;
};

// Runs `call` from the chosen threads of a caller's team of `team.threads`;
// one result a thread that called.
std::vector<std::string> runInTeam(const CallerTeam& team, const ThreadSetting& setting, const Call& call) {
    std::vector<std::string> results(static_cast<size_t>(team.threads));
    std::vector<int> called(static_cast<size_t>(team.threads), 0);
#pragma omp parallel num_threads(team.threads)
    {
        const int t = omp_get_thread_num();
        // The list's second entry is what each thread of the caller's team
        // starts with.
        if (setting.nestedThreads > 0) omp_set_num_threads(setting.nestedThreads);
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

// Ends the process when it is not stopped within `limit`, naming the call
// in progress: a call that deadlocks fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (stopped_.wait_for(lock, limit, [this] { return done_; })) return;
              std::fprintf(stderr, "deadlock: %s did not return\n", current_.c_str());
              std::fflush(stderr);
              std::_Exit(3);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }
    void watching(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = what;
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    std::string current_ = "setup";
    std::thread thread_;
};

TEST(CallerTeams, SameBytesAsOutsideATeamUnderEveryThreadSetting) {
    ASSERT_TRUE(createEngines());
    const ThreadSetting settings[] = {{"1", 1, 0}, {"2", 2, 0}, {"3", 3, 0}, {"4", 4, 0}, {"4,2", 4, 2}, {"4,4", 4, 4}};
    const CallerTeam teams[] = {
        {2, Callers::Every, "2 threads, each calls"},   {4, Callers::Every, "4 threads, each calls"},
        {2, Callers::Master, "2 threads, master calls"}, {4, Callers::Master, "4 threads, master calls"},
        {2, Callers::Single, "2 threads, single calls"}, {4, Callers::Single, "4 threads, single calls"},
    };
    const std::vector<Call> table = calls();
    const int savedThreads = omp_get_max_threads();
    const int savedLevels = omp_get_max_active_levels();
    Watchdog watchdog(std::chrono::minutes(10));
    for (const ThreadSetting& setting : settings) {
        omp_set_max_active_levels(setting.nestedThreads > 0 ? 2 : 1);
        omp_set_num_threads(setting.threads);
        for (const Call& call : table) {
            const std::string where = std::string("OMP_NUM_THREADS=") + setting.name + ", " + call.name;
            watchdog.watching(where + ", outside a team");
            const std::string outside = call.run();
            for (const CallerTeam& team : teams) {
                watchdog.watching(where + ", " + team.name);
                const std::vector<std::string> inside = runInTeam(team, setting, call);
                ASSERT_EQ(inside.size(), team.callers == Callers::Every ? static_cast<size_t>(team.threads) : 1u)
                    << where << ", " << team.name;
                for (size_t i = 0; i < inside.size(); ++i)
                    EXPECT_TRUE(inside[i] == outside) << where << ", " << team.name << ": caller thread " << i
                                                      << " got other bytes than a call outside a team";
            }
        }
    }
    omp_set_max_active_levels(savedLevels);
    omp_set_num_threads(savedThreads);
}

}  // namespace
