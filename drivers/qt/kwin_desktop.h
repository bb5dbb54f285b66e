#pragma once
// The desktop source on KDE Plasma's KWin.

#include <memory>

namespace zorbelin::qt {

class DesktopSource;

// Connected and holding its first snapshot; null when the compositor cannot be reached.
std::unique_ptr<DesktopSource> ConnectKWin();

}  // namespace zorbelin::qt
