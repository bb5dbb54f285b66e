#include "zorbelin/core/follow.h"

namespace zorbelin::core {

FollowDecision DecideFollow(const FollowInput& in) {
    FollowDecision d;
    d.newTarget = in.target;
    const auto hide = [&d, &in] {
        d.moves[0] = Move{Move::Top, in.hideTop};
        d.moves[1] = Move{Move::Left, in.hideLeft};
        d.moveCount = 2;
    };
    // The order of the tests decides: the main window itself wins even when it is also its own
    // last sibling.
    if (in.foreground == in.self) {
        d.outcome = Outcome::Stay;
        return d;
    }
    if (in.foreground == in.desktop || in.foreground == in.lastSibling) {
        d.outcome = Outcome::Hide;
        hide();
        return d;
    }
    if (in.foreground != in.target) {
        d.outcome = Outcome::Switch;
        hide();
    } else {
        d.outcome = Outcome::Place;
    }
    d.newTarget = in.foreground;
    d.needsTargetRect = true;
    return d;
}

}  // namespace zorbelin::core
