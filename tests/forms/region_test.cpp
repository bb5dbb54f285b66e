// The class library's region: the pixels it holds against a plain reference set, the banded
// form it promises, rows that merge, and the union.

#include "zorbelin/forms/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using zorbelin::forms::Rect;
using zorbelin::forms::Region;
using zorbelin::forms::ShapeRects;

using Pixels = std::set<std::pair<int, int>>;  // (y, x)

Pixels PixelsOf(const std::vector<Rect>& rects) {
    Pixels out;
    for (const Rect& r : rects) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) out.emplace(y, x);
        }
    }
    return out;
}

std::string Text(const ShapeRects& rects) {
    std::string out;
    for (const Rect& r : rects) {
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    }
    return out;
}

// The form a region hands to a window: non-empty rectangles by top then left; one band shares
// top and bottom, its spans neither overlap nor touch (touching ones are joined); bands do not
// overlap, and two bands that touch have different spans (else they would be one).
::testing::AssertionResult Banded(const ShapeRects& rects) {
    struct Band {
        std::size_t begin, end;
    };
    std::vector<Band> bands;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (r.left >= r.right || r.top >= r.bottom)
            return ::testing::AssertionFailure()
                   << "empty rectangle " << i << " in " << Text(rects);
        if (i > 0 && r.top == rects[i - 1].top) {
            const Rect& p = rects[i - 1];
            if (r.bottom != p.bottom || r.left <= p.right)
                return ::testing::AssertionFailure()
                       << "band broken at " << i << " in " << Text(rects);
            bands.back().end = i + 1;
        } else {
            if (i > 0 && r.top < rects[i - 1].bottom)
                return ::testing::AssertionFailure()
                       << "bands overlap at " << i << " in " << Text(rects);
            bands.push_back(Band{i, i + 1});
        }
    }
    for (std::size_t k = 1; k < bands.size(); ++k) {
        const Band& p = bands[k - 1];
        const Band& b = bands[k];
        if (rects[p.begin].bottom != rects[b.begin].top || p.end - p.begin != b.end - b.begin)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < p.end - p.begin; ++i) {
            same = same && rects[p.begin + i].left == rects[b.begin + i].left &&
                   rects[p.begin + i].right == rects[b.begin + i].right;
        }
        if (same)
            return ::testing::AssertionFailure()
                   << "bands " << k - 1 << " and " << k << " should be one in " << Text(rects);
    }
    return ::testing::AssertionSuccess();
}

// Everything a region answers, against the reference pixels.
void ExpectHolds(const Region& region, const Pixels& expected) {
    EXPECT_TRUE(Banded(region.Rects()));
    EXPECT_EQ(PixelsOf(region.Rects()), expected) << Text(region.Rects());
    EXPECT_EQ(region.Area(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(region.Empty(), expected.empty());
    Rect bounds{};
    if (!expected.empty()) {
        bounds = Rect{expected.begin()->second, expected.begin()->first,
                      expected.begin()->second + 1, expected.rbegin()->first + 1};
        for (const auto& [y, x] : expected) {
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x + 1);
        }
    }
    EXPECT_EQ(region.Bounds(), bounds);
    // Contains, pixel by pixel, over the bounds and a margin round them.
    for (int y = bounds.top - 2; y < bounds.bottom + 2; ++y) {
        for (int x = bounds.left - 2; x < bounds.right + 2; ++x)
            ASSERT_EQ(region.Contains(x, y), expected.count({y, x}) == 1) << x << "," << y;
    }
}

struct Case {
    const char* name;
    std::vector<Rect> added;  // in this order
    ShapeRects banded;        // what the region holds, exactly
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"nothing", {}, {}},
    {"empty_rectangles_add_nothing", {{3, 3, 3, 9}, {5, 1, 9, 1}, {7, 7, 2, 9}}, {}},
    {"one", {{1, 2, 5, 4}}, {{1, 2, 5, 4}}},
    {"spans_of_one_row_touching_join", {{0, 0, 2, 1}, {2, 0, 5, 1}}, {{0, 0, 5, 1}}},
    {"spans_of_one_row_apart", {{0, 0, 2, 1}, {3, 0, 5, 1}}, {{0, 0, 2, 1}, {3, 0, 5, 1}}},
    {"the_same_span_row_by_row_is_one_rectangle",
     {{2, 0, 6, 1}, {2, 1, 6, 2}, {2, 2, 6, 3}, {2, 3, 6, 4}},
     {{2, 0, 6, 4}}},
    {"two_spans_row_by_row_are_two_rectangles",
     {{0, 0, 1, 1}, {3, 0, 4, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}},
     {{0, 0, 1, 2}, {3, 0, 4, 2}}},
    {"a_change_between_rows_starts_a_band",
     {{0, 0, 4, 1}, {0, 1, 4, 2}, {0, 2, 2, 3}, {0, 3, 4, 4}},
     {{0, 0, 4, 2}, {0, 2, 2, 3}, {0, 3, 4, 4}}},
    {"a_gap_between_rows_keeps_them_apart",
     {{0, 0, 4, 1}, {0, 2, 4, 3}},
     {{0, 0, 4, 1}, {0, 2, 4, 3}}},
    // The outline of a 5 x 3 frame: five pixels in four spans.
    {"a_small_outline",
     {{0, 1, 1, 2}, {3, 1, 5, 2}, {1, 2, 2, 3}, {4, 2, 5, 3}},
     {{0, 1, 1, 2}, {3, 1, 5, 2}, {1, 2, 2, 3}, {4, 2, 5, 3}}},
    {"overlapping_rectangles",
     {{0, 0, 4, 4}, {2, 2, 6, 6}},
     {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
    {"added_bottom_up", {{0, 4, 3, 5}, {0, 2, 3, 3}, {0, 3, 3, 4}}, {{0, 2, 3, 5}}},
    {"added_right_to_left",
     {{6, 0, 8, 1}, {3, 0, 5, 1}, {0, 0, 2, 1}},
     {{0, 0, 2, 1}, {3, 0, 5, 1}, {6, 0, 8, 1}}},
    {"a_rectangle_inside_another", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
    {"a_plus_sign", {{2, 0, 3, 5}, {0, 2, 5, 3}}, {{2, 0, 3, 2}, {0, 2, 5, 3}, {2, 3, 3, 5}}},
    {"a_span_filling_a_gap", {{0, 0, 2, 1}, {4, 0, 6, 1}, {2, 0, 4, 1}}, {{0, 0, 6, 1}}},
    {"negative_coordinates", {{-5, -3, -1, -1}, {-1, -3, 2, -1}}, {{-5, -3, 2, -1}}},
    {"a_taller_band_under_a_shorter_one",
     {{0, 0, 3, 1}, {5, 1, 7, 3}, {0, 1, 3, 3}},
     {{0, 0, 3, 1}, {0, 1, 3, 3}, {5, 1, 7, 3}}},
};

class RegionCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(RegionCaseTest, HoldsThePixelsAddedInTheBandedForm) {
    const Case& c = GetParam();
    Region r;
    for (const Rect& rect : c.added) r.Add(rect);
    ExpectHolds(r, PixelsOf(c.added));
    EXPECT_EQ(r.Rects(), c.banded) << Text(r.Rects());
}

TEST_P(RegionCaseTest, TheUnionOfRegionsHoldsTheSamePixels) {
    const Case& c = GetParam();
    // Every rectangle a region of its own, united one by one, in both orders.
    Region forward, backward;
    for (const Rect& rect : c.added) forward.Unite(Region(rect));
    for (auto it = c.added.rbegin(); it != c.added.rend(); ++it) backward.Unite(Region(*it));
    ExpectHolds(forward, PixelsOf(c.added));
    EXPECT_EQ(forward.Rects(), c.banded) << Text(forward.Rects());
    EXPECT_EQ(backward, forward);
}

INSTANTIATE_TEST_SUITE_P(Sets, RegionCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// A small deterministic generator, so a failure names the seed that made it.
class Lcg {
  public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    int Next(int below) {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(below));
    }

  private:
    std::uint32_t state_;
};

TEST(RegionTest, RandomRectanglesInAnyOrderHoldExactlyTheirPixels) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Lcg rng(seed);
        std::vector<Rect> added;
        const int n = 1 + rng.Next(12);
        for (int i = 0; i < n; ++i) {
            const int left = rng.Next(16) - 4, top = rng.Next(16) - 4;
            added.push_back(Rect{left, top, left + rng.Next(8), top + rng.Next(8)});
        }
        Region byAdd, byUnite;
        for (const Rect& r : added) byAdd.Add(r);
        for (const Rect& r : added) byUnite.Unite(Region(r));
        ExpectHolds(byAdd, PixelsOf(added));
        // One set of pixels has one banded form, whichever way it was built.
        EXPECT_EQ(byAdd, byUnite) << Text(byAdd.Rects()) << " vs " << Text(byUnite.Rects());
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(RegionTest, AScanOfACheckerboardKeepsOneRectanglePerPixelAndMergesNothing) {
    // Row by row, left to right, as the outline scan adds its spans.
    Region r;
    std::vector<Rect> added;
    for (int y = 0; y < 40; ++y) {
        for (int x = y % 2; x < 40; x += 2) {
            added.push_back(Rect{x, y, x + 1, y + 1});
            r.Add(added.back());
        }
    }
    EXPECT_EQ(r.Count(), added.size());
    EXPECT_EQ(r.Rects(), added);
    ExpectHolds(r, PixelsOf(added));
}

TEST(RegionTest, ReadingTheRectanglesBetweenAddsChangesNothing) {
    // The last band is merged lazily; a read in between must not freeze it half done.
    Region read, unread;
    const std::vector<Rect> rows = {{0, 0, 4, 1}, {0, 1, 4, 2}, {0, 2, 4, 3}, {1, 3, 3, 4}};
    for (const Rect& row : rows) {
        read.Add(row);
        (void)read.Rects();
        unread.Add(row);
    }
    EXPECT_EQ(read.Rects(), (ShapeRects{{0, 0, 4, 3}, {1, 3, 3, 4}}));
    EXPECT_EQ(read, unread);
}

}  // namespace
