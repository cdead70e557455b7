#include <gtest/gtest.h>

#include "pipeline/result_choice.h"

namespace {

// A set with the given counts and one line per height (first box of that height).
ResultSet makeSet(int n, int u, std::vector<int> heights, std::vector<std::string> texts = {}) {
    ResultSet s;
    s.digitCount = n;
    s.unreadableCount = u;
    for (size_t l = 0; l < heights.size(); ++l) {
        s.numbers.push_back(l < texts.size() ? texts[l] : std::to_string(l));
        s.reliabilities.push_back({0.9f});
        s.topLefts.push_back({{static_cast<int>(10 * l), 100 * static_cast<int>(l)}});
        s.bottomRights.push_back({{static_cast<int>(10 * l + 8), 100 * static_cast<int>(l) + heights[l]}});
    }
    return s;
}

TEST(ResultChoice, Rules) {
    struct Case {
        const char* what;
        int nA, uA, LA, nB, uB, LB, mode;
        WhichSet want;
    } cases[] = {
        {"both empty", 0, 0, 0, 0, 0, 0, 0, WhichSet::A},
        {"A never ran", 0, 0, 0, 4, 0, 1, 0, WhichSet::B},
        {"B empty", 3, 1, 1, 0, 0, 0, 0, WhichSet::A},
        {"more clean digits in A, mode 1, two lines", 5, 0, 2, 3, 0, 1, 1, WhichSet::B},
        {"more clean digits in A, mode 0", 5, 0, 2, 3, 0, 1, 0, WhichSet::A},
        {"more clean digits in B, mode 1, B one line", 3, 0, 1, 5, 0, 1, 1, WhichSet::B},
        {"more clean digits in B, mode 1, B two lines", 3, 0, 1, 5, 0, 2, 1, WhichSet::A},
        {"equal unreadable, tie", 4, 1, 1, 4, 1, 1, 0, WhichSet::A},
        {"equal unreadable, B more", 4, 1, 1, 5, 1, 1, 0, WhichSet::B},
        // 0.3f widened to double is slightly above 0.3, so B wins.
        {"float ratio widened", 10, 3, 3, 4, 0, 1, 0, WhichSet::B},
        {"A much larger, close unreadable", 10, 2, 1, 4, 1, 1, 0, WhichSet::A},
        {"B much larger, close unreadable", 4, 1, 1, 10, 2, 1, 0, WhichSet::B},
        // Exactly twice is not "much larger": the ratios decide, not the close unreadable counts.
        {"A exactly twice B, close unreadable", 8, 1, 1, 4, 0, 1, 0, WhichSet::B},
        {"B exactly twice A, close unreadable", 4, 0, 1, 8, 1, 1, 0, WhichSet::A},
        {"otherwise the lower ratio", 6, 3, 1, 5, 1, 1, 0, WhichSet::B},
        {"lean to A kept", 6, 1, 1, 5, 3, 1, 0, WhichSet::A},
        {"lean to A, B has three lines but a poor ratio", 6, 1, 1, 5, 1 + 1, 3, 0, WhichSet::A},
    };
    for (const Case& c : cases) {
        const ResultSet a = makeSet(c.nA, c.uA, std::vector<int>(c.LA, 20));
        const ResultSet b = makeSet(c.nB, c.uB, std::vector<int>(c.LB, 20));
        EXPECT_EQ(chooseResultSet(a, b, c.mode), c.want) << c.what;
    }
}

TEST(ResultChoice, TextBoxIsTheCropAtItsOffsets) {
    ResultSet s;
    s.offsetX = 14;
    s.offsetY = 4;
    s.binarizedOut.create(44, 64, 0);
    const TextBox t = textBox(s);
    EXPECT_EQ(t.left, 14);
    EXPECT_EQ(t.top, 4);
    EXPECT_EQ(t.right, 78);
    EXPECT_EQ(t.bottom, 48);
    const TextBox empty = textBox(ResultSet());
    EXPECT_EQ(empty.right - empty.left, 0);
}

TEST(LineArrangement, ModeOneKeepsFirstTallest) {
    ResultSet s = makeSet(3, 0, {30, 40, 40}, {"1", "2", "3"});
    arrangeLines(s, WhichSet::A, 1);
    ASSERT_EQ(s.numbers.size(), 1u);
    EXPECT_EQ(s.numbers[0], "2");
    EXPECT_EQ(s.topLefts.size(), 1u);
}

TEST(LineArrangement, FourAndFiveLines) {
    struct Case {
        const char* what;
        std::vector<int> heights;
        std::string first;
        WhichSet which;
        std::vector<std::string> kept;
    } cases[] = {
        {"short first line, A", {10, 20, 20, 20}, "0", WhichSet::A, {"1", "2", "3"}},
        {"short first line, B", {10, 20, 20, 20}, "0", WhichSet::B, {"1", "2", "3"}},
        {"17 within A's bounds", {17, 20, 20, 20}, "0", WhichSet::A, {"0", "1", "3"}},
        {"17 outside B's bounds", {17, 20, 20, 20}, "0", WhichSet::B, {"1", "2", "3"}},
        {"five equal, A", {30, 30, 30, 30, 30}, "0", WhichSet::A, {"0", "1", "2"}},
        {"five equal, B", {30, 30, 30, 30, 30}, "0", WhichSet::B, {"2", "3", "4"}},
        {"unreadable first, A", {20, 25, 20, 30, 30}, "-1", WhichSet::A, {"1", "3", "4"}},
        {"unreadable first, B", {20, 25, 20, 30, 30}, "-1", WhichSet::B, {"2", "3", "4"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (size_t l = 0; l < c.heights.size(); ++l) texts.push_back(l == 0 ? c.first : std::to_string(l));
        ResultSet s = makeSet(5, 0, c.heights, texts);
        arrangeLines(s, c.which, 0);
        std::vector<std::string> kept = s.numbers;
        if (!kept.empty() && kept[0] == "-1") kept[0] = "0";
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(s.topLefts.size(), kept.size()) << c.what;
    }
}

TEST(LineArrangement, LeadingSevenAndSwap) {
    ResultSet s = makeSet(8, 0, {20, 20, 20}, {"7.5", "12", "7000"});
    arrangeLines(s, WhichSet::A, 0);
    EXPECT_EQ(s.numbers, (std::vector<std::string>{"1.5", "12", "7000"}));

    ResultSet t = makeSet(7, 0, {20, 20, 20}, {"7-1", "12", "700"});
    arrangeLines(t, WhichSet::A, 0);
    EXPECT_EQ(t.numbers, (std::vector<std::string>{"1-1", "12", "100"}));

    // Line 1 lies wholly left of lines 0 and 2: it moves to the end, then the rule looks again.
    ResultSet u = makeSet(9, 0, {20, 20, 20}, {"123", "700", "456"});
    u.topLefts[0][0].x = 100;
    u.topLefts[2][0].x = 100;
    u.topLefts[1][0].x = 10;
    u.bottomRights[1][0].x = 40;
    arrangeLines(u, WhichSet::A, 0);
    EXPECT_EQ(u.numbers, (std::vector<std::string>{"123", "456", "100"}));

    ResultSet two = makeSet(4, 0, {20, 20}, {"712", "7.5"});
    arrangeLines(two, WhichSet::A, 0);
    EXPECT_EQ(two.numbers, (std::vector<std::string>{"712", "7.5"}));
}

}  // namespace
