#pragma once
// The pictures the check can write: the decoded frames and the outline for other tools, and a
// preview for a person.

#include <string>

#include "check.h"

namespace zcheck {

// frame01.png ... for every frame with a picture, and shape.png, the outline of frame 1 (white
// where the window shows, black where it is cut away). False, with `error` set, when a file
// cannot be written.
bool ExportPictures(const Report& r, const std::string& folder, std::string& error);

// Every frame as the program shows it: through frame 1's outline, over a checkerboard, in a row,
// each with its number and its time on the screen in one cycle.
bool WritePreview(const Report& r, const std::string& file, std::string& error);

}  // namespace zcheck
