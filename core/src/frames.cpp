#include "zorbelin/core/frames.h"

namespace zorbelin::core {

std::string PadLeft(std::string_view s, std::string_view filler, std::int32_t width) {
    // Signed comparison: a width of 0 or below never pads.
    const auto length = static_cast<std::int64_t>(s.size());
    if (length >= width || filler.size() != 1) return std::string(s);
    std::string out(static_cast<std::size_t>(width - length), filler[0]);
    out.append(s);
    return out;
}

std::string FrameKey(int n) { return "PAT" + PadLeft(std::to_string(n), "0", 2); }

}  // namespace zorbelin::core
