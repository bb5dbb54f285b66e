// The committed sample character: it loads, and every frame can be seen whole through frame 1's
// outline (later frames are only ever shown clipped to it).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zorbelin/core/bmp.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/profile.h"
#include "zorbelin/core/settings.h"
#include "zorbelin/core/shape.h"

namespace zorbelin::core {
namespace {

const std::string kSample = std::string(ZORBELIN_SOURCE_DIR) + "/sample";

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Sample, FramesShareFrameOnesOutline) {
    const std::vector<std::uint8_t> iniBytes = ReadAll(kSample + "/" + kSettingsFileName);
    const Profile ini = Profile::Parse(
        std::string_view(reinterpret_cast<const char*>(iniBytes.data()), iniBytes.size()));
    const std::int32_t count = ini.GetInt(kFrameSection, "PATCNT", 0);
    ASSERT_GE(count, 2);
    ASSERT_LE(count, kMaxFrames);
    EXPECT_EQ(ini.GetInt(kFrameSection, "ANIME", 0), 1);

    std::vector<Image> frames;
    for (int n = 1; n <= count; ++n) {
        const std::string name = ini.GetString(kFrameSection, FrameKey(n), "");
        ASSERT_FALSE(name.empty()) << FrameKey(n);
        const std::vector<std::uint8_t> bytes = ReadAll(kSample + "/GRP/" + name);
        BmpResult r = DecodeBmp(bytes.data(), bytes.size());
        ASSERT_EQ(r.error, BmpError::None) << name << ": " << r.detail;
        ASSERT_FALSE(r.image.empty()) << name;
        frames.push_back(std::move(r.image));
    }

    const Image& first = frames.front();
    EXPECT_EQ(first.pixel(1, 1), 0xFF00FFu) << "key colour";
    const std::vector<Span> outline = ShapeSpans(first);
    EXPECT_FALSE(outline.empty());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        EXPECT_EQ(frames[i].width, first.width);
        EXPECT_EQ(frames[i].height, first.height);
        // Same key colour and the same outline: nothing of the frame is clipped away and no
        // key-coloured pixel shows inside frame 1's outline.
        EXPECT_EQ(frames[i].pixel(1, 1), first.pixel(1, 1));
        EXPECT_EQ(ShapeSpans(frames[i]), outline);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(frames[i].pixels, frames[j].pixels) << "same picture as frame " << j + 1;
    }
}

}  // namespace
}  // namespace zorbelin::core
