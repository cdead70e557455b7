// Peak memory of one frame-path call: renders a meter frame of the given
// size, resets the process's resident high-water mark, reads the frame once
// and prints how far the resident size rose above where it stood before the
// call, in bytes and in bytes per frame pixel. With --none the call is left
// out, which shows what the measurement itself costs. With --noise the frame
// is noise without a panel: the whole region is then read as the panel, the
// costliest case.
//
//   quiln_peak_memory WIDTH HEIGHT [--none | --noise]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when absent.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

// Lowers the high-water mark to the current resident size (Linux 4.0 on).
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT [--none | --noise]\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    const bool none = argc > 3 && std::strcmp(argv[3], "--none") == 0;
    const bool noise = argc > 3 && std::strcmp(argv[3], "--noise") == 0;
    createEngines();
    PanelSpec spec;
    spec.lines = {"3847.5"};
    spec.digitHeight = h / 5;
    spec.margin = h / 16;
    spec.slant = 0.1;
    Gray upright(w, h, 128);
    if (noise) addNoise(upright, 60, 7);
    else upright = renderFrame(spec, w, h);
    const Gray turned = turnCounterclockwise(upright);
    const myMat frame = toMat(turned);
    FrameResult out;
    if (!resetPeak()) {
        std::fprintf(stderr, "cannot reset the resident high-water mark\n");
        return 1;
    }
    const long before = statusKb("VmRSS");
    if (!none) readFrame(frame, 0, 0, turned.w, turned.h - 2, 0, out);
    const long peak = statusKb("VmHWM");
    const double bytes = (peak - before) * 1024.0;
    std::printf("%d x %d: %zu entries, peak %.1f MB above the start, %.1f bytes per frame pixel\n", w, h,
                out.entries.codes.size(), bytes / 1e6, bytes / (static_cast<double>(w) * h));
    return 0;
}
