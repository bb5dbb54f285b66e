#pragma once
// Windows BMP decoding: OS/2 (12-byte) and Windows (40, 52, 56, 108, 124-byte) bitmap headers;
// 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE4, RLE8 and bit-field masks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zorbelin/core/image.h"

namespace zorbelin::core {

enum class BmpError {
    None,
    InvalidPicture,  // not "BM", planes != 1, or data the picture cannot be made from
    ReadError,       // shorter than the file header, or ends inside the header, masks or colours
    TooLarge,        // a valid picture with more pixels than the caller allows; nothing allocated
};

enum class BmpCompression { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

struct BmpInfo {
    int headerSize = 0;  // 12, 40, 52, 56, 108 or 124
    int bitsPerPixel = 0;
    BmpCompression compression = BmpCompression::Rgb;
    bool topDown = false;
    int width = 0;
    int height = 0;  // always positive; topDown tells the row order
    int paletteSize = 0;
    std::uint32_t pixelOffset = 0;
};

struct BmpResult {
    BmpError error = BmpError::None;
    std::string detail;  // for a person, e.g. "RLE8 run passes the end of row 12" (rows as
                         // displayed, 0 at the top)
    BmpInfo info;
    Image image;  // empty for a file of length 0 and on error
};

// Largest picture that run-length data may describe (pixels). Uncompressed data is bounded by
// the bytes the file really holds instead.
inline constexpr std::size_t kMaxRlePixels = std::size_t{1} << 26;  // 64 Mi pixels, 256 MiB

// Decodes a whole BMP file held in memory. A file of length 0 gives an empty image, no error.
// The pixels are what the platform's DIB engine draws from the file; bmp.cpp lists the rules.
BmpResult DecodeBmp(const std::uint8_t* data, std::size_t size);
// The same, but a picture of more than maxPixels pixels gives TooLarge before any of it is
// allocated (info still tells its size). Errors the file shows first (an invalid header, rows cut
// short) are reported as without the limit.
BmpResult DecodeBmp(const std::uint8_t* data, std::size_t size, std::size_t maxPixels);

const char* BmpHeaderFormName(int headerSize);     // "OS/2 (12 bytes)", "Windows (40 bytes)" ...
const char* BmpCompressionName(BmpCompression c);  // "none", "RLE8", "RLE4", "bit fields"

}  // namespace zorbelin::core
