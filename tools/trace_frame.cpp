// Debugging aid: reads one upright grey PNG through the frame path, whole, as
// an app that hands over the full photo would, and prints the reading; then
// what the path did on the way, stage by stage, with the images of each stage
// written as PNG files. Everything comes from the one real run.
//
//   quiln_trace <image.png> <output dir> [mode]
//
// The output folder must exist: a mistyped path fails (exit 1) rather than
// leaving the images in a folder nobody looks in.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/scene.h"
#include "support/trace.h"

using namespace testsupport;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <image.png> <output dir> [mode]\n", argv[0]);
        return 2;
    }
    const int mode = argc > 3 ? std::atoi(argv[3]) : 0;
    std::error_code error;
    if (!std::filesystem::is_directory(argv[2], error)) {
        std::fprintf(stderr, "output folder %s does not exist (create it first)\n", argv[2]);
        return 1;
    }
    const Gray upright = readPng(argv[1]);
    if (upright.w == 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    createEngines();

    // The path turns the region a quarter turn clockwise: hand it the photo on its side.
    const Gray turned = turnCounterclockwise(upright);
    FrameResult result;
    FrameTrace trace(argv[2]);
    if (!readFrame(toMat(turned), 0, 0, turned.w, turned.h - 2, mode, result, &trace)) {
        std::fprintf(stderr, "out of memory: the frame was not read\n");
        return 1;
    }
    std::printf("reading: %s\n%zu glints\n\n%s", readingText(result.entries).c_str(), result.glints.size(),
                trace.log.c_str());
    if (!trace.unwrittenImage.empty()) {
        std::fprintf(stderr, "cannot write %s\n", trace.unwrittenImage.c_str());
        return 1;
    }
    return 0;
}
