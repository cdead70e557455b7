// Whole synthetic frames: a seven-segment LCD panel inside a darker meter
// face, with ghosts of the unlit segments, an illumination ramp and noise.
#pragma once

#include <string>
#include <vector>

#include "support/render.h"

namespace testsupport {

struct PanelSpec {
    std::vector<std::string> lines{"12.5"};  // one string per text line, top to bottom
    int digitHeight = 80;
    double aspect = 0.55;      // digit width / height
    double pitchFactor = 1.3;  // pitch / digit width
    double slant = 0.0;
    double stroke = 0.2;
    int margin = 30;           // panel margin round the digits
    uint8_t panel = 190;       // LCD background
    uint8_t ink = 40;
    uint8_t ghost = 178;       // 0: no ghosts
    int gradient = 20;         // left-to-right brightness ramp amplitude
    int noise = 4;
    int blurRadius = 1;
    bool lightDigits = false;  // invert the panel: light digits on dark
    uint32_t seed = 1;
};

// The panel alone, digits right-aligned line by line.
Gray renderPanel(const PanelSpec& spec);

// The panel centred in a frame of a darker bezel on a mid-grey background.
Gray renderFrame(const PanelSpec& spec, int frameWidth, int frameHeight);

// The benchmarks' ordinary frame: an upright meter face reading 3847.5,
// slanted, whose digits scale with the frame.
Gray renderMeterFrame(int frameWidth, int frameHeight);

// Turns an upright image a quarter turn counterclockwise, as a phone in
// portrait delivers it; the reader turns it back.
Gray turnCounterclockwise(const Gray& upright);

}  // namespace testsupport
