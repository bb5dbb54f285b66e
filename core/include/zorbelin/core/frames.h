#pragma once
// Frame keys and the frame table's limits.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorbelin::core {

inline constexpr int kFrameSlots = 256;  // slot 0 is never used
inline constexpr int kMaxFrames = 255;
inline constexpr std::size_t kFrameNameBuffer = 255;  // frame file names are cut to 254

// S left-padded with `filler` to `width` bytes; unchanged when already that long or when the
// filler is not exactly one byte.
std::string PadLeft(std::string_view s, std::string_view filler, std::int32_t width);

// "PAT01" .. "PAT99", "PAT100" ..
std::string FrameKey(int n);

}  // namespace zorbelin::core
