#pragma once
// Which of the program's windows counts as the foreground although the desktop does not name
// it: the picture never takes the focus, yet on Windows it is the foreground while it holds the
// mouse, while its menu is open, and after it was shown until the user activates another window
// or presses anywhere; and while a box of the program is open the program keeps the foreground.
// Pure C++: the driver feeds it what the desktop and its own state say.

#include <cstdint>

namespace zorbelin::qt {

using ClaimWindow = std::uintptr_t;  // 0 is none

struct ClaimInput {
    ClaimWindow capture = 0;  // the program's window that holds the mouse
    bool menuOpen = false;
    ClaimWindow box = 0;        // the program's innermost open box
    ClaimWindow desktop = 0;    // the foreground the desktop gives (its desktop when none)
    bool desktopIsOwn = false;  // that foreground is one of the program's windows
    std::uint64_t foregroundChanges = 0;  // as the desktop counts them
    std::uint64_t presses = 0;            // anywhere, as the desktop counts them
};

class ForegroundClaim {
  public:
    // w counts as the foreground from now until the desktop's foreground changes; with
    // endsOnPress also until the next press anywhere. The counts are the desktop's now.
    void Claim(ClaimWindow w, bool endsOnPress, std::uint64_t foregroundChanges,
               std::uint64_t presses);
    void Drop() { window_ = 0; }
    ClaimWindow Holder() const { return window_; }
    // The foreground for this tick. A claim found lapsed ends here.
    ClaimWindow Resolve(const ClaimInput& in);

  private:
    ClaimWindow window_ = 0;
    bool endsOnPress_ = false;
    std::uint64_t changes_ = 0;
    std::uint64_t presses_ = 0;
};

}  // namespace zorbelin::qt
