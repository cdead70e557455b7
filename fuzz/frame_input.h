// Turns an arbitrary byte string into one frame-path call: the first 13
// bytes give the frame size (4 x 4 up to 320 x 240: every stage runs at
// that size, and a sanitized run stays well under a second), the region and the mode; the rest are the pixels,
// repeated when shorter than the frame. Shared by the fuzzer and the
// regression tests that replay what it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"

namespace frame_input {

inline int field(const uint8_t* d, int bound) { return (d[0] | (d[1] << 8)) % bound; }

// Returns false when the bytes describe a call the native method refuses.
inline bool run(const uint8_t* data, size_t size, FrameResult& out) {
    if (size < 13) return false;
    createEngines();
    const int width = 4 + field(data, 317);
    const int height = 4 + field(data + 2, 237);
    const int left = field(data + 4, width);
    const int top = field(data + 6, height);
    const int right = left + field(data + 8, width - left + 1);
    const int bottom = top + field(data + 10, height - top + 1) - 2;
    const int mode = data[12] & 1;
    if (!regionFits(width, height, left, top, right, bottom)) return false;

    myMat frame(height, width, 0);
    const uint8_t* pixels = data + 13;
    const size_t n = size - 13;
    const size_t total = static_cast<size_t>(width) * height;
    if (n == 0) std::memset(frame.data, 128, total);
    for (size_t i = 0; n > 0 && i < total; i += n) std::memcpy(frame.data + i, pixels, i + n <= total ? n : total - i);
    readFrame(frame, left, top, right, bottom, mode, out);
    return true;
}

}  // namespace frame_input
