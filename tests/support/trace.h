// The frame trace: an observer of the frame path that logs every stage's
// numbers, saves its images as PNG files and keeps what the tests compare,
// all from what the path itself did.
#pragma once

#include <string>
#include <vector>

#include "pipeline/frame_observer.h"
#include "pipeline/result_entries.h"
#include "support/render.h"

namespace testsupport {

// The lines of a reading as text: digits, '.' for a point, '?' for an
// unreadable digit, lines joined by " / ".
std::string readingText(const ResultEntries& entries);

class FrameTrace;
// Reads an upright image whole, handed over on its side as a phone camera in
// portrait delivers it; the reading as text (empty when memory ran out).
std::string readUpright(const Gray& upright, int mode, FrameTrace* trace = nullptr);

class FrameTrace : public FrameObserver {
public:
    // Images go to `outDir` (none when empty); the log is kept in `log`.
    explicit FrameTrace(std::string outDir = "");

    struct Pass {
        WhichSet set;
        int invertInput, check;
        int inputRows = 0, inputCols = 0;
        bool finished = false;  // false: no digit area, the pass ended early
        int confident = 0;
        std::vector<std::string> numbers;
        std::vector<std::vector<int>> entryCodes;  // every entry's codes, dropped ones too
    };

    std::string log;
    // The first image that could not be written (empty when all were).
    std::string unwrittenImage;
    // Stage names in the order they arrived: "region", "panel", "resized",
    // "polarity", then per pass "pass", "input", "digit area", "colour",
    // "shear", "segmentation", "entry" (one per entry), "result"; then
    // "choice", "glints", "arranged".
    std::vector<std::string> stages;
    myRect_<int> region{0, 0, 0, 0};
    int turnedRows = 0, turnedCols = 0;
    myRect_<int> display{0, 0, 0, 0};
    int panelRows = 0, panelCols = 0;
    bool upscaled = false;
    int polarityFound = -2;
    std::vector<Pass> passes;
    WhichSet chosen = WhichSet::A;
    ResultSet arranged;
    std::vector<myRect_<int>> keptGlints;

    // The reading rebuilt from the arranged lines and the panel rectangle
    // that the trace saw: the frame path's entries when it saw the real run.
    ResultEntries entries() const;

    void regionTurned(const myRect_<int>& region, const myMat& turnedRegion) override;
    void panelFound(const myRect_<int>& display) override;
    void panelResized(const myMat& panel, bool upscaled) override;
    void polarity(int polarity) override;
    void passStarts(WhichSet set, int invertInput, int check) override;
    void passInput(const myMat& grey) override;
    void digitArea(const myMat& grey, const myMat& binaryFull, const myMat& crop, int offsetX,
                   int offsetY) override;
    void colourConfidence(int colorOk) override;
    void shear(const myMat& binaryCrop, const myMat& shearedCrop, const myMat& shearedGrey, const myMat& shearedFull,
               float slant, int componentCount) override;
    void segmentation(int entryCount, const std::vector<std::vector<myMat>>& digitImages,
                      const DigitCorners& topLefts, const DigitCorners& bottomRights,
                      const DigitCorners& altTopLefts, const DigitCorners& altBottomRights) override;
    void entryRead(int entry, const std::vector<int>& codes, const std::vector<float>& reliabilities,
                   int pointPosition) override;
    void passResult(const std::vector<std::string>& numbers, const std::vector<std::vector<float>>& reliabilities,
                    const DigitCorners& topLefts, const DigitCorners& bottomRights, int digitCount,
                    int unreadableCount, int confident) override;
    void resultSetChosen(WhichSet which, const TextBox& text) override;
    void glints(const std::vector<myRect_<int>>& detected, const std::vector<float>& fills,
                const std::vector<int>& classes, const std::vector<myRect_<int>>& kept) override;
    void linesArranged(const ResultSet& chosen, WhichSet which) override;

private:
    std::string outDir_;
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void save(const std::string& name, const myMat& image);
    // The file-name prefix of the running pass: "pass1_A_", "pass2_B_".
    std::string passTag() const;
};

}  // namespace testsupport
