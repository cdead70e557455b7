// Synthetic seven-segment displays for the tests: digits as filled segment
// polygons with optional italic slant, decimal points, blur, noise and an
// illumination gradient.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/myMat.h"

namespace testsupport {

struct Gray {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> px;

    Gray() = default;
    Gray(int width, int height, uint8_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
enum Segment : unsigned { SEG_A = 1, SEG_B = 2, SEG_C = 4, SEG_D = 8, SEG_E = 16, SEG_F = 32, SEG_G = 64 };
unsigned segmentsOf(int digit);

struct DigitStyle {
    double stroke = 0.18;  // stroke thickness as a fraction of the digit width
    double gap = 0.0;      // gap between neighbouring segments, in pixels
    double slant = 0.0;    // columns moved right per row upwards (italic > 0)
};

// Fills the segments of `segments` in the box (x, y, w, h) with `ink`. The
// slant shears about the box's bottom row: a point r rows above the bottom
// moves slant * r columns right.
void drawSegments(Gray& img, unsigned segments, double x, double y, double w, double h, const DigitStyle& style,
                  uint8_t ink);
void drawDigit(Gray& img, int digit, double x, double y, double w, double h, const DigitStyle& style, uint8_t ink);
// A filled disc (decimal point).
void drawPoint(Gray& img, double cx, double cy, double r, uint8_t ink);

struct NumberLayout {
    double x = 0, y = 0;       // top-left of the first digit box
    double digitW = 30, digitH = 60;
    double pitch = 40;         // distance between digit box lefts
    DigitStyle style;
    uint8_t ink = 30;
    uint8_t ghost = 0;         // when non-zero, the unlit segments are drawn in this grey
};

// Draws a string of digits and '.' characters (a point sits in the gap
// after the digit before it); returns the x after the last box.
double drawNumber(Gray& img, const std::string& text, const NumberLayout& layout);

// Box blur of the given radius (0 does nothing).
void blur(Gray& img, int radius);
// Adds uniform noise in [-amplitude, amplitude], deterministic for a seed.
void addNoise(Gray& img, int amplitude, uint32_t seed);
// Adds a left-to-right brightness ramp from `left` to `right` (clamped).
void addGradient(Gray& img, int left, int right);
void invert(Gray& img);
// Fills the rectangle with a value.
void fillRect(Gray& img, int x, int y, int w, int h, uint8_t v);

myMat toMat(const Gray& img);
Gray fromMat(const myMat& m);

// A rows x cols image of 255, and ink (0) painted over columns x0..x1 and
// rows y0..y1, both inclusive: binary crops built by hand.
myMat white(int rows, int cols);
void ink(myMat& m, int x0, int x1, int y0, int y1);

// Grey PNG I/O for debugging tools and real frames; empty Gray on failure
// (always, in a build without libpng).
Gray readPng(const std::string& path);
bool writePng(const std::string& path, const Gray& img);

// One row of <shared>/frames/labels.tsv with its photo, upright as stored;
// `upright` is empty when the file cannot be read.
struct LabelledFrame {
    std::string file, expected, match;
    Gray upright;
};
// Every labelled real frame under `shared`. Empty, with the reason in
// `whyNone`, when the folder is absent or this build cannot read PNG files:
// callers skip rather than fail then.
std::vector<LabelledFrame> readLabelledFrames(const std::string& shared, std::string& whyNone);

}  // namespace testsupport
