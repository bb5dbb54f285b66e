/*
 * Turns an image of 32-bit pixels into the bytes of a BMP file in memory, either as 24-bit rows or
 * as 8-bit palette indices, plain or run-length encoded. EncodeBmp drives the work: it appends
 * headers with zeros for the sizes not yet known, then any palette, then the rows, all to one
 * vector, and Finish fills in the zeros last. The headers must come first in that vector, because
 * the patch positions count from its start. An empty result means the picture could not be written
 * in the form asked for.
 */
#include "zorbelin/core/bmp_writer.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zorbelin::core {
namespace {

// Dropping the top byte makes pixels that differ only there count as one palette colour.
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// Low byte first, as BMP wants: 0x1234 becomes 34 12. Bits above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

// Overwrites bytes that already exist, in the same order as Put32, so at + 4 must not pass the end
// of out.
void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
    }
}

// File header and 40-byte bitmap header; sizes and offsets are patched once known.
void PutHeaders(std::vector<std::uint8_t>& out, int width, int height, std::uint32_t bits,
                std::uint32_t compression, std::uint32_t colors) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, 0);  // file size
    Put32(out, 0);  // reserved
    Put32(out, 0);  // pixel offset
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));  // two's complement when top-down
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, compression);
    Put32(out, 0);     // image size
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, colors);
    Put32(out, 0);
}

// Call this after the last row, since both sizes come from out.size(). Positions 2, 10 and 34 are
// the zeros PutHeaders left, so a change to its field order or widths must be matched here.
void Finish(std::vector<std::uint8_t>& out, std::size_t pixelOffset) {
    Patch32(out, 2, static_cast<std::uint32_t>(out.size()));
    Patch32(out, 10, static_cast<std::uint32_t>(pixelOffset));
    Patch32(out, 34, static_cast<std::uint32_t>(out.size() - pixelOffset));
}

std::uint32_t At(const Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(x)] &
           kRgbMask;
}

// Colours in order of first appearance, and each pixel's index; false past 256 colours.
bool BuildPalette(const Image& image, std::vector<std::uint32_t>& palette,
                  std::vector<std::uint8_t>& indices) {
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    indices.reserve(image.pixels.size());
    for (std::uint32_t pixel : image.pixels) {
        const std::uint32_t color = pixel & kRgbMask;
        auto it = seen.find(color);
        if (it == seen.end()) {
            // Tested before the insert, so the 256th colour still gets index 255 and every index
            // fits in a byte.
            if (palette.size() == 256) return false;
            it = seen.emplace(color, static_cast<std::uint8_t>(palette.size())).first;
            palette.push_back(color);
        }
        indices.push_back(it->second);
    }
    return true;
}

// Encodes one row without its end marker, which the caller adds. The indices 5 5 5 7 8 9 become 03
// 05, then 00 03 07 08 09 00, where the last 00 only evens out the literal run.
void EncodeRle8Row(const std::uint8_t* row, std::size_t width, std::vector<std::uint8_t>& out) {
    std::size_t x = 0;
    while (x < width) {
        std::size_t run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Gather pixels up to the next pair of equal ones; literal runs need at least 3.
        std::size_t end = x + 1;
        while (end < width && end - x < 255 && !(end + 1 < width && row[end] == row[end + 1])) {
            ++end;
        }
        const std::size_t count = end - x;
        // After a 0 byte, the values 0, 1 and 2 are escape codes in this format, so one or two
        // pixels are written as runs of length 1 instead.
        if (count < 3) {
            for (std::size_t k = 0; k < count; ++k) {
                out.push_back(1);
                out.push_back(row[x + k]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(count));
            out.insert(out.end(), row + x, row + end);
            if (count % 2 != 0) out.push_back(0);
        }
        x = end;
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const Image& image, BmpWriteForm form) {
    std::vector<std::uint8_t> out;
    // A file of length 0 is what stands for a bitmap with no picture.
    if (image.empty() || image.pixels.size() != static_cast<std::size_t>(image.width) *
                                                    static_cast<std::size_t>(image.height)) {
        return out;
    }
    const std::size_t width = static_cast<std::size_t>(image.width);

    if (form == BmpWriteForm::Rgb24 || form == BmpWriteForm::Rgb24TopDown) {
        const bool topDown = form == BmpWriteForm::Rgb24TopDown;
        PutHeaders(out, image.width, topDown ? -image.height : image.height, 24, 0, 0);
        const std::size_t offset = out.size();
        // Rows fill whole groups of 4 bytes. Width 3 gives 9 bytes and 3 of padding; the outer
        // remainder turns 4 into 0 when the row already fits.
        const std::size_t pad = (4 - (width * 3) % 4) % 4;
        for (int r = 0; r < image.height; ++r) {
            const int y = topDown ? r : image.height - 1 - r;
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t c = At(image, x, y);
                out.push_back(static_cast<std::uint8_t>(c & 0xFFu));
                out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFFu));
                out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFFu));
            }
            out.insert(out.end(), pad, 0);
        }
        Finish(out, offset);
        return out;
    }

    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
    if (!BuildPalette(image, palette, indices)) return {};
    const bool rle = form == BmpWriteForm::Rle8;
    PutHeaders(out, image.width, image.height, 8, rle ? 1u : 0u,
               static_cast<std::uint32_t>(palette.size()));
    for (std::uint32_t c : palette) Put32(out, c);  // blue, green, red, 0
    // Taken after the palette, so two colours give 54 + 2 * 4 = 62.
    const std::size_t offset = out.size();
    for (int r = 0; r < image.height; ++r) {
        const int y = image.height - 1 - r;
        const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
        if (rle) {
            EncodeRle8Row(row, width, out);
            out.push_back(0);
            out.push_back(r + 1 == image.height ? 1 : 0);  // end of row, or of the picture
        } else {
            out.insert(out.end(), row, row + width);
            out.insert(out.end(), (4 - width % 4) % 4, 0);
        }
    }
    Finish(out, offset);
    return out;
}

}  // namespace zorbelin::core
