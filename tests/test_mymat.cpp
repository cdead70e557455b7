#include <gtest/gtest.h>

#include "image/myMat.h"

namespace {

int count(const myMat& m) { return m.refcount ? m.refcount->load() : 0; }

TEST(MyMat, CopiesSharePixelsAndCountReturns) {
    myMat a(3, 4, 0);
    ASSERT_EQ(count(a), 1);
    {
        myMat b(a);
        EXPECT_EQ(count(a), 2);
        EXPECT_EQ(b.data, a.data);
        b.data[5] = 77;
        EXPECT_EQ(a.data[5], 77);
    }
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(a.data[5], 77);
}

TEST(MyMat, SelfAssignmentChangesNothing) {
    myMat a(2, 2, 0);
    a.data[0] = 9;
    uchar* before = a.data;
    myMat& alias = a;
    a = alias;
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(a.data[0], 9);
}

TEST(MyMat, AssignmentReleasesOldBufferAndKeepsViewFields) {
    myMat a(2, 3, 0), b(5, 5, 0);
    myMat keepB(b);
    EXPECT_EQ(count(b), 2);
    b.parentCols = 42;
    b = a;
    EXPECT_EQ(count(keepB), 1);
    EXPECT_EQ(count(a), 2);
    EXPECT_EQ(b.rows, 2);
    EXPECT_EQ(b.cols, 3);
    EXPECT_EQ(b.parentCols, 42);
}

TEST(MyMat, CreateOnSharedBufferLeavesOthersTheOldPixels) {
    myMat a(2, 2, 0);
    a.data[3] = 12;
    myMat b(a);
    b.create(4, 4, 0);
    EXPECT_NE(b.data, a.data);
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(a.data[3], 12);
    EXPECT_EQ(b.dims, 2);
    EXPECT_FALSE(b.isSubmat);
}

TEST(MyMat, TypeTable) {
    struct Case { int type, channels, elemSize; } cases[] = {{0, 1, 1}, {1, 3, 1}, {2, 1, 4}, {3, 3, 4}};
    for (const Case& c : cases) {
        myMat m(2, 5, c.type);
        EXPECT_EQ(m.channels, c.channels) << c.type;
        EXPECT_EQ(m.elemSize, c.elemSize) << c.type;
        EXPECT_EQ(m.step, 5 * c.channels * c.elemSize) << c.type;
        EXPECT_EQ(m.totalBytes, 2 * m.step) << c.type;
    }
    myMat unknown;
    unknown.create(3, 3, 5);  // unknown type on an empty header: nothing per pixel
    EXPECT_EQ(unknown.step, 0);
    EXPECT_EQ(unknown.totalBytes, 0);
    EXPECT_NE(unknown.data, nullptr);
}

TEST(MyMat, ViewCopyToTakesTheRectangle) {
    myMat parent(5, 6, 0);
    for (int i = 0; i < 30; ++i) parent.data[i] = static_cast<uchar>(i);
    myMat out;
    {
        myMat view(parent, myRect_<int>{2, 1, 3, 2});
        EXPECT_EQ(count(parent), 2);
        view.copyTo(out);
    }
    EXPECT_EQ(count(parent), 1);
    ASSERT_EQ(out.rows, 2);
    ASSERT_EQ(out.cols, 3);
    const uchar want[6] = {8, 9, 10, 14, 15, 16};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.data[i], want[i]) << i;
    out.data[0] = 200;
    EXPECT_EQ(parent.data[8], 8);
}

TEST(MyMat, CopyToFromEmptyGivesOwnedZeroByZero) {
    myMat empty, out(3, 3, 0);
    empty.copyTo(out);
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(out.cols, 0);
    EXPECT_EQ(count(out), 1);
}

TEST(MyMat, Accessors) {
    myMat m(2, 3, 2);
    *m.atf(1, 2) = 1.5f;
    EXPECT_EQ(reinterpret_cast<float*>(m.data)[5], 1.5f);
    myMat g(2, 3, 0);
    *g.at(1, 1) = 7;
    EXPECT_EQ(g.data[4], 7);
}

}  // namespace
