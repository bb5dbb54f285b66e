// The desktop source on KDE Plasma's KWin: not built yet, so XWayland's windows are ridden there.

#include "kwin_desktop.h"

#include "desktop_source.h"

namespace zorbelin::qt {

std::unique_ptr<DesktopSource> ConnectKWin() { return nullptr; }

}  // namespace zorbelin::qt
