// libFuzzer entry over the whole frame path.
#include "fuzz/frame_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FrameResult out;
    if (!frame_input::run(data, size, out)) return 0;
    // Touch every output so uninitialised values show up under the sanitizers.
    volatile int sink = 0;
    for (size_t i = 0; i < out.entries.codes.size(); ++i)
        sink += out.entries.codes[i] + out.entries.tops[i] + out.entries.lefts[i] + out.entries.bottoms[i] +
                out.entries.rights[i] + static_cast<int>(out.entries.reliabilities[i] * 100);
    for (const auto& g : out.glints) sink += g.x + g.y + g.width + g.height;
    (void)sink;
    return 0;
}
