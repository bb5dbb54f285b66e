/*
 * Checks how a picture is cut into horizontal spans of non-key pixels, and where a window of that
 * shape is parked off screen. The key colour is read at (1, 1), and rows from 1 down are scanned
 * for runs that differ from it, given as half-open column ranges. Hand-made grids pin the edge
 * rules, a recording scan pins the order of reads and reports, and random grids are compared with
 * an independently built pixel set. The parking tests check exact places, including the ends of
 * the int range, and then the general property over a grid of shape and screen positions.
 */
#include "zorbelin/core/shape.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorbelin::core {

// Readable failure messages.
void PrintTo(const Span& s, std::ostream* os) {
    *os << "(" << s.left << ".." << s.right << " row " << s.row << ")";
}
// GoogleTest finds these printers by argument-dependent lookup, so they must stay outside the
// anonymous namespace below; in there they would not be found and failures would fall back to the
// default output.
void PrintTo(const HidePlace& p, std::ostream* os) { *os << "(" << p.left << ", " << p.top << ")"; }

namespace {

constexpr std::uint32_t K = 0xFF00FF;  // the key colour of the hand-made grids
constexpr std::uint32_t A = 0x123456;

// Pixels are listed row by row from the top, so pixel (x, y) is entry y * width + x. A miscounted
// list fails the test here but still returns the image.
Image Grid(int width, int height, std::initializer_list<std::uint32_t> pixels) {
    Image img;
    img.width = width;
    img.height = height;
    img.pixels.assign(pixels);
    EXPECT_EQ(img.pixels.size(), static_cast<std::size_t>(width * height));
    return img;
}

// A zero width or height gives an image with no pixels, which the random test relies on.
Image Filled(int width, int height, std::uint32_t colour) {
    Image img;
    img.width = width;
    img.height = height;
    img.pixels.assign(static_cast<std::size_t>(width * height), colour);
    return img;
}

TEST(ShapeSpans, WorkedExampleGivesFourSpansInOrder) {
    // Row 0 holds colours other than the key; it must not matter.
    const Image img = Grid(5, 3,
                           {A, A, 0x000000, A, A,  //
                            A, K, K, A, A,         //
                            K, A, K, K, A});
    // With K read at (1, 1), row 1 (A K K A A) leaves columns 0 and 3 to 4, so {0, 1} and {3, 5};
    // row 2 (K A K K A) leaves columns 1 and 4. The right end is one past the last pixel.
    const std::vector<Span> expected = {{0, 1, 1}, {3, 5, 1}, {1, 2, 2}, {4, 5, 2}};
    EXPECT_EQ(ShapeSpans(img), expected);
}

TEST(ShapeSpans, ScanCallsAddInCloseOrderWithRowCoordinates) {
    const Image img = Grid(5, 3,
                           {K, K, K, K, K,  //
                            A, K, K, A, A,  //
                            K, A, K, K, A});
    std::vector<std::pair<int, int>> reads;
    std::vector<Span> added;
    // The scan gets its pixels and hands out its spans through two callbacks, so recording both
    // shows what it reads as well as what it finds.
    ScanShape(
        img.width, img.height,
        [&](int x, int y) {
            reads.emplace_back(x, y);
            return img.pixel(x, y);
        },
        [&](int left, int right, int row) {
            added.push_back({left, right, row});
        });
    EXPECT_EQ(added, (std::vector<Span>{{0, 1, 1}, {3, 5, 1}, {1, 2, 2}, {4, 5, 2}}));
    // The key comes from (1, 1); row 0 is never read otherwise, and nothing past the last
    // column: beyond it is outside without a read, as it is beyond a window's edge.
    ASSERT_FALSE(reads.empty());
    // The key has to be known before a pixel can be compared, so its read must be the first.
    EXPECT_EQ(reads.front(), std::make_pair(1, 1));
    for (const auto& [x, y] : reads) {
        EXPECT_GE(y, 1);
        EXPECT_LT(x, img.width);
    }
}

// Each grid isolates one rule; the label is printed on failure, because a list of spans alone
// would not tell which case broke.
TEST(ShapeSpans, RowRules) {
    struct Case {
        const char* what;
        Image img;
        std::vector<Span> expected;
    };
    const std::vector<Case> cases = {
        {"row with no key pixel is one span from 0 to W",
         Grid(4, 3,
              {A, A, A, A,  //
               A, K, A, A,  //
               A, A, 0x000001, A}),
         {{0, 1, 1}, {2, 4, 1}, {0, 4, 2}}},
        {"row all of the key colour gives nothing",
         Grid(3, 3,
              {A, A, A,  //
               K, K, K,  //
               K, K, K}),
         {}},
        {"row 0 never belongs to the shape",
         Grid(3, 2,
              {A, A, A,  //
               K, K, K}),
         {}},
        {"corner pixel (0,0) and row 0 have no say in the key",
         Grid(3, 2,
              {K, K, A,  //
               K, A, K}),
         {{0, 1, 1}, {2, 3, 1}}},
        {"run opening at 0 and closing at W",
         Grid(4, 2,
              {K, K, K, K,  //
               A, K, A, A}),
         {{0, 1, 1}, {2, 4, 1}}},
        {"key pixel at the right edge after a run",
         Grid(3, 2,
              {K, K, K,  //
               A, K, K}),
         {{0, 1, 1}}},
        {"single-bit difference is not cut away",
         Grid(5, 2,
              {K, K, K, K, K,  //
               K, K, K ^ 0x000100u, K, K ^ 1u}),
         {{2, 3, 1}, {4, 5, 1}}},
        {"one pixel high: no row is scanned", Grid(4, 1, {A, K, A, A}), {}},
        {"one pixel wide: column 0 from row 1 to the bottom",
         Grid(1, 4,
              {K,  //
               K,  //
               A,  //
               K}),
         {{0, 1, 1}, {0, 1, 2}, {0, 1, 3}}},
        {"one pixel wide and one high", Grid(1, 1, {K}), {}},
        {"empty frame", Image{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShapeSpans(c.img), c.expected) << c.what;
}

TEST(ShapeSpans, RandomGridsMatchThePixelSet) {
    // The fixed seed repeats the same grids on each run, so a reported iteration can be
    // reproduced.
    std::mt19937 rng(12345);
    const std::uint32_t palette[] = {K, A, 0x000000, K ^ 1u};
    for (int iter = 0; iter < 3000; ++iter) {
        // Sizes run from 0 to 6, so empty, one-column and one-row pictures come up too.
        const int w = static_cast<int>(rng() % 7);
        const int h = static_cast<int>(rng() % 7);
        Image img = Filled(w, h, 0);
        // Only the first 1 to 4 palette entries are used. With one colour the whole grid is K;
        // with four, K ^ 1 tests that a difference of a single bit counts.
        const unsigned colours = 1 + rng() % 4;
        for (auto& p : img.pixels) p = palette[rng() % colours];

        // In a one-column picture (1, 1) lies outside the pixels, so the expected set takes the
        // key from the same accessor, whatever it answers there.
        const std::uint32_t key = img.pixel(1, 1);
        std::set<std::pair<int, int>> want;
        for (int y = 1; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (img.pixel(x, y) != key) want.emplace(x, y);

        const std::vector<Span> spans = ShapeSpans(img);
        std::set<std::pair<int, int>> got;
        // The set silently drops repeated pixels; summing the span lengths separately lets an
        // overlap show as covered being larger than the set.
        std::size_t covered = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const Span& s = spans[i];
            ASSERT_LT(s.left, s.right);
            ASSERT_GE(s.left, 0);
            ASSERT_LE(s.right, w);
            ASSERT_GE(s.row, 1);
            ASSERT_LT(s.row, h);
            if (i > 0) {
                const Span& p = spans[i - 1];
                // Rows top to bottom, left to right, and two spans of a row never touch: a
                // longest run would have joined them.
                ASSERT_TRUE(p.row < s.row || (p.row == s.row && p.right < s.left))
                    << "iteration " << iter << " span " << i;
            }
            for (int x = s.left; x < s.right; ++x) got.emplace(x, s.row);
            covered += static_cast<std::size_t>(s.right - s.left);
        }
        ASSERT_EQ(covered, got.size()) << "overlap, iteration " << iter;
        ASSERT_EQ(got, want) << "iteration " << iter << " " << w << "x" << h;
    }
}

// The first four fields go to HidingPlace in this order. The shape's right and bottom are
// exclusive edges, and the screen's left and top may be negative.
struct HideCase {
    int shapeRight, shapeBottom, screenLeft, screenTop;
    HidePlace expected;
};

TEST(HidingPlace, Cases) {
    const HideCase cases[] = {
        {96, 96, 0, 0, {-300, -300}},
        {300, 300, 0, 0, {-300, -300}},
        {300, 300, -1920, -200, {-300, -300}},  // fits: the usual place stays
        {0, 0, 0, 0, {-300, -300}},
        {301, 10, 0, 0, {-301, -300}},
        {10, 301, 0, 0, {-300, -301}},
        {392, 373, 0, 0, {-392, -373}},
        {392, 373, -1920, 0, {-2312, -373}},  // a monitor left of the primary
        {392, 373, -1920, -1080, {-2312, -1453}},
        {392, 373, 0, -1080, {-392, -1453}},  // a monitor above the primary
        {1000, 200, 0, 0, {-1000, -300}},
        {INT_MAX, INT_MAX, 0, 0, {-INT_MAX, -INT_MAX}},
        // Past the int range the place stays at its far end, still off every screen.
        {400, 400, INT_MIN, INT_MIN, {INT_MIN, INT_MIN}},
        {INT_MAX, INT_MAX, -1, -1, {INT_MIN, INT_MIN}},
        {INT_MAX, 400, -2, INT_MIN + 400, {INT_MIN, INT_MIN}},
    };
    // A shape of at most 300 by 300 stays at (-300, -300). Otherwise each axis takes the smaller
    // of -300 and screen edge minus shape edge: 392 wide with a screen at -1920 gives -2312. A
    // result below INT_MIN is held there, as with -2 - INT_MAX, while -1 - INT_MAX is exactly
    // INT_MIN.
    for (const auto& c : cases) {
        const HidePlace got = HidingPlace(c.shapeRight, c.shapeBottom, c.screenLeft, c.screenTop);
        EXPECT_EQ(got, c.expected) << c.shapeRight << "x" << c.shapeBottom << " screen "
                                   << c.screenLeft << "," << c.screenTop;
    }
}

TEST(HidingPlace, LargeShapeEndsBeforeEveryScreen) {
    for (int w : {1, 150, 300, 301, 392, 1200})
        for (int h : {1, 150, 300, 301, 373, 1200})
            for (int sl : {0, -640, -1920, -3840})
                for (int st : {0, -480, -1080}) {
                    // The sizes straddle the 300 limit, and one side over it is enough: a 1 x 301
                    // shape with the screen at -1920 goes to left -1921.
                    const HidePlace p = HidingPlace(w, h, sl, st);
                    EXPECT_LE(p.left, -300);
                    EXPECT_LE(p.top, -300);
                    if (w > 300 || h > 300) {
                        EXPECT_LE(p.left + w, sl) << w << "x" << h;
                        EXPECT_LE(p.top + h, st) << w << "x" << h;
                        // Just far enough: one pixel less and it would touch the screen, unless
                        // -300 already was further.
                        EXPECT_TRUE(p.left == -300 || p.left + w == sl);
                        EXPECT_TRUE(p.top == -300 || p.top + h == st);
                    } else {
                        // A small shape keeps the usual place even when a screen reaches further
                        // left or up than -300.
                        EXPECT_EQ(p, (HidePlace{-300, -300}));
                    }
                }
}

}  // namespace
}  // namespace zorbelin::core
