#pragma once
// The desktop source on sway and other compositors that speak i3-ipc.

#include <memory>

namespace zorbelin::qt {

class DesktopSource;

// Connected and holding its first snapshot; null when the compositor cannot be reached.
std::unique_ptr<DesktopSource> ConnectSway();

}  // namespace zorbelin::qt
