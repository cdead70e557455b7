// Renders the sample frames shipped under samples/ (upright meter faces).
#include <cstdio>
#include <string>

#include "support/scene.h"

using namespace testsupport;

namespace {

// One fuzzer input: the frame's size, the whole frame as region, mode 0, pixels.
bool writeFuzzSeed(const std::string& path, const Gray& turned) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    auto put16 = [f](int v) {
        std::fputc(v & 0xFF, f);
        std::fputc((v >> 8) & 0xFF, f);
    };
    put16(turned.w - 4);
    put16(turned.h - 4);
    put16(0);
    put16(0);
    put16(turned.w);
    put16(turned.h);
    std::fputc(0, f);
    std::fwrite(turned.px.data(), 1, turned.px.size(), f);
    return std::fclose(f) == 0;
}

int writeFuzzSeeds(const std::string& dir) {
    const char* texts[] = {"12.5", "3847", "0.75"};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        PanelSpec spec;
        spec.lines = {texts[i]};
        spec.digitHeight = 24 + 6 * i;
        spec.slant = 0.1 * i;
        spec.lightDigits = i == 2;
        ok = ok && writeFuzzSeed(dir + "/seed" + std::to_string(i), turnCounterclockwise(renderFrame(spec, 200, 150)));
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--fuzz-seeds") return writeFuzzSeeds(argv[2]);
    const std::string dir = argc > 1 ? argv[1] : "samples";
    PanelSpec a;
    a.lines = {"12.5"};
    a.digitHeight = 90;
    a.seed = 3;
    PanelSpec b;
    b.lines = {"3847"};
    b.digitHeight = 70;
    b.slant = 0.12;
    b.seed = 5;
    const bool ok = writePng(dir + "/panel_125.png", renderFrame(a, 480, 320)) &&
                    writePng(dir + "/panel_3847.png", renderFrame(b, 480, 320));
    if (!ok) std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
