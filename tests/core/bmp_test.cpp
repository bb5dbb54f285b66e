/*
 * Checks that the BMP decoder and the BMP writer agree with the format and with each other. Test
 * files are put together in memory field by field, decoded, and compared with hand-written rows of
 * colours or with an expected error and part of its message. The same list of good forms then
 * serves as raw material for cut and scrambled files. Replaced global allocation operators record
 * the largest request, so the tests for bad input can also bound the memory asked for; each such
 * test sets the record to 0 right before the decode it measures. The last tests run over a folder
 * of sample pictures and are skipped when it is absent.
 */
#include "zorbelin/core/bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "zorbelin/core/bmp_writer.h"

// The largest single allocation since the last reset, to show that hostile headers cannot make
// the decoder ask for memory that the file's bytes do not justify.
namespace {
// Only grows until a test stores 0 in it. The input has to be built before that store, or its own
// buffers are counted as well. It is atomic because operator new may be called from several
// threads at once.
std::atomic<std::size_t> gLargestAllocation{0};
}

// GCC sees malloc and free behind the replaced operators and would call the pair mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the allocator for the whole test program, so vectors and strings are counted wherever
// they grow. The standard array form of new ends up here too unless it is replaced itself.
void* operator new(std::size_t n) {
    std::size_t seen = gLargestAllocation.load();
    // A failed exchange reloads seen with the current record, so the loop ends either when n is
    // stored or when another thread has stored something at least as large.
    while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n)) {
    }
    // malloc(0) may return null, which would look like a lack of memory, so a request for nothing
    // asks for one byte. The size was recorded before this, so even a request that fails here
    // leaves its mark.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms of delete must release with free, since the memory came from malloc. The sized form
// is needed because the compiler may choose it when it knows the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zorbelin::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a pixel must show when its palette index lies past the table or when no run reaches it.
constexpr std::uint32_t kBlack = 0x000000;

// Low byte first, as BMP stores its numbers. Bits above the sixteenth are dropped, so a negative
// value that was cast to unsigned keeps only its lower half.
void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Rows of bytes, each padded to a whole number of 32-bit words.
Bytes Rows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& r : rows) {
        out.insert(out.end(), r.begin(), r.end());
        // A row of 3 bytes gets (4 - 3) % 4 = 1 zero and a row of 6 gets 2. The outer remainder
        // makes a row of 8 get none instead of a whole extra word.
        out.insert(out.end(), (4 - r.size() % 4) % 4, 0);
    }
    return out;
}

// A BMP file put together field by field, so that each test can get any field wrong.
struct Bmp {
    // Besides being written to the file, this value chooses the layout in Build: 12 gives the
    // short header with 16-bit sizes, 40 puts the masks behind the header, and larger values put
    // them inside it.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    // A negative height means that the rows are stored top row first; otherwise the first stored
    // row is the bottom one.
    std::int32_t height = 1;
    std::uint32_t planes = 1;
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;
    std::optional<std::uint32_t> sizeImage;  // the pixel bytes' length when not given
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;    // after a 40-byte header, inside larger ones
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB; 3-byte entries in the 12-byte form
    Bytes gap;                           // between the colour table and the pixels
    Bytes pixels;
    std::optional<std::uint32_t> offBits;  // right after the gap when not given

    // Writes the parts in file order and fills in the file size and pixel offset at the end, when
    // both are known. No field is checked against another, so contradictory headers come out just
    // as they were set.
    Bytes Build() const {
        Bytes out = {'B', 'M'};
        // Three words held open: the file size at byte 2, a reserved word at byte 6 and the pixel
        // offset at byte 10. The first and third are overwritten at the end of this function.
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, headerSize);
        if (headerSize == 12) {
            Put16(out, static_cast<std::uint32_t>(width));
            Put16(out, static_cast<std::uint32_t>(height));
            Put16(out, planes);
            Put16(out, bits);
        } else {
            Put32(out, static_cast<std::uint32_t>(width));
            Put32(out, static_cast<std::uint32_t>(height));
            Put16(out, planes);
            Put16(out, bits);
            Put32(out, compression);
            Put32(out, sizeImage.value_or(static_cast<std::uint32_t>(pixels.size())));
            Put32(out, 2835);
            Put32(out, 2835);
            Put32(out, colorsUsed);
            Put32(out, 0);
            const std::size_t end = 14 + headerSize;
            // With a 40-byte header out already holds 54 bytes, which equals end, so nothing is
            // written here and the masks follow below. With 52 bytes end is 66, just enough room
            // for three masks; with 56 bytes a fourth fits.
            for (std::size_t i = 0; i < masks.size() && out.size() < end; ++i) Put32(out, masks[i]);
            // Fills the rest of a longer header with zeros. The maximum keeps a header size of 0,
            // where end is 14, from cutting off the fields already written.
            out.resize(std::max(out.size(), end), 0);
            if (headerSize == 40) {
                for (std::uint32_t m : masks) Put32(out, m);
            }
        }
        // Colours are stored blue, green, red. The 12-byte form has no fourth byte, so its table
        // takes 3 bytes an entry instead of 4.
        for (std::uint32_t c : palette) {
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));
            out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
            out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
            if (headerSize != 12) out.push_back(0);
        }
        out.insert(out.end(), gap.begin(), gap.end());
        // Must be taken before the pixels are appended, because out.size() is at this point the
        // position of the first pixel byte. A given offBits is written unchanged, even when it
        // points nowhere sensible.
        const std::uint32_t offset = offBits.value_or(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), pixels.begin(), pixels.end());
        const auto size = static_cast<std::uint32_t>(out.size());
        // Stores both numbers low byte first over the zeros written at the start: the size in
        // bytes 2 to 5, the offset in bytes 10 to 13.
        for (int i = 0; i < 4; ++i) {
            out[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
            out[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        }
        return out;
    }
};

BmpResult Decode(const Bytes& b) { return DecodeBmp(b.data(), b.size()); }

// Six digits are a minimum, not a limit: a value with something in its top byte prints longer, so
// a stray top byte is visible in the failure message.
std::string Hex(std::uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%06x", static_cast<unsigned>(v));
    return s;
}

// Compares a decoded picture with rows of expected colours, top row first.
::testing::AssertionResult Shows(const BmpResult& r,
                                 const std::vector<std::vector<std::uint32_t>>& rows) {
    // An error is reported with the decoder's own explanation, which tells more than the size
    // mismatch that would otherwise follow.
    if (r.error != BmpError::None) {
        return ::testing::AssertionFailure() << "no picture: " << r.detail;
    }
    const int h = static_cast<int>(rows.size());
    // The width comes from the first expected row alone, so every row in the list must be equally
    // long; a shorter one would be read past its end.
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    if (r.image.width != w || r.image.height != h) {
        return ::testing::AssertionFailure() << "size " << r.image.width << " x " << r.image.height
                                             << ", expected " << w << " x " << h;
    }
    // Stops at the first wrong pixel, so a picture that is wrong everywhere still gives one short
    // message.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t want =
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (r.image.pixel(x, y) != want) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << Hex(r.image.pixel(x, y))
                       << ", expected " << Hex(want);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// n grey levels from black to white.
std::vector<std::uint32_t> Greys(int n) {
    // n must be at least 2, since the step divides by n - 1. Greys(16) gives 0x000000, 0x111111,
    // 0x222222 and so on, because 255 / 15 = 17 = 0x11; Greys(256) gives 0x010101 times the index.
    std::vector<std::uint32_t> p;
    for (int i = 0; i < n; ++i)
        p.push_back(0x010101u * static_cast<std::uint32_t>(i * 255 / (n - 1)));
    return p;
}

// ---------------------------------------------------------------------------------------------
// The forms a Windows bitmap comes in.

struct FormCase {
    const char* name;
    Bmp bmp;
    std::vector<std::vector<std::uint32_t>> shows;  // top row first
};

// CutAndScrambledFilesFailCleanly also takes its files from this list, so a form added here is
// tested cut at every length and scrambled too. Its messages name a form by its position in the
// list.
std::vector<FormCase> FormCases() {
    std::vector<FormCase> cases;
    // Within each colour the three channels differ, so a decoder that swaps red and blue cannot
    // pass by chance.
    const std::uint32_t A = 0x112233, B = 0xA0B0C0, C = 0x00FF7F, D = 0x123456;

    {  // 1 bit: the high bit is the left pixel; rows are stored bottom-up and padded.
        Bmp b;
        b.bits = 1;
        b.width = 10;
        b.height = 2;
        b.palette = {A, B};
        // The first stored row is the bottom one: 10100000 01 reads B A B A A A A A A B, the last
        // row expected below. The six bits after the tenth pixel are not shown.
        b.pixels = Rows({{0b10100000, 0b01000000}, {0b00000001, 0b10000000}});
        cases.push_back(
            {"1 bit", b, {{A, A, A, A, A, A, A, B, B, A}, {B, A, B, A, A, A, A, A, A, B}}});
    }
    {  // 4 bits with a 3-colour table: index 7 lies past it and draws black.
        Bmp b;
        b.bits = 4;
        b.width = 4;
        b.height = 1;
        b.colorsUsed = 3;
        b.palette = {A, B, C};
        // The high half of each byte is the left pixel, so 0x01 0x27 gives the indexes 0, 1, 2 and
        // 7.
        b.pixels = Rows({{0x01, 0x27}});
        cases.push_back({"4 bits, index past a short table", b, {{A, B, C, kBlack}}});
    }
    {  // 8 bits, top-down, with unused bytes between the table and the pixels.
        Bmp b;
        b.bits = 8;
        b.width = 3;
        b.height = -2;
        b.colorsUsed = 4;
        b.palette = {A, B, C, D};
        // A decoder that took the pixels from right behind the table, ignoring the offset, would
        // read 0xEE, an index past the four colours, and show black.
        b.gap = Bytes(6, 0xEE);
        b.pixels = Rows({{0, 1, 2}, {3, 3, 0}});
        cases.push_back({"8 bits, top-down, gap before the pixels", b, {{A, B, C}, {D, D, A}}});
    }
    {  // The 12-byte form: 3-byte colour entries, always 2^depth of them.
        Bmp b;
        b.headerSize = 12;
        b.bits = 8;
        b.width = 2;
        b.height = 2;
        // The short header has no field for the number of colours, so the table must hold all 256
        // entries although only four of them are used.
        b.palette = Greys(256);
        b.palette[1] = A;
        b.palette[255] = D;
        b.pixels = Rows({{1, 255}, {0, 2}});
        cases.push_back({"OS/2 8 bits", b, {{kBlack, 0x020202}, {A, D}}});
    }
    {
        Bmp b;
        b.headerSize = 12;
        b.width = 2;
        b.height = 1;
        b.pixels = Rows({{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}});
        cases.push_back({"OS/2 24 bits", b, {{0x112233, 0x445566}}});
    }
    {  // 16 bits without masks are 5-5-5; each channel's bits are repeated into the low ones.
        Bmp b;
        b.bits = 16;
        b.width = 5;
        b.height = 1;
        Bytes row;
        // 0x7C00 is red alone. 0x0001 has blue 00001, which widens to 00001000 = 8. In 0x8000 only
        // the bit that belongs to no channel is set, hence black. 0x4210 has 10000 in each
        // channel, which widens to 10000100 = 0x84.
        for (std::uint32_t v : {0x7FFFu, 0x7C00u, 0x0001u, 0x8000u, 0x4210u}) Put16(row, v);
        b.pixels = Rows({row});
        cases.push_back({"16 bits 5-5-5", b, {{0xFFFFFF, 0xFF0000, 0x000008, kBlack, 0x848484}}});
    }
    {
        Bmp b;
        b.bits = 16;
        b.compression = 3;
        b.masks = {0xF800, 0x07E0, 0x001F};
        b.width = 4;
        b.height = 1;
        Bytes row;
        // Green has 6 bits, so its lowest step, 0x0020, widens to 00000100 = 4, while the lowest
        // step of red and blue is 8. 0x0821 has the lowest bit of all three and gives 0x080408.
        for (std::uint32_t v : {0xF800u, 0x07E0u, 0x0020u, 0x0821u}) Put16(row, v);
        b.pixels = Rows({row});
        cases.push_back(
            {"16 bits 5-6-5 bit fields", b, {{0xFF0000, 0x00FF00, 0x000400, 0x080408}}});
    }
    {  // Masks inside a 52-byte header; 4-bit channels.
        Bmp b;
        b.headerSize = 52;
        b.bits = 16;
        b.compression = 3;
        b.masks = {0x0F00, 0x00F0, 0x000F};
        b.width = 2;
        b.height = 1;
        Bytes row;
        // The digits F, 8 and 1 of 0x0F81 are each doubled to FF, 88 and 11. 0xF000 lies outside
        // all three masks and must leave no trace.
        for (std::uint32_t v : {0x0F81u, 0xF000u}) Put16(row, v);
        b.pixels = Rows({row});
        cases.push_back({"16 bits 4-4-4 in a 52-byte header", b, {{0xFF8811, kBlack}}});
    }
    {  // Channels narrower than 4 bits are repeated once only, not filled: 2 bits 11 give
       // 11110000 and 1 bit gives 11000000. A zero mask is a channel that is always 0.
        Bmp b;
        b.bits = 16;
        b.compression = 3;
        b.masks = {0x0003, 0x0004, 0x0000};
        b.width = 3;
        b.height = 1;
        Bytes row;
        // 0x0007 has red 11 and green 1. 0x0002 has red 10, which repeated once gives 10100000 =
        // 0xA0. 0xFFF8 sets only bits that no mask covers.
        for (std::uint32_t v : {0x0007u, 0x0002u, 0xFFF8u}) Put16(row, v);
        b.pixels = Rows({row});
        cases.push_back({"16 bits, 2-bit and 1-bit channels", b, {{0xF0C000, 0xA00000, kBlack}}});
    }
    {  // 24 bits: one-pixel rows padded to 4 bytes, bottom row first.
        Bmp b;
        b.width = 1;
        b.height = 2;
        b.pixels = Rows({{0x03, 0x02, 0x01}, {0x30, 0x20, 0x10}});
        cases.push_back({"24 bits", b, {{0x102030}, {0x010203}}});
    }
    {
        Bmp b;
        b.width = 2;
        b.height = -2;
        b.pixels = Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
        cases.push_back({"24 bits top-down", b, {{0x030201, 0x060504}, {0x090807, 0x0C0B0A}}});
    }
    {  // 32 bits without masks: 8-8-8, the top byte ignored.
        Bmp b;
        b.bits = 32;
        b.width = 2;
        b.height = 1;
        b.pixels = Rows({{0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0x80}});
        cases.push_back({"32 bits", b, {{0x112233, 0x445566}}});
    }
    {  // Channels wider than 8 bits keep their top 8 bits.
        Bmp b;
        b.bits = 32;
        b.compression = 3;
        b.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        b.width = 2;
        b.height = 1;
        Bytes row;
        // Red 0x3FF keeps 0xFF. Green 0x201 is 1000000001 and keeps 10000000 = 0x80. Blue 0x0FF is
        // 0011111111 and keeps 00111111 = 0x3F.
        Put32(row, 0x3FF00000u | (0x201u << 10) | 0x0FFu);
        // Red 3 of 1023 lies wholly in the two bits that are dropped, and the top two bits belong
        // to no mask, so the pixel is black.
        Put32(row, 0xC0000000u | (0x003u << 20));
        b.pixels = Rows({row});
        cases.push_back({"32 bits, 10-bit channels", b, {{0xFF803F, kBlack}}});
    }
    {  // Masks in a V4 header, channels in the opposite order.
        Bmp b;
        b.headerSize = 108;
        b.bits = 32;
        b.compression = 3;
        b.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        b.width = 1;
        b.height = 1;
        // Read as one number the bytes are 0x44332211. The red mask takes the lowest byte, 0x11,
        // so a decoder that assumed the usual order would show 0x332211.
        b.pixels = Rows({{0x11, 0x22, 0x33, 0x44}});
        cases.push_back({"32 bits bit fields, V4 header", b, {{0x112233}}});
    }
    {  // A 56-byte header carries an alpha mask too, which drawing ignores.
        Bmp b;
        b.headerSize = 56;
        b.bits = 16;
        b.compression = 3;
        b.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
        b.width = 1;
        b.height = 1;
        Bytes row;
        // The alpha bit and all red bits are set; the result must be the same red as without the
        // alpha bit.
        Put16(row, 0xFC00);
        b.pixels = Rows({row});
        cases.push_back({"16 bits, 56-byte header", b, {{0xFF0000}}});
    }
    {
        Bmp b;
        b.headerSize = 124;
        b.bits = 8;
        b.width = 2;
        b.height = 1;
        b.colorsUsed = 2;
        b.palette = {A, B};
        b.pixels = Rows({{1, 0}});
        cases.push_back({"8 bits, V5 header", b, {{B, A}}});
    }
    {  // A pixel offset of 0 means right after the colour table.
        Bmp b;
        b.bits = 8;
        b.width = 1;
        b.height = 1;
        b.colorsUsed = 2;
        b.palette = {A, B};
        b.pixels = Rows({{1}});
        b.offBits = 0;
        cases.push_back({"pixel offset 0", b, {{B}}});
    }
    {  // RLE8: runs, a literal run, a move; pixels no run reaches stay black even though
       // colour 0 is blue.
        Bmp b;
        b.bits = 8;
        b.compression = 1;
        b.width = 4;
        b.height = 3;
        b.palette = {0x0000FF, 0xFF0000, 0x00FF00, A};
        b.colorsUsed = 4;
        b.pixels = {
            2, 1, 0, 0,                    // bottom row: two of colour 1, end of row
            0, 3, 2, 3, 1, 0, 1, 0, 0, 0,  // literal 2 3 1 (padded), one of colour 0
            0, 2, 1, 0, 2, 3, 0, 1,        // move one right, two of colour 3, end of picture
        };
        cases.push_back({"RLE8",
                         b,
                         {{kBlack, A, A, kBlack},
                          {0x00FF00, A, 0xFF0000, 0x0000FF},
                          {0xFF0000, 0xFF0000, kBlack, kBlack}}});
    }
    {  // A move up skips whole rows; the end of the last row ends the picture.
        Bmp b;
        b.bits = 8;
        b.compression = 1;
        b.width = 2;
        b.height = 3;
        b.palette = {A, B};
        b.colorsUsed = 2;
        // After one pixel of B the move goes 0 right and 2 up and keeps column 1, so A lands at
        // column 1 of the top row. The closing 9, 9 would be a run past the row's end if it were
        // still read.
        b.pixels = {1, 1, 0, 2, 0, 2, 1, 0, 0, 0, 9, 9};
        cases.push_back({"RLE8 move up", b, {{kBlack, A}, {kBlack, kBlack}, {B, kBlack}}});
    }
    {  // RLE4 on an odd width: runs alternate their two colours; literal nibbles high first.
        Bmp b;
        b.bits = 4;
        b.compression = 2;
        b.width = 5;
        b.height = 2;
        b.palette = Greys(16);
        // The run 5, 0x12 gives 1 2 1 2 1. The literal of 5 pixels takes three bytes, the last
        // half of 0x70 being unused, and a fourth zero byte brings it to an even length.
        b.pixels = {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1};
        // The same colours as Greys(16) holds, by index.
        const auto g = [](std::uint32_t i) { return 0x111111u * i; };
        cases.push_back(
            {"RLE4", b, {{g(3), g(4), g(5), g(6), g(7)}, {g(1), g(2), g(1), g(2), g(1)}}});
    }
    return cases;
}

TEST(BmpForms, DecodeToTheColoursTheyDraw) {
    for (const FormCase& c : FormCases()) {
        EXPECT_TRUE(Shows(Decode(c.bmp.Build()), c.shows)) << c.name;
    }
}

TEST(BmpForms, ReportWhatTheHeaderSays) {
    Bmp b;
    b.headerSize = 108;
    b.bits = 4;
    b.compression = 2;
    b.width = 3;
    b.height = 2;
    b.colorsUsed = 5;
    b.palette = Greys(5);
    b.gap = Bytes(2, 0);
    // Only the end-of-picture marker, which is enough for a black picture without error; this test
    // is about the header fields.
    b.pixels = {0, 1};
    const BmpResult r = Decode(b.Build());
    ASSERT_EQ(r.error, BmpError::None) << r.detail;
    EXPECT_EQ(r.info.headerSize, 108);
    EXPECT_EQ(r.info.bitsPerPixel, 4);
    EXPECT_EQ(r.info.compression, BmpCompression::Rle4);
    EXPECT_FALSE(r.info.topDown);
    EXPECT_EQ(r.info.width, 3);
    EXPECT_EQ(r.info.height, 2);
    EXPECT_EQ(r.info.paletteSize, 5);
    // File header, bitmap header, five colours of 4 bytes and the 2-byte gap: 14 + 108 + 20 + 2 =
    // 144.
    EXPECT_EQ(r.info.pixelOffset, 14u + 108u + 5u * 4u + 2u);
    EXPECT_STREQ(BmpHeaderFormName(r.info.headerSize), "Windows V4 (108 bytes)");
    EXPECT_STREQ(BmpCompressionName(r.info.compression), "RLE4");

    // The compression has to change together with the height, because run-length data stored
    // top-down is refused. Three 4-bit pixels take 2 bytes a row before padding.
    b.height = -2;
    b.compression = 0;
    b.pixels = Rows({{0, 0}, {0, 0}});
    EXPECT_TRUE(Decode(b.Build()).info.topDown);
}

TEST(BmpFile, OfLengthZeroIsABitmapWithNoPicture) {
    // Success does not mean there are pixels: error is None here and the image is empty, so a
    // caller that needs a picture has to check both. Asking such an image for a pixel gives
    // kNoColor.
    const BmpResult r = DecodeBmp(nullptr, 0);
    EXPECT_EQ(r.error, BmpError::None);
    EXPECT_TRUE(r.image.empty());
    EXPECT_EQ(r.image.pixel(0, 0), kNoColor);
}

// ---------------------------------------------------------------------------------------------
// Run-length data: what the data does not say.

TEST(BmpRunLength, DataThatStopsWithoutAMarkerLosesItsOpenSpan) {
    // The declared data ends after a run on the second row; only spans that an end of row, a
    // move or the end of the picture closed are drawn.
    Bmp b;
    b.bits = 8;
    b.compression = 1;
    b.width = 3;
    b.height = 2;
    b.palette = {0xFF0000, 0x00FF00};
    b.colorsUsed = 2;
    b.pixels = {3, 1, 0, 0, 2, 0};
    // The pair 0, 0 closed the bottom row's three green pixels. Nothing closed the two red ones
    // above, so they stay black, and this still counts as a picture and not as an error.
    EXPECT_TRUE(
        Shows(Decode(b.Build()), {{kBlack, kBlack, kBlack}, {0x00FF00, 0x00FF00, 0x00FF00}}));

    // A move closes the span before its own bytes are read.
    b.pixels = {3, 1, 0, 0, 2, 0, 0, 2};
    // The pair 0, 2 announces a move whose two distance bytes are missing. The two red pixels are
    // drawn all the same, because the marker alone closes the span.
    EXPECT_TRUE(
        Shows(Decode(b.Build()), {{0xFF0000, 0xFF0000, kBlack}, {0x00FF00, 0x00FF00, 0x00FF00}}));
}

TEST(BmpRunLength, DeclaredSizeLargerThanTheFileIsFineWhenTheDataEnds) {
    Bmp b;
    b.bits = 8;
    b.compression = 1;
    b.width = 2;
    b.height = 1;
    b.palette = {0x00FF00};
    b.colorsUsed = 1;
    b.pixels = {2, 0, 0, 1};
    // The file holds 4 bytes of data, but the marker 0, 1 comes before its end. Without a marker,
    // running out of file before the declared size is a ReadError, as the cut run-length files in
    // BadCases show.
    b.sizeImage = 1000;
    EXPECT_TRUE(Shows(Decode(b.Build()), {{0x00FF00, 0x00FF00}}));
}

TEST(BmpRunLength, IndexPastTheTableIsBlack) {
    Bmp b;
    b.bits = 8;
    b.compression = 1;
    b.width = 2;
    b.height = 1;
    b.palette = {0x00FF00};
    b.colorsUsed = 1;
    // Index 0 is the only colour in the table; index 200 draws black instead of making the file
    // invalid.
    b.pixels = {1, 0, 1, 200, 0, 1};
    EXPECT_TRUE(Shows(Decode(b.Build()), {{0x00FF00, kBlack}}));
}

// ---------------------------------------------------------------------------------------------
// Files that give no picture.

struct BadCase {
    const char* name;
    Bytes file;
    // In the cases below ReadError goes with bytes that the file does not have, and InvalidPicture
    // with contents that the decoder refuses.
    BmpError error;
    const char* detail;  // a part of the explanation
};

// Plain8(4, 2) is a file of 70 bytes: 14 + 40 of headers, 8 of colour table and 8 of pixels. The
// cut positions in BadCases count on this layout.
Bmp Plain8(int width, int height) {
    Bmp b;
    b.bits = 8;
    b.width = width;
    b.height = height;
    b.colorsUsed = 2;
    b.palette = {0x000000, 0xFFFFFF};
    // Row length rounded up to 4 bytes, so width 1 gives 4 and width 5 gives 8. Every index is 1,
    // white.
    b.pixels = Bytes(static_cast<std::size_t>((width + 3) / 4 * 4 * std::abs(height)), 1);
    return b;
}

// The data replaces the plain pixels, and Build declares its length as the size unless sizeImage
// is set. The colour table keeps its two entries, so the data starts at byte 62.
Bmp Rle8(int width, int height, Bytes data) {
    Bmp b = Plain8(width, height);
    b.compression = 1;
    b.pixels = std::move(data);
    return b;
}

// Works on its own copy, so one good file can be cut many times. The size must not exceed the
// file's, or resize would append zeros.
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Changes a copy of the description before it is built. Sizes and offsets that Build derives
// follow the change, but the pixel bytes do not: a width raised here leaves the file with its old
// pixels.
template <typename Change>
Bytes With(Bmp b, Change change) {
    change(b);
    return b.Build();
}

std::vector<BadCase> BadCases() {
    const Bytes good = Plain8(4, 2).Build();
    // Longer than the 14-byte file header, so the missing "BM" is what the decoder reports and not
    // the length. The sentence has 36 characters and must not outgrow these 40 bytes.
    Bytes text(40, 'a');
    const std::string words = "Hello, this is not a picture at all.";
    std::copy(words.begin(), words.end(), text.begin());
    Bmp masks;
    masks.bits = 16;
    masks.compression = 3;
    masks.masks = {0xF800, 0x07E0, 0x001F};
    masks.pixels = {0, 0, 0, 0};
    const Bytes masked = masks.Build();

    return {
        {"5 bytes", Cut(good, 5), BmpError::ReadError, "shorter than the 14-byte file header"},
        {"13 bytes", Cut(good, 13), BmpError::ReadError, "shorter than the 14-byte"},
        {"no header size", Cut(good, 16), BmpError::ReadError,
         "inside the size of the bitmap header"},
        {"text", text, BmpError::InvalidPicture, "does not begin with \"BM\""},
        {"header cut", Cut(good, 40), BmpError::ReadError,
         "inside the Windows (40 bytes) bitmap header"},
        {"OS/2 header cut", Cut(With(Plain8(1, 1), [](Bmp& b) { b.headerSize = 12; }), 20),
         BmpError::ReadError, "inside the OS/2 (12 bytes) bitmap header"},
        {"header size 64", With(Plain8(4, 2), [](Bmp& b) { b.headerSize = 64; }),
         BmpError::InvalidPicture, "64 bytes long"},
        {"header size 0", With(Plain8(4, 2), [](Bmp& b) { b.headerSize = 0; }),
         BmpError::InvalidPicture, "0 bytes long"},
        {"0 planes", With(Plain8(4, 2), [](Bmp& b) { b.planes = 0; }), BmpError::InvalidPicture,
         "gives 0 colour planes"},
        {"2 planes", With(Plain8(4, 2), [](Bmp& b) { b.planes = 2; }), BmpError::InvalidPicture,
         "gives 2 colour planes"},
        {"2 bits", With(Plain8(4, 2), [](Bmp& b) { b.bits = 2; }), BmpError::InvalidPicture,
         "2 bits per pixel"},
        {"0 bits", With(Plain8(4, 2), [](Bmp& b) { b.bits = 0; }), BmpError::InvalidPicture,
         "0 bits per pixel"},
        {"JPEG", With(Plain8(4, 2), [](Bmp& b) { b.compression = 4; }), BmpError::InvalidPicture,
         "JPEG"},
        {"compression 9", With(Plain8(4, 2), [](Bmp& b) { b.compression = 9; }),
         BmpError::InvalidPicture, "compression 9 is unknown"},
        {"RLE8 at 4 bits",
         With(Plain8(4, 2),
              [](Bmp& b) {
                  // Both fields must change, because Plain8 has 8 bits a pixel and RLE8 goes with
                  // that.
                  b.compression = 1;
                  b.bits = 4;
              }),
         BmpError::InvalidPicture, "\"RLE8\" does not go with 4 bits"},
        {"bit fields at 24 bits",
         With(Plain8(4, 2),
              [](Bmp& b) {
                  b.compression = 3;
                  b.bits = 24;
              }),
         BmpError::InvalidPicture, "\"bit fields\" does not go with 24 bits"},
        {"width 0", With(Plain8(4, 2), [](Bmp& b) { b.width = 0; }), BmpError::InvalidPicture,
         "width is 0"},
        {"width -3", With(Plain8(4, 2), [](Bmp& b) { b.width = -3; }), BmpError::InvalidPicture,
         "width is -3"},
        {"height 0", With(Plain8(4, 2), [](Bmp& b) { b.height = 0; }), BmpError::InvalidPicture,
         "height is 0"},
        {"height -2^31", With(Plain8(4, 2), [](Bmp& b) { b.height = INT32_MIN; }),
         BmpError::InvalidPicture, "out of range"},
        {"rows past 4 GiB",
         With(Plain8(4, 2),
              [](Bmp& b) {
                  // One row alone needs 2147483647 * 4 = 8589934588 bytes, so a size worked out in
                  // 32 bits would wrap round to a small number and let the file through.
                  b.width = INT32_MAX;
                  b.height = INT32_MAX;
                  b.bits = 32;
              }),
         BmpError::InvalidPicture, "more than 4 GiB"},
        {"rows the file lacks",
         With(Plain8(4, 2),
              [](Bmp& b) {
                  // The header asks for 900000000 bytes of pixels while the file has 8, not even
                  // one whole row. The test also checks that no such buffer is requested before
                  // the refusal.
                  b.width = 30000;
                  b.height = 30000;
              }),
         BmpError::ReadError, "holds 0 of 30000 rows of 30000 bytes"},
        {"last row cut", Cut(good, good.size() - 1), BmpError::ReadError,
         "holds 1 of 2 rows of 4 bytes"},
        {"masks cut", Cut(masked, 14 + 40 + 6), BmpError::ReadError, "inside the colour masks"},
        {"colour table cut", Cut(good, 14 + 40 + 5), BmpError::ReadError,
         "inside the colour table of 2 colours"},
        {"OS/2 colour table cut",
         Cut(With(Plain8(1, 1),
                  [](Bmp& b) {
                      // With this header the table always counts 256 colours of 3 bytes; the cut
                      // below leaves 255 of them.
                      b.headerSize = 12;
                      b.palette = Greys(256);
                  }),
             14 + 12 + 255 * 3),
         BmpError::ReadError, "colour table of 256 colours"},
        {"offset past the end", With(Plain8(4, 2), [](Bmp& b) { b.offBits = 5000; }),
         BmpError::ReadError, "offset 5000 lies past the end of the file"},
        {"offset inside the header", With(Plain8(4, 2), [](Bmp& b) { b.offBits = 30; }),
         BmpError::InvalidPicture, "offset 30 points inside the bitmap header"},
        {"RLE top-down", Rle8(2, -2, {0, 1}).Build(), BmpError::InvalidPicture, "bottom-up"},
        {"RLE without a size", With(Rle8(2, 2, {0, 1}), [](Bmp& b) { b.sizeImage = 0; }),
         BmpError::InvalidPicture, "no size for the run-length data"},
        {"RLE too large", Rle8(10000, 10000, {0, 1}).Build(), BmpError::InvalidPicture,
         "larger than the 67108864 pixels"},
        {"RLE8 run past the row", Rle8(4, 2, {0, 0, 2, 1, 3, 1, 0, 1}).Build(),
         BmpError::InvalidPicture, "RLE8 run of 3 pixels at column 2 passes the end of row 0"},
        {"RLE8 literal past the row", Rle8(4, 2, {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}).Build(),
         BmpError::InvalidPicture,
         "RLE8 literal run of 5 pixels at column 0 passes the end of row 1"},
        {"RLE8 move past the row", Rle8(4, 2, {1, 1, 0, 2, 4, 0, 0, 1}).Build(),
         BmpError::InvalidPicture, "RLE8 delta of 4 from column 1 passes the end of row 1"},
        {"RLE4 run past the row",
         With(Rle8(3, 1, {4, 0x11, 0, 1}),
              [](Bmp& b) {
                  // Turns the data into RLE4: a run of 4 pixels in a row of 3. Row numbers in
                  // these messages count from the top, so the first stored row of a picture two
                  // rows high is row 1.
                  b.bits = 4;
                  b.compression = 2;
              }),
         BmpError::InvalidPicture, "RLE4 run of 4 pixels"},
        {"RLE data cut by the end of the file",
         Cut(Rle8(4, 2, {4, 1, 0, 0, 4, 1, 0, 1}).Build(), 14 + 40 + 8 + 5), BmpError::ReadError,
         "the file ends inside the RLE8 data, in row 0"},
        {"RLE literal cut by the end of the file",
         Cut(Rle8(4, 2, {0, 4, 1, 1, 1, 1, 0, 1}).Build(), 14 + 40 + 8 + 4), BmpError::ReadError,
         "inside the RLE8 data, in row 1"},
    };
}

TEST(BmpBadFiles, GiveTheRightErrorAndSayWhy) {
    for (const BadCase& c : BadCases()) {
        // The whole list was built before the loop began, so from here on only the decoder and the
        // messages below add to the record.
        gLargestAllocation = 0;
        const BmpResult r = Decode(c.file);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
        // Compares only a part of the explanation, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(r.detail.find(c.detail), std::string::npos)
            << c.name << ": \"" << r.detail << "\" does not say \"" << c.detail << "\"";
        EXPECT_TRUE(r.image.empty()) << c.name;
        EXPECT_TRUE(r.image.pixels.empty()) << c.name;
        // Sizes the bytes cannot back are refused before any room is made for pixels.
        EXPECT_LE(gLargestAllocation.load(), 4096u) << c.name;
    }
}

// Every prefix of every form, and headers with bytes changed at random, must come back as a
// picture of the size the header gives or as an error with its reason; never a crash.
TEST(BmpBadFiles, CutAndScrambledFilesFailCleanly) {
    std::vector<Bytes> files;
    for (const FormCase& c : FormCases()) files.push_back(c.bmp.Build());
    // A fixed seed gives the same changes on every run, so the form and round named in a failure
    // are enough to repeat it.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after a few steps; the lowest just
        // alternates. Dropping eight of them makes the small remainders taken below usable.
        return seed >> 8;
    };
    // A failing ASSERT inside the lambda leaves only the lambda, so the test goes on with the next
    // file.
    const auto check = [](const Bytes& f, const std::string& what) {
        gLargestAllocation = 0;
        const BmpResult r = Decode(f);
        if (r.error == BmpError::None) {
            // The prefix of length zero is a success without a header, so there are no sizes to
            // compare.
            if (f.empty()) return;
            ASSERT_EQ(r.image.width, r.info.width) << what;
            ASSERT_EQ(r.image.height, r.info.height) << what;
            ASSERT_EQ(r.image.pixels.size(), static_cast<std::size_t>(r.image.width) *
                                                 static_cast<std::size_t>(r.image.height))
                << what;
            // Colours are 0x00RRGGBB; a top byte taken over from a 32-bit pixel or an alpha mask
            // would show up here.
            for (std::uint32_t p : r.image.pixels) ASSERT_EQ(p & 0xFF000000u, 0u) << what;
            // A few bytes of run-length data can stand for a large picture, so memory cannot be
            // measured against the file's length for these two forms.
            const bool runLength = r.info.compression == BmpCompression::Rle4 ||
                                   r.info.compression == BmpCompression::Rle8;
            if (!runLength) {
                // One byte holds at most 8 pixels of 4 bytes each.
                ASSERT_LE(gLargestAllocation.load(), 32 * f.size() + 4096) << what;
            }
        } else {
            ASSERT_FALSE(r.detail.empty()) << what;
            ASSERT_TRUE(r.image.pixels.empty()) << what;
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Bytes& f = files[i];
        // Byte 30 is the low byte of the compression field in headers of 40 bytes or more. In the
        // two forms with a 12-byte header it falls into colour or pixel data, 0x22 and 0x55, which
        // match neither value.
        const bool runLength = f[30] == 1 || f[30] == 2;
        // Includes length 0 and the uncut file.
        for (std::size_t n = 0; n <= f.size(); ++n) {
            check(Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n)),
                  "form " + std::to_string(i) + " cut to " + std::to_string(n));
        }
        for (int round = 0; round < 400; ++round) {
            Bytes g = f;
            const int changes = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < changes; ++k) {
                // Mostly the headers, sometimes anywhere. A run-length picture may rightly ask
                // for up to kMaxRlePixels from a few bytes, so its width and height stay put
                // here; BadCases covers that bound.
                const std::size_t span =
                    (next() % 4 == 0) ? g.size() : std::min<std::size_t>(g.size(), 70);
                const std::size_t at = next() % span;
                // Bytes 18 to 21 hold the width and 22 to 25 the height. A change that lands there
                // is dropped, not moved elsewhere, so a round may make fewer changes than it drew.
                if (runLength && at >= 18 && at < 26) continue;
                g[at] = static_cast<std::uint8_t>(next());
            }
            check(g, "form " + std::to_string(i) + " scrambled, round " + std::to_string(round));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The writer.

Image Sample(int w, int h, int colors) {
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Runs, single pixels and literal stretches all appear.
            const int k = (x / 3 + y * 7 + (x % 5 == 0 ? x : 0)) % colors;
            // The top byte is set on purpose: the writer has to ignore it, and the reading test
            // masks it off before comparing. Each k below 256 gives its own colour, for example
            // 0x0002FD for k = 2, so the picture never has more colours than asked for.
            img.pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(k) << 8) |
                                 static_cast<std::uint32_t>(255 - k % 256));
        }
    }
    return img;
}

TEST(BmpWriter, EveryFormReadsBackAsWritten) {
    const struct {
        BmpWriteForm form;
        // The sign of the height in the written header; -1 means top row first.
        int headerHeightSign;
        BmpCompression compression;
    } forms[] = {
        {BmpWriteForm::Rgb24, 1, BmpCompression::Rgb},
        {BmpWriteForm::Rgb24TopDown, -1, BmpCompression::Rgb},
        {BmpWriteForm::Pal8, 1, BmpCompression::Rgb},
        {BmpWriteForm::Rle8, 1, BmpCompression::Rle8},
    };
    // The widths give 24-bit rows of 3, 21 and 900 bytes, which need 1, 3 and 0 bytes of padding.
    // A row of 300 pixels is also more than one run-length count, at most 255, can cover.
    for (const Image& img : {Sample(1, 1, 1), Sample(7, 5, 3), Sample(300, 9, 256)}) {
        for (const auto& f : forms) {
            const Bytes file = EncodeBmp(img, f.form);
            const BmpResult r = Decode(file);
            ASSERT_EQ(r.error, BmpError::None) << r.detail;
            EXPECT_EQ(r.info.compression, f.compression);
            EXPECT_EQ(r.info.topDown, f.headerHeightSign < 0);
            ASSERT_EQ(r.image.width, img.width);
            ASSERT_EQ(r.image.height, img.height);
            for (std::size_t i = 0; i < img.pixels.size(); ++i) {
                ASSERT_EQ(r.image.pixels[i], img.pixels[i] & 0xFFFFFFu)
                    << "pixel " << i << " of " << img.width << " x " << img.height;
            }
        }
    }
}

TEST(BmpWriter, RunLengthIsShorterForPlainAreas) {
    Image img;
    img.width = 64;
    img.height = 64;
    img.pixels.assign(64 * 64, 0x336699);
    // The plain form has 64 * 64 = 4096 pixel bytes. In run-length form each row fits in a run and
    // an end of row, 4 bytes, so 256 in all. A full table of 256 colours would take 1024 bytes and
    // break the limit by itself, so this also relies on a short table.
    EXPECT_LT(EncodeBmp(img, BmpWriteForm::Rle8).size(),
              EncodeBmp(img, BmpWriteForm::Pal8).size() / 10);
}

TEST(BmpWriter, PaletteFormsRefuseMoreThan256Colours) {
    Image img;
    img.width = 257;
    img.height = 1;
    // 257 different colours, one more than an 8-bit index can name. The palette forms answer with
    // an empty file; the 24-bit form has no table and is not limited.
    for (std::uint32_t i = 0; i < 257; ++i) img.pixels.push_back(i << 8);
    EXPECT_TRUE(EncodeBmp(img, BmpWriteForm::Pal8).empty());
    EXPECT_TRUE(EncodeBmp(img, BmpWriteForm::Rle8).empty());
    EXPECT_FALSE(EncodeBmp(img, BmpWriteForm::Rgb24).empty());
}

// The reverse of OfLengthZeroIsABitmapWithNoPicture. An empty result therefore also arises without
// a refusal, and a caller has to look at the image to tell the two apart.
TEST(BmpWriter, AnEmptyImageIsAnEmptyFile) {
    EXPECT_TRUE(EncodeBmp(Image{}, BmpWriteForm::Rgb24).empty());
    EXPECT_TRUE(EncodeBmp(Image{}, BmpWriteForm::Rle8).empty());
}

// ---------------------------------------------------------------------------------------------
// Jason Summers' BMP Suite: public-domain test pictures kept beside the project.

const std::filesystem::path kSuite = ZORBELIN_BMPSUITE_DIR;

std::vector<std::filesystem::path> SuiteFiles(const char* folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception. The
    // extension is compared exactly, so names ending in .BMP are passed over.
    for (const auto& e : std::filesystem::directory_iterator(kSuite / folder, ec)) {
        if (e.path().extension() == ".bmp") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting keeps the order of failure messages the same
    // everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened reads as zero bytes, and those decode without error to an empty
// image. That is why callers check for an empty image beside the error.
BmpResult DecodeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The extra parentheses round the first iterator keep this line from being parsed as a
    // function declaration.
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Decode(b);
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_SUITE()                                                                \
    if (!std::filesystem::is_directory(kSuite / "g")) {                                     \
        GTEST_SKIP() << "Jason Summers' public-domain BMP test suite is not at " << kSuite; \
    }

TEST(BmpSuite, GoodFilesDecode) {
    SKIP_WITHOUT_SUITE();
    const auto files = SuiteFiles("g");
    // The folder is known to exist at this point. Without this check an empty one would let the
    // loop below pass without decoding anything.
    ASSERT_FALSE(files.empty());
    std::map<std::string, Image> decoded;
    for (const auto& p : files) {
        const BmpResult r = DecodeFile(p);
        EXPECT_EQ(r.error, BmpError::None) << p.filename() << ": " << r.detail;
        EXPECT_FALSE(r.image.empty()) << p.filename();
        // Kept by file name, so that the groups below can compare pictures after all files have
        // been read.
        decoded[p.filename().string()] = r.image;
    }
    // Files that store one picture in different forms must show the same pixels.
    const std::vector<std::vector<const char*>> same = {
        {"pal1.bmp", "pal1wb.bmp"},
        {"pal4.bmp", "pal4rle.bmp"},
        {"pal8.bmp", "pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8v4.bmp",
         "pal8v5.bmp"},
        {"rgb16.bmp", "rgb16bfdef.bmp"},
        {"rgb16-565.bmp", "rgb16-565pal.bmp"},
        {"rgb24.bmp", "rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp"},
    };
    for (const auto& group : same) {
        const auto first = decoded.find(group[0]);
        // The named files must be present; a missing one ends the test here instead of being
        // passed over.
        ASSERT_NE(first, decoded.end()) << group[0];
        for (const char* name : group) {
            const auto other = decoded.find(name);
            ASSERT_NE(other, decoded.end()) << name;
            // The pixels are one flat list, in which a 2 x 8 and a 4 x 4 picture could look alike.
            // Equal width together with an equal list also settles the height.
            EXPECT_EQ(other->second.width, first->second.width) << name;
            EXPECT_TRUE(other->second.pixels == first->second.pixels)
                << name << " differs from " << group[0];
        }
    }
}

TEST(BmpSuite, BadFilesFailCleanlyOrDecode) {
    SKIP_WITHOUT_SUITE();
    // What each bad file gives; files not named here only need to fail cleanly or decode.
    const std::map<std::string, BmpError> expected = {
        {"badbitcount.bmp", BmpError::InvalidPicture},
        {"badheadersize.bmp", BmpError::InvalidPicture},
        {"badplanes.bmp", BmpError::InvalidPicture},
        {"badrle.bmp", BmpError::InvalidPicture},
        {"badrle4.bmp", BmpError::InvalidPicture},
        {"badrlebis.bmp", BmpError::InvalidPicture},
        {"badwidth.bmp", BmpError::InvalidPicture},
        {"reallybig.bmp", BmpError::InvalidPicture},
        {"rletopdown.bmp", BmpError::InvalidPicture},
        {"shortfile.bmp", BmpError::ReadError},
        {"pal8badindex.bmp", BmpError::None},
        {"badfilesize.bmp", BmpError::None},
    };
    // The loop goes over the files found and looks each up in the table, so a name in the table
    // without a file is simply not checked.
    for (const auto& p : SuiteFiles("b")) {
        gLargestAllocation = 0;
        const BmpResult r = DecodeFile(p);
        const std::string name = p.filename().string();
        if (r.error == BmpError::None) {
            EXPECT_FALSE(r.image.empty()) << name;
        } else {
            EXPECT_FALSE(r.detail.empty()) << name;
            EXPECT_TRUE(r.image.pixels.empty()) << name;
        }
        const auto it = expected.find(name);
        if (it != expected.end()) {
            EXPECT_EQ(r.error, it->second) << name << ": " << r.detail;
        }
        // The limit is wider than the 4096 bytes in GiveTheRightErrorAndSayWhy, because reading
        // the file into memory and the pixels of files that do decode count here as well.
        EXPECT_LE(gLargestAllocation.load(), std::size_t{1} << 20) << name;
    }
}

TEST(BmpSuite, QuestionableFilesDoNotCrash) {
    SKIP_WITHOUT_SUITE();
    for (const auto& p : SuiteFiles("q")) {
        const BmpResult r = DecodeFile(p);
        // No particular outcome is expected of these files. A picture must have as many pixels as
        // its size says, and a refusal must give its reason.
        if (r.error == BmpError::None) {
            EXPECT_EQ(r.image.pixels.size(), static_cast<std::size_t>(r.image.width) *
                                                 static_cast<std::size_t>(r.image.height))
                << p.filename();
        } else {
            EXPECT_FALSE(r.detail.empty()) << p.filename();
        }
    }
}

}  // namespace
}  // namespace zorbelin::core
