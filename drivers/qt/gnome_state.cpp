// The GNOME Shell extension's reports as the tick's snapshot.

#include "gnome_state.h"

namespace zorbelin::qt {

DesktopWindowId ShellWindowId(std::uint64_t id, std::uint32_t xid) {
    if (id == 0) return 0;
    if (xid != 0) return DesktopWindowId{xid};
    // The shell counts its ids up from small numbers; one that reaches the bit could not be told
    // from the desktop or from another window, so it names none.
    if (id >= kNativeWindowBit) return 0;
    return kNativeWindowBit | static_cast<DesktopWindowId>(id);
}

ShellSnapshot::ShellSnapshot() { snapshot_.desktop = kShellDesktop; }

bool ShellSnapshot::Take(const ShellState& state) {
    if (any_ && state.serial < serial_) return false;
    any_ = true;
    serial_ = state.serial;
    windows_.clear();
    snapshot_.bottom = 0;
    for (const ShellWindow& w : state.windows) {
        const DesktopWindowId id = ShellWindowId(w.id, w.xid);
        if (id == 0) continue;
        windows_[id] = w.id;
        // The shell lists windows bottom to top: the lowest desktop window lies behind them all.
        if (w.desktop && snapshot_.bottom == 0) snapshot_.bottom = id;
    }
    DesktopWindowId foreground = ShellWindowId(state.window, state.xid);
    if (foreground != 0 && !state.desktop && windows_.count(foreground) == 0) foreground = 0;
    if (state.desktop && foreground == 0) foreground = kShellDesktop;
    if (foreground != snapshot_.foreground) ++snapshot_.foregroundChanges;
    snapshot_.foreground = foreground;
    snapshot_.foregroundIsDesktop = state.desktop;
    snapshot_.hasFrame = foreground != 0 && !state.desktop && state.hasFrame;
    snapshot_.frame = snapshot_.hasFrame ? state.frame : DesktopRect{};
    snapshot_.presses = state.presses;
    return true;
}

void ShellSnapshot::Lose() {
    windows_.clear();
    any_ = false;
    if (snapshot_.foreground != 0) ++snapshot_.foregroundChanges;
    snapshot_.foreground = 0;
    snapshot_.foregroundIsDesktop = false;
    snapshot_.hasFrame = false;
    snapshot_.frame = DesktopRect{};
    snapshot_.bottom = 0;
}

bool ShellSnapshot::Knows(DesktopWindowId w) const {
    return w == kShellDesktop || windows_.count(w) != 0;
}

std::uint64_t ShellSnapshot::ShellIdOf(DesktopWindowId w) const {
    const auto found = windows_.find(w);
    return found == windows_.end() ? 0 : found->second;
}

}  // namespace zorbelin::qt
