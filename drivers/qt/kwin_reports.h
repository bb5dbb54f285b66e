#pragma once
// What KWin's reports (kwin_script.h) make of the desktop: the active window, its frame, the
// windows there are and the desktop window among them, as the tick's snapshot. The ids: an X11
// client is its X window, as the program's toolkit knows its own; a native window gets a number
// of ours with kNativeWindowBit, mapped from KWin's internal id for as long as it is there.
// Pure C++: the driver decodes the reports and hands them here.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop_source.h"

namespace zorbelin::qt {

struct KWinWindow {
    std::string internalId;  // KWin's
    std::uint32_t x11 = 0;   // an X11 client's window; 0 for a native window
    bool desktop = false;    // a desktop program's window, behind the others
    bool hasFrame = false;
    DesktopRect frame;  // title bar included
};

class KWinReports {
  public:
    KWinReports();

    // Each report gives whether it changed an answer of the tick's.
    // The active window, or none (null).
    bool Active(const KWinWindow* window);
    // The active window moved or was resized: told only of the active window.
    bool Frame(const KWinWindow& window);
    // Every window there is now.
    bool Windows(const std::vector<KWinWindow>& windows);

    // The snapshot as the reports left it.
    const DesktopSnapshot& Live() const { return live_; }
    // One of the windows last listed, or the active one.
    bool Knows(DesktopWindowId w) const;
    // A window's frame as last told.
    bool FrameOf(DesktopWindowId w, DesktopRect& r) const;
    // KWin's id of a native window known now; null for another id.
    const std::string* InternalIdOf(DesktopWindowId w) const;

  private:
    DesktopWindowId IdOf(const KWinWindow& window);

    DesktopSnapshot live_;
    std::map<std::string, DesktopWindowId> ids_;  // native windows only
    std::map<DesktopWindowId, std::string> internalIds_;
    DesktopWindowId nextNumber_ = 1;
    std::map<DesktopWindowId, KWinWindow> windows_;
    std::set<DesktopWindowId> listed_;  // in the last list
};

}  // namespace zorbelin::qt
