#pragma once
// The window's outline: every pixel of frame 1, below its top row, whose colour differs from the
// key colour at (1, 1).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorbelin/core/image.h"

namespace zorbelin::core {

struct Span {
    int left;   // inclusive
    int right;  // exclusive
    int row;
    bool operator==(const Span& o) const {
        return left == o.left && right == o.right && row == o.row;
    }
};

// Calls add(left, right, row) for every run, rows top to bottom, runs left to right.
// `read(x, y)` is the pixel read: the colour inside, kNoColor outside.
template <typename Read, typename Add>
void ScanShape(int width, int height, Read&& read, Add&& add) {
    const std::uint32_t key = read(1, 1);
    for (int y = 1; y < height; ++y) {
        // A run is always opened in its own row before it closes, so start never leaks from
        // the row above; a row whose first pixel is not of the key colour opens at column 0.
        int start = 0;
        std::uint32_t prev = read(0, y);
        // x runs from 1 to width inclusive; the loop stops at width instead of stepping past it
        // so that a width of INT_MAX cannot overflow.
        for (int x = 1; x <= width; ++x) {
            // Past the right edge is outside; it is not read, so that a scan cut at a window's
            // edge reads nothing of the picture beyond it.
            const std::uint32_t cur = x < width ? read(x, y) : kNoColor;
            if (prev == key && cur != key) {
                start = x;  // at x == width this opens nothing that is ever closed
            } else if (prev != key && (cur == key || x == width)) {
                add(start, x, y);
            }
            prev = cur;
            if (x == width) break;
        }
    }
}

// Only the part of the frame a window of windowWidth x windowHeight shows: a span that crosses
// the window's right edge ends there, rows below it are not read. Within the window the outline
// is the same as ScanShape's; the work is bounded by the window, not by the picture.
template <typename Read, typename Add>
void ScanShapeWithin(int width, int height, int windowWidth, int windowHeight, Read&& read,
                     Add&& add) {
    ScanShape(width < windowWidth ? width : windowWidth,
              height < windowHeight ? height : windowHeight, read, add);
}

std::vector<Span> ShapeSpans(const Image& frame);

// Counts the rectangles a region made of the spans holds once rows with the same spans that
// touch vertically are one taller rectangle (the banded form window systems take). Spans come
// in scan order: rows top to bottom, runs left to right, as ScanShape gives them.
class ShapeRectCounter {
  public:
    void Add(int left, int right, int row);
    // The count so far, the last row included.
    std::size_t Count() const;

  private:
    std::vector<Span> above_;  // the last finished row
    std::vector<Span> row_;    // the row being added
    std::size_t count_ = 0;    // rectangles of the rows before row_
    void FinishRow();
};

// Where the window hides. The outline occupies window columns [0, shapeRight) and rows
// [0, shapeBottom) (frame 1's width and height). An outline that fits within 300 x 300 pixels
// hides at the usual place (-300, -300). A larger one would leave pixels on screen there, so it
// goes further up and left, just far enough that its right and bottom edges lie at or before the
// left and top edges of the virtual screen (all monitors together):
//   left = min(-300, screenLeft - shapeRight), top = min(-300, screenTop - shapeBottom).
// The differences saturate at the int range for extreme inputs (SaturatingSub).
struct HidePlace {
    int left;
    int top;
    bool operator==(const HidePlace& o) const { return left == o.left && top == o.top; }
};
inline constexpr int kHideOffset = -300;
inline constexpr int kHideFitSize = 300;
HidePlace HidingPlace(int shapeRight, int shapeBottom, int screenLeft, int screenTop);

}  // namespace zorbelin::core
