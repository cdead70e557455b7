// The exported routines at the smallest sizes: 1 x 1, one row, one column,
// 2 x 2 and 3 x 3, and each window or size parameter at its smallest and
// just below it. Every buffer is exactly as large as the routine's contract
// asks, so that the sanitizer build catches any read or write outside it;
// each call must give its documented result or its failure value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "engines/CGlintDetectionEngine.h"
#include "engines/CLcdDetectionEngine.h"
#include "engines/CRecognitionEngine.h"
#include "engines/CSegmentationEngine.h"
#include "engines/segment_digit.h"
#include "engines/splitting.h"
#include "image/matrix_ops.h"
#include "image/resize.h"
#include "imgproc/binarization.h"
#include "imgproc/component_filters.h"
#include "imgproc/contrast.h"
#include "imgproc/edges.h"
#include "imgproc/labeling.h"
#include "imgproc/morphology.h"
#include "imgproc/rectangle_filter.h"
#include "imgproc/stretch.h"
#include "imgproc/stroke_joining.h"
#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "pipeline/recognition_pass.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Size {
    int w, h;
};

// 1 x 1, one row, one column, 2 x 2, 3 x 3 (width x height).
const Size kSizes[] = {{1, 1}, {7, 1}, {1, 7}, {2, 2}, {3, 3}};
// The same heights at the smallest width of routines that need a multiple
// of 4, and their smallest square.
const Size kFourWideSizes[] = {{4, 1}, {4, 7}, {4, 2}, {4, 3}, {4, 4}};

size_t pixels(Size s) { return static_cast<size_t>(s.w) * s.h; }

// Grey levels that differ from pixel to pixel.
Bytes grey(Size s) {
    Bytes b(pixels(s));
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) b[static_cast<size_t>(y) * s.w + x] = static_cast<unsigned char>(37 * x + 91 * y + 5);
    return b;
}

// 0/255 with a few separate components.
Bytes binaryPattern(Size s) {
    Bytes b(pixels(s));
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) b[static_cast<size_t>(y) * s.w + x] = (x + 2 * y) % 3 == 0 ? 255 : 0;
    return b;
}

myMat matOf(const Bytes& b, Size s) {
    myMat m(s.h, s.w, 0);
    std::copy(b.begin(), b.end(), m.data);
    return m;
}

bool onlyValues(const unsigned char* p, size_t n, unsigned char a, unsigned char b) {
    return std::all_of(p, p + n, [=](unsigned char v) { return v == a || v == b; });
}

// A row of the table: one routine, called at one size; gives "" when the
// call did as documented, else what went wrong.
struct Row {
    const char* routine;
    std::function<std::string(Size)> call;
};

std::string sizeName(Size s) {
    std::ostringstream os;
    os << s.w << " x " << s.h;
    return os.str();
}

// Buffers of a labelling of the pattern at size s.
struct Labelled {
    Bytes binary;
    std::vector<int> labels;
    int n = 0;
};
Labelled labelled(Size s) {
    Labelled l{binaryPattern(s), std::vector<int>(pixels(s), 0), 0};
    l.n = bwlabel(l.binary.data(), 4, l.labels.data(), s.w, s.h);
    return l;
}

// Labels only ever lose pixels or take a number of 0..n.
bool labelsInRange(const std::vector<int>& labels, int n) {
    return std::all_of(labels.begin(), labels.end(), [n](int v) { return v >= 0 && v <= n; });
}

std::string checkSobel(Size s, int direction) {
    const Bytes src = grey(s);
    myMat dst(s.h, s.w, 0);
    SobelMat(matOf(src, s), dst, direction);
    // Across an image of one row (direction 1) or one column (direction 0)
    // the only line stands in for its neighbours: the derivative is 0.
    const bool flat = (direction != 0 && s.h == 1) || (direction == 0 && s.w == 1);
    if (flat && std::any_of(dst.data, dst.data + pixels(s), [](uchar v) { return v != 0; }))
        return "derivative across a single line is not 0";
    myMat constant(s.h, s.w, 0);
    fillMat(constant, 90);
    SobelMat(constant, dst, direction);
    if (std::any_of(dst.data, dst.data + pixels(s), [](uchar v) { return v != 0; }))
        return "constant image gives a non-zero derivative";
    return "";
}

const std::vector<Row>& plainRows() {
    static const std::vector<Row> rows = {
        // Matrix operations.
        {"invertMat",
         [](Size s) {
             const Bytes src = grey(s);
             myMat dst;
             invertMat(matOf(src, s), dst);
             for (size_t i = 0; i < pixels(s); ++i)
                 if (dst.data[i] != 255 - src[i]) return std::string("wrong byte");
             return std::string();
         }},
        {"transposeMat, flipMatY, hconcatMat",
         [](Size s) {
             const Bytes src = grey(s);
             const myMat m = matOf(src, s);
             myMat t, f, j;
             transposeMat(m, t);
             flipMatY(m, f);
             hconcatMat(m, m, j);
             if (t.rows != s.w || t.cols != s.h || f.rows != s.h || j.cols != 2 * s.w) return std::string("size");
             for (int y = 0; y < s.h; ++y)
                 for (int x = 0; x < s.w; ++x) {
                     const uchar v = src[static_cast<size_t>(y) * s.w + x];
                     if (t.data[static_cast<size_t>(x) * s.h + y] != v) return std::string("transpose");
                     if (f.data[static_cast<size_t>(y) * s.w + (s.w - 1 - x)] != v) return std::string("flip");
                     if (j.data[static_cast<size_t>(y) * 2 * s.w + s.w + x] != v) return std::string("concat");
                 }
             return std::string();
         }},
        {"thresholdMat, countNonZeroMat",
         [](Size s) {
             const Bytes src = grey(s);
             myMat m = matOf(src, s);
             thresholdMat(m, 100, 255);
             const int expected = static_cast<int>(std::count_if(src.begin(), src.end(), [](uchar v) { return v > 100; }));
             return countNonZeroMat(m) == expected ? std::string() : std::string("count");
         }},
        {"SobelMat direction 0", [](Size s) { return checkSobel(s, 0); }},
        {"SobelMat direction 1", [](Size s) { return checkSobel(s, 1); }},
        {"region_check, region_check_seg",
         [](Size s) {
             myMat constant(s.h, s.w, 0);
             fillMat(constant, 200);
             // No edges at all: always true.
             for (int o : {0, 1})
                 if (!region_check(constant, o) || !region_check_seg(constant, o)) return std::string("no edges, false");
             const Bytes src = grey(s);
             region_check(matOf(src, s), 0);
             region_check_seg(matOf(src, s), 1);
             return std::string();
         }},
        // Resize.
        {"my_resize, my_resize_scalar",
         [](Size s) {
             const Bytes src = grey(s);
             for (Size d : kSizes) {
                 myMat a(d.h, d.w, 0), b(d.h, d.w, 0);
                 my_resize(matOf(src, s), a, d.w, d.h);
                 my_resize_scalar(matOf(src, s), b);
                 if (!std::equal(a.data, a.data + pixels(d), b.data)) return "differs from scalar at " + sizeName(d);
             }
             myMat constant(s.h, s.w, 0);
             fillMat(constant, 77);
             myMat out(3, 3, 0);
             my_resize(constant, out, 3, 3);
             return std::all_of(out.data, out.data + 9, [](uchar v) { return v == 77; }) ? std::string()
                                                                                         : std::string("constant");
         }},
        // Local mean-deviation binarisation.
        {"ImageAveragingStep",
         [](Size s) {
             const Bytes src = grey(s);
             double sum = 0;
             for (uchar v : src) sum += v;
             const float mean = ImageAveragingStep(src.data(), s.w, s.h, 1);
             if (std::fabs(mean - sum / pixels(s)) > 1e-3) return std::string("step 1 is not the mean");
             if (ImageAveragingStep(src.data(), s.w, s.h, 0) != 0.0f) return std::string("step 0");
             if (ImageAveragingStep(src.data(), s.w, s.h, s.h + 1) != 0.0f) return std::string("height below step");
             return std::string();
         }},
        {"KRTLib_GetBinaryImage_Parameters, window 3",
         [](Size s) {
             const Bytes src = grey(s);
             Bytes dst(pixels(s), 77);
             if (KRTLib_GetBinaryImage_Parameters(src.data(), dst.data(), s.w, s.h, 0, 0, 3, 0.2f) != 1)
                 return std::string("not 1");
             return onlyValues(dst.data(), dst.size(), 0, 255) ? std::string() : std::string("not 0/255");
         }},
        {"KRTLib_GetBinaryImage_Parameters, default window; KRT_GetBinaryImage",
         [](Size s) {
             // Sides under half a window are padded from the image's own pixels.
             const Bytes src = grey(s);
             Bytes dst(pixels(s), 77);
             if (KRTLib_GetBinaryImage_Parameters(src.data(), dst.data(), s.w, s.h, 0, 0, 0, 0.2f) != 1)
                 return std::string("one window: not 1");
             if (!onlyValues(dst.data(), dst.size(), 0, 255)) return std::string("one window: not 0/255");
             Bytes two(pixels(s), 77);
             if (KRT_GetBinaryImage(src.data(), two.data(), s.w, s.h, 0, 0, 1) != 0) return std::string("two windows: not 0");
             return onlyValues(two.data(), two.size(), 0, 255) ? std::string() : std::string("two windows: not 0/255");
         }},
        {"MakeBinarizationImageY, MakeBinarizationImage, block size 1",
         [](Size s) {
             const Bytes src = grey(s);
             const std::vector<int> sums(pixels(s), 0), vars(pixels(s), 0);
             const float inf = std::numeric_limits<float>::infinity();
             Bytes dst(pixels(s), 77);
             MakeBinarizationImageY(s.w, s.h, s.w, 1, sums.data(), vars.data(), s.w, s.h, 0.0f, 0.0f, inf, 1.0f / 9,
                                    0.2f, src.data(), dst.data(), 255, 0);
             if (!onlyValues(dst.data(), dst.size(), 0, 255)) return std::string("grey: a pixel unwritten");
             Bytes rgb(3 * pixels(s), 77);
             MakeBinarizationImage(s.w, s.h, s.w, 1, sums.data(), vars.data(), s.w, s.h, 0.0f, 0.0f, inf, 1.0f / 9,
                                   0.2f, src.data(), rgb.data(), 255, 255, 255, 0, 0, 0, 0);
             if (!onlyValues(rgb.data(), rgb.size(), 0, 255)) return std::string("rgb: a pixel unwritten");
             const size_t chroma = 2 * static_cast<size_t>((s.w + 1) / 2) * ((s.h + 1) / 2);
             Bytes nv21(pixels(s) + chroma, 77);
             MakeBinarizationImage(s.w, s.h, s.w, 1, sums.data(), vars.data(), s.w, s.h, 0.0f, 0.0f, inf, 1.0f / 9,
                                   0.2f, src.data(), nv21.data(), 200, 100, 150, 20, 60, 90, 1);
             return std::string();
         }},
        {"KrtLib_YUV420ToRGB_UChar",
         [](Size s) {
             const size_t chroma = 2 * static_cast<size_t>((s.w + 1) / 2) * ((s.h + 1) / 2);
             Bytes yuv(pixels(s) + chroma, 128);
             Bytes rgb(3 * pixels(s), 0);
             KrtLib_YUV420ToRGB_UChar(yuv.data(), rgb.data(), s.w, s.h);
             return std::string();
         }},
        // Edge map.
        {"ZQ_sobeledgeBinaryImage0",
         [](Size s) {
             const Bytes src = grey(s);
             Bytes edges(pixels(s), 77);
             ZQ_sobeledgeBinaryImage0(src.data(), s.w, s.h, edges.data());
             // Border pixels are never edges, and under 3 x 3 every pixel is one.
             for (int y = 0; y < s.h; ++y)
                 for (int x = 0; x < s.w; ++x) {
                     const uchar v = edges[static_cast<size_t>(y) * s.w + x];
                     const bool border = x == 0 || y == 0 || x == s.w - 1 || y == s.h - 1;
                     if (border ? v != 0 : (v != 0 && v != 255)) return std::string("edge byte");
                 }
             return std::string();
         }},
        {"ZQ_*gradient at the interior pixel",
         [](Size s) {
             if (s.w < 3 || s.h < 3) return std::string();  // no interior pixel to ask about
             const Bytes flat(pixels(s), 50);
             const long sum = ZQ_Xgradient(flat.data(), s.w, 1, 1) + ZQ_Ygradient(flat.data(), s.w, 1, 1) +
                              ZQ_45gradient(flat.data(), s.w, 1, 1) + ZQ_135gradient(flat.data(), s.w, 1, 1);
             return sum == 0 ? std::string() : std::string("flat image has a gradient");
         }},
        // Contrast and smoothing.
        {"ContrastAdjustmentCenter",
         [](Size s) {
             Bytes img = grey(s);
             const int r = ContrastAdjustmentCenter(img.data(), s.w, s.h);
             return r >= -1 ? std::string() : std::string("result below -1");
         }},
        {"ImgGaussSmooth",
         [](Size s) {
             const int stride = ((s.w + 3) / 4) * 4;
             for (int mode : {0, 1}) {
                 Bytes img(static_cast<size_t>(stride) * s.h, 99);
                 for (int y = 0; y < s.h; ++y)
                     for (int x = 0; x < s.w; ++x) img[static_cast<size_t>(y) * stride + x] = (x + y) % 2 ? 255 : 0;
                 const Bytes before = img;
                 ImgGaussSmooth(img.data(), s.w, s.h, mode);
                 for (int y = 0; y < s.h; ++y)
                     for (int x = 0; x < stride; ++x) {
                         const bool interior = x > 0 && y > 0 && x < s.w - 1 && y < s.h - 1;
                         const size_t i = static_cast<size_t>(y) * stride + x;
                         if (!interior && img[i] != before[i]) return std::string("border or padding written");
                     }
             }
             return std::string();
         }},
        // Labelling and statistics.
        {"bwlabel",
         [](Size s) {
             const Bytes b = binaryPattern(s);
             std::vector<int> labels(pixels(s), -1);
             const int set = static_cast<int>(std::count(b.begin(), b.end(), 255));
             // (x + 2y) % 3 == 0: no two set pixels share a side; diagonal
             // neighbours (x + 1, y - 1 apart... ) join under 8-connectivity only.
             const int n4 = bwlabel(b.data(), 4, labels.data(), s.w, s.h);
             if (n4 != set) return std::string("4-connected count");
             const int n8 = bwlabel(b.data(), 8, labels.data(), s.w, s.h);
             if (n8 < 0 || n8 > set || !labelsInRange(labels, n8)) return std::string("8-connected labels");
             return std::string();
         }},
        {"label_area_to_parameters, Solid, Neighbor",
         [](Size s) {
             Labelled l = labelled(s);
             const size_t e = static_cast<size_t>(l.n) + 1;
             std::vector<int> minX(e), minY(e), maxX(e), maxY(e), width(e), height(e), area(e), density(e), keep(e),
                 minFill(e), maxFill(e), rowsSmaller(e), neighbour(e);
             std::vector<LabelShape> shapes(e);
             label_area_to_parameters(l.labels.data(), s.w, s.h, l.n, minX.data(), minY.data(), maxX.data(),
                                      maxY.data(), width.data(), height.data(), area.data(), density.data(),
                                      keep.data());
             int total = 0;
             for (size_t L = 0; L < e; ++L) total += area[L];
             if (total != static_cast<int>(pixels(s))) return std::string("areas do not add up");
             for (size_t L = 1; L < e; ++L)
                 if (minX[L] < 0 || maxX[L] >= s.w || minY[L] < 0 || maxY[L] >= s.h) return std::string("box");
             label_area_to_parametersSolid(l.labels.data(), s.w, s.h, l.n, minX.data(), minY.data(), maxX.data(),
                                           maxY.data(), width.data(), height.data(), area.data(), density.data(),
                                           minFill.data(), maxFill.data(), rowsSmaller.data(), shapes.data(),
                                           keep.data());
             label_area_to_parametersNeighbor(l.labels.data(), s.w, s.h, l.n, minX.data(), minY.data(), maxX.data(),
                                              maxY.data(), width.data(), height.data(), keep.data(), neighbour.data());
             return std::string();
         }},
        // Component filters, joining, stretch, last filter.
        {"label_area_to_array .. 4nd",
         [](Size s) {
             for (int mode : {0, 1}) {
                 Labelled l = labelled(s);
                 const Bytes g = grey(s);
                 label_area_to_array(l.labels.data(), s.w, s.h, l.n, mode, g.data());
                 if (!labelsInRange(l.labels, l.n)) return std::string("first filter");
                 label_area_to_array2nd(l.labels.data(), s.w, s.h, l.n, mode);
                 if (!labelsInRange(l.labels, l.n)) return std::string("second filter");
                 l = labelled(s);
                 const int tallest = label_area_to_array3nd(l.labels.data(), s.w, s.h, l.n, mode);
                 if (tallest < 0 || tallest > s.h || (l.n < 1 && tallest != 0)) return std::string("third filter");
                 l = labelled(s);
                 const int wide = label_area_to_array4nd(l.labels.data(), s.w, s.h, l.n);
                 if (wide != 0 && wide != 1) return std::string("fourth filter");
             }
             return std::string();
         }},
        {"label_area_to_arrayFixDisconnected",
         [](Size s) {
             for (int mode : {0, 1, 2}) {
                 Labelled l = labelled(s);
                 const int height = label_area_to_arrayFixDisconnected(l.labels.data(), s.w, s.h, l.n, mode);
                 if (height < 0 || height > s.h || !labelsInRange(l.labels, l.n)) return std::string("result");
             }
             return std::string();
         }},
        {"label_area_to_arrayWhenStretch",
         [](Size s) {
             Labelled l = labelled(s);
             int newW = -1, newH = -1;
             const int r = label_area_to_arrayWhenStretch(l.labels.data(), s.w, s.h, l.n, &newW, &newH);
             if (r == 0 && newW == s.w && newH == s.h) return std::string();
             if (r == 1 && ((newW > s.w + 3 && newW % 4 == 0 && newH == s.h) ||
                            (newH > s.h + 3 && newH % 4 == 0 && newW == s.w)))
                 return std::string();
             return std::string("result");
         }},
        {"label_area_to_arrayRectangle",
         [](Size s) {
             for (int mode : {0, 1, 2}) {
                 Labelled l = labelled(s);
                 const size_t e = static_cast<size_t>(l.n) + 1;
                 std::vector<int> minX(e), minY(e), maxX(e), maxY(e), keep(e, 7);
                 label_area_to_arrayRectangle(l.labels.data(), s.w, s.h, l.n, minX.data(), minY.data(), maxX.data(),
                                              maxY.data(), keep.data(), mode);
                 if (keep[0] != 0) return std::string("keep[0]");
                 for (size_t L = 1; L < e; ++L)
                     if ((keep[L] != 0 && keep[L] != 1) || minX[L] < 0 || maxX[L] >= s.w || minY[L] < 0 ||
                         maxY[L] >= s.h)
                         return std::string("box or flag");
             }
             return std::string();
         }},
        // Morphology, masks, fills, copies.
        {"dilate_1d_*, erode_1d_*, dilate_2d, erode_2d",
         [](Size s) {
             const Bytes src = grey(s);
             using Filter = void (*)(const unsigned char*, unsigned char*, int, int);
             for (Filter f : {dilate_1d_v, dilate_1d_v0, dilate_1d_h0, erode_1d_v0, erode_1d_h0}) {
                 Bytes dst(pixels(s), 77);
                 f(src.data(), dst.data(), s.h, s.w);
                 // Only interior pixels are written: under 3 x 3 none.
                 if (s.w < 3 || s.h < 3)
                     if (std::any_of(dst.begin(), dst.end(), [](uchar v) { return v != 77; }))
                         return std::string("a border byte written");
             }
             Bytes img = src;
             dilate_2d(img.data(), s.h, s.w);
             erode_2d(img.data(), s.h, s.w);
             if ((s.w < 3 || s.h < 3) && img != src) return std::string("2d: a border byte written");
             myMat m = matOf(src, s);
             my_dilate(m);
             return std::string();
         }},
        {"MaskPass, RestoreFromLabel, SetZero, FillSelf, FillSelfSelectedNonOverlap, MycvNot",
         [](Size s) {
             Bytes img = grey(s);
             const Bytes mask = binaryPattern(s);
             MaskPass(img.data(), mask.data(), s.w, s.h);
             Labelled l = labelled(s);
             Bytes m2 = mask;
             RestoreFromLabel(l.labels.data(), m2.data(), s.w, s.h, l.n);
             FillSelf(img.data(), s.w, s.h, 3);
             FillSelfSelectedNonOverlap(l.labels.data(), s.w, s.h, 2);
             MycvNot(img.data(), img.data(), s.w, s.h);
             SetZero(img.data(), s.h, s.w);
             return std::all_of(img.begin(), img.end(), [](uchar v) { return v == 0; }) ? std::string()
                                                                                       : std::string("SetZero");
         }},
        {"CopyImageUC, CopyImageInt, CopyImageROIUC, ConvertIntUchar*, find_max_min_value_full_image",
         [](Size s) {
             const Bytes src = grey(s);
             Bytes dst(pixels(s));
             CopyImageUC(src.data(), dst.data(), s.w, s.h);
             if (dst != src) return std::string("copy");
             Labelled l = labelled(s);
             std::vector<int> labels(pixels(s));
             CopyImageInt(l.labels.data(), labels.data(), s.w, s.h);
             Bytes one(1);
             CopyImageROIUC(src.data(), one.data(), s.w, s.h, s.w - 1, s.h - 1, 1, 1);
             if (one[0] != src.back()) return std::string("ROI");
             ConvertIntUcharBinary(labels.data(), dst.data(), s.w, s.h);
             ConvertIntUchar(labels.data(), dst.data(), s.w, s.h, l.n);
             int maxV = -1, minV = -1;
             find_max_min_value_full_image(src.data(), 0, 0, s.w, s.h, &maxV, &minV);
             if (maxV != *std::max_element(src.begin(), src.end()) || minV != *std::min_element(src.begin(), src.end()))
                 return std::string("max/min");
             find_max_min_value_full_image(src.data(), 0, 0, 0, 0, &maxV, &minV);
             return maxV == 0 && minV == 255 ? std::string() : std::string("empty block");
         }},
        {"ResampleImage",
         [](Size s) {
             const Bytes src = grey(s);
             for (Size d : kSizes) {
                 Bytes dst(pixels(d), 77);
                 ResampleImage(src.data(), s.w, s.h, d.w, d.h, 1, dst.data(), 0);
                 for (uchar v : dst)
                     if (std::find(src.begin(), src.end(), v) == src.end()) return "not a source byte at " + sizeName(d);
                 Bytes rgbSrc(3 * pixels(s), 9), rgbDst(3 * pixels(d));
                 ResampleImage(rgbSrc.data(), s.w, s.h, d.w, d.h, 3, rgbDst.data(), 0);
             }
             return std::string();
         }},
        // Binarisation engine pieces.
        {"GetIntegral, getRegionSum",
         [](Size s) {
             const Bytes src = grey(s);
             std::vector<int> integral(pixels(s));
             GetIntegral(matOf(src, s), integral.data());
             int sum = 0;
             for (uchar v : src) sum += v;
             if (getRegionSum(integral.data(), 0, 0, s.w - 1, s.h - 1, s.w) != sum) return std::string("whole sum");
             if (getRegionSum(integral.data(), s.w - 1, s.h - 1, s.w - 1, s.h - 1, s.w) != src.back())
                 return std::string("last pixel");
             return std::string();
         }},
        {"PolarityCheck, checkColor_confidence",
         [](Size s) {
             const Bytes src = grey(s);
             const int p = PolarityCheck(matOf(src, s));
             if (p < -1 || p > 1) return std::string("polarity");
             const Bytes mask = binaryPattern(s);
             for (int polarity : {0, 1, 2}) checkColor_confidence(matOf(src, s), matOf(mask, s), 0, 0, polarity);
             return std::string();
         }},
        // Recognition.
        {"recognition_position, recover_with_original, runRecognition, runRecognition_base",
         [](Size s) {
             const Bytes ink = binaryPattern(s);
             float r = 0.25f;
             const int d = recognition_position(matOf(ink, s), r);
             // Under 3 x 5 pixels: -1 with the reliability left as it was.
             if (d != -1 || r != 0.25f) return std::string("recognition_position");
             myMat binary = matOf(ink, s);
             const float share = recover_with_original(matOf(grey(s), s), binary);
             if (share != -1.0f && !(share >= 0.0f && share <= 1.0f)) return std::string("recover share");
             CRecognitionEngine engine;
             const int a = engine.runRecognition(matOf(ink, s), r);
             const int b = engine.runRecognition_base(matOf(grey(s), s), matOf(ink, s), r);
             if (a < -1 || a > 9 || b < -1 || b > 9) return std::string("digit");
             return std::string();
         }},
        // Segmentation.
        {"runVerticalSegmentation, runHorizontalSegmentation(_multi), modify, shape_check",
         [](Size s) {
             const Bytes ink = binaryPattern(s);
             std::vector<myPoint_<int>> a, b, c, d;
             runVerticalSegmentation(matOf(ink, s), a, b);
             runHorizontalSegmentation(matOf(ink, s), a, b, c, d);
             std::vector<myMat> pieces;
             std::vector<int> xs;
             runHorizontalSegmentation_multi(matOf(ink, s), pieces, xs, 0);
             int top = 0, bottom = s.h, left = 0, right = s.w;
             verticalModify(matOf(ink, s), top, bottom, 0.5f);
             horizontalModify(matOf(ink, s), left, right);
             if (top < 0 || bottom > s.h || top > bottom || left < 0 || right > s.w || left > right)
                 return std::string("modified box");
             const int cls = shape_check(matOf(ink, s));
             return cls >= -1 && cls <= 3 ? std::string() : std::string("shape class");
         }},
    };
    return rows;
}

// Engine methods and the recognition pass; at a width that is not a
// multiple of 4 the digit-area extraction and the pass find no digit area.
const std::vector<Row>& engineRows() {
    static const std::vector<Row> rows = {
        {"QV_segmentDigit, runBinarization",
         [](Size s) {
             for (int mode : {0, 1}) {
                 myMat gray = matOf(grey(s), s);
                 myMat binary(s.h, s.w, 0);
                 std::vector<CC> ccs;
                 int ox = -1, oy = -1, count = -1;
                 CBinarizationEngine engine;
                 const myMat area = engine.runBinarization(gray, binary, ox, oy, ccs, count, mode);
                 if (area.rows < 1 || area.cols < 1 || count != static_cast<int>(ccs.size()))
                     return std::string("result");
                 // A width the smoothing cannot step through: no digit area.
                 if (s.w % 4 != 0 && (area.rows != 1 || area.cols != 1 || count != 0))
                     return std::string("digit area at a width that is not a multiple of 4");
             }
             return std::string();
         }},
        {"runSegmentation, runEstimateAngle",
         [](Size s) {
             const Bytes ink = binaryPattern(s);
             CSegmentationEngine engine;
             std::vector<std::vector<myMat>> digits;
             std::vector<std::vector<myPoint_<int>>> tl, br, atl, abr;
             const int n = engine.runSegmentation(matOf(ink, s), digits, tl, br, atl, abr);
             if (n < 0) return std::string("entries");
             mergeSplitLines(matOf(ink, s), digits, tl, br, atl, abr);
             myMat crop, g, full;
             std::vector<CC> ccs;
             int count = 0, ox = 0;
             float slant = 0;
             engine.runEstimateAngle(matOf(ink, s), matOf(grey(s), s), matOf(ink, s), crop, g, full, ccs, count, ox,
                                     0, slant);
             return std::string();
         }},
        {"runPointDetection",
         [](Size s) {
             const Bytes ink = binaryPattern(s);
             Labelled l = labelled(s);
             std::vector<CC> ccs;
             fillCCs(l.labels.data(), s.w, s.h, l.n, ccs);
             const std::vector<std::vector<myPoint_<int>>> tl{{{0, 0}}}, br{{{s.w, s.h}}};
             CRecognitionEngine engine;
             const int p = engine.runPointDetection(matOf(ink, s), tl, br, ccs, l.n, 0);
             return p == -1 || p == 2 || p == 3 ? std::string() : std::string("point position");
         }},
        {"myMat: create, region view, copyTo",
         [](Size s) {
             const myMat m = matOf(grey(s), s);
             const myMat corner(m, myRect_<int>{s.w - 1, s.h - 1, 1, 1});
             myMat copy;
             corner.copyTo(copy);
             return copy.rows == 1 && copy.cols == 1 && copy.data[0] == m.data[pixels(s) - 1] ? std::string()
                                                                                              : std::string("corner");
         }},
        {"runLcdDetection",
         [](Size s) {
             CLcdDetectionEngine engine;
             myRect_<int> display{-1, -1, -1, -1};
             if (engine.runLcdDetection(matOf(grey(s), s), display) != 0) return std::string("not 0");
             if (display.x < 0 || display.y < 0 || display.width < 0 || display.height < 0 ||
                 display.x + display.width > s.w || display.y + display.height > s.h)
                 return std::string("rectangle outside the image");
             return std::string();
         }},
        {"runGlintDetection",
         [](Size s) {
             CGlintDetectionEngine engine;
             Bytes bright(pixels(s), 255);
             std::vector<int> labels(pixels(s), -1);
             std::vector<myRect_<int>> rects;
             std::vector<float> fills;
             std::vector<int> classes;
             for (int polarity : {0, 1})
                 if (engine.runGlintDetection(matOf(bright, s), rects, fills, classes, 0.0, labels.data(), polarity) != 0)
                     return std::string("not 0");
             return std::string();
         }},
        {"RUN_7SEGMENT_OCR",
         [](Size s) {
             createEngines();
             for (int invert : {0, 1}) {
                 std::vector<std::string> numbers;
                 std::vector<std::vector<float>> rel;
                 std::vector<std::vector<myPoint_<int>>> tl, br;
                 int digits = 0, unreadable = 0, confident = 0, ox = 0, oy = 0;
                 myMat out;
                 const int r = RUN_7SEGMENT_OCR(matOf(grey(s), s), numbers, rel, tl, br, digits, unreadable, invert,
                                                1, confident, 0, out, ox, oy);
                 if (r != 0 && r != 1) return std::string("result");
                 if (s.w % 4 != 0 && (r != 0 || !numbers.empty()))
                     return std::string("a reading at a width that is not a multiple of 4");
             }
             return std::string();
         }},
    };
    return rows;
}

void runTable(const std::vector<Row>& rows, const Size* sizes, size_t count) {
    for (const Row& row : rows)
        for (size_t i = 0; i < count; ++i) {
            const Size s = sizes[i];
            EXPECT_EQ(row.call(s), "") << row.routine << " at " << sizeName(s);
        }
}

}  // namespace

TEST(DegenerateSizes, PlainRoutines) { runTable(plainRows(), kSizes, sizeof kSizes / sizeof kSizes[0]); }

TEST(DegenerateSizes, PlainRoutinesAtFourColumns) {
    runTable(plainRows(), kFourWideSizes, sizeof kFourWideSizes / sizeof kFourWideSizes[0]);
}

TEST(DegenerateSizes, EngineMethods) {
    runTable(engineRows(), kSizes, sizeof kSizes / sizeof kSizes[0]);
    runTable(engineRows(), kFourWideSizes, sizeof kFourWideSizes / sizeof kFourWideSizes[0]);
}

// Size and window parameters at their smallest and just below.
TEST(DegenerateSizes, ParametersAtTheirSmallestAndJustBelow) {
    // A digit cell needs 3 x 5 pixels; below that -1, reliability untouched.
    for (Size s : {Size{3, 5}, Size{2, 5}, Size{3, 4}}) {
        float r = 0.25f;
        const int d = recognition_position(matOf(Bytes(pixels(s), 255), s), r);
        const bool big = s.w >= 3 && s.h >= 5;
        if (big)
            EXPECT_TRUE(d >= -1 && d <= 9 && r >= 0.0f && r <= 1.0f) << sizeName(s);
        else
            EXPECT_TRUE(d == -1 && r == 0.25f) << sizeName(s);
    }

    // erode_2d acts only when both sides exceed 4.
    for (Size s : {Size{5, 5}, Size{4, 5}, Size{5, 4}}) {
        Bytes img(pixels(s), 255);
        img[0] = 0;
        img[static_cast<size_t>(s.w) + 1] = 0;  // (1, 1): its 3 x 3 holds (2, 2)
        const Bytes before = img;
        erode_2d(img.data(), s.h, s.w);
        if (s.w > 4 && s.h > 4)
            EXPECT_EQ(img[static_cast<size_t>(2) * s.w + 2], 0) << sizeName(s);
        else
            EXPECT_EQ(img, before) << sizeName(s);
    }

    // The two-window binarisation needs sides of 16.
    {
        const Size s{16, 16};
        const Bytes src = grey(s);
        Bytes dst(pixels(s), 77);
        EXPECT_EQ(KRT_GetBinaryImage(src.data(), dst.data(), s.w, s.h, 0, 0, 1), 0);
        EXPECT_TRUE(onlyValues(dst.data(), dst.size(), 0, 255));
    }

    // The default window (32) at sides of half a window.
    {
        const Size s{16, 16};
        const Bytes src = grey(s);
        Bytes dst(pixels(s), 77);
        EXPECT_EQ(KRTLib_GetBinaryImage_Parameters(src.data(), dst.data(), s.w, s.h, 0, 0, 0, 0.2f), 1);
        EXPECT_TRUE(onlyValues(dst.data(), dst.size(), 0, 255));
    }

    // Block size 1 and just below: MeanStdv_Binarize writes nothing at 0.
    {
        const Size s{3, 3};
        const Bytes src = grey(s);
        const std::vector<int> sums(pixels(s), 0), vars(pixels(s), 1);
        for (int blockSize : {1, 0}) {
            Bytes dst(pixels(s), 77);
            MeanStdv_Binarize(sums.data(), vars.data(), src.data(), dst.data(), s.w, s.h, 1, blockSize, 1.0f, 0.0f,
                              0.2f, 3, 3, 0, 0, 2);
            if (blockSize == 1)
                EXPECT_TRUE(onlyValues(dst.data(), dst.size(), 0, 255));
            else
                EXPECT_EQ(dst, Bytes(pixels(s), 77));
        }
    }

    // Sorting one value and none.
    {
        int values[] = {5, 3};
        quickSort(values, 0, 0);
        quickSort(values, 1, 0);
        EXPECT_EQ(values[0], 5);
        EXPECT_EQ(values[1], 3);
        EXPECT_EQ(partition(values, 1, 1), 1);
    }

    // The vertical resize pass writes whole steps of 16 pixels only.
    for (int width : {16, 15, 0}) {
        std::vector<int> upper(16, 100 << 11), lower(16, 100 << 11);
        const uchar* rows[2] = {reinterpret_cast<const uchar*>(upper.data()), reinterpret_cast<const uchar*>(lower.data())};
        const short weights[2] = {1 << 10, 1 << 10};
        Bytes a(16, 7), b(16, 7);
        EXPECT_EQ(vresize_32s8u(rows, a.data(), reinterpret_cast<const uchar*>(weights), width), 16 * (width / 16));
        EXPECT_EQ(vresize_32s8u_scalar(rows, b.data(), reinterpret_cast<const uchar*>(weights), width),
                  16 * (width / 16));
        EXPECT_EQ(a, b) << "width " << width;
    }

    // The crop box of a one-pixel image: the whole image.
    {
        const int minX[] = {0}, minY[] = {0}, maxX[] = {0}, maxY[] = {0}, keep[] = {0};
        const myRect_<int> box = digitAreaBox(minX, minY, maxX, maxY, keep, 0, 1, 1);
        EXPECT_TRUE(box.x == 0 && box.y == 0 && box.width == 1 && box.height == 1);
    }

    // The smallest region the frame path takes is 4 x 4; one column less
    // does not fit.
    createEngines();
    for (Size frame : {Size{4, 4}, Size{5, 5}, Size{4, 7}, Size{7, 4}}) {
        const Bytes px = grey(frame);
        FrameResult out;
        ASSERT_TRUE(regionFits(frame.w, frame.h, 0, 0, 4, 2)) << sizeName(frame);
        EXPECT_TRUE(readFrame(matOf(px, frame), 0, 0, 4, 2, 0, out)) << sizeName(frame);
        EXPECT_FALSE(regionFits(frame.w, frame.h, 0, 0, 3, 2)) << sizeName(frame);
    }
}

// Window 1 has no half window: the failure value 0, dst unwritten. Window 2
// is the smallest that works (a 2 x 2 window): a binary image.
TEST(DegenerateSizes, BinarisationWindowOneGivesTheFailureValueAndTwoABinaryImage) {
    for (Size s : kSizes) {
        const Bytes src = grey(s);
        Bytes dst(pixels(s), 77);
        EXPECT_EQ(KRTLib_GetBinaryImage_Parameters(src.data(), dst.data(), s.w, s.h, 0, 0, 1, 0.2f), 0)
            << sizeName(s);
        EXPECT_EQ(dst, Bytes(pixels(s), 77)) << sizeName(s);

        EXPECT_EQ(KRTLib_GetBinaryImage_Parameters(src.data(), dst.data(), s.w, s.h, 0, 0, 2, 0.2f), 1)
            << sizeName(s);
        for (unsigned char v : dst) EXPECT_TRUE(v == 0 || v == 255) << sizeName(s);
    }
}
