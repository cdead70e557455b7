#include "support/scene.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

int digitsIn(const std::string& s) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return c != '.'; }));
}

}  // namespace

Gray renderPanel(const PanelSpec& spec) {
    const double dh = spec.digitHeight;
    const double dw = dh * spec.aspect;
    const double pitch = dw * spec.pitchFactor;
    const double lineGap = dh * 0.35;
    int maxDigits = 1;
    for (const std::string& l : spec.lines) maxDigits = std::max(maxDigits, digitsIn(l));
    const double slantRoom = std::fabs(spec.slant) * dh;
    const int width = static_cast<int>(2 * spec.margin + (maxDigits - 1) * pitch + dw + slantRoom + 0.5);
    const int height =
        static_cast<int>(2 * spec.margin + spec.lines.size() * dh + (spec.lines.size() - 1) * lineGap + 0.5);
    Gray img(width, height, spec.panel);
    for (size_t l = 0; l < spec.lines.size(); ++l) {
        NumberLayout L;
        L.digitW = dw;
        L.digitH = dh;
        L.pitch = pitch;
        L.style.stroke = spec.stroke;
        L.style.slant = spec.slant;
        L.style.gap = std::max(1.0, dw * 0.03);
        L.ink = spec.ink;
        L.ghost = spec.ghost;
        const int n = digitsIn(spec.lines[l]);
        // Right-aligned, as meters print their numbers.
        L.x = width - spec.margin - slantRoom * (spec.slant > 0 ? 1 : 0) - ((n - 1) * pitch + dw);
        L.y = spec.margin + l * (dh + lineGap);
        drawNumber(img, spec.lines[l], L);
    }
    blur(img, spec.blurRadius);
    addGradient(img, -spec.gradient / 2, spec.gradient / 2);
    addNoise(img, spec.noise, spec.seed);
    if (spec.lightDigits) invert(img);
    return img;
}

Gray renderFrame(const PanelSpec& spec, int frameWidth, int frameHeight) {
    const Gray panel = renderPanel(spec);
    Gray frame(frameWidth, frameHeight, 110);
    const int x0 = (frameWidth - panel.w) / 2, y0 = (frameHeight - panel.h) / 2;
    const int bezel = std::max(8, panel.h / 10);
    fillRect(frame, x0 - bezel, y0 - bezel, panel.w + 2 * bezel, panel.h + 2 * bezel, 35);
    for (int y = 0; y < panel.h; ++y)
        for (int x = 0; x < panel.w; ++x) {
            const int fx = x0 + x, fy = y0 + y;
            if (fx >= 0 && fy >= 0 && fx < frameWidth && fy < frameHeight) frame.at(fx, fy) = panel.at(x, y);
        }
    addNoise(frame, 2, spec.seed + 17);
    return frame;
}

Gray turnCounterclockwise(const Gray& u) {
    // turned(i, j) = upright(j, w - 1 - i): u.w rows and u.h columns.
    Gray t(u.h, u.w, 0);
    for (int i = 0; i < u.w; ++i)
        for (int j = 0; j < u.h; ++j) t.at(j, i) = u.at(u.w - 1 - i, j);
    return t;
}

Gray renderMeterFrame(int frameWidth, int frameHeight) {
    PanelSpec spec;
    spec.lines = {"3847.5"};
    spec.digitHeight = frameHeight / 5;
    spec.margin = frameHeight / 16;
    spec.slant = 0.1;
    return renderFrame(spec, frameWidth, frameHeight);
}

}  // namespace testsupport
