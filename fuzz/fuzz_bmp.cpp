// The BMP decoder on any bytes: a picture or an error, never a crash, and the pixel limit
// changes nothing but whether a picture above it is refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zorbelin/core/bmp.h"
#include "zorbelin/core/limits.h"

using namespace zorbelin::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BmpResult full = DecodeBmp(data, size, kPictureBudgetPixels);
    if (full.error == BmpError::None && size > 0) {
        const std::size_t pixels = static_cast<std::size_t>(full.image.width) *
                                   static_cast<std::size_t>(full.image.height);
        if (full.image.width <= 0 || full.image.height <= 0 || full.image.pixels.size() != pixels)
            std::abort();
        if (full.image.width != full.info.width || full.image.height != full.info.height)
            std::abort();
        for (const std::uint32_t p : full.image.pixels) {
            if (p > 0xFFFFFFu) std::abort();  // colours never use the top byte
        }
        // One pixel less than the picture holds is refused, before anything is decoded.
        const BmpResult tight = DecodeBmp(data, size, pixels - 1);
        if (tight.error != BmpError::TooLarge || !tight.image.pixels.empty()) std::abort();
    }
    if (full.error != BmpError::None && !full.image.pixels.empty()) std::abort();
    return 0;
}
