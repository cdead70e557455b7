// Two-window binarisation and labelling at panel sizes, and the local
// threshold over a sweep of window sizes: with integral images its cost
// should stay flat as the window grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imgproc/binarization.h"
#include "imgproc/edges.h"
#include "imgproc/labeling.h"

namespace {

// Dark bars of several widths on a lit, noisy background: enough edges
// and components to keep every pass busy.
std::vector<unsigned char> panel(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h);
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const bool bar = (x / 12) % 3 == 0 && (y / 40) % 2 == 0;
            const int base = bar ? 50 : 180 + x * 40 / w;
            px[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(base + static_cast<int>(state >> 29));
        }
    }
    return px;
}

void BM_TwoWindowBinarisation(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<unsigned char> src = panel(w, h);
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        KRT_GetBinaryImage(src.data(), dst.data(), w, h, 0, 0, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_TwoWindowBinarisation)->Args({640, 480})->Args({1280, 960})->Unit(benchmark::kMillisecond);

void BM_Labelling(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<unsigned char> src = panel(w, h);
    std::vector<unsigned char> binary(src.size());
    KRT_GetBinaryImage(src.data(), binary.data(), w, h, 0, 0, 1);
    std::vector<int> labels(src.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(bwlabel(binary.data(), 4, labels.data(), w, h));
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_Labelling)->Args({640, 480})->Args({1280, 960})->Unit(benchmark::kMillisecond);

// Window side swept at 1280 x 960; times should not grow with it.
void BM_LocalThresholdWindow(benchmark::State& state) {
    const int w = 1280, h = 960, window = static_cast<int>(state.range(0));
    const std::vector<unsigned char> src = panel(w, h);
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        KRTLib_GetBinaryImage_Parameters(src.data(), dst.data(), w, h, 0, 0, window, 0.3f);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_LocalThresholdWindow)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
