#pragma once
// Writes BMP files, for the sample generator and for test fixtures.

#include <cstdint>
#include <vector>

#include "zorbelin/core/image.h"

namespace zorbelin::core {

enum class BmpWriteForm {
    Rgb24,  // 40-byte header, 24 bits, bottom-up
    Rgb24TopDown,
    Pal8,  // 40-byte header, 8-bit palette, uncompressed
    Rle8,  // 40-byte header, 8-bit palette, RLE8
};

// Palette forms need at most 256 distinct colours in the image; returns an empty vector otherwise.
// The top byte of each pixel is ignored. An empty image gives an empty vector: a file of length
// 0 is what stands for a bitmap with no picture.
std::vector<std::uint8_t> EncodeBmp(const Image& image, BmpWriteForm form);

}  // namespace zorbelin::core
