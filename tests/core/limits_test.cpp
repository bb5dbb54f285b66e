// What keeps a hostile character within bounds: the decoder's pixel limit, the outline scanned
// only within the window, and the count of rectangles the window system is handed.

#include "zorbelin/core/limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zorbelin/core/bmp.h"
#include "zorbelin/core/shape.h"

namespace zorbelin::core {
namespace {

// A 40-byte-header file, 8 bits per pixel, two colours; `data` is stored as it is.
std::vector<std::uint8_t> Bmp8(int width, int height, std::uint32_t compression,
                               const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> f;
    // Numbers in a BMP are little-endian, so the low byte goes first: 0x1234 is stored as 34 12.
    const auto u16 = [&f](std::uint32_t v) {
        f.push_back(static_cast<std::uint8_t>(v));
        f.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The pixel data starts at byte 62, after the file header (14), the info header (40) and two
    // palette entries of 4 bytes.
    const std::uint32_t offset = 14 + 40 + 8;
    f.push_back('B');
    f.push_back('M');
    u32(offset + static_cast<std::uint32_t>(data.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    // The plane count, which must be 1. It lands at byte 26 (14 + 12), the byte that a test below
    // overwrites to spoil the header.
    u16(1);
    u16(8);
    u32(compression);
    u32(static_cast<std::uint32_t>(data.size()));
    u32(2835);
    u32(2835);
    // The number of palette entries has to be given: 0 would mean the full 256 for 8 bits per
    // pixel, and the data would then start inside the palette.
    u32(2);
    u32(0);
    // Palette entries are stored blue, green, red, zero. Colour 0 is FF 00 FF 00, the magenta that
    // Random also uses as its key colour.
    u32(0x00FF00FF);
    u32(0x00123456);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST(PictureLimit, ATinyRunLengthFileOfAHugePictureAllocatesNothing) {
    // 8192 x 8192 pixels from a few bytes: the end-of-picture marker leaves it all colour 0.
    const std::vector<std::uint8_t> file = Bmp8(8192, 8192, 1, {0, 1});
    // The header asks for 67,108,864 pixels, which the budget must refuse by the declared size,
    // since the file itself is tiny. The dimensions still come back in info and detail, so that
    // the refusal can be explained.
    const BmpResult r = DecodeBmp(file.data(), file.size(), kPictureBudgetPixels);
    EXPECT_EQ(r.error, BmpError::TooLarge);
    EXPECT_EQ(r.info.width, 8192);
    EXPECT_EQ(r.info.height, 8192);
    EXPECT_TRUE(r.image.pixels.empty());
    EXPECT_NE(r.detail.find("8192 x 8192"), std::string::npos) << r.detail;
}

TEST(PictureLimit, TheLimitIsInclusiveAndChecksUncompressedPicturesToo) {
    const std::vector<std::uint8_t> rows(4 * 3, 1);  // 3 x 3, rows of 4 bytes
    const std::vector<std::uint8_t> plain = Bmp8(3, 3, 0, rows);
    // Nine pixels pass a limit of 9 and fail a limit of 8. The padding byte of each row does not
    // count: the data holds 12 bytes.
    EXPECT_EQ(DecodeBmp(plain.data(), plain.size(), 9).error, BmpError::None);
    EXPECT_EQ(DecodeBmp(plain.data(), plain.size(), 8).error, BmpError::TooLarge);
    const std::vector<std::uint8_t> rle = Bmp8(3, 3, 1, {0, 1});
    EXPECT_EQ(DecodeBmp(rle.data(), rle.size(), 9).error, BmpError::None);
    EXPECT_EQ(DecodeBmp(rle.data(), rle.size(), 8).error, BmpError::TooLarge);
}

TEST(PictureLimit, WhatTheFileGetsWrongComesFirst) {
    // Rows cut short stay a read error, an invalid header an invalid picture.
    const std::vector<std::uint8_t> cut = Bmp8(3000, 3000, 0, std::vector<std::uint8_t>(100));
    // The rows would need 9,000,000 bytes and 100 are there. The picture is over the limit of 10
    // as well, so this fixes which of the two errors is reported.
    EXPECT_EQ(DecodeBmp(cut.data(), cut.size(), 10).error, BmpError::ReadError);
    std::vector<std::uint8_t> planes = Bmp8(3000, 3000, 1, {0, 1});
    planes[26] = 2;
    EXPECT_EQ(DecodeBmp(planes.data(), planes.size(), 10).error, BmpError::InvalidPicture);
}

// Makes a picture of which about a third is key colour, so rows break into many short spans. The
// caller's generator is advanced, so pictures made in turn differ but a fixed seed repeats them.
Image Random(int width, int height, std::mt19937& random) {
    Image img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& p : img.pixels) p = random() % 3 == 0 ? 0xFF00FFu : 0x10u * (random() % 2);
    // Index width + 1 is pixel (1, 1), which supplies the key colour. A picture one pixel wide or
    // high has no such pixel and is left as drawn.
    if (width > 1 && height > 1) img.pixels[static_cast<std::size_t>(width) + 1] = 0xFF00FF;
    return img;
}

TEST(ShapeWithin, IsTheWholeOutlineCutAtTheWindowsEdges) {
    std::mt19937 random(7);
    // Against the 17 x 12 window the first picture is too large both ways, the second only in
    // height and the third only in width.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{30, 20}, {9, 40}, {50, 5}}) {
        const Image img = Random(w, h, random);
        std::vector<Span> expected;
        for (const Span& s : ShapeSpans(img)) {
            // Spans that start at column 17 or later, or lie in row 12 or below, vanish; one from
            // 10 to 25 becomes 10 to 17.
            if (s.row < 12 && s.left < 17)
                expected.push_back(Span{s.left, std::min(s.right, 17), s.row});
        }
        std::vector<Span> got;
        std::size_t reads = 0;
        ScanShapeWithin(
            img.width, img.height, 17, 12,
            [&](int x, int y) {
                ++reads;
                // Column 17 may be read although it is outside the window, but row 12 may not.
                // That gives 18 columns of 12 rows for the bound on reads.
                EXPECT_LE(x, 17);
                EXPECT_LT(y, 12);
                return img.pixel(x, y);
            },
            [&](int l, int r, int row) {
                got.push_back(Span{l, r, row});
            });
        EXPECT_EQ(got, expected) << w << " x " << h;
        // At most 217 reads, the last one being allowed for the key pixel. Each of the pictures
        // has more pixels than that (600, 360 and 250), so a scan of the whole picture would fail
        // here.
        EXPECT_LE(reads, std::size_t{18} * 12 + 1);
    }
}

// The count of the banded form, made the slow way: rows as sets of runs, merged where a row
// repeats the one just above it.
std::size_t MergedCount(const std::vector<Span>& spans) {
    std::size_t count = 0;
    std::vector<std::pair<int, int>> above, row;
    // Row -2 stands for no row yet. With no spans at all, the last finish() then adds an empty row
    // and the count stays 0.
    int aboveRow = -2, rowNo = -2;
    const auto finish = [&]() {
        // A row merges as a whole or not at all: if one run differs, all its runs count again.
        // Runs of 1, 2 and 1 in successive rows therefore give 4, even where the first run is the
        // same.
        if (!(rowNo == aboveRow + 1 && row == above)) count += row.size();
        // Remembered even when the row was merged, so that a third equal row joins the same band.
        above = row;
        aboveRow = rowNo;
        row.clear();
    };
    for (const Span& s : spans) {
        // A row is complete only when a span of another row arrives, so spans must come grouped by
        // row, from top to bottom.
        if (s.row != rowNo && !row.empty()) finish();
        rowNo = s.row;
        row.emplace_back(s.left, s.right);
    }
    // No later span closes the last row, so it is counted here.
    finish();
    return count;
}

TEST(ShapeRects, RowsThatRepeatTheRowAboveAddNoRectangle) {
    struct Case {
        const char* what;
        std::vector<Span> spans;
        std::size_t rects;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"one block", {{0, 4, 1}, {0, 4, 2}, {0, 4, 3}}, 1},
        {"two columns", {{0, 1, 1}, {2, 3, 1}, {0, 1, 2}, {2, 3, 2}}, 2},
        {"a gap row breaks the band", {{0, 4, 1}, {0, 4, 3}}, 2},
        {"a shifted row", {{0, 4, 1}, {1, 4, 2}, {0, 4, 3}}, 3},
        {"a row with one run more", {{0, 1, 1}, {0, 1, 2}, {2, 3, 2}, {0, 1, 3}}, 4},
    };
    for (const Case& c : cases) {
        ShapeRectCounter counter;
        for (const Span& s : c.spans) counter.Add(s.left, s.right, s.row);
        EXPECT_EQ(counter.Count(), c.rects) << c.what;
        // The reference is held to the same hand-made counts, because the random test below relies
        // on it.
        EXPECT_EQ(MergedCount(c.spans), c.rects) << c.what;
    }
}

TEST(ShapeRects, AgreesWithMergingTheRowsOnRandomOutlines) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        Image img = Random(1 + static_cast<int>(random() % 12), 2 + static_cast<int>(random() % 12),
                           random);
        // Repeat some rows so that bands form.
        for (int y = 2; y < img.height; ++y) {
            // Starting at row 2 leaves pixel (1, 1) alone, so the key colour survives. Going
            // downwards lets a copied row be copied again, which makes bands of more than two
            // rows.
            if (random() % 2) {
                std::copy_n(img.pixels.begin() + (y - 1) * img.width, img.width,
                            img.pixels.begin() + y * img.width);
            }
        }
        const std::vector<Span> spans = ShapeSpans(img);
        ShapeRectCounter counter;
        for (const Span& s : spans) counter.Add(s.left, s.right, s.row);
        EXPECT_EQ(counter.Count(), MergedCount(spans));
    }
}

TEST(ShapeRects, ACheckerboardMergesNothing) {
    // The one-pixel checkerboard is the worst case: every span is its own rectangle.
    Image img;
    img.width = img.height = 64;
    img.pixels.resize(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            img.pixels[static_cast<std::size_t>(y * 64 + x)] = (x + y) % 2 ? 1u : 0u;
    }
    const std::vector<Span> spans = ShapeSpans(img);
    ShapeRectCounter counter;
    for (const Span& s : spans) counter.Add(s.left, s.right, s.row);
    // The key colour is 0, taken from pixel (1, 1). The outline has 2016 spans, 32 fewer than the
    // 2048 pixels of the other colour.
    EXPECT_EQ(spans.size(), std::size_t{63 * 32});
    EXPECT_EQ(counter.Count(), spans.size());
}

}  // namespace
}  // namespace zorbelin::core
