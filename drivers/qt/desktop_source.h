#pragma once
// What the tick asks of the desktop about other applications' windows: the foreground, its frame,
// whether it is the desktop, the desktop window behind the others, presses anywhere, and handing
// the foreground to a window. X11 with EWMH answers today (x11_desktop.h); a compositor's own
// channel (i3-ipc, a script or an extension over D-Bus) can stand behind the same seam.
//
// One snapshot a tick: Pump brings it up to date and is the one call that may wait for the
// desktop; what is read after it waits for nothing. Pure C++, no window system's header.

#include <cstdint>
#include <functional>

namespace zorbelin::qt {

// A window as the desktop names it; 0 is none. An X window (XWayland's too) is its X id, so that
// the program's own windows are known by the ids the toolkit gives them; a compositor's other
// windows carry this bit, which no X id has.
using DesktopWindowId = std::uintptr_t;
constexpr DesktopWindowId kNativeWindowBit = DesktopWindowId{1} << 62;

struct DesktopRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct DesktopSnapshot {
    // The desktop itself, behind every window (the root on X11); known from the start.
    DesktopWindowId desktop = 0;
    // The window the user works in; 0 when none is, or when the one named is gone.
    DesktopWindowId foreground = 0;
    // The foreground is the desktop: a window behind the icons, or the desktop itself.
    bool foregroundIsDesktop = false;
    // The foreground's outer rectangle as it shows, frame included, in screen pixels.
    bool hasFrame = false;
    DesktopRect frame;
    // The desktop window that lies below every other window, where the desktop has one; 0 when
    // none does (a user's window is never reported here).
    DesktopWindowId bottom = 0;
    // Increases whenever the foreground changes.
    std::uint64_t foregroundChanges = 0;
    // Presses of any mouse button anywhere on the screen, since the start.
    std::uint64_t presses = 0;
};

class DesktopSource {
  public:
    virtual ~DesktopSource() = default;

    // What the message loop watches for the desktop's news; -1 without one.
    virtual int FileDescriptor() const = 0;
    // Takes in what the desktop sent, without waiting; the number of notices. For the message
    // loop, when the descriptor has more.
    virtual int Receive() = 0;
    // Brings the snapshot up to date with what was received; asks the desktop only about what
    // changed. Gives the number of notices taken in.
    virtual int Pump() = 0;
    // The state at the last Pump.
    virtual const DesktopSnapshot& Snapshot() const = 0;
    // Whether what was received since the last Pump may change the snapshot: until it does, a
    // tick would read the same answers as the last one. Asks nothing.
    virtual bool HasNews() const = 0;
    // Whether w was one of the desktop's windows at the last Pump.
    virtual bool Knows(DesktopWindowId w) const = 0;
    // Any window's outer rectangle, asked now (waits for the answer): not for the tick.
    virtual bool QueryRect(DesktopWindowId w, DesktopRect& r) = 0;
    // Asks the desktop to give the foreground to w, as a pager would. Sends, never waits.
    virtual bool RequestActivate(DesktopWindowId w) = 0;

    // Where the desktop's news come through the toolkit's own loop (D-Bus) instead of a
    // descriptor: called whenever news arrive that may change an answer, so that sleeping
    // timers wake. Sources with a descriptor need not call it.
    virtual void OnNews(std::function<void()> handler) { (void)handler; }
    // Where no client may place its own windows and the desktop places the program's picture
    // for it: puts the picture window (a window of this process) at (x, y) on the screen, or
    // keeps it out of sight while `shown` is false. False where the desktop does not.
    virtual bool PlacePicture(int x, int y, bool shown) {
        (void)x;
        (void)y;
        (void)shown;
        return false;
    }
};

}  // namespace zorbelin::qt
