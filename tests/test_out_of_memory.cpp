// Running out of memory anywhere in a frame-path call ends that call with
// "not read", never with a crash, a leak or an exception, and leaves nothing
// behind that changes the next reading. Every allocation of one call is
// made to fail in turn, alone and together with all that follow it.
//
// Needs a build with QUILN_FAULT_INJECTION (tools/check.sh makes one, with
// the sanitizers); skipped elsewhere.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "image/allocation.h"
#include "pipeline/engines.h"
#include "pipeline/frame_observer.h"
#include "pipeline/frame_path.h"
#include "support/reading.h"
#include "support/scene.h"

// Every operator new of the process, the library's among them, counts as an
// allocation request and fails when the fault injection says so.
namespace {
void* newOrFail(std::size_t bytes) {
    void* p = quiln::faults::failNextAllocation() ? nullptr : std::malloc(bytes > 0 ? bytes : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t bytes) { return newOrFail(bytes); }
void* operator new[](std::size_t bytes) { return newOrFail(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return newOrFail(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace testsupport;

namespace {

struct Frame {
    std::string name;
    Gray turned;  // as the native method receives it
};

// A rendered four-digit meter: a reading of four characters is never
// confident, so both recognition passes run.
Frame renderedFrame() {
    PanelSpec spec;
    spec.lines = {"3847"};
    spec.digitHeight = 48;
    spec.margin = 12;
    spec.slant = 0.1;
    return {"rendered 3847", turnCounterclockwise(renderFrame(spec, 320, 240))};
}

// The real photo with the fewest pixels among those whose first pass is
// not confident (both passes run); empty when the photos are absent.
Frame realFrame() {
    std::string whyNone;
    std::vector<LabelledFrame> frames = readLabelledFrames(QUILN_SHARED_DIR, whyNone);
    const LabelledFrame* best = nullptr;
    for (const LabelledFrame& f : frames) {
        if (f.upright.w == 0 || f.expected.size() < 4) continue;
        if (best == nullptr || f.upright.w * f.upright.h < best->upright.w * best->upright.h) best = &f;
    }
    if (best == nullptr) return {};
    return {best->file, turnCounterclockwise(best->upright)};
}

bool read(const myMat& frame, const Gray& g, FrameResult& out) {
    return readFrame(frame, 0, 0, g.w, g.h - 2, 0, out);
}

// Counts the recognition passes of a call.
struct PassCounter : FrameObserver {
    int passes = 0;
    void passStarts(WhichSet, int, int) override { ++passes; }
};

// The requests are shared out over shards, which CTest runs side by side.
constexpr int kShards = 8;

struct Config {
    bool real;
    int threads;
    int shard;
};

void PrintTo(const Config& c, std::ostream* os) {
    *os << (c.real ? "real" : "rendered") << " frame, " << c.threads << " threads, shard " << c.shard;
}

class OutOfMemory : public ::testing::TestWithParam<Config> {};

TEST_P(OutOfMemory, EveryFailedAllocationEndsTheCallCleanly) {
    if (!quiln::faults::available()) GTEST_SKIP() << "this build cannot inject allocation failures";
    const Config cfg = GetParam();
    const Frame f = cfg.real ? realFrame() : renderedFrame();
    if (f.turned.w == 0) GTEST_SKIP() << "no real frames";
    createEngines();
    omp_set_num_threads(cfg.threads);
    const myMat frame = toMat(f.turned);

    FrameResult normal;
    PassCounter counter;
    quiln::faults::disarm();
    ASSERT_TRUE(readFrame(frame, 0, 0, f.turned.w, f.turned.h - 2, 0, normal, &counter)) << f.name;
    const long requests = quiln::faults::requests();
    ASSERT_EQ(counter.passes, 2) << f.name << ": both recognition passes must be taken";
    const std::string expected = describeResult(normal);
    ASSERT_GT(requests, 10) << f.name;
    ASSERT_GT(normal.entries.codes.size(), 0u) << f.name;

    for (const bool failLater : {false, true}) {
        for (long k = 1 + cfg.shard; k <= requests; k += kShards) {
            FrameResult out;
            quiln::faults::arm(k, failLater);
            const bool ok = read(frame, f.turned, out);
            quiln::faults::disarm();
            ASSERT_FALSE(ok) << f.name << ": request " << k << (failLater ? " on" : " alone") << " failed unseen";
            ASSERT_TRUE(out.entries.codes.empty() && out.glints.empty()) << f.name << ": request " << k;

            FrameResult again;
            ASSERT_TRUE(read(frame, f.turned, again)) << f.name << ": after request " << k;
            ASSERT_EQ(describeResult(again), expected) << f.name << ": after request " << k;
        }
    }
    omp_set_num_threads(1);
}

std::vector<Config> configs() {
    std::vector<Config> out;
    for (const bool real : {false, true})
        for (const int threads : {1, 4})
            for (int shard = 0; shard < kShards; ++shard) out.push_back({real, threads, shard});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Frames, OutOfMemory, ::testing::ValuesIn(configs()),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             return std::string(info.param.real ? "Real" : "Rendered") + "With" +
                                    std::to_string(info.param.threads) + "ThreadsShard" +
                                    std::to_string(info.param.shard);
                         });

}  // namespace
