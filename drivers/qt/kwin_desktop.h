#pragma once
// The desktop source on KDE Plasma's KWin.

#include <memory>

namespace zorbelin::qt {

class DesktopSource;

// Connected, its script running in KWin; null when KWin cannot be reached or refuses the script.
// The first snapshot comes with the script's first reports, through the toolkit's loop.
std::unique_ptr<DesktopSource> ConnectKWin();

}  // namespace zorbelin::qt
