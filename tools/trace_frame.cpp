// Debugging aid: reads one upright grey PNG through the frame path and writes
// the intermediate images of each recognition pass as PNG files, printing
// every decision's numbers on the way.
//
//   quiln_trace <image.png> <output dir> [mode]
#include <cstdio>
#include <string>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "engines/CLcdDetectionEngine.h"
#include "engines/CSegmentationEngine.h"
#include "image/matrix_ops.h"
#include "image/resize.h"
#include "imgproc/morphology.h"
#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "pipeline/recognition_pass.h"
#include "support/render.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

std::string outDir;

void save(const std::string& name, const myMat& m) {
    if (m.data == nullptr || m.rows <= 0 || m.cols <= 0) return;
    writePng(outDir + "/" + name + ".png", fromMat(m));
}

void tracePass(const myMat& panel, int invert, int mode) {
    const std::string tag = invert ? "inverted_" : "plain_";
    myMat work, gray;
    if (invert) invertMat(panel, work);
    else panel.copyTo(work);
    work.copyTo(gray);
    myMat full(gray.rows, gray.cols, 0);
    int offX = -1, offY = -1, ccCount = 0;
    std::vector<CC> ccs;
    myMat area = cbe->runBinarization(gray, full, offX, offY, ccs, ccCount, mode);
    save(tag + "1_prepared_grey", gray);
    save(tag + "2_first_binarisation", full);
    save(tag + "3_digit_area", area);
    std::printf("%s digit area %d x %d at (%d, %d), colour check %d\n", tag.c_str(), area.cols, area.rows, offX, offY,
                area.rows >= 2 && area.cols >= 2 ? cbe->runBinarization_CheckColor_confidence(gray, area, offX, offY, invert) : -1);
    if (area.rows < 2 || area.cols < 2) return;
    my_dilate(area);
    myMat crop;
    area.copyTo(crop);
    thresholdMat(crop, 100, 255);
    myMat sCrop, sGray, sFull;
    std::vector<CC> sccs;
    int sCount = 0;
    float slant = 0.0f;
    cse->runEstimateAngle(crop, gray, full, sCrop, sGray, sFull, sccs, sCount, offX, offY, slant);
    save(tag + "4_sheared_crop", sCrop);
    std::printf("%s slant %.4f, %d components\n", tag.c_str(), slant, sCount);
    std::vector<std::vector<myMat>> digits;
    std::vector<std::vector<myPoint_<int>>> tl, br, atl, abr;
    const int entries = cse->runSegmentation(sCrop, digits, tl, br, atl, abr);
    std::printf("%s %d line entries\n", tag.c_str(), entries);
    for (size_t e = 0; e < digits.size(); ++e)
        for (size_t k = 0; k < digits[e].size(); ++k) {
            save(tag + "5_line" + std::to_string(e) + "_digit" + std::to_string(k), digits[e][k]);
            std::printf("  line %zu digit %zu: %d x %d, box (%d,%d)-(%d,%d), alternative (%d,%d)-(%d,%d)\n", e, k,
                        digits[e][k].cols, digits[e][k].rows, tl[e][k].x, tl[e][k].y, br[e][k].x, br[e][k].y,
                        atl[e][k].x, atl[e][k].y, abr[e][k].x, abr[e][k].y);
        }

    std::vector<std::string> numbers;
    std::vector<std::vector<float>> rel;
    std::vector<std::vector<myPoint_<int>>> ptl, pbr;
    int digitCount = 0, unreadable = 0, confident = 0, ox = 0, oy = 0;
    myMat out;
    RUN_7SEGMENT_OCR(panel, numbers, rel, ptl, pbr, digitCount, unreadable, invert, 1, confident, mode, out, ox, oy);
    std::printf("%s pass: %d digits, %d unreadable, confident %d\n", tag.c_str(), digitCount, unreadable, confident);
    for (size_t l = 0; l < numbers.size(); ++l) {
        std::printf("  \"%s\":", numbers[l].c_str());
        for (size_t k = 0; k < rel[l].size(); ++k)
            std::printf(" %.3f[(%d,%d)-(%d,%d)]", rel[l][k], ptl[l][k].x, ptl[l][k].y, pbr[l][k].x, pbr[l][k].y);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <image.png> <output dir> [mode]\n", argv[0]);
        return 2;
    }
    outDir = argv[2];
    const int mode = argc > 3 ? std::atoi(argv[3]) : 0;
    const Gray upright = readPng(argv[1]);
    if (upright.w == 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    createEngines();

    // What the frame path sees after its quarter turn is the upright image.
    const Gray turned = turnCounterclockwise(upright);
    myMat frame = toMat(turned);
    FrameResult result;
    readFrame(frame, 0, 0, turned.w, turned.h - 2, mode, result);
    std::printf("frame path entries:");
    for (size_t i = 0; i < result.entries.codes.size(); ++i) std::printf(" %d", result.entries.codes[i]);
    std::printf("\n%zu glints\n", result.glints.size());

    myMat region = toMat(upright);
    myRect_<int> display{0, 0, 0, 0};
    cld->runLcdDetection(region, display);
    std::printf("panel at (%d, %d), %d x %d\n", display.x, display.y, display.width, display.height);
    myMat crop;
    {
        myMat view(region, display);
        view.copyTo(crop);
    }
    int r = crop.rows, c = crop.cols;
    if (r < 200 || c < 200) {
        r = static_cast<int>(r * 1.5);
        c = static_cast<int>(c * 1.5);
    }
    r -= r % 4;
    c -= c % 4;
    if (r <= 0 || c <= 0) return 0;
    myMat panel(r, c, 0);
    my_resize(crop, panel, c, r);
    save("0_panel", panel);
    std::printf("panel resized to %d x %d, polarity %d\n", c, r, cbe->runBinarization_detectColor(panel));
    tracePass(panel, 0, mode);
    tracePass(panel, 1, mode);
    return 0;
}
