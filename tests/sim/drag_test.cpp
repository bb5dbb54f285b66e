// Whole runs of dragging: the left press on the outline, the moves left before top, the ticks
// that leave a held picture alone, the release and the lost capture that hand the foreground
// back, and the presses that start nothing.

#include "wholerun_fixture.h"

namespace wholerun {
namespace {

using zorbelin::forms::ssDouble;
using zorbelin::forms::ssShift;

class DragTest : public WholeRun {
  protected:
    // The picture rides A at left 500, top 100 (A's right 600 - 100, top 150 - 50). Above A's
    // top edge, under the picture's cut-away corner, lies another window, C.
    void SetUp() override {
        sim.AddWindow("Bottom", {0, 0, 50, 50});
        c = sim.AddWindow("C", {350, 0, 700, 140});
        a = sim.AddWindow("A", {300, 150, 600, 500});
        dir.Ini(Settings().Offsets(100, 50).Frames({"f1.bmp"}));
        dir.Frame("f1.bmp", Figure(100, 100, {10, 10, 90, 90}));
        sim.Then([this](SimDriver& s) {
            s.Activate(a);
            s.Advance(35);
            ASSERT_EQ(Place(), "500,100");
        });
    }
    void Quit() {
        sim.Then([this](SimDriver& s) { s.CloseWindow(Main()); });
    }
    std::string Place() const {
        const SimWindow* w = sim.Window(Main());
        return w ? std::to_string(w->rect.left) + "," + std::to_string(w->rect.top) : "none";
    }
    ::testing::AssertionResult CallsFollow(std::size_t from, std::size_t to,
                                           const Sequence& expected) const {
        return FollowsSequence(Slice(sim, from, to), {{Main(), "main"}, {a, "A"}, {c, "C"}},
                               expected);
    }

    WindowHandle a = 0, c = 0;
};

// The left press at client point (20, 30): activation, the press, the capture.
const Sequence kPress = {{"OnActivated main"}, {"OnMouseDown main"}, {"SetCapture main"}};
// The pointer to (600, 90): left, then top.
const Sequence kFirstDragMove = {
    {"OnMouseMove main"},      {"CursorPos"},
    {"MoveForm main 580,100"}, {"WindowRect main", kOptional},
    {"MoveForm main 580,60"},  {"WindowRect main", kOptional},
};
// Then to (600, 95): only the top changed.
const Sequence kSecondDragMove = {
    {"OnMouseMove main"},
    {"CursorPos"},
    {"MoveForm main 580,65"},
    {"WindowRect main", kOptional},
};
// The release: the capture goes (asked first, as a class library does) and A has the foreground
// back.
const Sequence kRelease = {
    {"OnMouseUp main"},
    {"Capture", kOptional},
    {"ReleaseCapture main"},
    {"BringToForeground A"},
};

TEST_F(DragTest, APressAt20And30MovesLeftThenTopAndOnlyWhatChanged) {
    std::size_t press = 0, move1 = 0, move2 = 0, end = 0;
    sim.Then([&](SimDriver& s) {
        press = Mark(s);
        s.MouseDown(MouseButton::Left, {520, 130});  // client point 20, 30
        EXPECT_EQ(ZorbelinF->Dragging, 1);
        EXPECT_EQ(ZorbelinF->DragX, 20);
        EXPECT_EQ(ZorbelinF->DragY, 30);
        EXPECT_EQ(s.CaptureHolder(), Main());
        move1 = Mark(s);
        s.MouseMove({600, 90});
        move2 = Mark(s);
        s.MouseMove({600, 95});
        end = Mark(s);
        s.MouseUp(MouseButton::Left, {600, 95});
    });
    Quit();
    Run();

    EXPECT_TRUE(CallsFollow(press, move1, kPress));
    EXPECT_TRUE(CallsFollow(move1, move2, kFirstDragMove));
    EXPECT_TRUE(CallsFollow(move2, end, kSecondDragMove));
}

TEST_F(DragTest, TicksLeaveAHeldPictureAloneAndTheFirstTickAfterTheReleasePutsItBack) {
    std::size_t held = 0, release = 0, back = 0;
    sim.Then([&](SimDriver& s) {
        s.MouseDown(MouseButton::Left, {520, 130}, ssShift);
        s.MouseMove({900, 700}, ssShift);
        EXPECT_EQ(Place(), "880,670");
        held = Mark(s);
        s.Advance(35 * 20);
        EXPECT_EQ(Place(), "880,670");
        release = Mark(s);
        s.MouseUp(MouseButton::Left, {900, 700});
        EXPECT_EQ(ZorbelinF->Dragging, 0);
        EXPECT_EQ(s.Foreground(), a);
        back = Mark(s);
        s.Advance(35);
        EXPECT_EQ(Place(), "500,100");
    });
    Quit();
    Run();

    const std::vector<SimCall> ticks = Slice(sim, held, release);
    EXPECT_EQ(Only(ticks, {SimOp::OnTimer}).size(), 20u);
    EXPECT_EQ(Only(ticks, {SimOp::MoveForm}).size(), 0u);
    EXPECT_TRUE(CallsFollow(release, back, kRelease));
    EXPECT_EQ(MovesIn(Since(sim, back), Main()), "880,100 500,100");
}

TEST_F(DragTest, ALostCaptureEndsTheDragLikeARelease) {
    std::size_t lost = 0, after = 0;
    sim.Then([&](SimDriver& s) {
        s.MouseDown(MouseButton::Left, {520, 130});
        s.MouseMove({700, 300});
        lost = Mark(s);
        s.LoseCapture();
        EXPECT_EQ(ZorbelinF->Dragging, 0);
        EXPECT_EQ(s.CaptureHolder(), 0u);
        EXPECT_EQ(s.Foreground(), a);
        after = Mark(s);
        s.MouseMove({800, 400});  // the button still down, but the drag is over
        s.MouseUp(MouseButton::Left, {800, 400});
        s.Advance(35);
        EXPECT_EQ(Place(), "500,100");
    });
    Quit();
    Run();
    const Sequence kLost = {
        {"OnCaptureLost main"},
        {"ReleaseCapture main"},
        {"BringToForeground A"},
    };
    EXPECT_TRUE(
        FollowsSequence(Only(Slice(sim, lost, after), {SimOp::OnCaptureLost, SimOp::ReleaseCapture,
                                                       SimOp::BringToForeground, SimOp::MoveForm}),
                        {{Main(), "main"}, {a, "A"}}, kLost));
    // After the lost capture the window only goes back to its place.
    EXPECT_EQ(MovesIn(Since(sim, after), Main()), "680,100 500,100");
}

TEST_F(DragTest, RightAndMiddlePressesStartNothingAndMoveNothing) {
    std::size_t from = 0;
    sim.Then([&](SimDriver& s) {
        // A left drag first, so the press point has values a later press must keep.
        s.MouseDown(MouseButton::Left, {512, 115});
        s.MouseUp(MouseButton::Left, {512, 115});
        s.Advance(35);
        from = Mark(s);
        s.MouseDown(MouseButton::Middle, {540, 150});
        s.MouseMove({700, 300});
        s.MouseUp(MouseButton::Middle, {700, 300});
        s.MouseDown(MouseButton::Right, {540, 150});
        s.MouseMove({650, 250});
        EXPECT_EQ(ZorbelinF->Dragging, 0);
        EXPECT_EQ(ZorbelinF->DragX, 12);
        EXPECT_EQ(ZorbelinF->DragY, 15);
        s.MouseUp(MouseButton::Right, {540, 150});  // opens the menu
    });
    sim.Then([&](SimDriver& s) {
        ASSERT_NE(s.OpenMenu(), nullptr);
        s.CloseMenu();
    });
    Quit();
    Run();
    EXPECT_EQ(Only(Since(sim, from), {SimOp::SetCapture}).size(), 0u);
    EXPECT_EQ(Only(Since(sim, from), {SimOp::CursorPos}).size(), 0u);
    EXPECT_EQ(MovesIn(Since(sim, from), Main()), "");
}

TEST_F(DragTest, APressOnACutAwayPixelReachesTheWindowBeneath) {
    std::size_t from = 0;
    sim.Then([&](SimDriver& s) {
        from = Mark(s);
        // Client point 5, 5 is key colour: cut away; C lies beneath it.
        ASSERT_EQ(s.WindowAt({505, 105}), c);
        s.MouseDown(MouseButton::Left, {505, 105});
        s.MouseMove({700, 300});
        s.MouseUp(MouseButton::Left, {700, 300});
        EXPECT_EQ(s.Foreground(), c);
        EXPECT_EQ(ZorbelinF->Dragging, 0);
    });
    Quit();
    Run();
    EXPECT_EQ(Only(Since(sim, from), {SimOp::OnMouseDown, SimOp::OnMouseMove, SimOp::OnMouseUp,
                                      SimOp::SetCapture, SimOp::MoveForm})
                  .size(),
              0u);
}

TEST_F(DragTest, TheSecondPressOfADoubleClickStartsADrag) {
    std::size_t second = 0;
    sim.Then([&](SimDriver& s) {
        s.MouseDown(MouseButton::Left, {520, 130});
        s.MouseUp(MouseButton::Left, {520, 130});
        EXPECT_EQ(s.Foreground(), a);  // the first click handed back at once
        second = Mark(s);
        s.MouseDown(MouseButton::Left, {520, 130}, ssDouble);
        EXPECT_EQ(ZorbelinF->Dragging, 1);
        s.MouseMove({530, 150});
        s.MouseUp(MouseButton::Left, {530, 150});
    });
    Quit();
    Run();
    const std::vector<SimCall> downs = Only(Since(sim, second), {SimOp::OnMouseDown});
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_TRUE(downs[0].flags & ssDouble);
    EXPECT_EQ(MovesIn(Since(sim, second), Main()), "510,100 510,120");
}

}  // namespace
}  // namespace wholerun
