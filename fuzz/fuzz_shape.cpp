// The outline scan on any small picture: well-formed spans in scan order, the scan within a
// window is the whole scan cut at its edges, and the rectangle count is the banded region's.
//
// Input: width, height, window width, window height (one byte each), then one byte a pixel
// choosing among four colours (missing pixels are colour 0).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zorbelin/core/shape.h"
#include "zorbelin/forms/region.h"

using namespace zorbelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    core::Image img;
    img.width = data[0] % 64;
    img.height = data[1] % 64;
    const int windowWidth = data[2] % 70;
    const int windowHeight = data[3] % 70;
    static const std::uint32_t kColours[4] = {0xFF00FF, 0x000000, 0x123456, 0xFFFFFF};
    img.pixels.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        img.pixels[i] = kColours[4 + i < size ? data[4 + i] % 4 : 0];
    }

    const std::vector<core::Span> spans = core::ShapeSpans(img);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const core::Span& s = spans[i];
        if (s.left < 0 || s.left >= s.right || s.right > img.width) std::abort();
        if (s.row < 1 || s.row >= img.height) std::abort();
        if (i > 0 && (spans[i - 1].row > s.row ||
                      (spans[i - 1].row == s.row && spans[i - 1].right >= s.left)))
            std::abort();
    }

    std::vector<core::Span> expected;
    for (const core::Span& s : spans) {
        if (s.row < windowHeight && s.left < windowWidth)
            expected.push_back(core::Span{s.left, std::min(s.right, windowWidth), s.row});
    }
    std::vector<core::Span> within;
    core::ShapeRectCounter counter;
    forms::Region region;
    core::ScanShapeWithin(
        img.width, img.height, windowWidth, windowHeight,
        [&img](int x, int y) { return img.pixel(x, y); },
        [&](int left, int right, int row) {
            within.push_back(core::Span{left, right, row});
            counter.Add(left, right, row);
            region.Add(forms::Rect{left, row, right, row + 1});
        });
    if (within != expected) std::abort();
    if (counter.Count() != region.Count()) std::abort();
    return 0;
}
