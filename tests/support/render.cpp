#include "support/render.h"

#ifdef QUILN_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

struct Pt {
    double x, y;
};
using Poly = std::vector<Pt>;

bool insideConvex(const Poly& p, double x, double y) {
    int sign = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % p.size()];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (cross == 0) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}

// Blends `ink` into every pixel by the share of its 4 x 4 sub-samples that fall in one of the polygons.
void fillPolys(Gray& img, const std::vector<Poly>& polys, uint8_t ink) {
    if (polys.empty()) return;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Poly& p : polys)
        for (const Pt& q : p) {
            x0 = std::min(x0, q.x); y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x); y1 = std::max(y1, q.y);
        }
    const int xa = std::max(0, static_cast<int>(std::floor(x0)));
    const int ya = std::max(0, static_cast<int>(std::floor(y0)));
    const int xb = std::min(img.w - 1, static_cast<int>(std::ceil(x1)));
    const int yb = std::min(img.h - 1, static_cast<int>(std::ceil(y1)));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    for (const Poly& p : polys)
                        if (insideConvex(p, px, py)) { ++hits; break; }
                }
            if (hits == 0) continue;
            const double cov = hits / 16.0;
            const double v = img.at(x, y) * (1 - cov) + ink * cov;
            img.at(x, y) = static_cast<uint8_t>(std::lround(v));
        }
}

Poly segmentPoly(int seg, double w, double h, double t, double g) {
    const double hf = t / 2, m = h / 2;
    auto horizontal = [&](double c) {  // c: centre line of the bar
        return Poly{{hf + g, c}, {t + g, c - hf}, {w - t - g, c - hf}, {w - hf - g, c}, {w - t - g, c + hf}, {t + g, c + hf}};
    };
    auto vertical = [&](double c, double top, double bottom) {
        return Poly{{c, top + g}, {c + hf, top + hf + g}, {c + hf, bottom - hf - g}, {c, bottom - g},
                    {c - hf, bottom - hf - g}, {c - hf, top + hf + g}};
    };
    switch (seg) {
        case SEG_A: return horizontal(hf);
        case SEG_G: return horizontal(m);
        case SEG_D: return horizontal(h - hf);
        case SEG_F: return vertical(hf, hf, m);
        case SEG_B: return vertical(w - hf, hf, m);
        case SEG_E: return vertical(hf, m, h - hf);
        default: return vertical(w - hf, m, h - hf);  // SEG_C
    }
}

}  // namespace

unsigned segmentsOf(int digit) {
    static const unsigned table[10] = {
        SEG_A | SEG_B | SEG_C | SEG_D | SEG_E | SEG_F,          // 0
        SEG_B | SEG_C,                                          // 1
        SEG_A | SEG_B | SEG_G | SEG_E | SEG_D,                  // 2
        SEG_A | SEG_B | SEG_G | SEG_C | SEG_D,                  // 3
        SEG_F | SEG_G | SEG_B | SEG_C,                          // 4
        SEG_A | SEG_F | SEG_G | SEG_C | SEG_D,                  // 5
        SEG_A | SEG_F | SEG_G | SEG_E | SEG_C | SEG_D,          // 6
        SEG_A | SEG_B | SEG_C,                                  // 7
        SEG_A | SEG_B | SEG_C | SEG_D | SEG_E | SEG_F | SEG_G,  // 8
        SEG_A | SEG_B | SEG_C | SEG_D | SEG_F | SEG_G,          // 9
    };
    return digit >= 0 && digit <= 9 ? table[digit] : 0;
}

void drawSegments(Gray& img, unsigned segments, double x, double y, double w, double h, const DigitStyle& style,
                  uint8_t ink) {
    const double t = style.stroke * w;
    std::vector<Poly> polys;
    for (unsigned seg = 1; seg <= SEG_G; seg <<= 1) {
        if (!(segments & seg)) continue;
        Poly p = segmentPoly(static_cast<int>(seg), w, h, t, style.gap);
        for (Pt& q : p) {
            q.x = x + q.x + style.slant * (h - q.y);
            q.y = y + q.y;
        }
        polys.push_back(p);
    }
    fillPolys(img, polys, ink);
}

void drawDigit(Gray& img, int digit, double x, double y, double w, double h, const DigitStyle& style, uint8_t ink) {
    drawSegments(img, segmentsOf(digit), x, y, w, h, style, ink);
}

void drawPoint(Gray& img, double cx, double cy, double r, uint8_t ink) {
    Poly disc;
    for (int i = 0; i < 24; ++i) {
        const double a = i * 2 * M_PI / 24;
        disc.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    fillPolys(img, {disc}, ink);
}

double drawNumber(Gray& img, const std::string& text, const NumberLayout& L) {
    double x = L.x;
    for (char ch : text) {
        if (ch == '.') {
            const double r = L.style.stroke * L.digitW * 0.6;
            const double cx = x - (L.pitch - L.digitW) / 2;
            drawPoint(img, cx, L.y + L.digitH - r, r, L.ink);
            continue;
        }
        const int d = ch - '0';
        if (L.ghost != 0) drawSegments(img, 0x7Fu & ~segmentsOf(d), x, L.y, L.digitW, L.digitH, L.style, L.ghost);
        drawDigit(img, d, x, L.y, L.digitW, L.digitH, L.style, L.ink);
        x += L.pitch;
    }
    return x;
}

void blur(Gray& img, int radius) {
    if (radius <= 0) return;
    Gray out = img;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            int sum = 0, n = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= img.w || yy >= img.h) continue;
                    sum += img.at(xx, yy);
                    ++n;
                }
            out.at(x, y) = static_cast<uint8_t>((sum + n / 2) / n);
        }
    img = out;
}

void addNoise(Gray& img, int amplitude, uint32_t seed) {
    uint32_t s = seed ? seed : 1;
    for (uint8_t& p : img.px) {
        s ^= s << 13; s ^= s >> 17; s ^= s << 5;  // xorshift32
        const int v = p + static_cast<int>(s % (2 * amplitude + 1)) - amplitude;
        p = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
}

void addGradient(Gray& img, int left, int right) {
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const int d = img.w > 1 ? left + (right - left) * x / (img.w - 1) : left;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(img.at(x, y) + d, 0, 255));
        }
}

void invert(Gray& img) {
    for (uint8_t& p : img.px) p = static_cast<uint8_t>(255 - p);
}

void fillRect(Gray& img, int x, int y, int w, int h, uint8_t v) {
    for (int yy = std::max(0, y); yy < std::min(img.h, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(img.w, x + w); ++xx) img.at(xx, yy) = v;
}

myMat white(int rows, int cols) {
    myMat m(rows, cols, 0);
    if (m.data != nullptr) std::memset(m.data, 255, static_cast<size_t>(rows) * cols);
    return m;
}

void ink(myMat& m, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) m.data[y * m.cols + x] = 0;
}

myMat toMat(const Gray& img) {
    myMat m(img.h, img.w, 0);
    if (!img.px.empty()) std::memcpy(m.data, img.px.data(), img.px.size());
    return m;
}

Gray fromMat(const myMat& m) {
    Gray g(m.cols, m.rows, 0);
    if (m.data != nullptr && !g.px.empty()) std::memcpy(g.px.data(), m.data, g.px.size());
    return g;
}

#ifdef QUILN_HAVE_PNG
Gray readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return Gray();
    image.format = PNG_FORMAT_GRAY;
    Gray g(static_cast<int>(image.width), static_cast<int>(image.height), 0);
    if (!png_image_finish_read(&image, nullptr, g.px.data(), 0, nullptr)) {
        png_image_free(&image);
        return Gray();
    }
    return g;
}

bool writePng(const std::string& path, const Gray& img) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.w);
    image.height = static_cast<png_uint_32>(img.h);
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, path.c_str(), 0, img.px.data(), 0, nullptr) != 0;
}
#else
Gray readPng(const std::string&) { return Gray(); }
bool writePng(const std::string&, const Gray&) { return false; }
#endif

std::vector<LabelledFrame> readLabelledFrames(const std::string& shared, std::string& whyNone) {
    std::vector<LabelledFrame> out;
    const std::string dir = shared + "/frames/";
    std::ifstream labels(dir + "labels.tsv");
    if (!labels) {
        whyNone = "no real frames at " + dir;
        return out;
    }
#ifndef QUILN_HAVE_PNG
    whyNone = "built without libpng";
    return out;
#endif
    std::string line;
    std::getline(labels, line);  // header
    while (std::getline(labels, line)) {
        std::istringstream fields(line);
        LabelledFrame f;
        std::getline(fields, f.file, '\t');
        std::getline(fields, f.expected, '\t');
        std::getline(fields, f.match, '\t');
        f.upright = readPng(dir + f.file);
        out.push_back(std::move(f));
    }
    if (out.empty()) whyNone = "no frames listed in " + dir + "labels.tsv";
    return out;
}

}  // namespace testsupport
