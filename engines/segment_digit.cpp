#include "engines/segment_digit.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "image/allocation.h"
#include "imgproc/component_filters.h"
#include "imgproc/contrast.h"
#include "imgproc/edges.h"
#include "imgproc/labeling.h"
#include "imgproc/morphology.h"
#include "imgproc/rectangle_filter.h"
#include "imgproc/stretch.h"
#include "imgproc/stroke_joining.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Labels = std::vector<int>;

size_t pixels(int W, int H) { return static_cast<size_t>(W) * static_cast<size_t>(H); }

// 4-connected labelling of `binary` into `labels`. A failed allocation, in
// the labelling or in a routine before it, ends the extraction here: the
// label numbers would no longer match the statistics sized from them.
int label4(Bytes& binary, Labels& labels, int W, int H) {
    const int n = bwlabel(binary.data(), 4, labels.data(), W, H);
    quiln::throwIfAllocationFailed();
    return n;
}

// 255 where the label image holds a label, 0 elsewhere.
void convert(Labels& labels, Bytes& dst, int W, int H) { ConvertIntUcharBinary(labels.data(), dst.data(), W, H); }

// What the extraction hands back when nothing is left of the panel.
myMat noDigitArea() {
    myMat none(1, 1, 0);
    none.data[0] = 255;
    return none;
}

}  // namespace

myRect_<int> digitAreaBox(const int* minX, const int* minY, const int* maxX, const int* maxY, const int* keep, int n,
                          int W, int H) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    bool anyKept = false;
    for (int L = 1; L <= n; ++L) {
        if (keep[L] != 1) continue;
        anyKept = true;
        x0 = std::min(x0, minX[L]);
        y0 = std::min(y0, minY[L]);
        x1 = std::max(x1, maxX[L]);
        y1 = std::max(y1, maxY[L]);
    }
    if (anyKept) {
        // A margin round the strokes, so that the splitters see white on
        // every side of the digits.
        x0 = std::max(x0 - 6, 0);
        y0 = std::max(y0 - 6, 0);
        x1 = x1 + 6;
        y1 = y1 + 6;
    } else {
        x0 = 0;
        y0 = 0;
        x1 = W - 1;
        y1 = H - 1;
    }
    if (x1 > W - 1) x1 = W - 1;
    if (y1 > H - 1) y1 = H - 1;

    // Sides rounded up to multiples of 4, as the later resamplings need.
    int width = x1 - x0 + 1;
    int height = y1 - y0 + 1;
    if (width % 4 != 0) width = (width / 4) * 4 + 4;
    if (height % 4 != 0) height = (height / 4) * 4 + 4;
    x1 = x0 + width - 1;
    y1 = y0 + height - 1;

    // A rounded box that leaves the image moves back inside, as far as the
    // image lets it.
    if (x1 > W - 1) {
        x0 = x0 - (x1 - (W - 1));
        x1 = W - 1;
        x0 = std::max(x0, 0);
    }
    if (y1 > H - 1) {
        y0 = y0 - (y1 - (H - 1));
        y1 = H - 1;
        y0 = std::max(y0, 0);
    }
    return myRect_<int>{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

myMat QV_segmentDigit(myMat gray, myMat binary, int& offsetX, int& offsetY, std::vector<CC>& ccs, int& ccCount,
                      int mode) {
    const int W0 = gray.cols;
    const int H0 = gray.rows;
    int W = W0;
    int H = H0;

    // Grey preparation, in place: the caller keeps the adjusted image.
    const int adjust = ContrastAdjustmentCenter(gray.data, W, H);
    ImgGaussSmooth(gray.data, W, H, 0);
    const int dilateEdges = adjust != 0 ? 1 : 0;

    // First binarisation, handed back with the boxes of its components.
    Bytes work(pixels(W, H));
    KRT_GetBinaryImage(gray.data, work.data(), W, H, 0, 0, dilateEdges);
    CopyImageUC(work.data(), binary.data, W, H);

    Labels labels(pixels(W, H), 0);
    Labels labels2(pixels(W, H), 0);
    const int n = label4(work, labels2, W, H);
    CopyImageInt(labels2.data(), labels.data(), W, H);
    fillCCs(labels.data(), W, H, n, ccs);
    ccCount = n;

    Bytes aux(pixels(W, H));
    label_area_to_array(labels2.data(), W, H, n, mode, gray.data);
    convert(labels2, aux, W, H);

    // Digits far from the expected aspect: the panel is resampled and
    // binarised again at the size that restores it.
    int newW = 0;
    int newH = 0;
    const bool stretched = label_area_to_arrayWhenStretch(labels2.data(), W, H, n, &newW, &newH) != 0;
    const int stretch = stretched ? 1 : 0;
    Bytes resized(pixels(newW, newH));
    if (stretched) {
        ResampleImage(gray.data, W, H, newW, newH, 1, resized.data(), 1);
        // The old-size images are done with; the new label images are only
        // needed once the binarisation, the call's largest, has finished.
        Bytes().swap(aux);
        Labels().swap(labels);
        Labels().swap(labels2);
        Bytes(pixels(newW, newH)).swap(work);
        KRT_GetBinaryImage(resized.data(), work.data(), newW, newH, 0, 0, dilateEdges);
        Bytes(pixels(newW, newH)).swap(aux);
        Labels(pixels(newW, newH), 0).swap(labels);
        Labels(pixels(newW, newH), 0).swap(labels2);
        const int nStretched = label4(work, labels, newW, newH);
        label_area_to_array(labels.data(), newW, newH, nStretched, mode, resized.data());
        convert(labels, aux, newW, newH);
        W = newW;
        H = newH;
    }

    Bytes strokeMask(pixels(W, H));
    Bytes joined(pixels(W, H));

    // Broken-digit joining on the grown label image.
    const int m = label4(aux, labels2, W, H);
    CopyImageInt(labels2.data(), labels.data(), W, H);
    Labels().swap(labels2);  // not read again
    FillSelfSelectedNonOverlap(labels.data(), W, H, 4);
    label_area_to_arrayFixDisconnected(labels.data(), W, H, m, 0);
    convert(labels, work, W, H);

    Labels joinedLabels(pixels(W, H), 0);
    const int p = label4(work, joinedLabels, W, H);
    CopyImageUC(work.data(), joined.data(), W, H);

    // Stroke height from a vertically dilated mask; the mask also drops
    // what its own filter rejects.
    SetZero(aux.data(), H, W);
    dilate_1d_v0(work.data(), aux.data(), H, W);
    SetZero(strokeMask.data(), H, W);
    dilate_1d_v0(aux.data(), strokeMask.data(), H, W);
    FillSelf(strokeMask.data(), W, H, 3);
    const int q = label4(strokeMask, labels, W, H);
    const int h = label_area_to_array3nd(labels.data(), W, H, q, stretch);
    convert(labels, strokeMask, W, H);
    MaskPass(work.data(), strokeMask.data(), W, H);

    // Opening: the taller the digits, the more erosions and as many
    // dilations.
    int openings = 1;
    if (h > (2 * H) / 3) openings = 3;
    else if (h > H / 3) openings = 2;
    for (int i = 0; i < openings; ++i) erode_2d(work.data(), H, W);
    for (int i = 0; i < openings; ++i) dilate_2d(work.data(), H, W);
    FillSelf(work.data(), W, H, 3);
    if (h > (2 * H) / 7 && mode != 1) {
        erode_2d(work.data(), H, W);
        dilate_2d(work.data(), H, W);
    }

    // Second filtering.
    const int r = label4(work, labels, W, H);
    label_area_to_arrayFixDisconnected(labels.data(), W, H, r, 1);
    label_area_to_array2nd(labels.data(), W, H, r, mode);
    convert(labels, work, W, H);

    // The survivors come back whole, as they were after the joining.
    RestoreFromLabel(joinedLabels.data(), work.data(), W, H, p);
    MaskPass(joined.data(), work.data(), W, H);
    CopyImageUC(joined.data(), work.data(), W, H);

    const int s = label4(work, labels, W, H);
    const int wide = label_area_to_array4nd(labels.data(), W, H, s);
    convert(labels, work, W, H);

    // Final dilation: two vertical 5-tap passes for wide digits or mode 1,
    // else one; then one horizontal 3-tap pass.
    if (wide == 1 || mode == 1) {
        SetZero(aux.data(), H, W);
        dilate_1d_v(work.data(), aux.data(), H, W);
        SetZero(strokeMask.data(), H, W);
        dilate_1d_v(aux.data(), strokeMask.data(), H, W);
        SetZero(work.data(), H, W);
        dilate_1d_h0(strokeMask.data(), work.data(), H, W);
    } else {
        SetZero(aux.data(), H, W);
        dilate_1d_v(work.data(), aux.data(), H, W);
        SetZero(work.data(), H, W);
        dilate_1d_h0(aux.data(), work.data(), H, W);
    }

    const int t = label4(work, labels, W, H);
    label_area_to_arrayFixDisconnected(labels.data(), W, H, t, 2);
    convert(labels, work, W, H);

    int u = label4(work, labels, W, H);
    if (u == 0) return noDigitArea();

    if (stretched) {
        // Back to the size on entry; the resampled size is the larger one,
        // so `labels` holds the new labelling.
        convert(labels, resized, W, H);
        Bytes(pixels(W0, H0)).swap(work);
        ResampleImage(resized.data(), W, H, W0, H0, 1, work.data(), 1);
        const int v = label4(work, labels, W0, H0);
        if (v == 0) return noDigitArea();
        W = W0;
        H = H0;
        u = v;
    }

    std::vector<int> minX(u + 1, 0), minY(u + 1, 0), maxX(u + 1, 0), maxY(u + 1, 0), keep(u + 1, 0);
    label_area_to_arrayRectangle(labels.data(), W, H, u, minX.data(), minY.data(), maxX.data(), maxY.data(),
                                 keep.data(), mode);
    // With a stretch the resampled image stays as it is: the verdict only
    // shapes the box.
    if (!stretched) convert(labels, work, W, H);

    const myRect_<int> box = digitAreaBox(minX.data(), minY.data(), maxX.data(), maxY.data(), keep.data(), u, W, H);
    offsetX = box.x;
    offsetY = box.y;
    myMat crop(box.height, box.width, 0);
    CopyImageROIUC(work.data(), crop.data, W, H, box.x, box.y, box.width, box.height);
    MycvNot(crop.data, crop.data, box.width, box.height);
    return crop;
}
