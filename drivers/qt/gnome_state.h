#pragma once
// What the program's GNOME Shell extension reports, turned into the tick's snapshot: the ids the
// program knows windows by (X ids for XWayland's windows, the shell's own ids with
// kNativeWindowBit for native ones), a count of foreground changes, and the windows there are.
// Pure C++: the D-Bus side (gnome_desktop.cpp) only unpacks the messages into ShellState.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "desktop_source.h"

namespace zorbelin::qt {

struct ShellWindow {
    std::uint64_t id = 0;   // the shell's id (Meta), never 0
    std::uint32_t xid = 0;  // the X id of an XWayland window, else 0
    bool desktop = false;   // a desktop window (behind the icons)
};

struct ShellState {
    std::uint64_t serial = 0;
    std::uint64_t window = 0;  // the focused window, 0 for none
    std::uint32_t xid = 0;
    bool desktop = false;  // the focus is the desktop (or the overview shows)
    bool hasFrame = false;
    DesktopRect frame;
    std::vector<ShellWindow> windows;
    std::uint64_t presses = 0;
};

// The desktop itself: no shell window has id 0.
constexpr DesktopWindowId kShellDesktop = kNativeWindowBit;

// The program's id for a shell window; 0 for none, or for a shell id too large to carry the bit.
DesktopWindowId ShellWindowId(std::uint64_t id, std::uint32_t xid);

class ShellSnapshot {
  public:
    ShellSnapshot();

    // Takes in a state the shell reported. States older than one already taken (a reply to
    // GetState that crossed a signal) are left out. Whether it was taken.
    bool Take(const ShellState& state);
    // The shell is gone (the extension disabled, the shell restarting): no foreground, no
    // windows, until it reports again.
    void Lose();

    const DesktopSnapshot& Snapshot() const { return snapshot_; }
    bool Knows(DesktopWindowId w) const;
    // The shell's id of a window the program knows; 0 when it is none of the shell's windows.
    std::uint64_t ShellIdOf(DesktopWindowId w) const;

  private:
    DesktopSnapshot snapshot_;
    std::uint64_t serial_ = 0;
    bool any_ = false;
    // The program's id of each window to the shell's.
    std::unordered_map<DesktopWindowId, std::uint64_t> windows_;
};

}  // namespace zorbelin::qt
