#pragma once
// A tiny 5 x 7 pixel font for the labels of the preview: digits, lower-case letters and a few
// signs. Any other character shows as a hollow box.

#include <cstdint>
#include <string>

#include "zorbelin/core/image.h"

namespace zcheck {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // one column of space between letters

int TextWidth(const std::string& text, int scale);

// Draws `text` with its top-left corner at (x, y), each font pixel a `scale` x `scale` block;
// pixels outside the picture are left out.
void DrawText(zorbelin::core::Image& canvas, int x, int y, const std::string& text, int scale,
              std::uint32_t color);

}  // namespace zcheck
