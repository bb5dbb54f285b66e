#pragma once
// PNG files through stb_image_write.

#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/core/image.h"

namespace zcheck {

// An opaque RGB picture from 0x00RRGGBB pixels. False, with the reason, when the file cannot
// be written.
bool WritePngRgb(const std::string& path, const zorbelin::core::Image& image, std::string& why);

// A one-channel picture of `width` x `height` grey levels, row 0 at the top.
bool WritePngGray(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& levels, std::string& why);

}  // namespace zcheck
