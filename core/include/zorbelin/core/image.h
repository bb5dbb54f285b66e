#pragma once
// A decoded picture: rows top-down, each pixel 0x00RRGGBB.

#include <cstdint>
#include <vector>

namespace zorbelin::core {

// What a pixel read outside a picture gives; no colour equals it (the top byte of a colour is 0).
inline constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height, row 0 is the top row as displayed

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return kNoColor;
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

}  // namespace zorbelin::core
