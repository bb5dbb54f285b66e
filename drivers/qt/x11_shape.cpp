/*
 * Cuts a window to a set of rectangles by drawing them into a 1-bit image and handing that to the
 * Shape extension. SetWindowShape reads the server's bitmap layout, has ShapeBitmap build the
 * image in client memory, sends it in bands to a temporary pixmap and sets that pixmap as the
 * window's mask. The layout matters because the bits travel just as they lie in memory.
 */
#include "x11_shape.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cstddef>

namespace zorbelin::qt {

std::vector<std::uint8_t> ShapeBitmap(const std::vector<ShapeRect>& rects, int width, int height,
                                      int unit, int pad, bool lsbBitFirst, bool lsbByteFirst) {
    // Rounds the width up to whole pads, then to bytes: 33 pixels with a pad of 32 make 64 bits,
    // so 8 bytes a row.
    const std::size_t stride =
        (static_cast<std::size_t>(width) + static_cast<std::size_t>(pad) - 1) /
        static_cast<std::size_t>(pad) * static_cast<std::size_t>(pad) / 8;
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(std::max(height, 0)), 0);
    const int unitBytes = unit / 8;
    auto set = [&](std::uint8_t* row, int x) {
        // Pixel x is bit x % unit of its unit, counted from the end the bit order names; the
        // unit's bytes are in the image byte order.
        const int inUnit = x % unit;
        // For x = 9 in a 32-bit unit, least significant first in both orders gives bit 9, thus
        // byte 1 and mask 0x02; most significant first in both gives bit 22, thus byte 1 and mask
        // 0x40.
        const int bit = lsbBitFirst ? inUnit : unit - 1 - inUnit;
        const int byte = lsbByteFirst ? bit / 8 : unitBytes - 1 - bit / 8;
        row[(x / unit) * unitBytes + byte] |= static_cast<std::uint8_t>(1u << (bit % 8));
    };
    for (const ShapeRect& r : rects) {
        // Right and bottom are exclusive. A rectangle wholly outside, or with its edges swapped,
        // leaves the loops empty, and overlapping ones just set the same bits again.
        const int left = std::max(r.left, 0), right = std::min(r.right, width);
        const int top = std::max(r.top, 0), bottom = std::min(r.bottom, height);
        for (int y = top; y < bottom; ++y) {
            std::uint8_t* row = bits.data() + static_cast<std::size_t>(y) * stride;
            for (int x = left; x < right; ++x) set(row, x);
        }
    }
    return bits;
}

bool SetWindowShape(xcb_connection_t* c, xcb_window_t window, int width, int height,
                    const std::vector<ShapeRect>& rects) {
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int unit = setup->bitmap_format_scanline_unit;
    const int pad = setup->bitmap_format_scanline_pad;
    // A pad smaller than the unit could end a row inside a unit, and ShapeBitmap would then write
    // past it.
    if (unit < 8 || pad < unit || unit % 8 != 0) return false;
    const std::vector<std::uint8_t> bits =
        ShapeBitmap(rects, width, height, unit, pad,
                    setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST,
                    setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST);
    const std::size_t stride = bits.size() / static_cast<std::size_t>(height);

    const xcb_pixmap_t mask = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, mask, window, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, mask, 0, nullptr);
    // In bands of rows that each fit in one request.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    const int band = static_cast<int>(std::max<std::size_t>(
        1, (maxBytes > 64 + stride ? maxBytes - 64 : stride) / std::max<std::size_t>(stride, 1)));
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, mask, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, 1,
                      static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows)),
                      bits.data() + static_cast<std::size_t>(top) * stride);
    }
    // With no rectangles the mask is all zeros, which leaves the window no visible area and none
    // that takes the pointer.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, mask);
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, mask);
    // The server copies the mask into the window's shape: the pixmap is no longer needed.
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, mask);
    xcb_flush(c);
    return true;
}

}  // namespace zorbelin::qt
