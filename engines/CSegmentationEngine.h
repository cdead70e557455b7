// Segmentation of the binary digit area (ink 0 on background 255) into line
// entries of digit images, and removal of the digits' italic slant.
#pragma once

#include <vector>

#include "engines/CC.h"
#include "image/myMat.h"

class CSegmentationEngine {
public:
    CSegmentationEngine() {}
    ~CSegmentationEngine() {}

    // Splits `crop` into line entries of digit images, each digit with a
    // first and a second box in crop coordinates, then joins consecutive
    // entries that are the upper and lower halves of one row of digits.
    // Returns the number of entries; an empty crop returns 0 and leaves the
    // outputs as they were.
    int runSegmentation(myMat crop, std::vector<std::vector<myMat>>& digitImages,
                        std::vector<std::vector<myPoint_<int>>>& boxTopLefts,
                        std::vector<std::vector<myPoint_<int>>>& boxBottomRights,
                        std::vector<std::vector<myPoint_<int>>>& altBoxTopLefts,
                        std::vector<std::vector<myPoint_<int>>>& altBoxBottomRights);

    // Measures the slant of the strokes in `binaryCrop` (columns per row,
    // positive when the tops lean right), shears the crop, the grey image
    // and the full binarisation upright into the three outputs, moves
    // `offsetX` with the shear and lists the components of `shearedFull`.
    void runEstimateAngle(myMat binaryCrop, myMat gray, myMat binaryFull, myMat& shearedCrop, myMat& shearedGray,
                          myMat& shearedFull, std::vector<CC>& ccs, int& ccCount, int& offsetX, int offsetY,
                          float& slant);
};

// Joins every pair of consecutive entries whose digits are the upper and the
// lower halves of the same digits (by their half-digit classes and aligned
// box edges): the upper entry takes the lower one's bottom rows and its
// digits are cut again from `crop`; the lower entry is removed. Returns the
// number of joined pairs. A pair whose joined boxes would not lie inside the
// crop is left apart.
int mergeSplitLines(myMat crop, std::vector<std::vector<myMat>>& digitImages,
                    std::vector<std::vector<myPoint_<int>>>& boxTopLefts,
                    std::vector<std::vector<myPoint_<int>>>& boxBottomRights,
                    std::vector<std::vector<myPoint_<int>>>& altBoxTopLefts,
                    std::vector<std::vector<myPoint_<int>>>& altBoxBottomRights);
