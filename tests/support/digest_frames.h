// The frames whose readings are pinned: a fixed set of rendered meters and,
// when ../shared/frames is there, the real photos. The digest tool prints
// their lines and the golden-readings test compares them with
// tests/golden/readings.txt, so both read the same frames the same way.
#pragma once

#include <string>
#include <vector>

#include "support/render.h"

namespace testsupport {

struct DigestFrame {
    std::string name;
    Gray upright;
};

std::vector<DigestFrame> renderedDigestFrames();

// Empty, with the reason in `whyNone`, when the photos are absent.
std::vector<DigestFrame> realDigestFrames(const std::string& shared, std::string& whyNone);

// The frame's name and everything the frame path reads from it (the frame
// turned on its side as the native method receives it, whole region, mode 0).
std::string readingLine(const std::string& name, const Gray& turned);

}  // namespace testsupport
