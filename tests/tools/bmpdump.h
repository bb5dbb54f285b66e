#pragma once
// The text form in which bmpdump (our decoder) and bmpref (the platform, under Wine) write
// pixels, so that the two can be compared line by line. One record per file:
//
//   bmp NAME
//   size W H
//   RRGGBB RRGGBB ...      H lines of W colours, top row first
//
// or, when the file gives no picture:
//
//   bmp NAME
//   error KIND DETAIL

#include <cstdint>
#include <cstdio>
#include <string>

namespace bmpdump {

inline std::string Header(const std::string& name) { return "bmp " + name + "\n"; }

inline std::string Error(const std::string& kind, const std::string& detail) {
    return "error " + kind + " " + detail + "\n";
}

// `at(x, y)` gives 0x00RRGGBB of the pixel in column x of row y, row 0 at the top.
template <typename PixelAt>
std::string Pixels(int width, int height, PixelAt&& at) {
    std::string out = "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
    out.reserve(out.size() +
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 7);
    char cell[8];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::snprintf(cell, sizeof cell, "%06x", static_cast<unsigned>(at(x, y) & 0xFFFFFFu));
            if (x) out += ' ';
            out += cell;
        }
        out += '\n';
    }
    return out;
}

}  // namespace bmpdump
