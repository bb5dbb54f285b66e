// What the profile reader's index costs beyond the text it keeps, for the shapes of file that
// cost most: as many names as the bytes allow, in one section or each in its own, and one line
// repeated, which an index of every line would pay for per repetition. The heap is counted by
// memory_cap.h; the file layers never give the reader more than kMaxSettingsBytes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_cap.h"
#include "zorbelin/core/profile.h"

namespace zorbelin::core {
namespace {

constexpr std::size_t kTextBytes = std::size_t{4} << 20;

// Distinct names, ASCII letters folded: three characters of printable ASCII, then four.
std::string ShortName(std::size_t i) {
    static const std::string alphabet = [] {
        std::string a;
        for (char c = '!'; c <= '~'; ++c) {
            if (c != '=' && c != '[' && c != ']' && !(c >= 'A' && c <= 'Z')) a += c;
        }
        return a;
    }();
    const std::size_t n = alphabet.size();
    const std::size_t length = i < n * n * n ? 3 : 4;
    if (length == 4) i -= n * n * n;
    std::string name;
    for (std::size_t k = 0; k < length; ++k, i /= n) name += alphabet[i % n];
    return name;
}

struct Shape {
    const char* name;
    std::string (*line)(std::size_t i);
    std::size_t maxIndexBytes;  // beyond the text, for kTextBytes of it
};

const Shape kShapes[] = {
    {"one line repeated", [](std::size_t) { return std::string("a=1\n"); }, 64 << 10},
    {"short keys in one section", [](std::size_t i) { return ShortName(i) + "\n"; },
     3 * kTextBytes},
    {"numbered keys with values",
     [](std::size_t i) { return "K" + std::to_string(10000000 + i) + "=1\n"; }, 2 * kTextBytes},
    {"short sections without keys", [](std::size_t i) { return "[" + ShortName(i) + "]\n"; },
     3 * kTextBytes},
    {"sections of one key each",
     [](std::size_t i) { return "[S" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n"; },
     3 * kTextBytes},
    {"one section repeated", [](std::size_t) { return std::string("[s]\nk=v\n"); }, 64 << 10},
};

class ProfileBounds : public ::testing::TestWithParam<Shape> {};

TEST_P(ProfileBounds, TheIndexStaysWithinItsShareOfTheText) {
    const Shape& shape = GetParam();
    std::string text = "[ANI_INFO]\nPATCNT=7\n";
    std::size_t lines = 0;
    std::string last;
    while (text.size() < kTextBytes) {
        last = shape.line(lines++);
        text += last;
    }
    text.shrink_to_fit();

    testing::ResetHeapRecord();
    const std::size_t before = testing::HeapHeld();
    const Profile p = Profile::ParseOwned(std::move(text));
    const std::size_t index = testing::HeapPeak() - before;
    EXPECT_LE(index, shape.maxIndexBytes) << lines << " lines: " << index << " bytes";

    // The index still answers, the first line and the last.
    EXPECT_EQ(p.GetInt("ANI_INFO", "PATCNT", 0), 7);
    if (last.front() != '[') {
        const std::string key = last.substr(0, last.find_first_of("=\n"));
        const std::size_t equals = last.find('=');
        const std::string value = equals == std::string::npos
                                      ? "none"
                                      : last.substr(equals + 1, last.size() - equals - 2);
        EXPECT_EQ(p.GetString("ANI_INFO", key, "none"), value) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProfileBounds, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c) n += *c == ' ' ? '_' : *c;
                             return n;
                         });

}  // namespace
}  // namespace zorbelin::core
