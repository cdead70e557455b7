#include <gtest/gtest.h>

#include "pipeline/result_entries.h"

namespace {

ResultSet lines(std::vector<std::string> texts, std::vector<int> boxes) {
    ResultSet s;
    for (size_t l = 0; l < texts.size(); ++l) {
        s.numbers.push_back(texts[l]);
        s.reliabilities.emplace_back();
        s.topLefts.emplace_back();
        s.bottomRights.emplace_back();
        for (int j = 0; j < boxes[l]; ++j) {
            s.reliabilities.back().push_back(0.5f + 0.1f * j);
            s.topLefts.back().push_back({10 * j + static_cast<int>(100 * l), 5});
            s.bottomRights.back().push_back({10 * j + 8 + static_cast<int>(100 * l), 25});
        }
    }
    return s;
}

TEST(ResultEntries, Flattening) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<int> boxes;
        std::vector<int> codes;
        std::vector<int> lefts;  // -50 / -100 for markers
    } cases[] = {
        {{"12.5"}, {3}, {1, 2, -50, 5, -100}, {0, 10, -50, 20, -100}},
        {{"8", "0.5"}, {1, 2}, {8, -100, 0, -50, 5, -100}, {0, -100, 100, -50, 110, -100}},
        {{"1-13"}, {3}, {1, -1, 3, -100}, {0, 10, 20, -100}},
        {{"12", "3"}, {3, 1}, {1, 2, -100, 3, -100}, {0, 10, -100, 100, -100}},  // skipped last digit
    };
    for (const Case& c : cases) {
        ResultEntries e;
        buildResultEntries(lines(c.texts, c.boxes), e);
        EXPECT_EQ(e.codes, c.codes) << c.texts[0];
        EXPECT_EQ(e.lefts, c.lefts) << c.texts[0];
        ASSERT_EQ(e.reliabilities.size(), c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i) {
            if (c.codes[i] == -50 || c.codes[i] == -100) {
                EXPECT_EQ(e.reliabilities[i], 1.0f);
                EXPECT_EQ(e.tops[i], c.codes[i]);
                EXPECT_EQ(e.bottoms[i], c.codes[i]);
                EXPECT_EQ(e.rights[i], c.codes[i]);
            } else {
                EXPECT_EQ(e.tops[i], 5);
                EXPECT_EQ(e.bottoms[i], 25);
                EXPECT_EQ(e.rights[i], e.lefts[i] + 8);
            }
        }
    }
    ResultEntries e;
    buildResultEntries(lines({"12.5"}, {3}), e);
    EXPECT_EQ(e.reliabilities[3], 0.5f + 0.1f * 2);
}

TEST(ResultEntries, MoreThanAHundredEntriesAreAllKept) {
    ResultEntries e;
    buildResultEntries(lines(std::vector<std::string>(40, "123"), std::vector<int>(40, 3)), e);
    EXPECT_EQ(e.codes.size(), 160u);
    EXPECT_EQ(e.codes.back(), -100);
}

TEST(ResultEntries, MappingUndoesTheEnlargement) {
    const myRect_<int> display{40, 25, 300, 200};
    ResultSet up = lines({"1"}, {1});
    up.topLefts[0][0] = {30, 15};
    ResultSet plain = up;
    mapToRegion(up, display, true);
    mapToRegion(plain, display, false);
    EXPECT_EQ(up.topLefts[0][0].x, 60);
    EXPECT_EQ(up.topLefts[0][0].y, 35);
    EXPECT_EQ(plain.topLefts[0][0].x, 70);
    EXPECT_EQ(plain.topLefts[0][0].y, 40);
}

}  // namespace
