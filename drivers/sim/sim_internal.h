#pragma once
// Small helpers the simulator's files share; not part of its interface.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zorbelin/forms/driver.h"

namespace zorbelin::sim::detail {

using forms::Rect;

// Handles of each kind come from their own range, so one kind passed for another shows up.
inline constexpr std::uintptr_t kWindowBase = 0x10000;
inline constexpr std::uintptr_t kBitmapBase = 0x300000;
inline constexpr std::uintptr_t kTimerBase = 0x400000;

// A handle as a log field.
inline int Small(std::uintptr_t h) { return static_cast<int>(h & 0x7FFFFFFF); }

inline bool Contains(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

inline bool EmptyRect(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

inline Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (EmptyRect(r)) return Rect{};
    return r;
}

// The parts of a outside b, as up to four disjoint rectangles.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out);
// Adds r to a set of disjoint rectangles, keeping them disjoint.
void AddRect(std::vector<Rect>& set, const Rect& r);

inline std::size_t PixelIndex(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

}  // namespace zorbelin::sim::detail
