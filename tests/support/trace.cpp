#include "support/trace.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "pipeline/frame_path.h"
#include "support/scene.h"

namespace testsupport {

namespace {

const char* setName(WhichSet s) { return s == WhichSet::A ? "A" : "B"; }

std::string boxText(const myPoint_<int>& tl, const myPoint_<int>& br) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d,%d)-(%d,%d)", tl.x, tl.y, br.x, br.y);
    return buf;
}

// A pass's number string as the reading writes it: '?' for the "-1" token
// of an unreadable digit.
std::string numberText(const std::string& number) {
    std::string s;
    for (size_t i = 0; i < number.size(); ++i) {
        if (number[i] != '-') {
            s += number[i];
            continue;
        }
        s += '?';
        if (i + 1 < number.size() && number[i + 1] == '1') ++i;
    }
    return s;
}

}  // namespace

std::string readingText(const ResultEntries& entries) {
    std::string s;
    for (size_t i = 0; i < entries.codes.size(); ++i) {
        const int c = entries.codes[i];
        if (c == lineEndCode) {
            if (i + 1 < entries.codes.size()) s += " / ";
        } else if (c == decimalPointCode) {
            s += '.';
        } else {
            s += c < 0 ? std::string("?") : std::to_string(c);
        }
    }
    return s;
}

std::string readUpright(const Gray& upright, int mode, FrameTrace* trace) {
    const Gray turned = turnCounterclockwise(upright);
    FrameResult result;
    readFrame(toMat(turned), 0, 0, turned.w, turned.h - 2, mode, result, trace);
    return readingText(result.entries);
}

FrameTrace::FrameTrace(std::string outDir) : outDir_(std::move(outDir)) {}

void FrameTrace::say(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    log += buf;
    log += '\n';
}

void FrameTrace::save(const std::string& name, const myMat& image) {
    if (outDir_.empty() || image.data == nullptr || image.rows <= 0 || image.cols <= 0) return;
    const std::string path = outDir_ + "/" + name + ".png";
    if (!writePng(path, fromMat(image)) && unwrittenImage.empty()) unwrittenImage = path;
}

std::string FrameTrace::passTag() const {
    return "pass" + std::to_string(passes.size()) + "_" + setName(passes.back().set) + "_";
}

ResultEntries FrameTrace::entries() const {
    ResultSet lines = arranged;
    mapToRegion(lines, display, upscaled);
    ResultEntries out;
    buildResultEntries(lines, out);
    return out;
}

void FrameTrace::regionTurned(const myRect_<int>& r, const myMat& turnedRegion) {
    stages.push_back("region");
    region = r;
    turnedRows = turnedRegion.rows;
    turnedCols = turnedRegion.cols;
    say("region (%d, %d) %d x %d of the frame, turned: %d x %d", r.x, r.y, r.width, r.height, turnedCols,
        turnedRows);
    save("0_turned_region", turnedRegion);
}

void FrameTrace::panelFound(const myRect_<int>& d) {
    stages.push_back("panel");
    display = d;
    say("panel at (%d, %d), %d x %d", d.x, d.y, d.width, d.height);
}

void FrameTrace::panelResized(const myMat& panel, bool up) {
    stages.push_back("resized");
    panelRows = panel.rows;
    panelCols = panel.cols;
    upscaled = up;
    say("panel resized to %d x %d%s", panel.cols, panel.rows, up ? " (enlarged by 1.5)" : "");
    save("1_panel", panel);
}

void FrameTrace::polarity(int p) {
    stages.push_back("polarity");
    polarityFound = p;
    say("polarity %d (%s)", p, p == 0 ? "dark digits" : p == 1 ? "light digits" : "undecided");
}

void FrameTrace::passStarts(WhichSet set, int invertInput, int check) {
    stages.push_back("pass");
    passes.push_back(Pass{set, invertInput, check, 0, 0, false, 0, {}, {}});
    say("pass %zu: set %s, input %s, confidence check %d", passes.size(), setName(set),
        invertInput ? "inverted" : "as it is", check);
}

void FrameTrace::passInput(const myMat& grey) {
    stages.push_back("input");
    passes.back().inputRows = grey.rows;
    passes.back().inputCols = grey.cols;
    save(passTag() + "1_input", grey);
}

void FrameTrace::digitArea(const myMat& grey, const myMat& binaryFull, const myMat& crop, int offsetX, int offsetY) {
    stages.push_back("digit area");
    save(passTag() + "2_adjusted_grey", grey);
    save(passTag() + "3_first_binarisation", binaryFull);
    save(passTag() + "4_digit_area", crop);
    if (crop.data == nullptr || crop.rows < 2 || crop.cols < 2)
        say("  no digit area: the pass ends");
    else
        say("  digit area %d x %d at (%d, %d)", crop.cols, crop.rows, offsetX, offsetY);
}

void FrameTrace::colourConfidence(int colorOk) {
    stages.push_back("colour");
    say("  colour confidence %d", colorOk);
}

void FrameTrace::shear(const myMat& binaryCrop, const myMat& shearedCrop, const myMat& shearedGrey,
                       const myMat& shearedFull, float slant, int componentCount) {
    stages.push_back("shear");
    save(passTag() + "5_binary_crop", binaryCrop);
    save(passTag() + "6_sheared_crop", shearedCrop);
    save(passTag() + "7_sheared_grey", shearedGrey);
    save(passTag() + "8_sheared_binarisation", shearedFull);
    say("  slant %.4f, %d components", slant, componentCount);
}

void FrameTrace::segmentation(int entryCount, const std::vector<std::vector<myMat>>& digitImages,
                              const DigitCorners& tl, const DigitCorners& br, const DigitCorners& atl,
                              const DigitCorners& abr) {
    stages.push_back("segmentation");
    say("  %d line entries", entryCount);
    for (size_t e = 0; e < digitImages.size(); ++e)
        for (size_t k = 0; k < digitImages[e].size(); ++k) {
            const myMat& d = digitImages[e][k];
            save(passTag() + "9_entry" + std::to_string(e) + "_digit" + std::to_string(k), d);
            say("    entry %zu digit %zu: %d x %d, box %s, alternative %s", e, k, d.cols, d.rows,
                boxText(tl[e][k], br[e][k]).c_str(), boxText(atl[e][k], abr[e][k]).c_str());
        }
}

void FrameTrace::entryRead(int entry, const std::vector<int>& codes, const std::vector<float>& reliabilities,
                           int pointPosition) {
    stages.push_back("entry");
    passes.back().entryCodes.push_back(codes);
    std::string read;
    char buf[32];
    for (size_t k = 0; k < codes.size(); ++k) {
        if (codes[k] < 0)
            std::snprintf(buf, sizeof buf, " ?:%.3f", reliabilities[k]);
        else
            std::snprintf(buf, sizeof buf, " %d:%.3f", codes[k], reliabilities[k]);
        read += buf;
    }
    say("    entry %d read%s, point position %d", entry, read.c_str(), pointPosition);
}

void FrameTrace::passResult(const std::vector<std::string>& numbers, const std::vector<std::vector<float>>& rel,
                            const DigitCorners& tl, const DigitCorners& br, int digitCount, int unreadableCount,
                            int confident) {
    stages.push_back("result");
    Pass& p = passes.back();
    p.finished = true;
    p.confident = confident;
    p.numbers = numbers;
    say("  %d digits, %d unreadable, confident %d", digitCount, unreadableCount, confident);
    for (size_t l = 0; l < numbers.size(); ++l) {
        std::string digits;
        for (size_t k = 0; k < rel[l].size(); ++k)
            digits += " " + std::to_string(rel[l][k]).substr(0, 5) + boxText(tl[l][k], br[l][k]);
        say("    \"%s\":%s", numberText(numbers[l]).c_str(), digits.c_str());
    }
}

void FrameTrace::resultSetChosen(WhichSet which, const TextBox& text) {
    stages.push_back("choice");
    chosen = which;
    say("set %s chosen, text box (%d,%d)-(%d,%d)", setName(which), text.left, text.top, text.right, text.bottom);
}

void FrameTrace::glints(const std::vector<myRect_<int>>& detected, const std::vector<float>& fills,
                        const std::vector<int>& classes, const std::vector<myRect_<int>>& kept) {
    stages.push_back("glints");
    keptGlints = kept;
    say("%zu glare spots detected, %zu kept", detected.size(), kept.size());
    for (size_t i = 0; i < detected.size(); ++i)
        say("  spot (%d, %d) %d x %d, fill %.3f, class %d", detected[i].x, detected[i].y, detected[i].width,
            detected[i].height, fills[i], classes[i]);
    for (const myRect_<int>& g : kept) say("  kept (%d, %d) %d x %d", g.x, g.y, g.width, g.height);
}

void FrameTrace::linesArranged(const ResultSet& set, WhichSet which) {
    stages.push_back("arranged");
    arranged = set;
    say("set %s arranged into %zu lines:", setName(which), set.numbers.size());
    for (const std::string& n : set.numbers) say("  \"%s\"", numberText(n).c_str());
}

}  // namespace testsupport
