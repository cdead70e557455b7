// Runs the frame path on many varied frames, so that a leak checker (the
// sanitizer build's LeakSanitizer, or valgrind) sees every path's buffers
// released.
//
//   quiln_leak_check [calls]
#include <cstdio>
#include <cstdlib>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/scene.h"

using namespace testsupport;

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    createEngines();
    const char* texts[] = {"12.5", "3847", "0.75", "120", "7", "905.21"};
    size_t entries = 0;
    for (int i = 0; i < calls; ++i) {
        const int w = 160 + 40 * (i % 5), h = 120 + 30 * (i % 4);
        Gray upright;
        if (i % 7 == 6) {
            upright = Gray(w, h, static_cast<uint8_t>(37 * i));  // flat
            addNoise(upright, 40 * (i % 3), i + 1);
        } else {
            PanelSpec spec;
            spec.lines = {texts[i % 6]};
            if (i % 5 == 4) spec.lines.push_back(texts[(i + 1) % 6]);
            spec.digitHeight = 20 + (i % 4) * 8;
            spec.slant = 0.05 * (i % 4);
            spec.lightDigits = i % 3 == 0;
            spec.seed = i + 1;
            upright = renderFrame(spec, w, h);
        }
        const Gray turned = turnCounterclockwise(upright);
        FrameResult out;
        readFrame(toMat(turned), 0, 0, turned.w, turned.h - 2, i % 2, out);
        entries += out.entries.codes.size();
    }
    std::printf("%d calls, %zu entries\n", calls, entries);
    return 0;
}
