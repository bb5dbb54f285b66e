// The simulated desktop itself: stacking bands, foreground rules, hit-testing through shapes,
// capture, the clock, the scripted loops, shapes and what it refuses, pictures and drawing, and
// the idle paths that must not allocate.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "sim_driver.h"

using namespace zorbelin::sim;
using zorbelin::core::Image;
using zorbelin::core::kNoColor;
using zorbelin::forms::FontDesc;
using zorbelin::forms::ShapeRects;
using zorbelin::forms::WindowDesc;
using zorbelin::forms::WindowStyle;

namespace {

// The program's side of the driver: every event may run a hook, as a form's handler would.
class Events : public zorbelin::forms::DriverEvents {
  public:
    // A hook left empty is skipped, so a test sets just the ones it needs. Hooks run inside the
    // driver's call and may call back into the driver, as the nested-loop tests do.
    std::function<void(WindowHandle)> onActivated, onPaint, onClose, onClicked, onCaptureLost;
    std::function<void(WindowHandle, MouseButton, int, int)> onDown, onUp;
    std::function<void(TimerHandle)> onTimer;
    // Counted even without an onTimer hook, so a test can assert that no tick came at all.
    long timers = 0;

    void Paint(WindowHandle w) override {
        if (onPaint) onPaint(w);
    }
    void Activated(WindowHandle w) override {
        if (onActivated) onActivated(w);
    }
    void MouseDown(WindowHandle w, MouseButton b, unsigned, int x, int y) override {
        if (onDown) onDown(w, b, x, y);
    }
    void MouseUp(WindowHandle w, MouseButton b, unsigned, int x, int y) override {
        if (onUp) onUp(w, b, x, y);
    }
    // Moves have no hook; the tests that care about them read OnMouseMove from the driver's log.
    void MouseMove(WindowHandle, unsigned, int, int) override {}
    void CaptureLost(WindowHandle w) override {
        if (onCaptureLost) onCaptureLost(w);
    }
    void CloseRequested(WindowHandle w) override {
        if (onClose) onClose(w);
    }
    void Timer(TimerHandle t) override {
        ++timers;
        if (onTimer) onTimer(t);
    }
    void Clicked(WindowHandle c) override {
        if (onClicked) onClicked(c);
    }
};

// Fills a picture with one colour. Pixels lie row by row, so the one at x, y is at y * w + x.
Image Solid(int w, int h, std::uint32_t colour) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w * h), colour);
    return img;
}

// The events of the log only, as "OnX:handle" words, for comparing sequences.
std::vector<std::string> EventTrail(const SimDriver& sim) {
    std::vector<std::string> out;
    for (const SimCall& c : sim.Log()) {
        if (IsEvent(c.op)) out.push_back(std::string(SimOpName(c.op)) + ":" + std::to_string(c.w));
    }
    return out;
}
// Builds the same word as EventTrail, handle in decimal, so expected and recorded sequences can be
// compared as plain strings.
std::string Ev(SimOp op, WindowHandle w) {
    return std::string(SimOpName(op)) + ":" + std::to_string(w);
}

// Gives each test its own desktop with the program's event receiver already attached, so no
// windows, log or faults carry over from one test to another.
class SimTest : public ::testing::Test {
  protected:
    SimTest() { sim.SetEvents(&events); }

    // Turns a rectangle of edges into the position and size the driver wants: {100, 100, 110, 110}
    // makes a 10 x 10 window. The form starts hidden, and tests that need it on the screen call
    // ShowForm.
    WindowHandle Form(Rect r, WindowStyle style = WindowStyle::Borderless, WindowHandle owner = 0) {
        WindowDesc d;
        d.style = style;
        d.caption = "form";
        d.left = r.left;
        d.top = r.top;
        d.width = r.Width();
        d.height = r.Height();
        d.owner = owner;
        return sim.CreateForm(d);
    }

    SimDriver sim;
    Events events;
};

// ---------------------------------------------------------------------------------------------
// Stacking order and the bottom-window query

TEST_F(SimTest, TheBottomWindowIsTheLowestOfTheSameBandHiddenOnesIncluded) {
    const WindowHandle a = sim.AddWindow("A", {0, 0, 100, 100});
    const WindowHandle b = sim.AddWindow("B", {0, 0, 100, 100});
    const WindowHandle t1 = sim.AddWindow("T1", {0, 0, 50, 50}, true);
    const WindowHandle t2 = sim.AddWindow("T2", {0, 0, 50, 50}, true);
    // A new window goes to the top of its own band, and the topmost band lies above the normal
    // one. Listed from the top, the four therefore come out in reverse order of creation.
    EXPECT_EQ(sim.ZOrderList(), (std::vector<WindowHandle>{t2, t1, b, a}));

    struct Case {
        WindowHandle asked, expected;
    };
    // The answer stays within the band of the window asked about: T2 gives T1, not A. The lowest
    // window answers with itself, zero and an unknown handle give zero, and the desktop is its own
    // bottom.
    for (const Case& c : {Case{a, a}, Case{b, a}, Case{t2, t1}, Case{t1, t1}, Case{0, 0},
                          Case{0x12345678, 0}, Case{sim.Desktop(), sim.Desktop()}}) {
        EXPECT_EQ(sim.BottomWindow(c.asked), c.expected) << "asked about " << c.asked;
    }

    // A hidden window sent to the bottom is the bottom window, as on Windows.
    const WindowHandle hidden = Form({0, 0, 10, 10});
    // The form was never shown, yet it counts: once it is below A, asking about B names it.
    sim.SendToBottom(hidden);
    EXPECT_EQ(sim.BottomWindow(b), hidden);
    // A closed window names nothing.
    sim.CloseWindow(a);
    EXPECT_EQ(sim.BottomWindow(a), 0u);
    EXPECT_TRUE(sim.Faults().empty());
}

TEST_F(SimTest, MadeTopmostTheWindowTakesItsOwnedWindowsIntoTheTopmostBandAbove) {
    const WindowHandle main = Form({0, 0, 10, 10});
    const WindowHandle about = Form({0, 0, 10, 10}, WindowStyle::Framed, main);
    const WindowHandle other = sim.AddWindow("other", {0, 0, 100, 100});
    const WindowHandle tool = sim.AddWindow("tool", {0, 0, 50, 50}, true);
    // The tool window was topmost already, so the newcomer has to go above it and bring its owned
    // box along, still above its owner. The other program's normal window stays at the end.
    ASSERT_TRUE(sim.MakeTopmost(main));
    EXPECT_EQ(sim.ZOrderList(), (std::vector<WindowHandle>{about, main, tool, other}));
    EXPECT_TRUE(sim.Window(about)->topmost);
    EXPECT_EQ(sim.BottomWindow(about), tool);
    // Neither shown nor activated by it.
    EXPECT_FALSE(sim.Window(main)->visible);
    EXPECT_NE(sim.Foreground(), main);
    // An unknown handle is answered with false.
    EXPECT_FALSE(sim.MakeTopmost(0x999999));
}

// ---------------------------------------------------------------------------------------------
// Foreground and activation

TEST_F(SimTest, BringToForegroundRefusesWhatCannotComeForward) {
    const WindowHandle a = sim.AddWindow("A", {0, 0, 100, 100});
    const WindowHandle b = sim.AddWindow("B", {0, 0, 100, 100});
    const WindowHandle closed = sim.AddWindow("C", {0, 0, 100, 100});
    sim.CloseWindow(closed);
    const WindowHandle hidden = Form({0, 0, 10, 10});

    struct Case {
        WindowHandle w;
        bool ok;
    };
    // The refusals come first and the one success last. The foreground is read anew before each
    // call, so a refused call that moved it anyway would be caught.
    for (const Case& c : {Case{0, false}, Case{0x999999, false}, Case{closed, false},
                          Case{hidden, false}, Case{a, true}}) {
        const WindowHandle before = sim.Foreground();
        EXPECT_EQ(sim.BringToForeground(c.w), c.ok) << c.w;
        EXPECT_EQ(sim.Foreground(), c.ok ? c.w : before) << c.w;
    }
    // Brought forward, A is raised above B within its band.
    EXPECT_EQ(sim.ZOrderList().front(), a);
    // A was made first and so lay at the bottom; once it is raised, B is the lowest of the band.
    EXPECT_EQ(sim.BottomWindow(a), b);
}

TEST_F(SimTest, ShowingActivatesThenPaintsAndHidingHandsTheActivationToTheOwner) {
    const WindowHandle other = sim.AddWindow("other", {0, 0, 100, 100});
    const WindowHandle main = Form({0, 0, 10, 10});
    const WindowHandle box = Form({0, 0, 10, 10}, WindowStyle::Framed, main);
    sim.ShowForm(main, true);
    // This puts another program's window directly beneath the coming box. If hiding the box simply
    // activated the next window down, the foreground would go there and not to the owner.
    sim.Activate(other);  // above the main window now, below the box to come
    sim.ShowForm(box, true);
    // Hiding the active box reports the owner as activated again but does not paint it, since it
    // was visible all along.
    sim.ShowForm(box, false);
    EXPECT_EQ(EventTrail(sim),
              (std::vector<std::string>{Ev(SimOp::OnActivated, main), Ev(SimOp::OnPaint, main),
                                        Ev(SimOp::OnActivated, box), Ev(SimOp::OnPaint, box),
                                        Ev(SimOp::OnActivated, main)}));
    EXPECT_EQ(sim.Foreground(), main);
    EXPECT_EQ(sim.ActiveForm(), main);

    // Another program in front: the program has no active window; coming back reports again.
    sim.Activate(other);
    // The active form is a window of the program itself, so it is zero while another program has
    // the foreground.
    EXPECT_EQ(sim.ActiveForm(), 0u);
    sim.ClearLog();
    EXPECT_TRUE(sim.BringToForeground(main));
    // The second call succeeds but changes nothing, so the trail below holds one activation and
    // not two.
    EXPECT_TRUE(sim.BringToForeground(main));
    EXPECT_EQ(EventTrail(sim), (std::vector<std::string>{Ev(SimOp::OnActivated, main)}));
}

TEST_F(SimTest, ClosingTheForegroundWindowOfAnotherProgramPassesTheForegroundOn) {
    const WindowHandle a = sim.AddWindow("A", {0, 0, 100, 100});
    const WindowHandle b = sim.AddWindow("B", {0, 0, 100, 100});
    sim.Activate(b);
    sim.CloseWindow(b);
    // With B gone, A is the one window left to take the foreground. After A there is nothing but
    // the desktop.
    EXPECT_EQ(sim.Foreground(), a);
    sim.CloseWindow(a);
    EXPECT_EQ(sim.Foreground(), sim.Desktop());
    sim.SetForegroundNone();
    // Having no foreground window is a state of its own, answered with zero and not with the
    // desktop.
    EXPECT_EQ(sim.ForegroundWindow(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Input: hit-testing through shapes, activation before the press, capture

class ShapedWindowTest : public SimTest {
  protected:
    // A 10 x 10 program window at (100, 100) over a window of another program; its shape is
    // its left half.
    void SetUp() override {
        // The order matters. The form is made topmost so that activating the other window later
        // cannot cover it, and the log is cleared last so that a test's trail starts with its own
        // first action.
        below = sim.AddWindow("below", {0, 0, 400, 400});
        main = Form({100, 100, 110, 110});
        sim.MakeTopmost(main);
        sim.ShowForm(main, true);
        // The shape is relative to the window and its right edge is excluded: of the screen
        // columns 100 to 109, just 100 to 104 remain.
        ASSERT_TRUE(sim.SetFormShape(main, {{0, 0, 5, 10}}));
        sim.Activate(below);
        sim.ClearLog();
    }
    WindowHandle below = 0, main = 0;
};

TEST_F(ShapedWindowTest, APressOnTheShapeActivatesFirstThenArrivesInClientCoordinates) {
    // The window's corner is at 100,100 and it has no border, so the press arrives as client point
    // 2,7.
    sim.MouseDown(MouseButton::Right, {102, 107});
    EXPECT_EQ(EventTrail(sim), (std::vector<std::string>{Ev(SimOp::OnActivated, main),
                                                         Ev(SimOp::OnMouseDown, main)}));
    const SimCall down = sim.CallsOf(SimOp::OnMouseDown).at(0);
    // For a press the log keeps the client point in a and b, the button in c and the held buttons
    // in flags.
    EXPECT_EQ(down.a, 2);
    EXPECT_EQ(down.b, 7);
    EXPECT_EQ(down.c, static_cast<int>(MouseButton::Right));
    EXPECT_TRUE(down.flags & zorbelin::forms::ssRight);
    EXPECT_EQ(sim.Foreground(), main);
}

TEST_F(ShapedWindowTest, APressOnACutAwayPixelReachesTheWindowBeneath) {
    const WindowHandle over = sim.AddWindow("over", {300, 300, 400, 400});  // above `below`
    // Column 107 is inside the window's rectangle but outside its shape, so the press and the
    // release both go to the other program and the form hears of neither.
    sim.MouseDown(MouseButton::Left, {107, 105});
    sim.MouseUp(MouseButton::Left, {107, 105});
    EXPECT_TRUE(EventTrail(sim).empty());
    EXPECT_EQ(sim.Foreground(), below);
    // Raised by the click: `below` is now above `over` in the normal band.
    EXPECT_EQ(sim.ZOrderList(), (std::vector<WindowHandle>{main, below, over}));
    // The two points lie on either side of the shape's right edge: 104 is the last column that
    // belongs to the form.
    EXPECT_EQ(sim.WindowAt({107, 105}), below);
    EXPECT_EQ(sim.WindowAt({104, 105}), main);
}

TEST_F(ShapedWindowTest, AShapePointIsWhereAPressWouldReachTheWindow) {
    // The corner of this shape, 3,1, lies at 103,101 on the screen, which is the point expected
    // below. A point at the window's own corner would miss the shape.
    ASSERT_TRUE(sim.SetFormShape(main, {{3, 1, 5, 10}}));
    const auto p = sim.ShapePoint(main);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->x, 103);
    EXPECT_EQ(p->y, 101);
    // Covered where its shape is, by a topmost window above: no such point.
    sim.AddWindow("cover", {103, 100, 105, 110}, true);
    // The cover takes columns 103 and 104 and rows 100 to 109, which is the whole shape, so no
    // press could reach the form.
    EXPECT_FALSE(sim.ShapePoint(main).has_value());
}

TEST_F(ShapedWindowTest, ATopmostWindowAboveTakesThePressAndHiddenOrDisabledWindowsTakeNone) {
    const WindowHandle top = sim.AddWindow("top", {100, 100, 103, 103}, true);
    sim.MouseDown(MouseButton::Left, {101, 101});
    // Both topmost windows contain the point; the one made later lies above and wins.
    EXPECT_EQ(sim.Foreground(), top);
    sim.CloseWindow(top);

    sim.EnableForm(main, false);
    // Puts the foreground back on the lower window, since the press on the window just closed had
    // taken it.
    sim.Activate(below);
    sim.ClearLog();
    sim.MouseDown(MouseButton::Left, {102, 102});  // swallowed by the disabled window
    EXPECT_TRUE(EventTrail(sim).empty());
    // The disabled form neither comes forward nor hears of the press.
    EXPECT_EQ(sim.Foreground(), below);

    sim.EnableForm(main, true);
    sim.ShowForm(main, false);
    sim.ClearLog();
    sim.MouseDown(MouseButton::Left, {102, 102});  // hidden: the press goes beneath
    EXPECT_TRUE(EventTrail(sim).empty());
    EXPECT_EQ(sim.Foreground(), below);
}

TEST_F(ShapedWindowTest, TheCaptureTakesMovesAndTheReleaseWhereverTheCursorIs) {
    sim.MouseDown(MouseButton::Left, {101, 101});
    // Taken by the test itself, because a press alone captures nothing: that is left to the
    // program's handler, and none is set here.
    sim.SetCapture(main);
    sim.ClearLog();
    sim.MouseMove({600, 50});
    Point p;
    ASSERT_TRUE(sim.CursorPos(p));
    EXPECT_EQ(p.x, 600);
    EXPECT_EQ(p.y, 50);
    sim.MouseUp(MouseButton::Left, {-20, 700});
    const auto moves = sim.CallsOf(SimOp::OnMouseMove);
    const auto ups = sim.CallsOf(SimOp::OnMouseUp);
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(moves[0].w, main);
    // Captured moves stay relative to the form at 100,100 and may lie far outside it or be
    // negative: 600,50 becomes 500,-50, and the release at -20,700 becomes -120,600.
    EXPECT_EQ(moves[0].a, 500);
    EXPECT_EQ(moves[0].b, -50);
    EXPECT_TRUE(moves[0].flags & zorbelin::forms::ssLeft);  // the button is still held
    EXPECT_EQ(ups[0].a, -120);
    EXPECT_EQ(ups[0].b, 600);

    // Without the capture a move off the window reaches nothing, one over the shape does.
    sim.ReleaseCapture();
    sim.ClearLog();
    // The first point is off the window and the second is on its cut-away half, so neither is
    // reported. Just the third, at column 103, hits the shape.
    sim.MouseMove({600, 50});
    sim.MouseMove({107, 105});
    EXPECT_EQ(sim.CountOf(SimOp::OnMouseMove), 0u);
    sim.MouseMove({103, 105});
    EXPECT_EQ(sim.CountOf(SimOp::OnMouseMove), 1u);
}

TEST_F(ShapedWindowTest, ALostCaptureIsToldToItsHolderAndADoubleClickMarksItsSecondPress) {
    sim.SetCapture(main);
    sim.Activate(below);
    sim.ClearLog();
    // This tells the holder that the capture is lost but leaves the release to it, so a handler
    // that did not release would keep the capture.
    sim.LoseCapture();
    EXPECT_EQ(EventTrail(sim), (std::vector<std::string>{Ev(SimOp::OnCaptureLost, main)}));
    // The holder releases it itself, as after a cancelled mode.
    EXPECT_EQ(sim.CaptureHolder(), main);
    sim.ReleaseCapture();

    sim.ClearLog();
    // A double click is two whole clicks, press and release each; what sets it apart is the flag
    // on the second press.
    sim.DoubleClick(MouseButton::Left, {101, 101});
    const auto downs = sim.CallsOf(SimOp::OnMouseDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_FALSE(downs[0].flags & zorbelin::forms::ssDouble);
    EXPECT_TRUE(downs[1].flags & zorbelin::forms::ssDouble);
    EXPECT_EQ(sim.CountOf(SimOp::OnMouseUp), 2u);
}

// ---------------------------------------------------------------------------------------------
// Controls, keys and the close button

TEST_F(SimTest, AFocusedButtonTakesEnterAndSpaceButNotEscape) {
    const WindowHandle box = Form({200, 100, 450, 225}, WindowStyle::Framed);
    // The negative height asks for 15 pixels, which is the height the label reports below. Its
    // width depends on the text, so the test just requires it to be positive.
    const FontDesc font{"f", -15, false, false};
    Rect bounds;
    const WindowHandle label = sim.CreateLabel(box, "2.00", 8, 8, font, bounds);
    const WindowHandle ok = sim.CreateButton(box, "OK", 84, 64, 75, 25, font);
    EXPECT_NE(label, 0u);
    EXPECT_GT(bounds.Width(), 0);
    EXPECT_EQ(bounds.Height(), 15);
    sim.ShowForm(box, true);
    sim.SetFocus(ok);

    std::vector<WindowHandle> clicked;
    events.onClicked = [&](WindowHandle c) { clicked.push_back(c); };
    sim.Key(SimKey::Escape);
    EXPECT_TRUE(clicked.empty());
    sim.Key(SimKey::Enter);
    // Enter and Space each click the focused button once, while the Escape before them left the
    // list empty.
    sim.Key(SimKey::Space);
    EXPECT_EQ(clicked, (std::vector<WindowHandle>{ok, ok}));

    // A click on the button counts on the release over it; a release elsewhere does not.
    const Point o = sim.ClientOrigin(box);
    clicked.clear();
    sim.Click(MouseButton::Left, {o.x + 90, o.y + 70});
    EXPECT_EQ(clicked, (std::vector<WindowHandle>{ok}));
    sim.MouseDown(MouseButton::Left, {o.x + 90, o.y + 70});
    sim.MouseUp(MouseButton::Left, {o.x + 5, o.y + 5});
    // Still one: a press on the button followed by a release elsewhere cancels the click.
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(sim.CountOf(SimOp::OnMouseDown), 0u);  // the button took the presses, not the form

    // Keys go nowhere while another program is in front.
    sim.AddWindow("other", {0, 0, 10, 10});
    sim.Activate(sim.FindWindow("other"));
    sim.Key(SimKey::Enter);
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(SimTest, TheCloseButtonAsksTheProgramAndRemovesAnotherProgramsWindow) {
    const WindowHandle form = Form({0, 0, 100, 100}, WindowStyle::Framed);
    const WindowHandle other = sim.AddWindow("other", {0, 0, 10, 10});
    sim.ShowForm(form, true);
    std::vector<WindowHandle> asked;
    // The hook records the request and destroys nothing, so the form has to be alive afterwards.
    // Closing the program's own window is a question to the program; another program's window goes
    // at once.
    events.onClose = [&](WindowHandle w) { asked.push_back(w); };
    sim.CloseWindow(form);
    EXPECT_EQ(asked, (std::vector<WindowHandle>{form}));
    EXPECT_TRUE(sim.Window(form)->alive);
    sim.CloseWindow(other);
    EXPECT_FALSE(sim.Window(other)->alive);
}

// ---------------------------------------------------------------------------------------------
// The clock and the timers

TEST_F(SimTest, TimersTickOncePerPeriodInTimeOrder) {
    const TimerHandle a = sim.CreateTimer(35);
    const TimerHandle b = sim.CreateTimer(50);
    std::vector<std::pair<TimerHandle, std::int64_t>> ticks;
    events.onTimer = [&](TimerHandle t) { ticks.emplace_back(t, sim.Now()); };
    // The timers keep their phase across separate calls: the 35 ms one fires at 35 and 70 here and
    // at 105 in the next call, and the 50 ms one at 50 and at 100, on the very end of the stretch.
    sim.Advance(100);
    sim.Advance(5);
    using Tick = std::pair<TimerHandle, std::int64_t>;
    EXPECT_EQ(ticks, (std::vector<Tick>{{a, 35}, {b, 50}, {a, 70}, {b, 100}, {a, 105}}));
    EXPECT_EQ(sim.Now(), 105);

    // A timer made later counts from its own creation; a killed one ticks no more.
    const TimerHandle c = sim.CreateTimer(20);
    sim.KillTimer(a);
    ticks.clear();
    // From 105 to 150. The new timer started at 105 and fires at 125 and 145, while the older one
    // keeps its own beat and fires at 150. Those two are the live timers left.
    sim.Advance(45);
    EXPECT_EQ(ticks, (std::vector<Tick>{{c, 125}, {c, 145}, {b, 150}}));
    EXPECT_EQ(sim.LiveTimers(), 2);
}

TEST_F(SimTest, ATickThatRunsANestedLoopDoesNotFireTheSameMomentTwice) {
    const TimerHandle t = sim.CreateTimer(35);
    std::vector<std::int64_t> at;
    bool nested = false;
    events.onTimer = [&](TimerHandle) {
        at.push_back(sim.Now());
        // Ticks that arrive while the box is open only record their time. Without this guard the
        // tick at 70 would open a second box, which would take the step meant to answer the first.
        if (nested) return;
        nested = true;
        sim.ShowMessageBox("busy", "t", BoxIcon::None);  // the box's loop advances the clock
    };
    // Queued before the clock moves, because the box opened by the tick at 35 takes its steps from
    // here: the first runs the clock from 35 to 105, and the second closes the box.
    sim.Then([](SimDriver& s) { s.Advance(70); }).Then([](SimDriver& s) { s.AnswerBox(); });
    sim.Advance(35);
    // The outer advance was to end at 35, but the clock is at 105 when the box returns. It must
    // neither turn the clock back nor fire 35, 70 or 105 again.
    EXPECT_EQ(at, (std::vector<std::int64_t>{35, 70, 105}));
    EXPECT_EQ(sim.Now(), 105);
    (void)t;
}

TEST_F(SimTest, NoTickAfterTheQuitMessage) {
    sim.CreateTimer(35);
    sim.QuitMessageLoop();
    sim.Advance(1000);
    EXPECT_EQ(events.timers, 0);
    // The clock still runs after the quit; just the ticks stop.
    EXPECT_EQ(sim.Now(), 1000);
}

// ---------------------------------------------------------------------------------------------
// The script and the nested loops

TEST_F(SimTest, NestedLoopsTakeTheNextStepsOfTheOneScript) {
    // The steps form one queue shared by the main loop and the loops nested in it: a step that
    // opens a box, a menu or a modal loop is suspended there while the next step runs inside it.
    // The trail shows this interleaving.
    std::vector<std::string> trail;
    const WindowHandle main = Form({0, 0, 10, 10});
    sim.ShowForm(main, true);
    // Passed to the modal loop by reference: the loop ends once a later step sets it.
    bool done = false;
    sim.Then([&](SimDriver& s) {
           trail.push_back("main 1");
           s.ShowMessageBox("text", "caption", BoxIcon::Stop);
           trail.push_back("box returned");
       })
        .Then([&](SimDriver& s) {
            ASSERT_NE(s.OpenBox(), nullptr);
            EXPECT_EQ(s.OpenBox()->text, "text");
            EXPECT_EQ(s.Foreground(), s.OpenBox()->window);
            trail.push_back("in box");
            s.AnswerBox();
        })
        .Then([&](SimDriver& s) {
            trail.push_back("main 2");
            // The answer is the entry's index from zero, with separators counted, so choosing
            // "Exit" gives 2.
            const int chosen = s.TrackPopupMenu(main, {{"About"}, {"-"}, {"Exit"}}, 5, 6);
            trail.push_back("menu " + std::to_string(chosen));
            s.RunModalLoop(main, done);
            trail.push_back("modal returned");
            s.QuitMessageLoop();
        })
        .Then([&](SimDriver& s) {
            trail.push_back("in menu");
            s.ChooseMenu(1);  // a separator cannot be chosen: a fault, the menu stays open
            s.ChooseMenu(2);
        })
        .Then([&](SimDriver&) {
            trail.push_back("in modal");
            done = true;
        })
        .Then([&](SimDriver&) { trail.push_back("never"); });
    sim.RunMessageLoop();

    EXPECT_EQ(trail, (std::vector<std::string>{"main 1", "in box", "box returned", "main 2",
                                               "in menu", "menu 2", "in modal", "modal returned"}));
    EXPECT_FALSE(sim.ScriptExhausted());
    // The quit leaves the last step unrun. Steps remain, so the script is not exhausted.
    EXPECT_EQ(sim.StepsLeft(), 1u);
    ASSERT_EQ(sim.Boxes().size(), 1u);
    EXPECT_EQ(sim.Boxes()[0].caption, "caption");
    EXPECT_EQ(sim.Boxes()[0].icon, BoxIcon::Stop);
    EXPECT_FALSE(sim.Boxes()[0].open);
    ASSERT_EQ(sim.Menus().size(), 1u);
    EXPECT_EQ(sim.Menus()[0].entries, (std::vector<std::string>{"About", "-", "Exit"}));
    EXPECT_EQ(sim.Menus()[0].x, 5);
    EXPECT_EQ(sim.Menus()[0].chosen, 2);
    // The one fault is the attempt to choose the separator.
    EXPECT_EQ(sim.Faults().size(), 1u);
    // The box went, and the window that was active before has the foreground back.
    EXPECT_EQ(sim.Foreground(), main);
}

TEST_F(SimTest, ABoxIsModalToItsOwnerAndClosesByKeyOrCloseButton) {
    const WindowHandle main = Form({0, 0, 10, 10});
    sim.ShowForm(main, true);
    struct Case {
        const char* name;
        std::function<void(SimDriver&)> answer;
    };
    const std::vector<Case> cases = {
        {"Enter", [](SimDriver& s) { s.Key(SimKey::Enter); }},
        {"Escape", [](SimDriver& s) { s.Key(SimKey::Escape); }},
        {"close button", [](SimDriver& s) { s.CloseWindow(s.OpenBox()->window); }},
        {"click on OK",
         [](SimDriver& s) {
             const SimWindow* box = s.Window(s.OpenBox()->window);
             // The box's first control is its OK button. Its rectangle counts from the client
             // corner, and the two extra pixels put the click inside it.
             const SimWindow* ok = s.Window(box->controls.at(0));
             const Point o = s.ClientOrigin(box->handle);
             s.Click(MouseButton::Left, {o.x + ok->rect.left + 2, o.y + ok->rect.top + 2});
         }},
    };
    for (const Case& c : cases) {
        // Starts as true, so a step that did not run, or an owner left enabled, fails the check
        // after the box.
        bool ownerWasEnabled = true;
        // Queued before the box opens, since ShowMessageBox does not return until a step answers
        // it. The references stay valid because the step runs within this round of the loop.
        sim.Then([&](SimDriver& s) {
            ownerWasEnabled = s.Window(main)->enabled;
            c.answer(s);
        });
        // An answer that failed leaves the box waiting for a step that is not there.
        EXPECT_NO_THROW(sim.ShowMessageBox("m", "c", BoxIcon::None)) << c.name;
        EXPECT_FALSE(ownerWasEnabled) << c.name;
        EXPECT_TRUE(sim.Window(main)->enabled) << c.name;
        // However it was answered, the box gives the foreground back to its owner and enables it
        // again.
        EXPECT_EQ(sim.Foreground(), main) << c.name;
    }
    EXPECT_TRUE(sim.Faults().empty());
}

TEST_F(SimTest, RunningOutOfStepsInsideANestedLoopThrowsAndKeepsThrowing) {
    bool done = false;
    // No step is queued, so nothing could ever set the flag: the loop throws instead of waiting
    // for good.
    EXPECT_THROW(sim.RunModalLoop(0, done), SimScriptExhausted);
    // Whatever error box the program then tries to show cannot hold the test up either.
    sim.Then([](SimDriver& s) { s.AnswerBox(); });
    // The step queued just now could have answered this box, yet the call throws: once the script
    // has run out, it stays so for later nested loops.
    EXPECT_THROW(sim.ShowMessageBox("error", "t", BoxIcon::Stop), SimScriptExhausted);
    EXPECT_THROW(sim.TrackPopupMenu(0, {{"a"}}, 0, 0), SimScriptExhausted);
}

TEST_F(SimTest, TheMainLoopEndsWhenTheStepsRunOutOrAtOnceAfterAnEarlyQuit) {
    int ran = 0;
    sim.Then([&](SimDriver&) { ++ran; });
    sim.RunMessageLoop();
    EXPECT_EQ(ran, 1);
    // Running out of steps ends the main loop quietly, while a nested loop throws in the same
    // situation.
    EXPECT_TRUE(sim.ScriptExhausted());

    SimDriver other;
    other.Then([&](SimDriver&) { ++ran; });
    other.QuitMessageLoop();  // as a start that gave up does before the loop runs
    other.RunMessageLoop();
    // Still one from the first driver: the early quit ended the loop before it took a step, so one
    // is left over.
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(other.ScriptExhausted());
    // The main loop consumed the quit, so the request does not linger after it returns.
    EXPECT_FALSE(other.QuitRequested());
}

TEST_F(SimTest, AQuitInsideABoxEndsTheBoxAndThenTheMainLoop) {
    std::vector<std::string> trail;
    sim.Then([&](SimDriver& s) {
           s.ShowMessageBox("m", "c", BoxIcon::None);
           trail.push_back("box returned");
       })
        .Then([&](SimDriver& s) { s.QuitMessageLoop(); })
        .Then([&](SimDriver&) { trail.push_back("never"); });
    sim.RunMessageLoop();
    EXPECT_EQ(trail, (std::vector<std::string>{"box returned"}));
    EXPECT_EQ(sim.OpenBox(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Shapes, and what the simulator refuses

TEST_F(SimTest, AShapeIsKeptAsGivenReplacedByTheNextAndGoesWithTheWindow) {
    // A window without a shape answers with null and shows its whole rectangle, unlike the empty
    // shape further down, which shows nothing.
    const WindowHandle w = Form({0, 0, 392, 373});
    EXPECT_EQ(sim.WindowShape(w), nullptr);  // the whole rectangle until shaped
    // The spans of a 5 x 3 frame whose shape is five pixels.
    const ShapeRects five = {{0, 1, 1, 2}, {3, 1, 5, 2}, {1, 2, 2, 3}, {4, 2, 5, 3}};
    ASSERT_TRUE(sim.SetFormShape(w, five));
    ASSERT_NE(sim.WindowShape(w), nullptr);
    EXPECT_EQ(sim.WindowShape(w)->rects, five);
    // Right and bottom edges are excluded: one and two pixels in row 1, one and one in row 2, five
    // together.
    EXPECT_EQ(sim.WindowShape(w)->Area(), 5);
    EXPECT_TRUE(
        sim.WindowShape(w)->SameAs({{0, 1, 1, 2}, {3, 1, 5, 2}, {1, 2, 2, 3}, {4, 2, 5, 3}}));
    // The last rectangle here starts one column earlier and so covers a sixth pixel.
    EXPECT_FALSE(
        sim.WindowShape(w)->SameAs({{0, 1, 1, 2}, {3, 1, 5, 2}, {1, 2, 2, 3}, {3, 2, 5, 3}}));
    const SimCall call = sim.CallsOf(SimOp::SetFormShape).at(0);
    EXPECT_EQ(call.w, w);
    // The log keeps the number of rectangles in a, not the shape itself, and the success in ret.
    EXPECT_EQ(call.a, 4);
    EXPECT_EQ(call.ret, 1);

    // An empty shape is a shape: nothing of the window shows.
    ASSERT_TRUE(sim.SetFormShape(w, {}));
    ASSERT_NE(sim.WindowShape(w), nullptr);
    EXPECT_TRUE(sim.WindowShape(w)->Empty());
    sim.DestroyForm(w);
    EXPECT_EQ(sim.WindowShape(w), nullptr);
    // Shaping a destroyed window fails but counts as no fault, as the check below confirms.
    EXPECT_FALSE(sim.SetFormShape(w, five));
    EXPECT_TRUE(sim.Faults().empty());
}

TEST_F(SimTest, ARefusedShapeLeavesTheOldOneAndRectanglesOutOfBandOrderAreAFault) {
    const WindowHandle w = Form({0, 0, 20, 20});
    ASSERT_TRUE(sim.SetFormShape(w, {{0, 0, 5, 5}}));
    // Plays a window system that says no: the call fails and is logged with 0, the old shape
    // stays, and it is no fault because the request itself was well formed.
    sim.RefuseShapes(true);
    EXPECT_FALSE(sim.SetFormShape(w, {{0, 0, 10, 10}}));
    EXPECT_EQ(sim.WindowShape(w)->rects, (ShapeRects{{0, 0, 5, 5}}));
    EXPECT_EQ(sim.CallsOf(SimOp::SetFormShape).back().ret, 0);
    sim.RefuseShapes(false);
    EXPECT_TRUE(sim.Faults().empty());

    struct Case {
        const char* name;
        ShapeRects rects;
    };
    // Rectangles must be non-empty and come in bands from top to bottom. Those of one band share
    // top and bottom and run from left to right, and nothing may overlap. Each case breaks one of
    // these rules.
    const Case broken[] = {
        {"an empty rectangle", {{0, 0, 0, 5}}},
        {"a band out of order", {{0, 5, 5, 6}, {0, 0, 5, 1}}},
        {"overlapping bands", {{0, 0, 5, 3}, {0, 2, 5, 4}}},
        {"one band, two bottoms", {{0, 0, 2, 1}, {3, 0, 5, 2}}},
        {"overlapping spans", {{0, 0, 3, 1}, {2, 0, 5, 1}}},
        {"spans right to left", {{3, 0, 5, 1}, {0, 0, 2, 1}}},
    };
    for (const Case& c : broken) {
        // Faults add up over the loop, so each case is measured against the count just before it.
        const std::size_t faults = sim.Faults().size();
        EXPECT_FALSE(sim.SetFormShape(w, c.rects)) << c.name;
        EXPECT_EQ(sim.Faults().size(), faults + 1) << c.name;
    }
    EXPECT_EQ(sim.WindowShape(w)->rects, (ShapeRects{{0, 0, 5, 5}}));
    // Touching spans and touching bands are banded all the same.
    EXPECT_TRUE(sim.SetFormShape(w, {{0, 0, 2, 1}, {2, 0, 5, 1}, {1, 1, 3, 4}}));
}

TEST_F(SimTest, ARefusedWindowRectangleFailsForThatWindowOnly) {
    const WindowHandle a = sim.AddWindow("A", {10, 20, 110, 220});
    const WindowHandle b = sim.AddWindow("B", {0, 0, 50, 50});
    sim.RefuseWindowRect(a);
    // Odd values that are neither window's rectangle, so a failed call that wrote to its output
    // would show.
    Rect r{1, 2, 3, 4};
    EXPECT_FALSE(sim.WindowRect(a, r));
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));  // untouched
    EXPECT_TRUE(sim.WindowRect(b, r));
    EXPECT_EQ(r, (Rect{0, 0, 50, 50}));
    // Zero names no window and so lifts the refusal.
    sim.RefuseWindowRect(0);
    EXPECT_TRUE(sim.WindowRect(a, r));
    EXPECT_EQ(r, (Rect{10, 20, 110, 220}));
    EXPECT_FALSE(sim.WindowRect(0, r));
    const std::vector<SimCall> asked = sim.CallsOf(SimOp::WindowRect);
    // Refused and failed calls are logged as well: A refused, B, A again, and zero. The third
    // holds A's right edge, 110, in c.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].ret, 0);
    EXPECT_EQ(asked[2].ret, 1);
    EXPECT_EQ(asked[2].c, 110);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(SimTest, DrawingIsClippedToTheShapeAndClearsNothing) {
    const WindowHandle w = Form({-50, -50, -40, -40});  // off the screen: drawn all the same
    ASSERT_TRUE(sim.SetFormShape(w, {{0, 1, 10, 10}}));
    const BitmapHandle red = sim.CreateBitmap(Solid(10, 10, 0xFF0000));
    const BitmapHandle blue = sim.CreateBitmap(Solid(4, 4, 0x0000FF));
    sim.DrawBitmap(w, red, 0, 0);
    // Blue covers columns 2 to 5 and rows 0 to 3, but the shape starts at row 1, so its first row
    // is lost. Outside that square the red of the first draw has to remain.
    sim.DrawBitmap(w, blue, 2, 0);
    EXPECT_EQ(sim.SurfacePixel(w, 0, 0), kNoColor);  // row 0 is outside the shape
    EXPECT_EQ(sim.SurfacePixel(w, 3, 0), kNoColor);
    EXPECT_EQ(sim.SurfacePixel(w, 3, 1), 0x0000FFu);
    EXPECT_EQ(sim.SurfacePixel(w, 1, 1), 0xFF0000u);  // left from the first draw
    EXPECT_EQ(sim.SurfacePixel(w, 9, 9), 0xFF0000u);
    EXPECT_EQ(sim.DrawCount(), 2);

    sim.DestroyBitmap(blue);
    // The second call names a bitmap already gone: it counts as a fault and leaves the red one
    // alive.
    sim.DestroyBitmap(blue);
    EXPECT_EQ(sim.LiveBitmaps(), 1);
    EXPECT_EQ(sim.Faults().size(), 1u);
}

TEST_F(SimTest, TheBitmapPixelReadGivesThePictureAndNoColourOutsideIt) {
    Image img = Solid(3, 2, 0x112233);
    // The picture is 3 wide, so index 5 is 1 * 3 + 2, the last pixel of the second row.
    img.pixels[5] = 0x445566;  // (2, 1)
    const BitmapHandle b = sim.CreateBitmap(std::move(img));
    EXPECT_EQ(sim.BitmapPixel(b, 0, 0), 0x112233u);
    EXPECT_EQ(sim.BitmapPixel(b, 2, 1), 0x445566u);
    // Points just past each side, starting with x = -1 and x = 3. Reading there is allowed and
    // gives no colour without a fault.
    for (const Point p : {Point{-1, 0}, Point{3, 0}, Point{0, 2}, Point{0, -1}})
        EXPECT_EQ(sim.BitmapPixel(b, p.x, p.y), kNoColor) << p.x << "," << p.y;
    // The second read, at 2,1: the log has the point in b and c and the colour in ret.
    const SimCall read = sim.CallsOf(SimOp::BitmapPixel).at(1);
    EXPECT_EQ(read.b, 2);
    EXPECT_EQ(read.c, 1);
    EXPECT_EQ(read.ret, 0x445566);
    EXPECT_TRUE(sim.Faults().empty());
    sim.DestroyBitmap(b);
    EXPECT_EQ(sim.BitmapPixel(b, 0, 0), kNoColor);
    // A destroyed bitmap gives no colour as well, but here the read is a fault.
    EXPECT_EQ(sim.Faults().size(), 1u);
}

TEST_F(SimTest, APaintComesWhenAVisibleWindowIsShownOrUncoveredAndNeverFromInsideItself) {
    const WindowHandle w = Form({0, 0, 10, 10});
    int paints = 0;
    // The handler asks for another paint from inside the paint. If the driver obeyed, this would
    // recurse without end; the counts below show one paint per outside cause.
    events.onPaint = [&](WindowHandle h) {
        ++paints;
        sim.Expose(h);
    };
    sim.Expose(w);  // hidden: nothing to paint
    EXPECT_EQ(paints, 0);
    sim.ShowForm(w, true);
    EXPECT_EQ(paints, 1);
    sim.ShowForm(w, true);  // already shown
    EXPECT_EQ(paints, 1);
    sim.Expose(w);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(sim.Window(w)->paints, 2);
}

// ---------------------------------------------------------------------------------------------
// The call log and the idle paths

TEST(SimLogTest, EveryOperationHasItsOwnNameAndTheEventsComeLast) {
    // The names come from the same list as the enumeration: first, last and either side of the
    // boundary between calls and events.
    struct Case {
        SimOp op;
        const char* name;
        bool event;
    };
    for (const Case& c :
         {Case{SimOp::SetEvents, "SetEvents", false}, Case{SimOp::MoveForm, "MoveForm", false},
          Case{SimOp::ProfileString, "ProfileString", false}, Case{SimOp::OnPaint, "OnPaint", true},
          Case{SimOp::OnCaptureLost, "OnCaptureLost", true},
          Case{SimOp::OnClicked, "OnClicked", true}}) {
        EXPECT_STREQ(SimOpName(c.op), c.name);
        EXPECT_EQ(IsEvent(c.op), c.event) << c.name;
    }
    // One past the last event is outside the list and gets a placeholder name instead of a read
    // beyond the table.
    EXPECT_STREQ(SimOpName(static_cast<SimOp>(static_cast<int>(SimOp::OnClicked) + 1)), "?");
    // The values after the handle are a, b, c, d, flags and ret, in that order.
    const SimCall call{SimOp::WindowRect, 0x10002, 1, 2, 3, 4, 0, 1};
    EXPECT_EQ(Describe(call), "WindowRect w=0x10002 a=1 b=2 c=3 d=4 flags=0x0 ret=1");
}

TEST_F(SimTest, MovesKeepTheSizeAndAreLoggedAsTheyWereAsked) {
    const WindowHandle w = Form({344, 161, 736, 534});
    const WindowHandle other = sim.AddWindow("other", {0, 0, 100, 100});
    sim.Activate(other);
    EXPECT_TRUE(sim.MakeTopmost(w));
    EXPECT_TRUE(sim.MoveForm(w, 344, -90));
    EXPECT_TRUE(sim.MoveForm(w, -120, -90));
    // An unknown handle cannot be moved, and the attempt does not show among the moves of w.
    EXPECT_FALSE(sim.MoveForm(0x999999, 1, 1));
    EXPECT_EQ(sim.Moves(w), (std::vector<SimMove>{{344, -90}, {-120, -90}}));
    EXPECT_EQ(sim.MovesText(w), "344,-90 -120,-90");
    Rect r;
    ASSERT_TRUE(sim.WindowRect(w, r));
    // The form is 392 x 373, and both moves keep that: -120 + 392 is 272 and -90 + 373 is 283.
    EXPECT_EQ(r, (Rect{-120, -90, 272, 283}));
    // A move activates nothing.
    EXPECT_EQ(sim.Foreground(), other);
}

TEST_F(SimTest, TheIdleTickPathsAllocateNothing) {
    const WindowHandle target = sim.AddWindow("target", {100, 100, 600, 500});
    const WindowHandle main = Form({0, 0, 392, 373});
    ASSERT_TRUE(sim.SetFormShape(main, {{0, 1, 100, 100}}));
    sim.MakeTopmost(main);
    sim.ShowForm(main, true);
    sim.Activate(target);
    const BitmapHandle frame = sim.CreateBitmap(Solid(100, 100, 0x123456));
    sim.CreateTimer(35);
    int step = 0;
    events.onTimer = [&](TimerHandle) {
        // What one tick of the program asks of the window system.
        const WindowHandle f = sim.ForegroundWindow();
        const WindowHandle l = sim.BottomWindow(f);
        Rect r;
        sim.WindowRect(f, r);
        // The step shifts the place by a pixel each tick, from 590,90 leftwards, so the moves are
        // real ones and not repeats of the same place.
        sim.MoveForm(main, r.right - 10 - step, r.top - 10);
        sim.WindowRect(main, r);
        sim.DrawBitmap(main, frame, 0, 0);
        ++step;
        (void)l;
    };
    sim.Advance(35);  // first use of anything lazily made

    const long before = zorbelin::testing::Allocations();
    sim.Advance(35 * 200);
    // Worked out before the next EXPECT, so that whatever the test framework allocates is not
    // counted. The driver's own logging during the 200 ticks is.
    const long used = zorbelin::testing::Allocations() - before;
    EXPECT_EQ(used, 0);
    // One warm-up tick and 200 measured ones: this proves that the ticks ran, since a clock that
    // fired none would allocate nothing either.
    EXPECT_EQ(step, 201);
}

}  // namespace
