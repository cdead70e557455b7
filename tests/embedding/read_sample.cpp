// A program of an app's own that uses the library as an app would: reads an
// upright grey PNG, turns it a quarter turn counterclockwise as a phone
// camera in portrait delivers it, reads it whole in mode 0 and prints the
// lines read, one a line.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"

// The library's tests, tools, fuzzer and internal headers stay off a user's
// include path.
#if __has_include("support/render.h") || __has_include("tools/frame_digest.cpp") || \
    __has_include("fuzz/frame_input.h") || __has_include("imgproc/filter_rules.h")
#error "the library shows more than its public headers"
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_sample <grey png>\n");
        return 2;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    image.format = PNG_FORMAT_GRAY;
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    myMat upright(h, w, 0);
    if (!png_image_finish_read(&image, nullptr, upright.data, 0, nullptr)) {
        std::fprintf(stderr, "cannot decode %s\n", argv[1]);
        return 1;
    }
    // turned(i, j) = upright(j, w - 1 - i): h columns, w rows.
    myMat turned(w, h, 0);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) turned.data[i * h + j] = upright.data[j * w + (w - 1 - i)];

    if (!createEngines()) return 1;
    const int left = 0, top = 0, right = h, bottom = w - 2;
    if (!regionFits(h, w, left, top, right, bottom)) return 1;
    FrameResult result;
    if (!readFrame(turned, left, top, right, bottom, 0, result)) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    for (int code : result.entries.codes) {
        if (code == lineEndCode) std::putchar('\n');
        else if (code == decimalPointCode) std::putchar('.');
        else std::putchar(code < 0 ? '?' : '0' + code);
    }
    return 0;
}
