// The desktop source on GNOME Shell: not built yet, so XWayland's windows are ridden there.

#include "gnome_desktop.h"

#include "desktop_source.h"

namespace zorbelin::qt {

std::unique_ptr<DesktopSource> ConnectGnomeShell() { return nullptr; }

}  // namespace zorbelin::qt
