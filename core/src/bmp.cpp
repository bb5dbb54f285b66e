// Windows BMP decoding that gives, pixel for pixel, what the platform's DIB engine draws when
// the file's own header and bits are passed to StretchDIBits on a 32-bit surface. The rules
// below that go beyond the published format were measured against Wine's DIB engine:
//
// - Colour tables: a depth of 8 bits or less reads biClrUsed entries (all 2^depth when 0, at most
//   2^depth); an index past the table draws black. The 12-byte form always has 2^depth 3-byte
//   entries. Deeper pictures carry no table that is read.
// - Bit fields: each mask's lowest run of set bits is the channel; its top 8 bits are kept and
//   a shorter channel is widened by repeating its bits once (5 bits abcde give abcdeabc, 2 bits
//   ab give abab0000). A zero mask gives 0. Without masks, 16 bits are 5-5-5 and 32 bits 8-8-8.
// - Run-length data is biSizeImage bytes long, and a size of 0 is refused; pixels the runs do
//   not reach stay black, as the engine leaves them untouched on a fresh surface. An end of row
//   or a move past the top row ends the picture. Data that stops without an end marker loses
//   the pixels written since the last marker, as in the engine, which only draws spans that a
//   marker has closed.
//
// This decoder is stricter than the engine in a few places. Where the engine quietly clips, a
// run or a delta that passes the right edge of its row makes the picture invalid. Uncompressed
// rows that the file does not hold in full are a read error rather than garbage, and so is
// run-length data cut short by the end of the file. The plane count must be exactly 1 (the
// engine takes any but 0), and the header sizes are the six known ones (the engine takes any
// size from 40 up as the 40-byte form).

#include "zorbelin/core/bmp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace zorbelin::core {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kMaskBytes = 12;  // red, green and blue masks right after the first 40 bytes

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    std::uint8_t u8(std::size_t at) const { return data_[at]; }
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
    }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(data_[at]) |
               (static_cast<std::uint32_t>(data_[at + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[at + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[at + 3]) << 24);
    }
    std::int32_t s32(std::size_t at) const {
        const std::uint32_t v = u32(at);
        return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                                : static_cast<std::int32_t>(static_cast<std::int64_t>(v) -
                                                            (std::int64_t{1} << 32));
    }
    const std::uint8_t* at(std::size_t offset) const { return data_ + offset; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

std::string Num(std::uint64_t v) { return std::to_string(v); }
std::string Num(std::int64_t v) { return std::to_string(v); }
std::string Num(int v) { return std::to_string(v); }

// One colour channel of a bit-field pixel.
struct Channel {
    int shift = 0;
    int length = 0;

    static Channel FromMask(std::uint32_t mask) {
        Channel c;
        if (mask == 0) return c;
        while ((mask & 1u) == 0) {
            mask >>= 1;
            ++c.shift;
        }
        while ((mask & 1u) != 0) {
            mask >>= 1;
            ++c.length;
        }
        return c;
    }

    std::uint32_t Expand(std::uint32_t pixel) const {
        if (length == 0) return 0;
        // Line the channel's top bit up with bit 7, keep at most 8 bits, then repeat them once.
        const int down = shift + length - 8;
        std::uint32_t v = down >= 0 ? pixel >> down : pixel << (-down);
        const int kept = std::min(length, 8);
        v &= (0xFFu << (8 - kept)) & 0xFFu;
        if (length < 8) v |= v >> length;
        return v;
    }
};

struct BitFields {
    Channel red, green, blue;

    std::uint32_t Color(std::uint32_t pixel) const {
        return (red.Expand(pixel) << 16) | (green.Expand(pixel) << 8) | blue.Expand(pixel);
    }
};

const char* CompressionWord(std::uint32_t compression) {
    switch (compression) {
        case 0:
            return "none";
        case 1:
            return "RLE8";
        case 2:
            return "RLE4";
        case 3:
            return "bit fields";
        case 4:
            return "JPEG";
        case 5:
            return "PNG";
        case 6:
            return "alpha bit fields";
        default:
            return nullptr;
    }
}

class Decoder {
  public:
    Decoder(const std::uint8_t* data, std::size_t size, std::size_t maxPixels)
        : in_(data, size), maxPixels_(maxPixels) {}

    BmpResult Run() {
        if (in_.size() == 0) return std::move(result_);  // a bitmap with no picture
        if (!ReadHeaders() || !ReadMasks() || !ReadColorTable() || !LocatePixels()) {
            return Finish();
        }
        if (info().compression == BmpCompression::Rle8 ||
            info().compression == BmpCompression::Rle4) {
            DecodeRunLength();
        } else {
            DecodeRows();
        }
        return Finish();
    }

  private:
    BmpInfo& info() { return result_.info; }

    bool Fail(BmpError error, std::string detail) {
        result_.error = error;
        result_.detail = std::move(detail);
        return false;
    }

    BmpResult Finish() {
        if (result_.error != BmpError::None) result_.image = Image{};
        return std::move(result_);
    }

    bool ReadHeaders() {
        if (in_.size() < kFileHeaderSize) {
            return Fail(BmpError::ReadError, "the file is " + Num(std::uint64_t{in_.size()}) +
                                                 " bytes long, shorter than the 14-byte file "
                                                 "header");
        }
        if (in_.u8(0) != 'B' || in_.u8(1) != 'M') {
            return Fail(BmpError::InvalidPicture,
                        "the file does not begin with \"BM\", so it is no Windows bitmap");
        }
        fileOffBits_ = in_.u32(10);
        if (!in_.holds(kFileHeaderSize, 4)) {
            return Fail(BmpError::ReadError, "the file ends inside the size of the bitmap header");
        }
        const std::uint32_t headerSize = in_.u32(kFileHeaderSize);
        switch (headerSize) {
            case 12:
            case 40:
            case 52:
            case 56:
            case 108:
            case 124:
                break;
            default:
                return Fail(BmpError::InvalidPicture,
                            "the bitmap header is " + Num(std::uint64_t{headerSize}) +
                                " bytes long; only 12, 40, 52, 56, 108 and 124 are known");
        }
        info().headerSize = static_cast<int>(headerSize);
        if (!in_.holds(kFileHeaderSize, headerSize)) {
            return Fail(BmpError::ReadError, std::string("the file ends inside the ") +
                                                 BmpHeaderFormName(info().headerSize) +
                                                 " bitmap header");
        }

        const std::size_t h = kFileHeaderSize;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::uint32_t planes = 0;
        std::uint32_t compression = 0;
        if (headerSize == 12) {
            core_ = true;
            width = in_.u16(h + 4);
            height = in_.u16(h + 6);
            planes = in_.u16(h + 8);
            bitCount_ = in_.u16(h + 10);
        } else {
            width = in_.s32(h + 4);
            height = in_.s32(h + 8);
            planes = in_.u16(h + 12);
            bitCount_ = in_.u16(h + 14);
            compression = in_.u32(h + 16);
            sizeImage_ = in_.u32(h + 20);
            colorsUsed_ = in_.u32(h + 32);
        }

        if (planes != 1) {
            return Fail(BmpError::InvalidPicture, "the bitmap header gives " +
                                                      Num(std::uint64_t{planes}) +
                                                      " colour planes; a bitmap has exactly 1");
        }
        switch (bitCount_) {
            case 1:
            case 4:
            case 8:
            case 16:
            case 24:
            case 32:
                break;
            default:
                return Fail(BmpError::InvalidPicture,
                            Num(std::uint64_t{bitCount_}) +
                                " bits per pixel is no depth of a Windows bitmap (1, 4, 8, 16, "
                                "24 or 32)");
        }
        info().bitsPerPixel = static_cast<int>(bitCount_);

        const char* word = CompressionWord(compression);
        if (word == nullptr) {
            return Fail(BmpError::InvalidPicture,
                        "compression " + Num(std::uint64_t{compression}) + " is unknown");
        }
        const bool fits = (compression == 0) || (compression == 1 && bitCount_ == 8) ||
                          (compression == 2 && bitCount_ == 4) ||
                          (compression == 3 && (bitCount_ == 16 || bitCount_ == 32));
        if (!fits) {
            if (compression >= 4) {
                return Fail(BmpError::InvalidPicture, std::string("pixels compressed as ") + word +
                                                          " cannot be drawn as a bitmap");
            }
            return Fail(BmpError::InvalidPicture,
                        std::string("compression \"") + word + "\" does not go with " +
                            Num(std::uint64_t{bitCount_}) + " bits per pixel");
        }
        info().compression = static_cast<BmpCompression>(compression);
        const bool runLength = compression == 1 || compression == 2;

        if (width <= 0) {
            return Fail(BmpError::InvalidPicture,
                        "the width is " + Num(width) + "; it must be at least 1");
        }
        if (height == 0) {
            return Fail(BmpError::InvalidPicture, "the height is 0; it must not be");
        }
        const bool topDown = height < 0;
        if (topDown) height = -height;
        if (height > std::numeric_limits<std::int32_t>::max()) {
            return Fail(BmpError::InvalidPicture,
                        "the height " + Num(-height) + " is out of range");
        }
        if (runLength && topDown) {
            return Fail(BmpError::InvalidPicture,
                        "run-length pictures are always stored bottom-up, but the height is " +
                            Num(-height));
        }
        info().width = static_cast<int>(width);
        info().height = static_cast<int>(height);
        info().topDown = topDown;

        const std::uint64_t pixels =
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (runLength) {
            if (pixels > kMaxRlePixels) {
                return Fail(BmpError::InvalidPicture,
                            "a run-length picture of " + Num(width) + " x " + Num(height) +
                                " pixels is larger than the " + Num(std::uint64_t{kMaxRlePixels}) +
                                " pixels this program decodes");
            }
            if (sizeImage_ == 0) {
                return Fail(BmpError::InvalidPicture,
                            "the bitmap header gives no size for the run-length data");
            }
        } else {
            stride_ = (static_cast<std::uint64_t>(width) * bitCount_ + 31) / 32 * 4;
            if (stride_ * static_cast<std::uint64_t>(height) > 0xFFFFFFFFu) {
                return Fail(BmpError::InvalidPicture, Num(width) + " x " + Num(height) +
                                                          " pixels at " +
                                                          Num(std::uint64_t{bitCount_}) +
                                                          " bits need more than 4 GiB of rows");
            }
        }
        return true;
    }

    bool ReadMasks() {
        if (bitCount_ != 16 && bitCount_ != 32) return true;
        std::uint32_t masks[3] = {0x7C00u, 0x03E0u, 0x001Fu};
        if (bitCount_ == 32) {
            masks[0] = 0xFF0000u;
            masks[1] = 0x00FF00u;
            masks[2] = 0x0000FFu;
        }
        if (info().compression == BmpCompression::BitFields) {
            const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
            if (!in_.holds(at, kMaskBytes)) {
                return Fail(BmpError::ReadError,
                            "the file ends inside the colour masks after the bitmap header");
            }
            for (int i = 0; i < 3; ++i) masks[i] = in_.u32(at + 4 * static_cast<std::size_t>(i));
        }
        fields_.red = Channel::FromMask(masks[0]);
        fields_.green = Channel::FromMask(masks[1]);
        fields_.blue = Channel::FromMask(masks[2]);
        return true;
    }

    bool ReadColorTable() {
        std::uint64_t start = kFileHeaderSize + static_cast<std::uint64_t>(info().headerSize);
        if (info().compression == BmpCompression::BitFields) {
            start = std::max<std::uint64_t>(start, kFileHeaderSize + kInfoHeaderSize + kMaskBytes);
        }
        if (bitCount_ > 8) {
            // Deeper pictures may carry a table for palette devices; it is never drawn with.
            if (!core_)
                tableEnd_ = start + std::min<std::uint64_t>(colorsUsed_, 256) * 4;
            else
                tableEnd_ = start;
            return true;
        }
        const std::uint32_t most = 1u << bitCount_;
        std::uint32_t entries = most;
        if (!core_ && colorsUsed_ != 0) entries = std::min(colorsUsed_, most);
        const std::uint64_t entrySize = core_ ? 3 : 4;
        if (!in_.holds(start, entries * entrySize)) {
            return Fail(BmpError::ReadError, "the file ends inside the colour table of " +
                                                 Num(std::uint64_t{entries}) + " colours");
        }
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::size_t at = static_cast<std::size_t>(start + i * entrySize);
            palette_[i] = (static_cast<std::uint32_t>(in_.u8(at + 2)) << 16) |
                          (static_cast<std::uint32_t>(in_.u8(at + 1)) << 8) | in_.u8(at);
        }
        info().paletteSize = static_cast<int>(entries);
        tableEnd_ = start + entries * entrySize;
        return true;
    }

    bool LocatePixels() {
        const std::uint64_t headersEnd =
            kFileHeaderSize + static_cast<std::uint64_t>(info().headerSize);
        if (fileOffBits_ == 0) {
            // Some writers leave the offset 0; the pixels then follow the colour table.
            pixelOffset_ = tableEnd_;
        } else if (fileOffBits_ < headersEnd) {
            return Fail(BmpError::InvalidPicture,
                        "the pixel data offset " + Num(std::uint64_t{fileOffBits_}) +
                            " points inside the bitmap header, which ends at byte " +
                            Num(headersEnd));
        } else {
            pixelOffset_ = fileOffBits_;
        }
        info().pixelOffset = static_cast<std::uint32_t>(pixelOffset_);
        if (pixelOffset_ > in_.size()) {
            return Fail(BmpError::ReadError, "the pixel data offset " + Num(pixelOffset_) +
                                                 " lies past the end of the file (" +
                                                 Num(std::uint64_t{in_.size()}) + " bytes)");
        }
        return true;
    }

    // False, with TooLarge, when the picture holds more pixels than the caller allows.
    bool Allocate() {
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(info().width) * static_cast<std::uint64_t>(info().height);
        if (pixels > maxPixels_) {
            return Fail(BmpError::TooLarge, Num(info().width) + " x " + Num(info().height) +
                                                " pixels are more than the " +
                                                Num(std::uint64_t{maxPixels_}) + " allowed");
        }
        Image& image = result_.image;
        image.width = info().width;
        image.height = info().height;
        image.pixels.assign(
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0u);
        return true;
    }

    // Displayed row (0 at the top) of the n-th row stored in the file.
    int DisplayRow(std::uint64_t stored) const {
        const int n = static_cast<int>(stored);
        return result_.info.topDown ? n : result_.info.height - 1 - n;
    }

    void DecodeRows() {
        const std::uint64_t width = static_cast<std::uint64_t>(info().width);
        const std::uint64_t height = static_cast<std::uint64_t>(info().height);
        // The last row need not carry its padding.
        const std::uint64_t lastRow = (width * bitCount_ + 7) / 8;
        const std::uint64_t need = (height - 1) * stride_ + lastRow;
        const std::uint64_t have = in_.size() - pixelOffset_;
        if (have < need) {
            const std::uint64_t whole = have / stride_;
            Fail(BmpError::ReadError, "the file ends inside the pixel rows: it holds " +
                                          Num(whole) + " of " + Num(height) + " rows of " +
                                          Num(stride_) + " bytes");
            return;
        }
        if (!Allocate()) return;
        std::uint32_t* out = result_.image.pixels.data();
        const std::size_t w = static_cast<std::size_t>(width);
        for (std::uint64_t r = 0; r < height; ++r) {
            const std::uint8_t* row = in_.at(static_cast<std::size_t>(pixelOffset_ + r * stride_));
            std::uint32_t* dst = out + static_cast<std::size_t>(DisplayRow(r)) * w;
            DecodeRow(row, dst, w);
        }
    }

    void DecodeRow(const std::uint8_t* row, std::uint32_t* dst, std::size_t w) const {
        switch (bitCount_) {
            case 1:
                for (std::size_t x = 0; x < w; ++x) {
                    dst[x] = palette_[(row[x / 8] >> (7 - x % 8)) & 1u];
                }
                break;
            case 4:
                for (std::size_t x = 0; x < w; ++x) {
                    const std::uint8_t b = row[x / 2];
                    dst[x] = palette_[(x % 2 == 0) ? (b >> 4) : (b & 0x0Fu)];
                }
                break;
            case 8:
                for (std::size_t x = 0; x < w; ++x) dst[x] = palette_[row[x]];
                break;
            case 16:
                for (std::size_t x = 0; x < w; ++x) {
                    const std::uint32_t v =
                        static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
                    dst[x] = fields_.Color(v);
                }
                break;
            case 24:
                for (std::size_t x = 0; x < w; ++x) {
                    const std::uint8_t* p = row + 3 * x;
                    dst[x] = (static_cast<std::uint32_t>(p[2]) << 16) |
                             (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
                }
                break;
            case 32:
                for (std::size_t x = 0; x < w; ++x) {
                    const std::uint8_t* p = row + 4 * x;
                    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) |
                                            (static_cast<std::uint32_t>(p[1]) << 8) |
                                            (static_cast<std::uint32_t>(p[2]) << 16) |
                                            (static_cast<std::uint32_t>(p[3]) << 24);
                    dst[x] = fields_.Color(v);
                }
                break;
            default:
                break;
        }
    }

    void DecodeRunLength() {
        const bool four = bitCount_ == 4;
        const char* name = four ? "RLE4" : "RLE8";
        const std::uint64_t available = in_.size() - pixelOffset_;
        const bool cut = available < sizeImage_;  // the file ends before the data it announces
        const std::size_t limit =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeImage_, available));
        const std::uint8_t* data = in_.at(static_cast<std::size_t>(pixelOffset_));
        const int width = info().width;
        const int height = info().height;
        if (!Allocate()) return;
        std::uint32_t* out = result_.image.pixels.data();

        int x = 0;
        int stored = 0;     // rows from the bottom
        int spanStart = 0;  // pixels from here to x on this row are not closed by a marker yet
        std::size_t i = 0;

        auto rowText = [&] { return Num(height - 1 - stored); };
        auto ranOut = [&]() {
            if (cut) {
                Fail(BmpError::ReadError, std::string("the file ends inside the ") + name +
                                              " data, in row " + rowText());
                return;
            }
            // The declared data stops without a marker: the open span is not drawn.
            std::uint32_t* row = out + static_cast<std::size_t>(height - 1 - stored) *
                                           static_cast<std::size_t>(width);
            std::fill(row + spanStart, row + x, 0u);
        };
        auto put = [&](int count, auto&& index) {
            std::uint32_t* row = out + static_cast<std::size_t>(height - 1 - stored) *
                                           static_cast<std::size_t>(width);
            for (int k = 0; k < count; ++k) row[x + k] = palette_[index(k)];
            x += count;
        };

        while (true) {
            if (limit - i < 2) {
                ranOut();
                return;
            }
            const int count = data[i];
            const std::uint8_t value = data[i + 1];
            i += 2;
            if (count != 0) {
                if (count > width - x) {
                    Fail(BmpError::InvalidPicture, std::string(name) + " run of " + Num(count) +
                                                       " pixels at column " + Num(x) +
                                                       " passes the end of row " + rowText() +
                                                       " (width " + Num(width) + ")");
                    return;
                }
                if (four) {
                    put(count, [&](int k) { return (k % 2 == 0) ? value >> 4 : value & 0x0F; });
                } else {
                    put(count, [&](int) { return value; });
                }
                continue;
            }
            if (value == 0) {  // end of row
                x = spanStart = 0;
                if (++stored >= height) return;
                continue;
            }
            if (value == 1) return;  // end of picture
            if (value == 2) {        // move right and up
                spanStart = x;       // the engine closes the span before it reads the move
                if (limit - i < 2) {
                    ranOut();
                    return;
                }
                const int dx = data[i];
                const int dy = data[i + 1];
                i += 2;
                if (dx > width - x) {
                    Fail(BmpError::InvalidPicture,
                         std::string(name) + " delta of " + Num(dx) + " from column " + Num(x) +
                             " passes the end of row " + rowText() + " (width " + Num(width) + ")");
                    return;
                }
                x += dx;
                spanStart = x;
                stored += dy;
                if (stored >= height) return;
                continue;
            }
            // A literal run of `value` pixels, padded to a whole number of 16-bit words.
            const int literal = value;
            const std::size_t bytes = four ? (static_cast<std::size_t>(literal) + 1) / 2
                                           : static_cast<std::size_t>(literal);
            if (bytes > limit - i) {
                ranOut();
                return;
            }
            if (literal > width - x) {
                Fail(BmpError::InvalidPicture, std::string(name) + " literal run of " +
                                                   Num(literal) + " pixels at column " + Num(x) +
                                                   " passes the end of row " + rowText() +
                                                   " (width " + Num(width) + ")");
                return;
            }
            const std::uint8_t* src = data + i;
            if (four) {
                put(literal,
                    [&](int k) { return (k % 2 == 0) ? src[k / 2] >> 4 : src[k / 2] & 0x0F; });
            } else {
                put(literal, [&](int k) { return src[k]; });
            }
            i += (bytes + 1) & ~std::size_t{1};
            if (i > limit) i = limit;
        }
    }

    Bytes in_;
    std::size_t maxPixels_;
    BmpResult result_;
    bool core_ = false;
    std::uint32_t bitCount_ = 0;
    std::uint32_t sizeImage_ = 0;
    std::uint32_t colorsUsed_ = 0;
    std::uint32_t fileOffBits_ = 0;
    std::uint64_t stride_ = 0;
    std::uint64_t tableEnd_ = 0;
    std::uint64_t pixelOffset_ = 0;
    BitFields fields_;
    std::array<std::uint32_t, 256> palette_{};  // entries past the table stay black
};

}  // namespace

BmpResult DecodeBmp(const std::uint8_t* data, std::size_t size) {
    return DecodeBmp(data, size, SIZE_MAX);
}

BmpResult DecodeBmp(const std::uint8_t* data, std::size_t size, std::size_t maxPixels) {
    if (data == nullptr) size = 0;
    return Decoder(data, size, maxPixels).Run();
}

const char* BmpHeaderFormName(int headerSize) {
    switch (headerSize) {
        case 12:
            return "OS/2 (12 bytes)";
        case 40:
            return "Windows (40 bytes)";
        case 52:
            return "Windows with RGB masks (52 bytes)";
        case 56:
            return "Windows with RGBA masks (56 bytes)";
        case 108:
            return "Windows V4 (108 bytes)";
        case 124:
            return "Windows V5 (124 bytes)";
        default:
            return "unknown";
    }
}

const char* BmpCompressionName(BmpCompression c) {
    switch (c) {
        case BmpCompression::Rgb:
            return "none";
        case BmpCompression::Rle8:
            return "RLE8";
        case BmpCompression::Rle4:
            return "RLE4";
        case BmpCompression::BitFields:
            return "bit fields";
    }
    return "unknown";
}

}  // namespace zorbelin::core
