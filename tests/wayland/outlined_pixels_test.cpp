// The picture surface's pixels: a frame drawn on the surface, opaque exactly inside the outline
// where the frame covers the surface, and fully transparent (all zero, as premultiplied alpha
// wants) everywhere else.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wl_shm_buffer.h"

namespace zorbelin::qt {
namespace {

// The pixels as rows of characters: '.' transparent, a letter for the frame's pixel it shows
// ('a' + the frame's own value), '?' anything else.
std::vector<std::string> Rows(const std::vector<std::uint32_t>& px, int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = px[static_cast<std::size_t>(y * width + x)];
            if (p == 0) {
                row += '.';
            } else if ((p >> 24) == 0xFF && (p & 0x00FFFFFFu) < 26) {
                row += static_cast<char>('a' + (p & 0xFF));
            } else {
                row += '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

struct Case {
    const char* name;
    int x, y;  // where the frame is drawn on the surface
    std::vector<OutlineRect> outline;
    std::vector<std::string> expected;
};

TEST(OutlinedPixelsTest, OpaqueInsideTheOutlineWhereTheFrameIsAndClearElsewhere) {
    // A 3 x 2 frame whose pixels are 0..5 (the frame's alpha byte, whatever it is, is not
    // kept), on a 5 x 3 surface.
    const std::vector<std::uint32_t> frame = {0x00000000u, 0x12000001u, 0x00000002u,
                                              0xFF000003u, 0x00000004u, 0x00000005u};
    const Case cases[] = {
        {"the whole frame at the origin", 0, 0, {{0, 0, 3, 2}}, {"abc..", "def..", "....."}},
        {"an outline of two bands",
         0,
         0,
         {{1, 0, 2, 1}, {0, 1, 3, 2}},
         {".b...", "def..", "....."}},
        {"an outline wider than the frame shows only the frame",
         0,
         0,
         {{0, 0, 5, 3}},
         {"abc..", "def..", "....."}},
        {"drawn at an offset", 2, 1, {{0, 0, 5, 3}}, {".....", "..abc", "..def"}},
        {"partly beyond the surface", 3, 2, {{0, 0, 5, 3}}, {".....", ".....", "...ab"}},
        {"at a negative place", -1, -1, {{0, 0, 5, 3}}, {"ef...", ".....", "....."}},
        {"rectangles beyond the surface are clipped",
         0,
         0,
         {{-4, -4, 1, 9}, {4, 0, 40, 40}},
         {"a....", "d....", "....."}},
        {"an empty outline shows nothing", 0, 0, {}, {".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> px =
            OutlinedPixels(frame.data(), 3, 2, c.x, c.y, 5, 3, c.outline);
        ASSERT_EQ(px.size(), 15u);
        EXPECT_EQ(Rows(px, 5, 3), c.expected);
    }
}

TEST(OutlinedPixelsTest, AnOpaqueBlackPixelIsNotTakenForATransparentOne) {
    const std::vector<std::uint32_t> black = {0x00000000u};
    const std::vector<std::uint32_t> px =
        OutlinedPixels(black.data(), 1, 1, 0, 0, 1, 1, {{0, 0, 1, 1}});
    EXPECT_EQ(px, std::vector<std::uint32_t>{0xFF000000u});
}

}  // namespace
}  // namespace zorbelin::qt
