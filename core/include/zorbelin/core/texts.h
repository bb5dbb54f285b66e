#pragma once
// The texts the program shows at start-up, in one place for the program and the checker.

#include <cstddef>
#include <string>

#include "zorbelin/core/limits.h"

namespace zorbelin::core {

inline constexpr const char* kSettingsMissingMessage = "設定ファイルが見つかりませんでした";
inline constexpr const char* kPictureMissingMessage = "画像ファイルが見つかりませんでした";
// A settings file larger than the program reads (kMaxSettingsBytes).
inline std::string SettingsTooLargeMessage(const std::string& path) {
    return "Settings file is too large: \"" + path + "\" holds more than the " +
           std::to_string(kMaxSettingsBytes) + " bytes (" +
           std::to_string(kMaxSettingsBytes >> 20) + " MiB) a settings file may hold";
}

// The bitmap loader's errors, as its error box shows them.
inline constexpr const char* kInvalidGraphicMessage = "Bitmap image is not valid";
inline constexpr const char* kReadErrorMessage = "Stream read error";
inline std::string OpenErrorMessage(const std::string& path) {
    return "Cannot open file \"" + path + "\".";
}
// A picture that would take all pictures together past the memory they may use
// (kPictureBudgetPixels), and a picture the system had no memory for.
inline std::string PictureTooLargeMessage(const std::string& path, int width, int height) {
    return "Bitmap image is too large: \"" + path + "\" is " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels, more than is left of the " +
           std::to_string(kPictureBudgetPixels) + " pixels all pictures together may use";
}
inline std::string OutOfMemoryMessage(const std::string& path) {
    return "Out of memory while loading bitmap image \"" + path + "\"";
}
// Any other part of the start that found no memory.
inline constexpr const char* kOutOfMemoryText = "Out of memory";

// The window system would not take frame 1's outline as the window's shape.
inline std::string ShapeRefusedMessage(std::size_t rectCount) {
    return "Window shape is too complex: " + std::to_string(rectCount) + " rectangles";
}

}  // namespace zorbelin::core
