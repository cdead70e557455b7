#include "pipeline/recognition_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engines/CBinarizationEngine.h"
#include "engines/CRecognitionEngine.h"
#include "engines/CSegmentationEngine.h"
#include "image/allocation.h"
#include "image/matrix_ops.h"
#include "imgproc/morphology.h"
#include "pipeline/engines.h"
#include "pipeline/frame_observer.h"

namespace {

using Corners = std::vector<std::vector<myPoint_<int>>>;

struct Box {
    myPoint_<int> tl, br;
    int width() const { return br.x - tl.x; }
    int height() const { return br.y - tl.y; }
};

myMat crop(const myMat& image, const Box& b) {
    myMat out;
    myMat view(image, myRect_<int>{b.tl.x, b.tl.y, b.width(), b.height()});
    view.copyTo(out);
    return out;
}

// The stroke pixels of a box of the full binarisation, as ink 0 on 255.
myMat inkImage(const myMat& full, const Box& b) {
    myMat inverted;
    invertMat(crop(full, b), inverted);
    return inverted;
}

void clampCorner(myPoint_<int>& p, int dx, int dy, int cols, int rows) {
    p.x = std::clamp(p.x + dx, 0, cols);
    p.y = std::clamp(p.y + dy, 0, rows);
}

}  // namespace

myMat marginCrop(const myMat& image) {
    const int cols = image.cols, rows = image.rows;
    const Box b{{cols / 15, rows / 25}, {cols / 15 + cols - (2 * cols) / 15, rows / 25 + rows - (2 * rows) / 25}};
    return crop(image, b);
}

myMat padFirstDigit(const myMat& digit, int k, int n, int w0, int w1) {
    if (k != 0 || n < 2 || !(static_cast<double>(w0) < 0.9 * static_cast<double>(w1)) || digit.rows < 1) return digit;
    myMat white(digit.rows, w1 - w0, 0);
    fillMat(white, 255);
    myMat joined;
    hconcatMat(white, digit, joined);
    return joined;
}

bool formatEntry(const std::vector<int>& codes, std::vector<float>& lineReliabilities, int pointPosition, int entry,
                 std::string& text, int& digitCount, int& unreadableCount) {
    text.clear();
    if (std::all_of(codes.begin(), codes.end(), [](int c) { return c == -1; })) return false;
    const int n = static_cast<int>(codes.size());
    for (int k = 0; k < n; ++k) {
        const int code = codes[k];
        // An unreadable last digit of the second line is a unit sign, not a digit.
        const bool skipped = code == -1 && k == n - 1 && entry == 1;
        if (!skipped) {
            char token[16];
            const bool afterPoint = pointPosition != -1 && k == n - pointPosition + 1;
            std::snprintf(token, sizeof token, afterPoint ? ".%d" : "%d", code);
            text += token;
            ++digitCount;
            if (code == -1) ++unreadableCount;
        }
        if (code == -1 && lineReliabilities[k] < 0.01f) lineReliabilities[k] = 1.0f;
    }
    return true;
}

int passConfident(int check, int colorOk, int mode, int digitCount, int unreadableCount,
                  const std::vector<std::string>& numbers) {
    if (check != 1) return 0;
    const bool enoughDigits = mode == 0 ? digitCount > 3 : digitCount > 1;
    int confident = colorOk == 1 && enoughDigits &&
                    static_cast<float>(unreadableCount) / static_cast<float>(digitCount) < 0.5f;
    // Long strings are where a wrong polarity reads noise as digits.
    for (const std::string& s : numbers)
        if (s.size() >= 4) confident = 0;
    return confident;
}

int recognitionPass(myMat image, std::vector<std::string>& numbers, std::vector<std::vector<float>>& reliabilities,
                    Corners& topLefts, Corners& bottomRights, int& digitCount, int& unreadableCount, int invertInput,
                    int check, int& confident, int mode, myMat& binarizedOut, int& offsetX, int& offsetY,
                    PassObserver* observer) {
    numbers.clear();
    reliabilities.clear();
    digitCount = 0;
    unreadableCount = 0;
    int offX = -1, offY = -1;

    myMat workImage;
    if (invertInput != 0) invertMat(image, workImage);
    else image.copyTo(workImage);
    myMat gray;
    workImage.copyTo(gray);
    if (observer) observer->passInput(gray);
    myMat binaryFull(gray.rows, gray.cols, 0);

    std::vector<CC> areaCcs;
    int areaCcCount = 0;
    myMat digitArea = cbe->runBinarization(gray, binaryFull, offX, offY, areaCcs, areaCcCount, mode);
    digitArea.copyTo(binarizedOut);
    offsetX = offX;
    offsetY = offY;
    if (observer) observer->digitArea(gray, binaryFull, digitArea, offX, offY);
    if (digitArea.data == nullptr || digitArea.rows < 2 || digitArea.cols < 2) return 0;

    const int colorOk = check == 1 ? cbe->runBinarization_CheckColor_confidence(gray, digitArea, offX, offY, invertInput) : 0;
    if (observer && check == 1) observer->colourConfidence(colorOk);

    my_dilate(digitArea);
    myMat binaryCrop;
    digitArea.copyTo(binaryCrop);
    thresholdMat(binaryCrop, 100, 255);

    myMat shearedCrop, shearedGray, shearedFull;
    std::vector<CC> ccs;
    int ccCount = 0;
    float slant = 0.0f;
    cse->runEstimateAngle(binaryCrop, gray, binaryFull, shearedCrop, shearedGray, shearedFull, ccs, ccCount, offX,
                          offY, slant);
    if (observer) observer->shear(binaryCrop, shearedCrop, shearedGray, shearedFull, slant, ccCount);

    topLefts.clear();
    bottomRights.clear();
    std::vector<std::vector<myMat>> digitImages;
    Corners boxTL, boxBR, altTL, altBR;
    const int entryCount = cse->runSegmentation(shearedCrop, digitImages, boxTL, boxBR, altTL, altBR);

    // Boxes from the crop into the sheared full-size images.
    for (size_t e = 0; e < boxTL.size(); ++e)
        for (size_t k = 0; k < boxTL[e].size(); ++k)
            for (Corners* list : {&boxTL, &boxBR, &altTL, &altBR})
                clampCorner((*list)[e][k], offX, offY, shearedGray.cols, shearedGray.rows);
    if (observer) observer->segmentation(entryCount, digitImages, boxTL, boxBR, altTL, altBR);

    if (entryCount > 0) {
        int maxDigitRows = -10;
        for (int e = 0; e < entryCount; ++e)
            for (const myMat& d : digitImages[e]) maxDigitRows = std::max(maxDigitRows, d.rows);
        const double minDigitRows = maxDigitRows * 0.4;
        auto tallEnough = [minDigitRows](const myMat& m) { return static_cast<double>(m.rows) > minDigitRows; };

        for (int e = 0; e < entryCount; ++e) {
            std::vector<myMat>& digits = digitImages[e];
            const int n = static_cast<int>(digits.size());
            if (n == 0) continue;
            // Sized to the entry, so a line of more than 100 digits loses none.
            std::vector<int> lineCodes(n, -1);
            std::vector<float> lineReliabilities(n, 0.0f);

            for (int k = 0; k < n; ++k) {
                const Box A{boxTL[e][k], boxBR[e][k]};
                const Box B{altTL[e][k], altBR[e][k]};
                const bool boxTest = static_cast<double>(A.height()) >= 0.7 * static_cast<double>(B.height()) ||
                                     static_cast<double>(A.width()) <= 0.8 * static_cast<double>(A.height());
                int code;
                float reliability;

                // First reading: the segmented digit, checked against the grey panel.
                float rA = 0.0f;
                int cA = -1;
                if (tallEnough(digits[k])) {
                    myMat digitCopy;
                    digits[k].copyTo(digitCopy);
                    cA = cre->runRecognition_base(crop(shearedGray, A), digitCopy, rA);
                }
                if (boxTest && cA != -1) {
                    lineCodes[k] = cA;
                    lineReliabilities[k] = rA;
                    continue;
                }

                // Second reading: the segmented digit alone, then the box's ink in the full binarisation.
                float rB = 0.0f;
                const int cB = tallEnough(digits[k]) ? cre->runRecognition(digits[k], rB) : -1;
                const int wA0 = boxBR[e][0].x - boxTL[e][0].x;
                const int wA1 = n >= 2 ? boxBR[e][1].x - boxTL[e][1].x : 0;
                digits[k] = padFirstDigit(inkImage(shearedFull, A), k, n, wA0, wA1);
                float rC = 0.0f;
                int candidate = cB;
                float candidateReliability = std::min(3.0f * rB, 1.0f);
                if (tallEnough(digits[k])) {
                    const int c2 = cre->runRecognition(marginCrop(digits[k]), rC);
                    if (c2 != -1) {
                        if (c2 == cB) rC = 1.0f;
                        candidate = c2;
                        candidateReliability = rC;
                    }
                }
                code = candidate;
                reliability = candidateReliability;

                if (!(boxTest && candidate != -1)) {
                    // Third reading: the alternative box.
                    const int wB0 = altBR[e][0].x - altTL[e][0].x;
                    const int wB1 = n >= 2 ? altBR[e][1].x - altTL[e][1].x : 0;
                    digits[k] = padFirstDigit(inkImage(shearedFull, B), k, n, wB0, wB1);
                    float rD = 0.0f;
                    const int cD = tallEnough(digits[k]) ? cre->runRecognition(digits[k], rD) : -1;
                    if (cD != -1) {
                        code = cD;
                        reliability = rD;
                        boxTL[e][k] = B.tl;
                        boxBR[e][k] = B.br;
                    }
                }
                lineCodes[k] = code;
                lineReliabilities[k] = reliability;
            }

            const int pointPosition = cre->runPointDetection(shearedFull, boxTL, boxBR, ccs, ccCount, e);
            if (observer) observer->entryRead(e, lineCodes, lineReliabilities, pointPosition);
            std::string lineText;
            if (!formatEntry(lineCodes, lineReliabilities, pointPosition, e, lineText, digitCount, unreadableCount))
                continue;
            numbers.push_back(lineText);
            reliabilities.push_back(lineReliabilities);
            topLefts.push_back(boxTL[e]);
            bottomRights.push_back(boxBR[e]);
        }
    }

    confident = passConfident(check, colorOk, mode, digitCount, unreadableCount, numbers);

    // Corners back into the unsheared panel, each at its own row.
    for (Corners* list : {&topLefts, &bottomRights})
        for (auto& line : *list)
            for (myPoint_<int>& p : line) {
                p.x = static_cast<int>(std::fma(-slant, static_cast<float>(p.y), static_cast<float>(p.x)) + 0.5f);
                p.x = std::clamp(p.x, 0, workImage.cols);
                p.y = std::clamp(p.y, 0, workImage.rows);
            }
    if (observer)
        observer->passResult(numbers, reliabilities, topLefts, bottomRights, digitCount, unreadableCount, confident);
    return 1;
}

int RUN_7SEGMENT_OCR(myMat image, std::vector<std::string>& numbers, std::vector<std::vector<float>>& reliabilities,
                     Corners& topLefts, Corners& bottomRights, int& digitCount, int& unreadableCount,
                     int invertInput, int check, int& confident, int mode, myMat& binarizedOut, int& offsetX,
                     int& offsetY) {
    const quiln::AllocationFailureScope ownFailures;
    return recognitionPass(image, numbers, reliabilities, topLefts, bottomRights, digitCount, unreadableCount,
                           invertInput, check, confident, mode, binarizedOut, offsetX, offsetY, nullptr);
}
