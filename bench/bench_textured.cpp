// Whole-frame reading time of textured frames (noise, checkerboards, dots,
// grids, ...) beside a rendered meter of the same size, one call at a time.
// Prints a Markdown table of the best processor time of a few calls (run it
// with OMP_NUM_THREADS=1: then that is the work of the call, however busy
// the machine) and the ratio to the meter. As a guard against steps whose
// cost grows faster than the frame it exits 1 when some frame takes more
// than R times the meter of its size (--max-ratio R), or when its time at
// the last size is more than G times its time at the size before
// (--max-growth G).
//
//   bench_textured [--sizes 640x480,1920x1080,4000x3000] [--reps N]
//                  [--only NAME,...] [--max-ratio R] [--max-growth G]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

struct Size {
    int w, h;  // upright; the frame handed over is turned as a phone delivers it
};

Gray filled(int w, int h, const std::function<uint8_t(int, int)>& value) {
    Gray g(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.at(x, y) = value(x, y);
    return g;
}

Gray uniformNoise(int w, int h) {
    std::mt19937 rng(7);
    return filled(w, h, [&](int, int) { return static_cast<uint8_t>(rng() & 255); });
}

// A dark room: sensor noise round a low mean.
Gray lowLightNoise(int w, int h) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(18.0, 6.0);
    return filled(w, h, [&](int, int) { return static_cast<uint8_t>(std::clamp(noise(rng), 0.0, 255.0)); });
}

Gray checkerboard(int w, int h, int square) {
    return filled(w, h, [=](int x, int y) { return static_cast<uint8_t>(((x / square + y / square) & 1) ? 200 : 40); });
}

Gray saltAndPepper(int w, int h) {
    std::mt19937 rng(5);
    return filled(w, h, [&](int, int) { return static_cast<uint8_t>(rng() % 100 < 7 ? 20 : 200); });
}

// Dark 1-pixel lines every 8 pixels both ways: a fence or tiled wall.
Gray lineGrid(int w, int h) {
    return filled(w, h, [](int x, int y) { return static_cast<uint8_t>(x % 8 == 0 || y % 8 == 0 ? 40 : 200); });
}

// 2 x 2 dark dots every 3 pixels.
Gray smallDots(int w, int h) {
    return filled(w, h, [](int x, int y) { return static_cast<uint8_t>(x % 3 < 2 && y % 3 < 2 ? 30 : 210); });
}

// Bright round spots of radius 1 to 6 on a dark surface.
Gray glareSpots(int w, int h) {
    Gray g(w, h, 25);
    std::mt19937 rng(3);
    const long long spots = static_cast<long long>(w) * h / 150;
    for (long long s = 0; s < spots; ++s) {
        const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h);
        const int r = 1 + static_cast<int>(rng() % 6);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) g.at(x, y) = 250;
    }
    return g;
}

// Short dark bars, upright and lying, scattered densely on a light surface.
Gray shortBars(int w, int h) {
    Gray g(w, h, 200);
    std::mt19937 rng(9);
    const long long bars = static_cast<long long>(w) * h / 60;
    for (long long b = 0; b < bars; ++b) {
        const bool upright = rng() & 1;
        const int len = 4 + static_cast<int>(rng() % 9);
        const int bw = upright ? 2 : len, bh = upright ? len : 2;
        fillRect(g, static_cast<int>(rng() % std::max(1, w - bw)), static_cast<int>(rng() % std::max(1, h - bh)), bw,
                 bh, 40);
    }
    return g;
}

// Concentric rectangular outlines, 1 pixel wide, every 4 pixels.
Gray nestedOutlines(int w, int h) {
    return filled(w, h, [=](int x, int y) {
        const int ring = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
        return static_cast<uint8_t>(ring % 4 == 0 ? 40 : 200);
    });
}

// Dark and light stripes of 3 pixels, across the frame.
Gray stripes(int w, int h) {
    return filled(w, h, [](int, int y) { return static_cast<uint8_t>((y / 3) & 1 ? 200 : 40); });
}

// Upright dark lines of 1 pixel every 4: thin bars the whole height of the frame.
Gray uprightLines(int w, int h) {
    return filled(w, h, [](int x, int) { return static_cast<uint8_t>(x % 4 == 0 ? 40 : 200); });
}

// Dark diagonal lines 2 pixels thick every 8: long staircases whose boxes
// overlap one another.
Gray diagonalLines(int w, int h) {
    return filled(w, h, [](int x, int y) { return static_cast<uint8_t>((x + y) % 8 < 2 ? 40 : 200); });
}

// 2 x 2 dark dots every 12 pixels: specks far apart, each without neighbours.
Gray sparseDots(int w, int h) {
    return filled(w, h, [](int x, int y) { return static_cast<uint8_t>(x % 12 < 2 && y % 12 < 2 ? 30 : 210); });
}

struct Texture {
    const char* name;
    std::function<Gray(int, int)> make;
};

const std::vector<Texture>& textures() {
    static const std::vector<Texture> all = {
        {"uniform noise", uniformNoise},
        {"low-light noise", lowLightNoise},
        {"checkerboard 1 px", [](int w, int h) { return checkerboard(w, h, 1); }},
        {"checkerboard 2 px", [](int w, int h) { return checkerboard(w, h, 2); }},
        {"checkerboard 3 px", [](int w, int h) { return checkerboard(w, h, 3); }},
        {"salt and pepper 7 %", saltAndPepper},
        {"line grid every 8 px", lineGrid},
        {"2 x 2 dots every 3 px", smallDots},
        {"glare spots on a dark surface", glareSpots},
        {"short bars", shortBars},
        {"nested outlines", nestedOutlines},
        {"stripes 3 px", stripes},
        {"upright lines every 4 px", uprightLines},
        {"sparse dots every 12 px", sparseDots},
        {"diagonal lines every 8 px", diagonalLines},
    };
    return all;
}

// Processor time of this process, in seconds: with one thread the work of
// the call, whatever else the machine is doing.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Best processor time of `reps` whole-frame readings, in seconds.
double readingTime(const Gray& upright, int reps) {
    const Gray turned = turnCounterclockwise(upright);
    const myMat frame = toMat(turned);
    FrameResult out;
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        const double t0 = cpuSeconds();
        readFrame(frame, 0, 0, turned.w, turned.h - 2, 0, out);
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const size_t end = comma == std::string::npos ? s.size() : comma;
        if (end > start) parts.push_back(s.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

std::string formatTime(double s) {
    char buf[32];
    if (s < 1.0)
        std::snprintf(buf, sizeof buf, "%.1f ms", s * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Size> sizes = {{640, 480}, {1920, 1080}, {4000, 3000}};
    int reps = 3;
    double maxRatio = 0.0;
    double maxGrowth = 0.0;
    std::vector<std::string> only;
    for (int i = 1; i < argc; i += 2) {  // every option takes a value
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--sizes" && value != nullptr) {
            sizes.clear();
            for (const std::string& s : split(value)) {
                Size z{0, 0};
                if (std::sscanf(s.c_str(), "%dx%d", &z.w, &z.h) != 2 || z.w < 16 || z.h < 16) {
                    std::fprintf(stderr, "bad size %s\n", s.c_str());
                    return 2;
                }
                sizes.push_back(z);
            }
        } else if (arg == "--reps" && value != nullptr) {
            reps = std::max(1, std::atoi(value));
        } else if (arg == "--only" && value != nullptr) {
            only = split(value);
        } else if (arg == "--max-ratio" && value != nullptr) {
            maxRatio = std::atof(value);
        } else if (arg == "--max-growth" && value != nullptr) {
            maxGrowth = std::atof(value);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--sizes WxH,...] [--reps N] [--only NAME,...] [--max-ratio R] "
                         "[--max-growth G]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!createEngines()) {
        std::fprintf(stderr, "no engines\n");
        return 2;
    }

    std::vector<const Texture*> chosen;
    for (const Texture& t : textures())
        if (only.empty() || std::find(only.begin(), only.end(), t.name) != only.end()) chosen.push_back(&t);

    // times[t][s]; row 0 the meter.
    std::vector<std::vector<double>> times(chosen.size() + 1, std::vector<double>(sizes.size(), 0.0));
    for (size_t s = 0; s < sizes.size(); ++s) {
        const Size z = sizes[s];
        times[0][s] = readingTime(renderMeterFrame(z.w, z.h), reps);
        std::fprintf(stderr, "%dx%d meter %s\n", z.w, z.h, formatTime(times[0][s]).c_str());
        for (size_t t = 0; t < chosen.size(); ++t) {
            times[t + 1][s] = readingTime(chosen[t]->make(z.w, z.h), reps);
            std::fprintf(stderr, "%dx%d %s %s\n", z.w, z.h, chosen[t]->name, formatTime(times[t + 1][s]).c_str());
        }
    }

    std::printf("| frame content |");
    for (const Size& z : sizes) std::printf(" %d × %d |", z.w, z.h);
    if (sizes.size() >= 2) std::printf(" last / previous size |");
    std::printf("\n|---|");
    for (size_t s = 0; s < sizes.size(); ++s) std::printf("---|");
    if (sizes.size() >= 2) std::printf("---|");
    std::printf("\n");
    int failures = 0;
    for (size_t t = 0; t <= chosen.size(); ++t) {
        std::printf("| %s |", t == 0 ? "rendered meter" : chosen[t - 1]->name);
        for (size_t s = 0; s < sizes.size(); ++s) {
            const double ratio = times[t][s] / times[0][s];
            if (t == 0)
                std::printf(" %s |", formatTime(times[t][s]).c_str());
            else
                std::printf(" %s (%.1f ×) |", formatTime(times[t][s]).c_str(), ratio);
            if (t > 0 && maxRatio > 0.0 && ratio > maxRatio) ++failures;
        }
        if (sizes.size() >= 2) {
            const double growth = times[t].back() / times[t][sizes.size() - 2];
            std::printf(" %.1f × |", growth);
            if (t > 0 && maxGrowth > 0.0 && growth > maxGrowth) ++failures;
        }
        std::printf("\n");
    }
    if (failures > 0) {
        std::printf("%d time(s) above the bounds (%.1f × the meter of the size, %.1f × the size before)\n", failures,
                    maxRatio, maxGrowth);
        return 1;
    }
    return 0;
}
