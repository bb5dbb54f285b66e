// The class library's region built span by span, the way the main window's handler builds the
// window's shape: appending in scan order and uniting one span at a time must give the same
// banded rectangles as a general union, and exactly the pixels of the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zorbelin/forms/region.h"
#include "zorbelin/forms/winapi.h"

namespace {

using zorbelin::forms::Rect;
using zorbelin::forms::Region;
using zorbelin::forms::ShapeRects;
using Pixels = std::set<std::pair<int, int>>;  // (x, y)
using Picture = std::vector<std::string>;      // '#' is in the shape

struct Span {
    int left, right, row;
};

// The runs of '#' of every row, rows top to bottom, runs left to right: scan order.
std::vector<Span> SpansOf(const Picture& rows) {
    std::vector<Span> spans;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const std::string& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < static_cast<int>(row.size());) {
            if (row[static_cast<std::size_t>(x)] != '#') {
                ++x;
                continue;
            }
            int end = x;
            while (end < static_cast<int>(row.size()) && row[static_cast<std::size_t>(end)] == '#')
                ++end;
            spans.push_back(Span{x, end, y});
            x = end;
        }
    }
    return spans;
}

Pixels PixelsOf(const Picture& rows) {
    Pixels p;
    for (const Span& s : SpansOf(rows))
        for (int x = s.left; x < s.right; ++x) p.insert({x, s.row});
    return p;
}

Pixels PixelsOf(const ShapeRects& rects) {
    Pixels p;
    for (const Rect& r : rects)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) p.insert({x, y});
    return p;
}

// Empty if the rectangles are banded as a driver expects them: sorted by band, then left to
// right; one top and bottom per band; bands apart; no two rectangles of a band touching; no two
// touching bands with the same spans.
std::string BandingFault(const ShapeRects& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (r.left >= r.right || r.top >= r.bottom) return "an empty rectangle";
        if (i == 0) continue;
        const Rect& p = rects[i - 1];
        if (r.top == p.top) {
            if (r.bottom != p.bottom) return "a band of two heights";
            if (r.left <= p.right) return "touching or overlapping rectangles in a band";
        } else if (r.top < p.bottom) {
            return "bands out of order or overlapping";
        }
    }
    // Touching bands with the same spans should have been one band.
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    for (std::size_t i = 0; i < rects.size();) {
        std::size_t j = i;
        while (j < rects.size() && rects[j].top == rects[i].top) ++j;
        bands.push_back({i, j});
        i = j;
    }
    for (std::size_t b = 1; b < bands.size(); ++b) {
        const auto [a0, a1] = bands[b - 1];
        const auto [b0, b1] = bands[b];
        if (rects[a0].bottom != rects[b0].top || a1 - a0 != b1 - b0) continue;
        bool same = true;
        for (std::size_t k = 0; k < a1 - a0; ++k)
            same = same && rects[a0 + k].left == rects[b0 + k].left &&
                   rects[a0 + k].right == rects[b0 + k].right;
        if (same) return "two touching bands with the same spans";
    }
    return "";
}

Rect RowRect(const Span& s) { return Rect{s.left, s.row, s.right, s.row + 1}; }

// The three ways a shape is built: the scan appending, the handler's one-span unions in scan
// order, and one-span unions in reverse order (every one a general union).
struct Built {
    Region added, united, reversed;
};

Built Build(const Picture& rows) {
    Built b;
    const std::vector<Span> spans = SpansOf(rows);
    for (const Span& s : spans) {
        b.added.Add(RowRect(s));
        b.united.Unite(Region(RowRect(s)));
    }
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) b.reversed.Unite(Region(RowRect(*it)));
    return b;
}

void ExpectShape(const Picture& rows, const std::string& name) {
    SCOPED_TRACE(name);
    const Built b = Build(rows);
    const Pixels want = PixelsOf(rows);
    for (const Region* r : {&b.added, &b.united, &b.reversed}) {
        EXPECT_EQ(BandingFault(r->Rects()), "");
        EXPECT_EQ(PixelsOf(r->Rects()), want);
    }
    EXPECT_EQ(b.united.Rects(), b.added.Rects());
    EXPECT_EQ(b.reversed.Rects(), b.added.Rects());
}

TEST(RegionBuiltSpanBySpan, GivesThePicturesPixelsBandedTheSameWayWhateverTheOrder) {
    const std::vector<std::pair<std::string, Picture>> cases = {
        {"one pixel", {"#"}},
        {"identical rows become one band", {"..##..", "..##..", "..##.."}},
        // The second row starts like the first and goes on: uniting its first span must not
        // fold the half-built row into the band above.
        {"a row that begins like the one above", {"##....", "##..#.", "##..#."}},
        {"a row that ends like the one above", {"....#.", "##..#.", "....#."}},
        {"touching runs join across the union", {"#.#.#", "#####", "#.#.#"}},
        {"a gap of empty rows", {".##.", "....", "....", ".##."}},
        {"checkerboard", {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}},
        {"wider rows below", {"..#..", ".###.", "#####", "#####"}},
        {"empty", {"....", "...."}},
    };
    for (const auto& [name, rows] : cases) ExpectShape(rows, name);
}

TEST(RegionBuiltSpanBySpan, AgreesOnRandomShapes) {
    std::mt19937 rng(20261220);
    for (int n = 0; n < 200; ++n) {
        const int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 10);
        // Rows repeat often, as in a drawn figure, so bands merge and half rows meet full ones.
        Picture rows;
        for (int y = 0; y < h; ++y) {
            if (y > 0 && rng() % 3 == 0) {
                rows.push_back(rows.back());
                continue;
            }
            std::string row(static_cast<std::size_t>(w), '.');
            for (char& c : row) c = rng() % 2 ? '#' : '.';
            rows.push_back(row);
        }
        ExpectShape(rows, "random shape " + std::to_string(n));
    }
}

TEST(RegionBuiltSpanBySpan, UnitingARegionBelowAppendsAllOfIt) {
    Region top, bottom, whole;
    for (const Span& s : SpansOf({"#..#", "####", "...."})) top.Add(RowRect(s));
    const Picture lower = {"", "", "", "#..#", "#..#", ".##."};
    for (const Span& s : SpansOf(lower)) bottom.Add(RowRect(s));
    for (const Span& s : SpansOf({"#..#", "####", "....", "#..#", "#..#", ".##."}))
        whole.Add(RowRect(s));
    top.Unite(bottom);
    EXPECT_EQ(top.Rects(), whole.Rects());
    EXPECT_EQ(BandingFault(top.Rects()), "");
}

TEST(RegionBuiltSpanBySpan, UnitingARegionWithItselfKeepsIt) {
    Region r;
    for (const Span& s : SpansOf({"#.#", ".#."})) r.Add(RowRect(s));
    const ShapeRects before = r.Rects();
    r.Unite(r);
    EXPECT_EQ(r.Rects(), before);
}

TEST(RegionBuiltSpanBySpan, HandlerCallsLeaveNoRegionHeld) {
    namespace w = zorbelin::forms::winapi;
    const Picture rows = {"##..#.", "##..#.", ".####."};
    const std::size_t before = w::RegionsHeld();
    const w::HRGN shape = w::CreateRectRgn(0, 0, 0, 0);
    for (const Span& s : SpansOf(rows)) {
        const w::HRGN span = w::CreateRectRgn(s.left, s.row, s.right, s.row + 1);
        EXPECT_NE(w::CombineRgn(shape, shape, span, w::RGN_OR), w::RGN_ERROR);
        EXPECT_TRUE(w::DeleteObject(span));
    }
    ASSERT_NE(w::RegionOf(shape), nullptr);
    EXPECT_EQ(PixelsOf(w::RegionOf(shape)->Rects()), PixelsOf(rows));
    EXPECT_EQ(w::RegionOf(shape)->Rects(), Build(rows).added.Rects());
    EXPECT_TRUE(w::DeleteObject(shape));
    EXPECT_EQ(w::RegionsHeld(), before);
}

}  // namespace
