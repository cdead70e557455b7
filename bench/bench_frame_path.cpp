// Per-frame cost of the whole frame path on rendered frames of common camera
// sizes and, when present, on the real photos; and of its stages on one
// 1024 x 576 frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "engines/CGlintDetectionEngine.h"
#include "engines/CLcdDetectionEngine.h"
#include "image/matrix_ops.h"
#include "image/resize.h"
#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "pipeline/recognition_pass.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

// The meter frame turned as a phone delivers it.
Gray cameraFrame(int w, int h) { return turnCounterclockwise(renderMeterFrame(w, h)); }

void readWhole(benchmark::State& state, const Gray& turned) {
    createEngines();
    const myMat frame = toMat(turned);
    FrameResult out;
    for (auto _ : state) {
        readFrame(frame, 0, 0, turned.w, turned.h - 2, 0, out);
        benchmark::DoNotOptimize(out.entries.codes.data());
    }
    state.counters["pixels"] = static_cast<double>(turned.w) * turned.h;
}

void BM_FramePath(benchmark::State& state) {
    readWhole(state, cameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_FramePath)
    ->Args({640, 480})
    ->Args({960, 540})
    ->Args({1024, 576})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_RealFrames(benchmark::State& state) {
    std::string whyNone;
    std::vector<Gray> frames;
    for (const LabelledFrame& f : readLabelledFrames(QUILN_SHARED_DIR, whyNone))
        if (f.upright.w > 0) frames.push_back(turnCounterclockwise(f.upright));
    if (frames.empty()) {
        state.SkipWithError("no real frames");
        return;
    }
    createEngines();
    std::vector<myMat> mats;
    for (const Gray& g : frames) mats.push_back(toMat(g));
    // One iteration reads every frame once, so that repetitions compare
    // like with like; the counter gives the mean time a frame.
    FrameResult out;
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i) {
            readFrame(mats[i], 0, 0, frames[i].w, frames[i].h - 2, 0, out);
            benchmark::DoNotOptimize(out.entries.codes.data());
        }
    }
    state.counters["s_per_frame"] = benchmark::Counter(static_cast<double>(frames.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_RealFrames)->Unit(benchmark::kMillisecond);

// The stages on the resized panel of one 1024 x 576 frame.
struct Stages {
    myMat region, panel;
    int polarity = -1;
    Stages() {
        createEngines();
        PanelSpec spec;
        spec.lines = {"3847.5"};
        spec.digitHeight = 576 / 5;
        spec.slant = 0.1;
        region = toMat(renderFrame(spec, 1024, 576));
        myRect_<int> display{0, 0, 0, 0};
        cld->runLcdDetection(region, display);
        myMat crop;
        myMat view(region, display);
        view.copyTo(crop);
        panel.create(crop.rows - crop.rows % 4, crop.cols - crop.cols % 4, 0);
        my_resize(crop, panel, panel.cols, panel.rows);
        polarity = cbe->runBinarization_detectColor(panel);
    }
};

const Stages& stages() {
    static const Stages s;
    return s;
}

void BM_StagePanelDetection(benchmark::State& state) {
    const myMat region = stages().region;
    for (auto _ : state) {
        myRect_<int> display{0, 0, 0, 0};
        cld->runLcdDetection(region, display);
        benchmark::DoNotOptimize(display);
    }
}
BENCHMARK(BM_StagePanelDetection)->Unit(benchmark::kMillisecond);

void BM_StagePolarity(benchmark::State& state) {
    const myMat panel = stages().panel;
    for (auto _ : state) benchmark::DoNotOptimize(cbe->runBinarization_detectColor(panel));
}
BENCHMARK(BM_StagePolarity)->Unit(benchmark::kMillisecond);

void BM_StageRecognitionPass(benchmark::State& state) {
    const myMat panel = stages().panel;
    for (auto _ : state) {
        std::vector<std::string> numbers;
        std::vector<std::vector<float>> rel;
        std::vector<std::vector<myPoint_<int>>> tl, br;
        int digits = 0, unreadable = 0, confident = 0, ox = 0, oy = 0;
        myMat out;
        RUN_7SEGMENT_OCR(panel, numbers, rel, tl, br, digits, unreadable, 0, 1, confident, 0, out, ox, oy);
        benchmark::DoNotOptimize(digits);
    }
}
BENCHMARK(BM_StageRecognitionPass)->Unit(benchmark::kMillisecond);

void BM_StageGlareDetection(benchmark::State& state) {
    const Stages& s = stages();
    std::vector<int> labels(static_cast<size_t>(s.panel.rows) * s.panel.cols);
    for (auto _ : state) {
        std::fill(labels.begin(), labels.end(), 0);
        std::vector<myRect_<int>> rects;
        std::vector<float> fills;
        std::vector<int> classes;
        cgd->runGlintDetection(s.panel, rects, fills, classes, 0.0, labels.data(), s.polarity);
        benchmark::DoNotOptimize(rects.data());
    }
}
BENCHMARK(BM_StageGlareDetection)->Unit(benchmark::kMillisecond);

}  // namespace
