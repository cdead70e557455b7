// Replays every input the fuzzer once broke the frame path with; each must
// now run cleanly (the sanitizer build checks the memory accesses).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/frame_input.h"

namespace {

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
    const std::string dir = std::string(QUILN_SOURCE_DIR) + "/fuzz/regressions";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    std::vector<std::string> files;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FrameResult out;
        frame_input::run(bytes.data(), bytes.size(), out);
        for (size_t i = 0; i < out.entries.codes.size(); ++i) {
            EXPECT_GE(out.entries.reliabilities[i], 0.0f) << f;
            EXPECT_LE(out.entries.reliabilities[i], 1.0f) << f;
        }
    }
}

}  // namespace
