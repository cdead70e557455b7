// A failed allocation belongs to the call that met it. A failure that an
// earlier call met and handled (a plain routine returned its failure value
// and left the thread marked) must not end a later call on the same thread;
// and a failure met inside a call must still reach the call around it.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engines/CBinarizationEngine.h"
#include "engines/segment_digit.h"
#include "image/allocation.h"
#include "imgproc/labeling.h"
#include "pipeline/engines.h"
#include "pipeline/frame_path.h"
#include "pipeline/recognition_pass.h"
#include "support/reading.h"
#include "support/render.h"
#include "support/scene.h"

using namespace testsupport;

namespace {

// Dark digits on a light panel whose width is a multiple of 4, as the
// frame path hands panels on.
Gray renderedPanel() {
    Gray g(320, 120, 190);
    NumberLayout layout;
    layout.digitH = 60;
    layout.digitW = 30;
    layout.pitch = 42;
    layout.x = 50;
    layout.y = 30;
    layout.ink = 35;
    drawNumber(g, "3847", layout);
    blur(g, 1);
    addNoise(g, 5, 3);
    return g;
}

// What the digit-area extraction, a recognition pass and the frame path make
// of the rendered panel; each call on its own copy of the pixels.
struct Readings {
    std::vector<uchar> area;
    int offsetX = 0, offsetY = 0, ccCount = 0;
    std::vector<std::string> numbers;
    std::string frame;
    bool frameRead = false;
};

Readings readAll(const Gray& panel, const Gray& frame) {
    Readings r;
    CBinarizationEngine engine;
    myMat gray = toMat(panel);
    myMat binary(panel.h, panel.w, 0);
    std::vector<CC> ccs;
    const myMat area = engine.runBinarization(gray, binary, r.offsetX, r.offsetY, ccs, r.ccCount, 0);
    r.area.assign(area.data, area.data + static_cast<size_t>(area.rows) * area.cols);

    std::vector<std::vector<float>> reliabilities;
    std::vector<std::vector<myPoint_<int>>> topLefts, bottomRights;
    int digits = 0, unreadable = 0, confident = 0, ox = 0, oy = 0;
    myMat binarized;
    RUN_7SEGMENT_OCR(toMat(panel), r.numbers, reliabilities, topLefts, bottomRights, digits, unreadable, 0, 1,
                     confident, 0, binarized, ox, oy);

    FrameResult out;
    r.frameRead = readFrame(toMat(frame), 0, 0, frame.w, frame.h - 2, 0, out);
    r.frame = describeResult(out);
    return r;
}

// The ways an earlier call can leave the thread marked.
enum class Earlier { MarkedByHand, FailedLabelling };

const char* nameOf(Earlier e) { return e == Earlier::MarkedByHand ? "marked by hand" : "a failed bwlabel"; }

}  // namespace

TEST(FailureMarks, AScopeStartsCleanAndGivesBackTheCallersMarkWithItsOwnFailureAdded) {
    quiln::clearAllocationFailure();
    {
        const quiln::AllocationFailureScope outer;
        {
            const quiln::AllocationFailureScope inner;
            quiln::markAllocationFailed();
        }
        EXPECT_TRUE(quiln::allocationFailed()) << "an inner failure is lost to the enclosing call";
    }
    EXPECT_TRUE(quiln::allocationFailed()) << "a failure is lost to the caller";

    // A marked caller: the call inside starts clean and the mark comes back.
    {
        const quiln::AllocationFailureScope call;
        EXPECT_FALSE(quiln::allocationFailed()) << "the call starts with the caller's mark";
    }
    EXPECT_TRUE(quiln::allocationFailed()) << "the caller's mark is gone";
    quiln::clearAllocationFailure();
}

TEST(FailureMarks, AHandledFailureDoesNotEndTheNextCallOnTheThread) {
    createEngines();
    const Gray panel = renderedPanel();
    PanelSpec spec;
    spec.lines = {"3847"};
    spec.digitHeight = 48;
    spec.margin = 12;
    const Gray frame = turnCounterclockwise(renderFrame(spec, 320, 240));

    quiln::clearAllocationFailure();
    const Readings expected = readAll(panel, frame);
    ASSERT_TRUE(expected.frameRead);
    ASSERT_FALSE(expected.numbers.empty());
    ASSERT_FALSE(quiln::allocationFailed());

    for (const Earlier earlier : {Earlier::MarkedByHand, Earlier::FailedLabelling}) {
        if (earlier == Earlier::FailedLabelling) {
            if (!quiln::faults::available()) continue;  // only a fault-injection build can fail one
            const myMat binary = toMat(Gray(8, 8, 255));
            std::vector<int> labels(64, 0);
            quiln::faults::arm(1, true);
            const int n = bwlabel(binary.data, 4, labels.data(), 8, 8);
            quiln::faults::disarm();
            ASSERT_EQ(n, 0) << "a bwlabel without memory returns 0";
        } else {
            quiln::markAllocationFailed();
        }
        ASSERT_TRUE(quiln::allocationFailed()) << nameOf(earlier);

        Readings got;
        ASSERT_NO_THROW(got = readAll(panel, frame)) << "after " << nameOf(earlier);
        EXPECT_EQ(got.area, expected.area) << nameOf(earlier);
        EXPECT_EQ(got.offsetX, expected.offsetX) << nameOf(earlier);
        EXPECT_EQ(got.offsetY, expected.offsetY) << nameOf(earlier);
        EXPECT_EQ(got.ccCount, expected.ccCount) << nameOf(earlier);
        EXPECT_EQ(got.numbers, expected.numbers) << nameOf(earlier);
        EXPECT_TRUE(got.frameRead) << nameOf(earlier);
        EXPECT_EQ(got.frame, expected.frame) << nameOf(earlier);
        EXPECT_TRUE(quiln::allocationFailed()) << "the caller's mark must come back: " << nameOf(earlier);
        quiln::clearAllocationFailure();
    }
}

// Every allocation of a digit-area extraction made to fail in turn: the
// call either throws std::bad_alloc or returns with the failure on the
// caller's mark, so that an enclosing call (the frame path) gives up.
TEST(FailureMarks, AFailureInsideTheExtractionReachesTheCaller) {
    if (!quiln::faults::available()) GTEST_SKIP() << "this build cannot inject allocation failures";
    const Gray panel = renderedPanel();
    auto extract = [&panel]() {
        myMat gray = toMat(panel);
        myMat binary(panel.h, panel.w, 0);
        std::vector<CC> ccs;
        int offsetX = 0, offsetY = 0, ccCount = 0;
        QV_segmentDigit(gray, binary, offsetX, offsetY, ccs, ccCount, 0);
    };
    quiln::clearAllocationFailure();
    quiln::faults::disarm();
    extract();
    const long requests = quiln::faults::requests();
    ASSERT_GT(requests, 3);
    ASSERT_FALSE(quiln::allocationFailed());
    int returned = 0;
    for (long k = 1; k <= requests; ++k) {
        bool threw = false;
        quiln::faults::arm(k, false);
        try {
            extract();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        quiln::faults::disarm();
        if (!threw) {
            ++returned;
            EXPECT_TRUE(quiln::allocationFailed()) << "request " << k << " failed unseen by the caller";
        }
        quiln::clearAllocationFailure();
    }
    EXPECT_GT(returned, 0) << "no failure came back through the mark alone";
}
