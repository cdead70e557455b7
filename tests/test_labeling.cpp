#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imgproc/label_stats.h"
#include "imgproc/labeling.h"

namespace {

// A tiny picture: '#' foreground, anything else background; or, for label
// images, digits 1..9 and '.' for 0.
struct Picture {
    int W = 0;
    int H = 0;
    std::vector<unsigned char> binary;
    std::vector<int> labels;
};

Picture draw(const std::vector<std::string>& rows) {
    Picture p;
    p.H = static_cast<int>(rows.size());
    p.W = p.H > 0 ? static_cast<int>(rows[0].size()) : 0;
    for (const std::string& r : rows)
        for (char c : r) {
            p.binary.push_back(c == '#' ? 255 : 0);
            p.labels.push_back(c >= '1' && c <= '9' ? c - '0' : 0);
        }
    return p;
}

// Reference: 4- or 8-connected components by flood fill, numbered in scan
// order. Used only to compare the partition, not the numbers.
std::vector<int> floodComponents(const std::vector<unsigned char>& b, int W, int H, bool eight, int& count) {
    std::vector<int> comp(b.size(), 0);
    count = 0;
    std::vector<int> stack;
    for (int start = 0; start < W * H; ++start) {
        if (b[start] == 0 || comp[start] != 0) continue;
        comp[start] = ++count;
        stack.push_back(start);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % W, y = p / W;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    if (!eight && dx != 0 && dy != 0) continue;
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    const int q = ny * W + nx;
                    if (b[q] != 0 && comp[q] == 0) {
                        comp[q] = count;
                        stack.push_back(q);
                    }
                }
        }
    }
    return comp;
}

// All statistics arrays for n labels, zeroed as the callers hand them over.
struct Stats {
    explicit Stats(int n)
        : minX(n + 1), minY(n + 1), maxX(n + 1), maxY(n + 1), width(n + 1), height(n + 1), area(n + 1),
          density(n + 1), keep(n + 1), minFill(n + 1), maxFill(n + 1), rowsSmaller(n + 1), hasNeighbour(n + 1),
          shapes(n + 1, LabelShape{0, 0, 0, 0, 0, 0}) {}
    std::vector<int> minX, minY, maxX, maxY, width, height, area, density, keep, minFill, maxFill, rowsSmaller,
        hasNeighbour;
    std::vector<LabelShape> shapes;

    void solid(const Picture& p, int n) {
        label_area_to_parametersSolid(p.labels.data(), p.W, p.H, n, minX.data(), minY.data(), maxX.data(),
                                      maxY.data(), width.data(), height.data(), area.data(), density.data(),
                                      minFill.data(), maxFill.data(), rowsSmaller.data(), shapes.data(),
                                      keep.data());
    }
    void neighbour(const Picture& p, int n) {
        label_area_to_parametersNeighbor(p.labels.data(), p.W, p.H, n, minX.data(), minY.data(), maxX.data(),
                                         maxY.data(), width.data(), height.data(), keep.data(), hasNeighbour.data());
    }
};

// --- bwlabel ---------------------------------------------------------------

TEST(Bwlabel, UpRootJoinsLeftRootWhateverTheirNumbers) {
    // Pixels at row 0 columns 5 and 10, a run in row 1 over columns 0..5.
    Picture p = draw({".....#....#",
                      "######....."});
    std::vector<int> labels(p.W * p.H, -7);
    ASSERT_EQ(bwlabel(p.binary.data(), 4, labels.data(), p.W, p.H), 2);
    EXPECT_EQ(labels[10], 1);
    EXPECT_EQ(labels[5], 2);
    for (int x = 0; x <= 5; ++x) EXPECT_EQ(labels[p.W + x], 2) << x;
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(labels[i], 0) << i;
}

TEST(Bwlabel, ConnectivityDecidesWhetherCornersTouch) {
    Picture p = draw({"#...#",
                      ".#.#.",
                      "..#.."});
    struct Case {
        int conn;
        int components;
    } cases[] = {{4, 5}, {8, 1}, {5, 5}, {0, 5}, {-8, 5}};
    for (const Case& c : cases) {
        std::vector<int> labels(p.W * p.H, -1);
        EXPECT_EQ(bwlabel(p.binary.data(), c.conn, labels.data(), p.W, p.H), c.components) << "conn " << c.conn;
    }
}

TEST(Bwlabel, EightConnectivityMergesThroughAllFourNeighbours) {
    // The bottom pixel joins its two upper arms through up-left and up-right
    // only; a diagonal arm on the left meets the middle one at row 2.
    Picture p = draw({"#...#.#",
                      ".#.#..#",
                      "..#...#",
                      "...#.#.",
                      "....#.."});
    std::vector<int> labels(p.W * p.H, 0);
    ASSERT_EQ(bwlabel(p.binary.data(), 8, labels.data(), p.W, p.H), 1);
    for (int i = 0; i < p.W * p.H; ++i) EXPECT_EQ(labels[i], p.binary[i] ? 1 : 0) << i;
}

TEST(Bwlabel, EmptyAndOnePixelImages) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int components;
    } cases[] = {
        {"no foreground", {"....", "....", "...."}, 0},
        {"one pixel set", {"#"}, 1},
        {"one pixel clear", {"."}, 0},
    };
    for (const Case& c : cases) {
        Picture p = draw(c.rows);
        std::vector<int> labels(p.W * p.H, 99);
        EXPECT_EQ(bwlabel(p.binary.data(), 4, labels.data(), p.W, p.H), c.components) << c.name;
        for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i], p.binary[i] ? 1 : 0) << c.name;
    }
}

TEST(Bwlabel, NonPositiveSizesGiveNoComponents) {
    unsigned char b[4] = {255, 255, 255, 255};
    int labels[4] = {5, 5, 5, 5};
    EXPECT_EQ(bwlabel(b, 4, labels, 0, 4), 0);
    EXPECT_EQ(bwlabel(b, 4, labels, 4, -1), 0);
    for (int v : labels) EXPECT_EQ(v, 5);
}

TEST(Bwlabel, MatchesFloodFillOnRandomImages) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 60; ++trial) {
        const int W = 1 + static_cast<int>(rng() % 23), H = 1 + static_cast<int>(rng() % 17);
        const unsigned density = 30 + rng() % 45;
        std::vector<unsigned char> b(W * H);
        for (auto& v : b) v = (rng() % 100) < density ? static_cast<unsigned char>(1 + rng() % 255) : 0;
        for (int conn : {4, 8}) {
            int expected = 0;
            const std::vector<int> ref = floodComponents(b, W, H, conn == 8, expected);
            std::vector<int> labels(W * H, -1);
            const int n = bwlabel(b.data(), conn, labels.data(), W, H);
            ASSERT_EQ(n, expected) << "trial " << trial << " conn " << conn;
            // Same partition: one label per reference component and back,
            // and every number 1..n in use.
            std::vector<int> toLabel(expected + 1, -1), toRef(n + 1, -1);
            for (int i = 0; i < W * H; ++i) {
                ASSERT_EQ(labels[i] == 0, ref[i] == 0);
                if (ref[i] == 0) continue;
                ASSERT_GE(labels[i], 1);
                ASSERT_LE(labels[i], n);
                if (toLabel[ref[i]] < 0) toLabel[ref[i]] = labels[i];
                if (toRef[labels[i]] < 0) toRef[labels[i]] = ref[i];
                ASSERT_EQ(toLabel[ref[i]], labels[i]) << "trial " << trial;
                ASSERT_EQ(toRef[labels[i]], ref[i]) << "trial " << trial;
            }
            for (int k = 1; k <= n; ++k) EXPECT_GE(toRef[k], 1) << "label " << k << " unused";
        }
    }
}

// The labelling written out pixel by pixel as its rule reads: roots looked up
// with `find`, an up root joined to the left root, then the roots numbered in
// provisional order. bwlabel must give these very numbers.
std::vector<int> pixelByPixelLabels(const std::vector<unsigned char>& b, int W, int H, bool eight, int& n) {
    std::vector<int> parent(static_cast<size_t>(W) * H + 1, 0), out(b.size(), 0);
    int last = 0;
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= W ? 0 : find(parent.data(), out[y * W + x]); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (b[y * W + x] == 0) continue;
            const int roots[4] = {at(x - 1, y), at(x, y - 1), eight ? at(x - 1, y - 1) : 0,
                                  eight ? at(x + 1, y - 1) : 0};
            int chosen = 0;
            for (int r : roots) {
                if (r == 0) continue;
                if (chosen == 0)
                    chosen = r;
                else if (r != chosen)
                    parent[r] = chosen;
            }
            if (chosen == 0) {
                chosen = ++last;
                parent[chosen] = chosen;
            }
            out[y * W + x] = chosen;
        }
    std::vector<int> number(last + 1, 0);
    n = 0;
    for (int k = 1; k <= last; ++k)
        if (find(parent.data(), k) == k) number[k] = ++n;
    for (int& v : out) v = number[find(parent.data(), v)];
    return out;
}

TEST(Bwlabel, NumbersAreThoseOfThePixelByPixelRule) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        // Widths around multiples of 8, long runs and short ones, so that
        // runs start and end anywhere within an 8-byte word.
        const int W = 1 + static_cast<int>(rng() % 41), H = 1 + static_cast<int>(rng() % 13);
        const unsigned flip = 5 + rng() % 40;
        std::vector<unsigned char> b(W * H);
        bool on = rng() % 2 != 0;
        for (auto& v : b) {
            if (rng() % 100 < flip) on = !on;
            v = on ? static_cast<unsigned char>(1 + rng() % 255) : 0;
        }
        for (int conn : {4, 8}) {
            int expected = 0;
            const std::vector<int> ref = pixelByPixelLabels(b, W, H, conn == 8, expected);
            std::vector<int> labels(W * H, -1);
            ASSERT_EQ(bwlabel(b.data(), conn, labels.data(), W, H), expected) << "trial " << trial;
            ASSERT_EQ(labels, ref) << "trial " << trial << " conn " << conn << " W " << W;
        }
    }
}

// --- statistics ------------------------------------------------------------

TEST(LabelStatistics, OnePixelLabel) {
    Picture p = draw({"....",
                      "..1.",
                      "...."});
    Stats s(1);
    s.solid(p, 1);
    EXPECT_EQ(s.minX[1], 2);
    EXPECT_EQ(s.maxX[1], 2);
    EXPECT_EQ(s.minY[1], 1);
    EXPECT_EQ(s.maxY[1], 1);
    EXPECT_EQ(s.width[1], 1);
    EXPECT_EQ(s.height[1], 1);
    EXPECT_EQ(s.area[1], 1);
    EXPECT_EQ(s.area[0], 11);
    EXPECT_EQ(s.density[1], 1024);
    EXPECT_EQ(s.minFill[1], 1);
    EXPECT_EQ(s.maxFill[1], 1);
    EXPECT_EQ(s.rowsSmaller[1], 0);
    const LabelShape& sh = s.shapes[1];
    EXPECT_EQ(sh.meanColumnHeight, 1);
    EXPECT_EQ(sh.meanRowWidth, 1);
    EXPECT_EQ(sh.maxColumnHeight, 1);
    EXPECT_EQ(sh.maxRowWidth, 1);
    EXPECT_EQ(sh.stdColumnHeight, 0);
    EXPECT_EQ(sh.stdRowWidth, 0);
    EXPECT_EQ(s.keep[0], 0);
    EXPECT_EQ(s.keep[1], 1);
    // The background's box stays the starting one; its sizes are 0.
    EXPECT_EQ(s.minX[0], 3);
    EXPECT_EQ(s.minY[0], 2);
    EXPECT_EQ(s.maxX[0], 0);
    EXPECT_EQ(s.width[0], 0);
    EXPECT_EQ(s.density[0], 0);
}

TEST(LabelStatistics, HorizontalBarTenByTwo) {
    Picture p = draw({"............",
                      ".1111111111.",
                      ".1111111111.",
                      "............"});
    Stats s(1);
    s.solid(p, 1);
    EXPECT_EQ(s.width[1], 10);
    EXPECT_EQ(s.height[1], 2);
    EXPECT_EQ(s.density[1], 1024);
    EXPECT_EQ(s.rowsSmaller[1], 0);
    EXPECT_EQ(s.minFill[1], 20);
    EXPECT_EQ(s.maxFill[1], 20);
    EXPECT_EQ(s.shapes[1].maxColumnHeight, 2);
    EXPECT_EQ(s.shapes[1].maxRowWidth, 10);
    EXPECT_EQ(s.shapes[1].meanColumnHeight, 2);
    EXPECT_EQ(s.shapes[1].meanRowWidth, 10);
    EXPECT_EQ(s.shapes[1].stdColumnHeight, 0);
}

TEST(LabelStatistics, ExtentsSpanGapsAndDeviationUsesIntegerMean) {
    // Columns 4, 2, 4 high: mean 10/3 = 3, deviation sqrt(36/3 - 9) = 1.
    // Rows 3 wide each, the gap in rows 2 and 3 included. The transpose
    // swaps the roles and makes the row sum the smaller one.
    Picture upright = draw({"111",
                            "111",
                            "1.1",
                            "1.1"});
    Picture lying = draw({"1111",
                          "11..",
                          "1111"});
    Stats a(1), b(1);
    a.solid(upright, 1);
    b.solid(lying, 1);
    EXPECT_EQ(a.rowsSmaller[1], 0);
    EXPECT_EQ(a.minFill[1], 10);
    EXPECT_EQ(a.maxFill[1], 12);
    EXPECT_EQ(a.shapes[1].meanColumnHeight, 3);
    EXPECT_EQ(a.shapes[1].stdColumnHeight, 1);
    EXPECT_EQ(a.shapes[1].maxColumnHeight, 4);
    EXPECT_EQ(a.shapes[1].meanRowWidth, 3);  // rows 1..2 (r = 1)
    EXPECT_EQ(a.shapes[1].stdRowWidth, 0);
    EXPECT_EQ(a.density[1], 10 * 1024 / 12);

    EXPECT_EQ(b.rowsSmaller[1], 1);
    EXPECT_EQ(b.minFill[1], 10);
    EXPECT_EQ(b.maxFill[1], 12);
    EXPECT_EQ(b.shapes[1].meanRowWidth, 3);
    EXPECT_EQ(b.shapes[1].stdRowWidth, 1);
    EXPECT_EQ(b.shapes[1].meanColumnHeight, 3);  // columns 1..2 (c = 1)
    EXPECT_EQ(b.shapes[1].maxRowWidth, 4);
}

TEST(LabelStatistics, LabelWithoutPixelsKeepsTheStartingBox) {
    // Label 2 was zeroed earlier without renumbering: its pixels count as
    // background now.
    Picture p = draw({"1....",
                      ".....",
                      "....3"});
    Stats s(3);
    s.solid(p, 3);
    EXPECT_EQ(s.width[2], 2 - p.W);
    EXPECT_EQ(s.height[2], 2 - p.H);
    EXPECT_EQ(s.area[2], 0);
    EXPECT_EQ(s.density[2], 0);
    EXPECT_EQ(s.minFill[2], 0);
    EXPECT_EQ(s.maxFill[2], 0);
    EXPECT_EQ(s.rowsSmaller[2], 0);
    EXPECT_EQ(s.shapes[2].meanColumnHeight, 0);
    EXPECT_EQ(s.shapes[2].stdRowWidth, 0);
    EXPECT_EQ(s.keep[2], 1);
    EXPECT_EQ(s.area[0], 13);
}

TEST(LabelStatistics, BoxLineWithoutThePixelsOfItsLabelHasExtentZero) {
    // Label 1 lost its middle column to label 2 (a painted joint).
    Picture p = draw({"121",
                      "121",
                      "...",
                      "..."});
    Stats s(2);
    s.solid(p, 2);
    EXPECT_EQ(s.width[1], 3);
    EXPECT_EQ(s.minFill[1], 4);  // columns 2 + 0 + 2
    EXPECT_EQ(s.maxFill[1], 6);  // rows 3 + 3
    EXPECT_EQ(s.rowsSmaller[1], 0);
    EXPECT_EQ(s.shapes[1].maxColumnHeight, 2);
    EXPECT_EQ(s.shapes[1].meanColumnHeight, 4 / 3);
}

TEST(LabelStatistics, NeighboursReachTheWidenedBox) {
    // Label 1 (one pixel, g = 1) widens by 2 columns and 2 rows; label 3 sits
    // just inside that, label 2 far away.
    Picture p = draw({"1.........................",
                      "..........................",
                      "..3.......................",
                      "..........................",
                      "......................2..."});
    Stats s(3);
    s.solid(p, 3);

    struct Case {
        const char* name;
        std::vector<int> keep;
        std::vector<int> expected;
    } cases[] = {
        {"all kept", {0, 1, 1, 1}, {0, 1, 0, 1}},
        // A rejected label is still a neighbour, but gets no flag itself.
        {"3 rejected", {0, 1, 1, 0}, {0, 1, 0, 0}},
        {"1 rejected", {0, 0, 1, 1}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        s.keep = c.keep;
        s.hasNeighbour.assign(4, 7);
        s.neighbour(p, 3);
        EXPECT_EQ(s.hasNeighbour, c.expected) << c.name;
    }
}

TEST(LabelStatistics, LabelWithoutPixelsIsEveryonesNeighbour) {
    Picture p = draw({"1...........",
                      "............",
                      "...........3"});
    Stats s(3);
    s.solid(p, 3);
    s.neighbour(p, 3);
    EXPECT_EQ(s.hasNeighbour[1], 1);
    EXPECT_EQ(s.hasNeighbour[3], 1);
    s.keep[2] = 0;
    s.neighbour(p, 3);
    EXPECT_EQ(s.hasNeighbour[1], 1);
    EXPECT_EQ(s.hasNeighbour[2], 0);
}

// The neighbour test as a plain search: every label tries every other one.
std::vector<int> plainNeighbours(int W, int H, int n, const std::vector<int>& minX, const std::vector<int>& minY,
                                 const std::vector<int>& maxX, const std::vector<int>& maxY,
                                 const std::vector<int>& width, const std::vector<int>& height,
                                 const std::vector<int>& keep) {
    std::vector<int> has(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i <= n; ++i) {
        if (keep[i] <= 0) continue;
        const int g = width[i] > height[i] ? width[i] : height[i];
        const int dx = (20 * g) / 10, dy = (22 * g) / 10;
        const int left = std::max(minX[i] - dx, 0), right = std::min(maxX[i] + dx, W - 1);
        const int top = std::max(minY[i] - dy, 0), bottom = std::min(maxY[i] + dy, H - 1);
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            const bool columns = (left <= maxX[j] || left <= minX[j]) && (maxX[j] <= right || minX[j] <= right);
            const bool rows = (top <= maxY[j] || top <= minY[j]) && (maxY[j] <= bottom || minY[j] <= bottom);
            if (columns && rows) {
                has[i] = 1;
                break;
            }
        }
    }
    return has;
}

// Random layouts, sparse and crowded, small and large boxes, some labels
// rejected, some without pixels (the starting box W - 1 .. 0): the counted
// neighbour test answers as the plain search for every label.
TEST(LabelStatistics, NeighbourTestMatchesPlainSearchOnRandomLayouts) {
    std::mt19937 rng(17);
    int flagged = 0, unflagged = 0;
    for (int round = 0; round < 400; ++round) {
        const int W = 20 + static_cast<int>(rng() % 400), H = 20 + static_cast<int>(rng() % 300);
        const int n = static_cast<int>(rng() % 60);
        const int maxSide = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 4 : 40));
        std::vector<int> minX(n + 1), minY(n + 1), maxX(n + 1), maxY(n + 1), width(n + 1), height(n + 1),
            keep(n + 1);
        for (int i = 0; i <= n; ++i) {
            if (i > 0 && rng() % 25 == 0) {
                minX[i] = W - 1, maxX[i] = 0, minY[i] = H - 1, maxY[i] = 0;
            } else {
                minX[i] = static_cast<int>(rng() % W);
                minY[i] = static_cast<int>(rng() % H);
                maxX[i] = std::min(W - 1, minX[i] + static_cast<int>(rng() % maxSide));
                maxY[i] = std::min(H - 1, minY[i] + static_cast<int>(rng() % maxSide));
            }
            width[i] = maxX[i] - minX[i] + 1;
            height[i] = maxY[i] - minY[i] + 1;
            keep[i] = rng() % 5 == 0 ? 0 : 1;
        }
        const std::vector<int> expected = plainNeighbours(W, H, n, minX, minY, maxX, maxY, width, height, keep);
        std::vector<int> has(n + 1, 7);
        label_area_to_parametersNeighbor(nullptr, W, H, n, minX.data(), minY.data(), maxX.data(), maxY.data(),
                                         width.data(), height.data(), keep.data(), has.data());
        ASSERT_EQ(has, expected) << "round " << round << ", " << n << " labels in " << W << " x " << H;
        for (int i = 1; i <= n; ++i) (expected[i] != 0 ? flagged : unflagged) += keep[i] > 0;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(flagged, 1000);
    EXPECT_GT(unflagged, 1000);
}

// Label i's shape measures as their definition reads, line by line over
// the box: each column's and row's extent from its first to its last pixel
// of the label (0 without one), sums and maxima of all of them, integer mean
// and truncated deviation over the middle third.
struct PlainShape {
    int minFill, maxFill, rowsSmaller;
    LabelShape shape;
};
PlainShape plainShapeOf(const std::vector<int>& labels, int W, int i, int x0, int x1, int y0, int y1) {
    auto extents = [&](bool columns) {
        std::vector<int> e;
        for (int a = columns ? x0 : y0; a <= (columns ? x1 : y1); ++a) {
            int first = -1, last = -1;
            for (int b = columns ? y0 : x0; b <= (columns ? y1 : x1); ++b) {
                const int v = columns ? labels[static_cast<size_t>(b) * W + a] : labels[static_cast<size_t>(a) * W + b];
                if (v != i) continue;
                if (first < 0) first = b;
                last = b;
            }
            e.push_back(first < 0 ? 0 : last - first + 1);
        }
        return e;
    };
    auto middle = [](const std::vector<int>& e, int& mean, int& deviation) {
        const int c = (static_cast<int>(e.size()) - 1) / 3;
        long long sum = 0, squares = 0, m = 0;
        for (size_t k = c; k + c < e.size(); ++k, ++m) {
            sum += e[k];
            squares += static_cast<long long>(e[k]) * e[k];
        }
        mean = static_cast<int>(sum / m);
        deviation = static_cast<int>(std::sqrt(static_cast<double>(squares / m - (sum / m) * (sum / m))));
    };
    const std::vector<int> cols = extents(true), rows = extents(false);
    long long colSum = 0, rowSum = 0;
    for (int e : cols) colSum += e;
    for (int e : rows) rowSum += e;
    PlainShape p{};
    p.rowsSmaller = rowSum < colSum ? 1 : 0;
    p.minFill = static_cast<int>(std::min(rowSum, colSum));
    p.maxFill = static_cast<int>(std::max(rowSum, colSum));
    p.shape.maxColumnHeight = *std::max_element(cols.begin(), cols.end());
    p.shape.maxRowWidth = *std::max_element(rows.begin(), rows.end());
    middle(cols, p.shape.meanColumnHeight, p.shape.stdColumnHeight);
    middle(rows, p.shape.meanRowWidth, p.shape.stdRowWidth);
    return p;
}

// Labels of every kind in one image: solid blocks, staircases and rings
// whose boxes are far larger than their pixels and overlap one another, and
// labels partly painted over by others (lines of the box without a pixel).
// The measures match the definition for each of them.
TEST(LabelStatistics, ShapesMatchTheirDefinitionForSparseAndSolidLabels) {
    std::mt19937 rng(41);
    int sparseSeen = 0;
    for (int round = 0; round < 400; ++round) {
        const int W = 8 + static_cast<int>(rng() % 90), H = 8 + static_cast<int>(rng() % 70);
        const int n = 1 + static_cast<int>(rng() % 25);
        std::vector<int> labels(static_cast<size_t>(W) * H, 0);
        for (int L = 1; L <= n; ++L) {
            const int x0 = static_cast<int>(rng() % W), y0 = static_cast<int>(rng() % H);
            const int len = 2 + static_cast<int>(rng() % 60);
            switch (rng() % 3) {
                case 0:  // staircase down to the right or left
                    for (int k = 0, x = x0, y = y0; k < len && x >= 0 && x < W && y < H; ++k) {
                        labels[static_cast<size_t>(y) * W + x] = L;
                        if (k % 2 == 0) x += (L % 2 != 0) ? 1 : -1;
                        else ++y;
                    }
                    break;
                case 1:  // ring
                    for (int y = y0; y < std::min(H, y0 + len / 2 + 1); ++y)
                        for (int x = x0; x < std::min(W, x0 + len); ++x)
                            if (y == y0 || x == x0 || y == std::min(H, y0 + len / 2 + 1) - 1 ||
                                x == std::min(W, x0 + len) - 1)
                                labels[static_cast<size_t>(y) * W + x] = L;
                    break;
                default:  // block
                    for (int y = y0; y < std::min(H, y0 + 1 + len % 7); ++y)
                        for (int x = x0; x < std::min(W, x0 + 1 + len % 9); ++x)
                            labels[static_cast<size_t>(y) * W + x] = L;
            }
        }
        Stats s(n);
        label_area_to_parametersSolid(labels.data(), W, H, n, s.minX.data(), s.minY.data(), s.maxX.data(),
                                      s.maxY.data(), s.width.data(), s.height.data(), s.area.data(),
                                      s.density.data(), s.minFill.data(), s.maxFill.data(), s.rowsSmaller.data(),
                                      s.shapes.data(), s.keep.data());
        for (int L = 1; L <= n; ++L) {
            if (s.area[L] == 0) continue;
            if (static_cast<long long>(s.width[L]) * s.height[L] > 8LL * s.area[L]) ++sparseSeen;
            const PlainShape p = plainShapeOf(labels, W, L, s.minX[L], s.maxX[L], s.minY[L], s.maxY[L]);
            const LabelShape& g = s.shapes[L];
            const std::vector<int> got = {s.minFill[L], s.maxFill[L], s.rowsSmaller[L], g.meanColumnHeight,
                                          g.meanRowWidth, g.maxColumnHeight, g.maxRowWidth, g.stdColumnHeight,
                                          g.stdRowWidth};
            const std::vector<int> want = {p.minFill, p.maxFill, p.rowsSmaller, p.shape.meanColumnHeight,
                                           p.shape.meanRowWidth, p.shape.maxColumnHeight, p.shape.maxRowWidth,
                                           p.shape.stdColumnHeight, p.shape.stdRowWidth};
            ASSERT_EQ(got, want) << "round " << round << " label " << L;
        }
    }
    EXPECT_GT(sparseSeen, 300);  // the labels much sparser than their boxes are well represented
}

// A million labels of one pixel each, every one alone: trying every other
// label for each takes 10^12 box tests (a quarter of an hour and more,
// beyond the test timeout); the counted test is done in about a second.
TEST(LabelStatistics, NeighbourTestOfManyIsolatedLabelsEndsInOneGo) {
    const int side = 1000, spacing = 40, W = side * spacing, H = side * spacing;
    const int n = side * side;
    std::vector<int> minX(n + 1), minY(n + 1), maxX(n + 1), maxY(n + 1), one(n + 1, 1), keep(n + 1, 1), has(n + 1, 7);
    for (int i = 1; i <= n; ++i) {
        minX[i] = maxX[i] = ((i - 1) % side) * spacing;
        minY[i] = maxY[i] = ((i - 1) / side) * spacing;
    }
    keep[0] = 0;
    minX[0] = minY[0] = maxX[0] = maxY[0] = 0;
    label_area_to_parametersNeighbor(nullptr, W, H, n, minX.data(), minY.data(), maxX.data(), maxY.data(), one.data(),
                                     one.data(), keep.data(), has.data());
    // A one-pixel box widens by 2 across and 2 down: none reaches the next.
    EXPECT_EQ(std::count(has.begin(), has.end(), 0), n + 1);
}

// Labels that earlier filters emptied keep their starting box, which widens
// to no box: each of them used to try every label. With half of 320,000
// labels empty that search would take many minutes; counted once for all of
// them, it ends at once, and answers as the plain search does (shown on a
// small layout of the same kind).
TEST(LabelStatistics, NeighbourTestOfManyLabelsWithoutPixelsEndsInOneGo) {
    for (const int side : {12, 400}) {
        const int spacing = 40, W = side * spacing, H = side * spacing;
        const int n = 2 * side * side;
        std::vector<int> minX(n + 1), minY(n + 1), maxX(n + 1), maxY(n + 1), width(n + 1), height(n + 1),
            keep(n + 1, 1), has(n + 1, 7);
        for (int i = 0; i <= n; ++i) {
            if (i % 2 == 0) {
                minX[i] = W - 1, maxX[i] = 0, minY[i] = H - 1, maxY[i] = 0;
            } else {
                const int k = i / 2;
                minX[i] = maxX[i] = (k % side) * spacing;
                minY[i] = maxY[i] = (k / side) * spacing;
            }
            width[i] = maxX[i] - minX[i] + 1;
            height[i] = maxY[i] - minY[i] + 1;
        }
        keep[0] = 0;
        label_area_to_parametersNeighbor(nullptr, W, H, n, minX.data(), minY.data(), maxX.data(), maxY.data(),
                                         width.data(), height.data(), keep.data(), has.data());
        if (side == 12) {
            EXPECT_EQ(has, plainNeighbours(W, H, n, minX, minY, maxX, maxY, width, height, keep));
        }
        // Every label with pixels meets an empty one; the empty ones, whose
        // widened box is no box, meet none.
        for (int i = 1; i <= n; ++i) ASSERT_EQ(has[i], i % 2) << "label " << i << " of " << n;
    }
}

// --- sorting ---------------------------------------------------------------

TEST(QuickSort, SortsInclusiveRangeAscending) {
    const std::vector<std::vector<int>> cases = {
        {3, 1, 2}, {5, 4, 3, 2, 1, 0}, {0, 1, 2, 3}, {7, 7, 7, 7, 7}, {2, -5, 9, 2, 0, -5, 11, 3},
        {1, 0}, {0, 30, 2, 30, 1, 4, 30}};
    for (const std::vector<int>& c : cases) {
        std::vector<int> v = c, expected = c;
        std::sort(expected.begin(), expected.end());
        quickSort(v.data(), 0, static_cast<int>(v.size()) - 1);
        EXPECT_EQ(v, expected);
    }
    std::mt19937 rng(7);
    std::vector<int> v(500);
    for (int& x : v) x = static_cast<int>(rng() % 50);
    std::vector<int> expected = v;
    std::sort(expected.begin() + 100, expected.begin() + 401);
    quickSort(v.data(), 100, 400);
    EXPECT_EQ(v, expected);
}

// A textured frame gives hundreds of thousands of labels of height 1 or 2:
// a sort that goes quadratic on equal values would not finish here (the
// middle-pivot quicksort would take hours over these 8 million).
TEST(QuickSort, ManyEqualValuesSortInOneGo) {
    std::mt19937 rng(3);
    std::vector<int> v(8000000);
    for (int& x : v) x = 1 + static_cast<int>(rng() % 2);
    std::fill(v.begin(), v.begin() + 4000000, 1);
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    quickSort(v.data(), 0, static_cast<int>(v.size()) - 1);
    EXPECT_EQ(v, expected);
}

TEST(QuickSort, EmptyRangeLeavesArrayUnchanged) {
    std::vector<int> v = {4, 3, 2, 1};
    quickSort(v.data(), 2, 2);
    quickSort(v.data(), 3, 1);
    EXPECT_EQ(v, (std::vector<int>{4, 3, 2, 1}));
}

TEST(QuickSort, PartitionPlacesTheMiddleElement) {
    std::vector<int> v = {9, 1, 8, 5, 2, 7, 3};  // pivot index (0 + 6) / 2 = 3, value 5
    const int p = partition(v.data(), 0, 6);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(v[p], 5);
    for (int k = 0; k < p; ++k) EXPECT_LT(v[k], 5);
    for (int k = p + 1; k < 7; ++k) EXPECT_GE(v[k], 5);
}

// --- the label statistics shared by the component filters ------------------

TEST(LabelStats, SizeGate) {
    struct Case {
        int W, H;
        bool third;
        int minArea;
    } cases[] = {
        {160, 120, false, 9},    // 1 x 0 < 9
        {450, 450, false, 16},   // 3 x 3 = 9: max(2, 4) x max(2, 4)
        {449, 450, false, 9},    // 2 x 3 < 9
        {1500, 300, false, 45},  // 10 x 2: 15 x 3
        {300, 450, true, 12},    // 2 x 3 = 6: max(2, 3) x max(2, 4)
        {300, 449, true, 6},     // 2 x 2 < 6
        {150, 150, true, 6},
        {100, 100, false, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterMinArea(c.W, c.H, c.third), c.minArea) << c.W << "x" << c.H << (c.third ? " third" : "");
}

// The reference size: the largest of labels 0..n is left out as a likely
// outlier unless there are at most two labels, and the third largest stands
// in for the second when it is no more than 85 % of it (integer percent).
TEST(LabelStats, ReferenceIsTheSecondLargestOrTheThirdWellBelowIt) {
    struct Case {
        std::vector<int> values;  // entries 0..n, in no order
        int reference;
    } cases[] = {
        {{7}, 7},
        {{3, 100}, 100},
        {{100, 3, 9}, 100},
        {{40, 100, 3, 50}, 40},  // 40 <= 85 % of 50: the third
        {{43, 100, 3, 50}, 50},  // 43 > 42: the second
        {{42, 3, 100, 50}, 42},  // 42 is not above (85 * 50) / 100
        {{60, 60, 100, 3}, 60},
    };
    for (const Case& c : cases) {
        const std::vector<int> before = c.values;
        const int n = static_cast<int>(c.values.size()) - 1;
        EXPECT_EQ(secondOrThirdLargest(c.values.data(), n), c.reference) << "n = " << n;
        EXPECT_EQ(c.values, before) << "the values are not sorted in place";
    }
}

TEST(LabelStats, FillsStatisticsAndRemovesRejectedWithoutRenumbering) {
    Picture p = draw({"11..22..33",
                      "11..22..33",
                      "..........",
                      "44......55"});
    LabelStats st(5);
    ASSERT_TRUE(st.ok());
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(st.hasNeighbour[i], 0);
    ASSERT_TRUE(st.fillSolid(p.labels.data(), p.W, p.H));
    EXPECT_EQ(st.area[2], 4);
    EXPECT_EQ(st.area[4], 2);
    EXPECT_EQ(st.minX[5], 8);
    EXPECT_EQ(st.minFill[1], 4);
    EXPECT_EQ(st.shapes[4].maxRowWidth, 2);
    EXPECT_EQ(st.keep[0], 0);
    st.fillNeighbour(p.labels.data(), p.W, p.H);
    EXPECT_EQ(st.hasNeighbour[1], 1);

    st.keep[2] = 0;
    st.keep[4] = 0;
    st.removeRejected(p.labels.data(), p.W, p.H);
    const Picture expected = draw({"11......33",
                                   "11......33",
                                   "..........",
                                   "........55"});
    EXPECT_EQ(p.labels, expected.labels);
}

TEST(LabelStats, BoxesAndKeepCanGoToTheCallersArrays) {
    Picture p = draw({"..1",
                      "2.1"});
    std::vector<int> minX(3), minY(3), maxX(3), maxY(3), keep(3);
    LabelStats st(2);
    ASSERT_TRUE(st.fillSolid(p.labels.data(), p.W, p.H, minX.data(), minY.data(), maxX.data(), maxY.data(),
                             keep.data()));
    EXPECT_EQ(minX, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(minY, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(maxY, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(keep, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(st.keep, keep.data());
    EXPECT_EQ(st.height[1], 2);
}

TEST(LabelStats, NegativeCountHasNoArraysEmptyImageHasOnlyEmptyLabels) {
    LabelStats negative(-1);
    EXPECT_FALSE(negative.ok());
    int labels[1] = {0};
    EXPECT_FALSE(negative.fillSolid(labels, 1, 1));
    LabelStats empty(0);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.fillSolid(labels, 0, 0));
    EXPECT_EQ(empty.area[0], 0);
    EXPECT_TRUE(empty.fillSolid(labels, 1, 1));
    EXPECT_EQ(empty.area[0], 1);
}

}  // namespace
