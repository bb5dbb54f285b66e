#include "foreground_claim.h"

namespace zorbelin::qt {

void ForegroundClaim::Claim(ClaimWindow w, bool endsOnPress, std::uint64_t foregroundChanges,
                            std::uint64_t presses) {
    window_ = w;
    endsOnPress_ = endsOnPress;
    changes_ = foregroundChanges;
    presses_ = presses;
}

ClaimWindow ForegroundClaim::Resolve(const ClaimInput& in) {
    // A press held and an open menu outlast whatever the desktop reports meanwhile; the claim
    // itself is only judged once neither holds.
    if (in.capture) return in.capture;
    if (window_ && in.menuOpen) return window_;
    if (window_ && in.foregroundChanges == changes_ && !(endsOnPress_ && in.presses != presses_))
        return window_;
    window_ = 0;
    // A box keeps the foreground unless the user works in another window of the program.
    if (in.box && !in.desktopIsOwn) return in.box;
    return in.desktop;
}

}  // namespace zorbelin::qt
