#pragma once
// A window's outline on X, given as a 1-bit mask: one request takes any outline, however many
// rectangles it has (a request of rectangles holds at most about 32,765, and past that the
// server keeps an empty outline without a word).

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace zorbelin::qt {

struct ShapeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The mask of a width x height window laid out as the server's bitmaps are: rows padded to
// `pad` bits, in units of `unit` bits, with the bit and byte orders given (true: least
// significant first). Rectangles are clipped to the window.
std::vector<std::uint8_t> ShapeBitmap(const std::vector<ShapeRect>& rects, int width, int height,
                                      int unit, int pad, bool lsbBitFirst, bool lsbByteFirst);

// Sets the window's bounding and input shapes to the rectangles, exactly. False when the
// window is larger than a pixmap can be.
bool SetWindowShape(xcb_connection_t* c, xcb_window_t window, int width, int height,
                    const std::vector<ShapeRect>& rects);

}  // namespace zorbelin::qt
