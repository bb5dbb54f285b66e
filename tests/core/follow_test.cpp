/*
 * Checks, on plain numbers and without real windows, what a tick decides and where it moves to.
 * DecideFollow turns the window handles into an outcome, the target to remember and the hide
 * moves, while TargetMoves turns the target's rectangle and the offsets into a top and a left.
 * TickMoves joins both into one ordered list, so the tests compare the sequence of moves as well
 * as their values.
 */
#include "zorbelin/core/follow.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace zorbelin::core {

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// Move and outside the unnamed one. A failed comparison then reads "top 192" instead of raw bytes.
void PrintTo(const Move& m, std::ostream* os) {
    *os << (m.axis == Move::Top ? "top " : "left ") << m.value;
}

namespace {

// The ids only need to be distinct and nonzero, because 0 means no window in these tests.
constexpr WindowId kSelf = 1, kDesktop = 2, kA = 10, kB = 11, kBottom = 99;

// The moves one tick makes: the decision's hide moves, then MoveToTarget's when it runs.
std::vector<Move> TickMoves(const FollowDecision& d, const FollowInput& in, const RectI& rect) {
    std::vector<Move> moves(d.moves, d.moves + d.moveCount);
    // The rectangle is read only in this branch, so a case that merely hides can pass an empty
    // one. A switch gives four moves, two to hide and two to place; a place gives just the last
    // two.
    if (d.needsTargetRect) {
        Move target[2];
        TargetMoves(rect, in.posiX, in.posiY, target);
        moves.insert(moves.end(), target, target + 2);
    }
    return moves;
}

Move Top(int v) { return Move{Move::Top, v}; }
Move Left(int v) { return Move{Move::Left, v}; }

TEST(DecideFollow, OutcomeTable) {
    const RectI rect{100, 200, 500, 600};
    struct Case {
        const char* what;
        FollowInput in;
        Outcome outcome;
        WindowId newTarget;
        std::vector<Move> moves;
    };
    // The hiding place is not set here, so the -300 in the expected moves comes from the defaults
    // of FollowInput.
    const auto In = [](WindowId f, WindowId l, WindowId target) {
        FollowInput in;
        in.foreground = f;
        in.lastSibling = l;
        in.self = kSelf;
        in.desktop = kDesktop;
        in.target = target;
        in.posiX = 40;
        in.posiY = 8;
        return in;
    };
    const std::vector<Case> cases = {
        {"main window in front: stay", In(kSelf, kBottom, kA), Outcome::Stay, kA, {}},
        {"main window that is its own last sibling still stays",
         In(kSelf, kSelf, kA),
         Outcome::Stay,
         kA,
         {}},
        {"desktop: hide, target kept",
         In(kDesktop, kBottom, kA),
         Outcome::Hide,
         kA,
         {Top(-300), Left(-300)}},
        {"desktop that is its own last sibling",
         In(kDesktop, kDesktop, kA),
         Outcome::Hide,
         kA,
         {Top(-300), Left(-300)}},
        {"bottom-most window: hide, target kept",
         In(kBottom, kBottom, kA),
         Outcome::Hide,
         kA,
         {Top(-300), Left(-300)}},
        {"the ridden window sinks to the bottom: hide",
         In(kA, kA, kA),
         Outcome::Hide,
         kA,
         {Top(-300), Left(-300)}},
        {"no foreground window: hide", In(0, 0, kA), Outcome::Hide, kA, {Top(-300), Left(-300)}},
        {"no foreground window before any target",
         In(0, 0, 0),
         Outcome::Hide,
         0,
         {Top(-300), Left(-300)}},
        {"switch from A to B",
         In(kB, kBottom, kA),
         Outcome::Switch,
         kB,
         {Top(-300), Left(-300), Top(200 - 8), Left(500 - 40)}},
        {"first switch, no target yet",
         In(kA, kBottom, 0),
         Outcome::Switch,
         kA,
         {Top(-300), Left(-300), Top(192), Left(460)}},
        {"place on the ridden window",
         In(kA, kBottom, kA),
         Outcome::Place,
         kA,
         {Top(192), Left(460)}},
    };
    // The rows are independent: each decision starts from its own input, and newTarget is not
    // carried over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FollowDecision d = DecideFollow(c.in);
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_EQ(d.newTarget, c.newTarget);
        EXPECT_EQ(TickMoves(d, c.in, rect), c.moves);
    }
}

TEST(DecideFollow, BeforeStartUpRecordsHandles) {
    // While the start-up message is open SelfWnd and DesktopWnd are still 0.
    FollowInput in;
    in.foreground = 5;  // the message box
    in.lastSibling = kBottom;
    FollowDecision d = DecideFollow(in);
    EXPECT_EQ(d.outcome, Outcome::Switch);
    EXPECT_EQ(d.newTarget, 5u);
    // No foreground then equals SelfWnd (0), and that test comes first.
    in.foreground = 0;
    // Self, desktop and last sibling are all 0 here, so the conditions for hiding match as well.
    // With self set to 1, the same zero foreground gives Hide in the table above.
    in.lastSibling = 0;
    in.target = 5;
    d = DecideFollow(in);
    EXPECT_EQ(d.outcome, Outcome::Stay);
    EXPECT_EQ(d.moveCount, 0);
    EXPECT_EQ(d.newTarget, 5u);
}

// The two hiding coordinates differ, so swapping the axes would fail the test.
TEST(DecideFollow, HideUsesTheGivenHidingPlace) {
    FollowInput in;
    in.self = kSelf;
    in.desktop = kDesktop;
    in.target = kA;
    in.hideLeft = -392;
    in.hideTop = -1453;
    in.foreground = kDesktop;
    EXPECT_EQ(TickMoves(DecideFollow(in), in, {}), (std::vector<Move>{Top(-1453), Left(-392)}));
    // A switch still visits the hiding place first. The offsets are left at 0, so the window then
    // lands exactly on the rectangle's top 50 and right 640.
    in.foreground = kB;
    in.lastSibling = kBottom;
    const RectI rect{0, 50, 640, 480};
    EXPECT_EQ(TickMoves(DecideFollow(in), in, rect),
              (std::vector<Move>{Top(-1453), Left(-392), Top(50), Left(640)}));
}

TEST(DecideFollow, DesktopAndBackIsAPlaceNotASwitch) {
    FollowInput in;
    in.self = kSelf;
    in.desktop = kDesktop;
    in.lastSibling = kBottom;
    const RectI rect{10, 20, 300, 400};
    // The target starts at 0, so the first kA is a switch. Hiding keeps the target, which makes
    // the return to kA a place with two moves rather than a switch with four.
    const WindowId sequence[] = {kA, kDesktop, kA, kB, kBottom, kB};
    const Outcome expected[] = {Outcome::Switch, Outcome::Hide, Outcome::Place,
                                Outcome::Switch, Outcome::Hide, Outcome::Place};
    const WindowId targets[] = {kA, kA, kA, kB, kB, kB};
    const std::size_t moveCounts[] = {4, 2, 2, 4, 2, 2};
    for (int i = 0; i < 6; ++i) {
        in.foreground = sequence[i];
        const FollowDecision d = DecideFollow(in);
        EXPECT_EQ(d.outcome, expected[i]) << "step " << i;
        EXPECT_EQ(d.newTarget, targets[i]) << "step " << i;
        EXPECT_EQ(TickMoves(d, in, rect).size(), moveCounts[i]) << "step " << i;
        // Carries the state to the next tick; without it the second kA would count as a switch
        // again.
        in.target = d.newTarget;
    }
}

TEST(TargetMoves, Offsets) {
    struct Case {
        RectI rect;
        std::int32_t posiX, posiY;
        Move top, left;
    };
    // Top is the rectangle's top minus posiY and left is its right edge minus posiX, so 200 - 92 =
    // 108 and 500 - 136 = 364. Results outside the int range are clamped: INT_MAX - 1 minus -1 is
    // exactly INT_MAX, while INT_MAX minus -1 is one too many and stays at INT_MAX. A plain int
    // subtraction would overflow there, which is undefined behaviour.
    const Case cases[] = {
        {{100, 200, 500, 600}, 0, 0, Top(200), Left(500)},      // first column right of the window
        {{100, 200, 500, 600}, -20, -30, Top(230), Left(520)},  // right of and below the corner
        {{100, 200, 500, 600}, 136, 92, Top(108), Left(364)},
        {{-1920, -50, -800, 700}, 40, 8, Top(-58), Left(-840)},
        // Past the int range a place stays at its far end, on the side the offset points to.
        {{100, 200, 500, 600}, INT_MIN, INT_MIN, Top(INT_MAX), Left(INT_MAX)},
        {{100, 200, 500, 600}, INT_MAX, INT_MAX, Top(200 - INT_MAX), Left(500 - INT_MAX)},
        {{0, INT_MIN, INT_MAX, 0}, -1, 1, Top(INT_MIN), Left(INT_MAX)},
        {{0, INT_MIN, INT_MAX, 0}, INT_MAX, 1, Top(INT_MIN), Left(0)},
        {{0, INT_MAX, INT_MIN, 0}, INT_MAX, INT_MIN, Top(INT_MAX), Left(INT_MIN)},
        {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, INT_MAX, INT_MAX, Top(INT_MIN), Left(INT_MIN)},
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, INT_MIN, INT_MIN, Top(INT_MAX), Left(INT_MAX)},
        // The ends of the range themselves are reached exactly, one past them is cut.
        {{0, -1, INT_MAX - 1, 0}, -1, INT_MAX, Top(INT_MIN), Left(INT_MAX)},
        {{0, -2, INT_MAX, 0}, -1, INT_MAX, Top(INT_MIN), Left(INT_MAX)},
        {{0, 0, INT_MIN, 0}, 0, INT_MIN + 1, Top(INT_MAX), Left(INT_MIN)},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the trace prints the four numbers that determine the result.
        SCOPED_TRACE(::testing::Message() << "right " << c.rect.right << " top " << c.rect.top
                                          << " XPOSI " << c.posiX << " YPOSI " << c.posiY);
        // TargetMoves fills two entries, top first and left second, and TickMoves relies on that
        // same order.
        Move out[2];
        TargetMoves(c.rect, c.posiX, c.posiY, out);
        EXPECT_EQ(out[0], c.top);
        EXPECT_EQ(out[1], c.left);
    }
}

}  // namespace
}  // namespace zorbelin::core
