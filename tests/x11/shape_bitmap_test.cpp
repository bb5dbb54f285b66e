// The outline's 1-bit mask in each layout an X server may ask for: bits and bytes in either
// order, units and row padding of its sizes, rectangles clipped to the window.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "x11_shape.h"

namespace zorbelin::qt {
namespace {

struct Layout {
    const char* name;
    int unit, pad;
    bool lsbBit, lsbByte;
    std::vector<std::uint8_t> expected;
};

TEST(ShapeBitmapTest, EveryLayoutPutsEachPixelAtItsBit) {
    // A 10 x 2 window: pixels 1 to 8 of row 0, pixel 0 of row 1; a rectangle beyond the window
    // adds pixel 9 of row 1 only.
    const std::vector<ShapeRect> rects = {{1, 0, 9, 1}, {0, 1, 1, 2}, {9, 1, 40, 7}};
    const Layout layouts[] = {
        {"bytes, least significant bit first", 8, 8, true, true, {0xFE, 0x01, 0x01, 0x02}},
        {"bytes, most significant bit first", 8, 8, false, false, {0x7F, 0x80, 0x80, 0x40}},
        {"32-bit rows, low byte first",
         32,
         32,
         true,
         true,
         {0xFE, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00}},
        {"32-bit units, high byte first",
         32,
         32,
         true,
         false,
         {0x00, 0x00, 0x01, 0xFE, 0x00, 0x00, 0x02, 0x01}},
        {"16-bit units in 32-bit rows, most significant first",
         16,
         32,
         false,
         false,
         {0x7F, 0x80, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(ShapeBitmap(rects, 10, 2, l.unit, l.pad, l.lsbBit, l.lsbByte), l.expected);
    }
}

TEST(ShapeBitmapTest, CheckerboardSetsHalfTheBitsAndEmptyShapeNone) {
    std::vector<ShapeRect> board;
    for (int y = 0; y < 373; ++y)
        for (int x = y % 2; x < 392; x += 2) board.push_back({x, y, x + 1, y + 1});
    const std::vector<std::uint8_t> bits = ShapeBitmap(board, 392, 373, 32, 32, true, true);
    ASSERT_EQ(bits.size(), 13u * 4u * 373u);  // 392 bits padded to 13 units a row
    std::size_t set = 0;
    for (std::uint8_t b : bits)
        for (int i = 0; i < 8; ++i) set += (b >> i) & 1u;
    EXPECT_EQ(set, board.size());
    // Row 1 starts with a cut-away pixel, then one of the outline.
    EXPECT_EQ(bits[13 * 4] & 0x03, 0x02);

    for (std::uint8_t b : ShapeBitmap({}, 392, 373, 32, 32, true, true)) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace zorbelin::qt
