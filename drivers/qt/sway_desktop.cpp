// The desktop source on sway and other compositors that speak i3-ipc: not built yet, so XWayland's windows are ridden there.

#include "sway_desktop.h"

#include "desktop_source.h"

namespace zorbelin::qt {

std::unique_ptr<DesktopSource> ConnectSway() { return nullptr; }

}  // namespace zorbelin::qt
