#pragma once
// Limits that keep any character folder, however small its files, within bounded memory and
// within what the window systems accept.

#include <cstddef>

#include "zorbelin/core/frames.h"

namespace zorbelin::core {

// The main window's size; nothing of a frame beyond it is ever seen.
inline constexpr int kWindowWidth = 392;
inline constexpr int kWindowHeight = 373;

// All frames together may hold this many pixels: 255 frames of the window's size, 37,285,080
// pixels or 149,140,320 bytes at 4 bytes a pixel. A run-length file of a few dozen bytes can
// describe a picture of 64 Mi pixels, so without a total a small folder could ask for many
// gigabytes.
inline constexpr std::size_t kPictureBudgetPixels =
    std::size_t{kMaxFrames} * kWindowWidth * kWindowHeight;

// The largest settings file the program reads: 32 MiB. Parsing takes time and memory in
// proportion to the file whatever its lines are, and a file of this size starts within about
// a second on an ordinary machine (bench_profile); a larger one stops the start with
// SettingsTooLargeMessage, as a missing one does.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{32} << 20;

// The most rectangles one X shape request can carry without the BIG-REQUESTS extension: its
// length field counts 4-byte units in 16 bits, the request header takes 4 units and each
// rectangle 2, so (65535 - 4) / 2. Wine's X11 driver sends a window's region in one request.
inline constexpr std::size_t kMaxShapeRectsPerRequest = 32765;

}  // namespace zorbelin::core
