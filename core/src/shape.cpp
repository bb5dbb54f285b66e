#include "zorbelin/core/shape.h"

#include <algorithm>

namespace zorbelin::core {

std::vector<Span> ShapeSpans(const Image& frame) {
    std::vector<Span> spans;
    ScanShape(
        frame.width, frame.height, [&frame](int x, int y) { return frame.pixel(x, y); },
        [&spans](int left, int right, int row) {
            spans.push_back(Span{left, right, row});
        });
    return spans;
}

namespace {

// a - b as 32-bit two's complement, so extreme screen edges cannot overflow.
int WrapSub(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

HidePlace HidingPlace(int shapeRight, int shapeBottom, int screenLeft, int screenTop) {
    if (shapeRight <= kHideFitSize && shapeBottom <= kHideFitSize) {
        return HidePlace{kHideOffset, kHideOffset};
    }
    return HidePlace{std::min(kHideOffset, WrapSub(screenLeft, shapeRight)),
                     std::min(kHideOffset, WrapSub(screenTop, shapeBottom))};
}

}  // namespace zorbelin::core
