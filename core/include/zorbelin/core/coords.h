#pragma once
// Arithmetic on window places, where coordinates from the window system and offsets from the
// settings file may each lie anywhere in the int range.

#include <cstdint>
#include <limits>

namespace zorbelin::core {

// a - b, saturated to the int range: the exact difference in 64 bits, clamped. A place that
// falls past the range stays at its far end, on the side the numbers asked for; wrapping
// (32-bit two's complement) would put it at the opposite end of the desktop, possibly on the
// screen, and plain int arithmetic would be undefined.
inline constexpr int SaturatingSub(int a, int b) {
    const std::int64_t d = std::int64_t{a} - std::int64_t{b};
    if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

}  // namespace zorbelin::core
