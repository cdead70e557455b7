#include "support/digest_frames.h"

#include <cstdint>
#include <utility>

#include "pipeline/frame_path.h"
#include "support/reading.h"
#include "support/scene.h"

namespace testsupport {

std::vector<DigestFrame> renderedDigestFrames() {
    struct Params {
        int w, h;
        std::vector<std::string> lines;
        double slant;
        bool light;
        int digitDiv;
        uint8_t ghost;
        int noise;
        uint32_t seed;
    };
    const std::vector<Params> table = {
        {640, 480, {"12.5"}, 0.0, false, 5, 178, 4, 1},
        {640, 480, {"3847.5"}, 0.1, false, 6, 178, 4, 2},
        {640, 480, {"908"}, 0.15, true, 5, 0, 6, 3},
        {640, 480, {"12", "34.5"}, 0.0, false, 8, 178, 3, 4},
        {800, 600, {"0.123"}, 0.08, false, 6, 0, 8, 5},
        {960, 540, {"5678"}, 0.12, true, 5, 60, 4, 6},
        {1024, 576, {"3847.5"}, 0.1, false, 5, 178, 4, 7},
        {1024, 576, {"111.11"}, 0.0, false, 6, 178, 2, 8},
        {1024, 576, {"42"}, 0.2, true, 4, 0, 5, 9},
        {1024, 576, {"765", "4321"}, 0.05, false, 9, 178, 4, 10},
        {1024, 768, {"86420"}, 0.1, false, 6, 0, 10, 11},
        {1280, 720, {"2468.0"}, 0.1, false, 6, 178, 4, 12},
        {1280, 720, {"97531"}, 0.0, true, 5, 0, 3, 13},
        {1280, 960, {"7.77"}, 0.18, false, 5, 178, 6, 14},
        {1600, 900, {"10203"}, 0.06, false, 7, 178, 4, 15},
        {1920, 1080, {"3847.5"}, 0.1, false, 5, 178, 4, 16},
        {1920, 1080, {"66", "99.9"}, 0.0, true, 9, 0, 4, 17},
        {1920, 1080, {"123456"}, 0.12, false, 8, 178, 12, 18},
        {720, 1280, {"58.1"}, 0.1, false, 10, 178, 4, 19},
        {640, 480, {"8888"}, 0.1, false, 3, 178, 4, 20},
    };
    std::vector<DigestFrame> out;
    for (const Params& p : table) {
        PanelSpec spec;
        spec.lines = p.lines;
        spec.digitHeight = p.h / p.digitDiv;
        spec.margin = p.h / 16;
        spec.slant = p.slant;
        spec.lightDigits = p.light;
        spec.ghost = p.ghost;
        spec.noise = p.noise;
        spec.seed = p.seed;
        std::string name = std::to_string(p.w) + "x" + std::to_string(p.h);
        for (const std::string& l : p.lines) name += "_" + l;
        if (p.light) name += "_light";
        out.push_back({name, renderFrame(spec, p.w, p.h)});
    }
    return out;
}

std::vector<DigestFrame> realDigestFrames(const std::string& shared, std::string& whyNone) {
    std::vector<DigestFrame> out;
    for (LabelledFrame& f : readLabelledFrames(shared, whyNone))
        if (f.upright.w > 0) out.push_back({f.file, std::move(f.upright)});
    return out;
}

std::string readingLine(const std::string& name, const Gray& turned) {
    FrameResult result;
    readFrame(toMat(turned), 0, 0, turned.w, turned.h - 2, 0, result);
    return name + describeResult(result);
}

}  // namespace testsupport
