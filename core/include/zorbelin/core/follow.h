#pragma once
// The tick's following decision: stay, hide, switch to the new foreground window, or place.

#include <cstdint>
#include <type_traits>

#include "zorbelin/core/coords.h"

namespace zorbelin::core {

using WindowId = std::uintptr_t;  // 0 is none
static_assert(std::is_same_v<int, std::int32_t>, "coordinates are 32-bit");

struct RectI {
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum class Outcome { Stay, Hide, Switch, Place };

struct Move {
    enum Axis : std::uint8_t { Top, Left } axis;
    int value;
    bool operator==(const Move& o) const { return axis == o.axis && value == o.value; }
};

struct FollowInput {
    WindowId foreground = 0;
    WindowId lastSibling = 0;
    WindowId self = 0;
    WindowId desktop = 0;
    WindowId target = 0;
    std::int32_t posiX = 0;
    std::int32_t posiY = 0;
    int hideLeft = -300;
    int hideTop = -300;
};

struct FollowDecision {
    Outcome outcome = Outcome::Stay;
    WindowId newTarget = 0;
    bool needsTargetRect = false;  // switch and place: MoveToTarget follows the hide moves
    Move moves[2] = {};            // the hide moves, in order
    int moveCount = 0;
};

// Decides from the queries; fills moves with the hide moves (top, then left) when needed.
FollowDecision DecideFollow(const FollowInput& in);

// The moves of MoveToTarget for a target rectangle: top, then left; saturated to the int range
// where an edge and an offset together pass it (SaturatingSub).
inline void TargetMoves(const RectI& r, std::int32_t posiX, std::int32_t posiY, Move out[2]) {
    out[0] = Move{Move::Top, SaturatingSub(r.top, posiY)};
    out[1] = Move{Move::Left, SaturatingSub(r.right, posiX)};
}

}  // namespace zorbelin::core
