// A frame-path result as one line of text: every entry (code, reliability
// and box) and every glare box, so that two readings compare byte for byte.
#pragma once

#include <string>

#include "pipeline/frame_path.h"

namespace testsupport {

std::string describeResult(const FrameResult& r);

}  // namespace testsupport
