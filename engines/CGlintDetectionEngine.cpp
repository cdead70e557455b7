#include "engines/CGlintDetectionEngine.h"

#include "image/allocation.h"
#include "image/matrix_ops.h"
#include "imgproc/labeling.h"
#include "imgproc/morphology.h"

int CGlintDetectionEngine::runGlintDetection(myMat gray, std::vector<myRect_<int>>& glintRects,
                                             std::vector<float>& glintFills, std::vector<int>& glintClasses,
                                             double shrink, int* labels, int polarity) {
    if (gray.data == nullptr || gray.rows <= 0 || gray.cols <= 0) return -1;
    const int W = gray.cols;
    const int H = gray.rows;

    myMat spots;
    gray.copyTo(spots);
    thresholdMat(spots, 250, 255);

    // Opening drops specks and lines up to two pixels thick; the dilations
    // then grow each spot and join spots that lie close together.
    erode_2d(spots.data, H, W);
    if (polarity == 0) dilate_2d(spots.data, H, W);
    for (int i = 0; i < 5; ++i) dilate_2d(spots.data, H, W);
    erode_2d(spots.data, H, W);

    // The labelling measures every spot's box and pixel count on its way.
    LabelBoxes boxes;
    int n = 0;
    try {
        LabelScratch scratch;
        n = scratch.label4(spots.data, labels, W, H, &boxes);
    } catch (...) {
        quiln::markAllocationFailed();  // out of memory: no spots; the frame path gives up the call
        return 0;
    }
    const int* minX = boxes.minX.data();
    const int* minY = boxes.minY.data();
    const int* maxX = boxes.maxX.data();
    const int* maxY = boxes.maxY.data();
    const int* area = boxes.area.data();

    for (int k = 1; k <= n; ++k) {
        const int spanX = maxX[k] - minX[k];
        const int spanY = maxY[k] - minY[k];

        int sizeClass;
        if (area[k] < 300)
            sizeClass = 0;
        else if (area[k] <= 10000)
            sizeClass = 1;
        else
            sizeClass = 2;
        glintClasses.push_back(sizeClass);

        const int dxCut = static_cast<int>(static_cast<double>(spanX) * shrink * 0.5);
        const int dyCut = static_cast<int>(static_cast<double>(spanY) * shrink * 0.5);
        glintRects.push_back({minX[k] + dxCut, minY[k] + dyCut, spanX - 2 * dxCut, spanY - 2 * dyCut});

        // The box spans the extents less one, so a compact spot fills more
        // than 100.
        float fill = 0.0f;
        if (spanX != 0 && spanY != 0)
            fill = static_cast<float>(area[k]) * 100.0f / static_cast<float>(spanX * spanY);
        glintFills.push_back(fill);
    }
    return 0;
}
