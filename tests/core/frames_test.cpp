/*
 * Checks the naming of animation frames: PadLeft lengthens a string to a width in bytes with a
 * one-byte filler, and FrameKey turns a frame number into the key it has in the settings. Tables
 * pair inputs with expected text, and a failure names the case that broke.
 */
#include "zorbelin/core/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zorbelin::core {
namespace {

struct PadCase {
    const char* s;
    const char* filler;
    // A width that is zero, negative or already reached gives s back whole; it is never cut.
    std::int32_t width;
    const char* expected;
};

TEST(PadLeft, Examples) {
    const PadCase cases[] = {
        {"7", "0", 2, "07"},   {"12", "0", 2, "12"}, {"100", "0", 2, "100"},
        {"7", "0", 4, "0007"}, {"", "0", 2, "00"},   {"7", "", 2, "7"},
        {"7", "00", 2, "7"},   {"", "", 3, ""},      {"ab", "*", 5, "***ab"},
        {"7", "0", 0, "7"},    {"7", "0", -5, "7"},  {"", "0", 0, ""},
        {"", "0", -1, ""},     {"12", "0", 1, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadLeft(c.s, c.filler, c.width), c.expected)
            << "PadLeft(\"" << c.s << "\", \"" << c.filler << "\", " << c.width << ")";
    }
}

TEST(PadLeft, FillerIsRepeatedByteForByte) {
    // Lengths count bytes: a one-byte filler of any value pads.
    EXPECT_EQ(PadLeft("x", "\x81", 3), std::string("\x81\x81x"));
    // A two-byte (double-byte character) filler is not exactly one byte: no padding.
    EXPECT_EQ(PadLeft("x", "\x82\xa0", 3), "x");
}

// Two digits are a minimum, not a limit: 9 becomes 09, while 100 keeps all three.
TEST(FrameKey, Names) {
    const std::pair<int, const char*> cases[] = {
        {1, "PAT01"}, {9, "PAT09"}, {10, "PAT10"}, {99, "PAT99"}, {100, "PAT100"}, {255, "PAT255"},
    };
    for (const auto& [n, key] : cases) EXPECT_EQ(FrameKey(n), key) << n;
}

}  // namespace
}  // namespace zorbelin::core
