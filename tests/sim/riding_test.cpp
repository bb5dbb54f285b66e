// Whole runs of the tick: following the foreground window (stay, hide, switch, place), the
// hiding place, the activation hand-back, and the animation drawn through the outline.

#include <climits>

#include "wholerun_fixture.h"

namespace wholerun {
namespace {

// Frame 1 of these runs: 100 x 100 with a body inset by 10 pixels.
const Rect kBodyRect{10, 10, 90, 90};

class RideTest : public WholeRun {
  protected:
    // Two windows to ride, above one at the bottom of the normal band, which hides the picture.
    void SetUp() override {
        bottom = sim.AddWindow("Bottom", {0, 0, 50, 50});
        a = sim.AddWindow("A", {300, 150, 600, 500});
        b = sim.AddWindow("B", {900, 300, 1500, 800});
    }
    void Character(Settings s = Settings().Offsets(100, 50)) {
        if (s.frames.empty()) s.Frames({"f1.bmp"});
        dir.Ini(s);
        dir.Frame("f1.bmp", Figure(100, 100, kBodyRect));
    }
    // A step that rides A: A comes to the front and one tick carries the picture there.
    void RideA() {
        sim.Then([this](SimDriver& s) {
            s.Activate(a);
            s.Advance(35);
        });
    }
    void Quit() {
        sim.Then([this](SimDriver& s) { s.CloseWindow(Main()); });
    }
    // The calls between two marks against an expected sequence, windows by name.
    ::testing::AssertionResult TickFollows(std::size_t from, std::size_t to,
                                           const Sequence& expected) const {
        return FollowsSequence(Slice(sim, from, to),
                               {{Main(), "main"}, {a, "A"}, {b, "B"}, {bottom, "Bottom"}},
                               expected);
    }
    Point MainAt() const {
        const SimWindow* w = sim.Window(Main());
        return w ? Point{w->rect.left, w->rect.top} : Point{};
    }

    WindowHandle bottom = 0, a = 0, b = 0;
};

// ---------------------------------------------------------------------------------------------
// Following

// Riding A, B comes to the front: hide (top, then left), then B's corner (top, then left).
const Sequence kSwitchToB = {
    {"OnTimer"},
    {"ForegroundWindow -> B"},
    {"BottomWindow B -> Bottom"},
    {"MoveForm main 500,-300"},
    {"WindowRect main", kOptional},
    {"MoveForm main -300,-300"},
    {"WindowRect main", kOptional},
    {"WindowRect B"},
    {"MoveForm main -300,250"},
    {"WindowRect main", kOptional},
    {"MoveForm main 1400,250"},
    {"WindowRect main", kOptional},
};

// A moved by (10, 10) while ridden: its rectangle, then one move down and one across.
const Sequence kFollowAMovedDiagonally = {
    {"OnTimer"},
    {"ForegroundWindow -> A"},
    {"BottomWindow A -> Bottom"},
    {"WindowRect A"},
    {"MoveForm main 500,110"},
    {"WindowRect main", kOptional},
    {"MoveForm main 510,110"},
    {"WindowRect main", kOptional},
};

// The main window in front: two questions and nothing more.
const Sequence kStayWhileInFront = {
    {"OnTimer"},
    {"ForegroundWindow -> main"},
    {"BottomWindow main -> main"},
};

TEST_F(RideTest, TheFirstRideAndASwitchHideFirstThenPlaceTopBeforeLeft) {
    Character();
    std::size_t first = 0, second = 0, end = 0;
    sim.Then([&](SimDriver& s) {
        first = Mark(s);
        s.Activate(a);
        s.Advance(35);
        EXPECT_EQ(ZorbelinF->TargetWnd, a);
    });
    sim.Then([&](SimDriver& s) {
        second = Mark(s);
        s.Activate(b);
        s.Advance(35);
        end = Mark(s);
        EXPECT_EQ(ZorbelinF->TargetWnd, b);
    });
    Quit();
    Run();

    // From the parking place (-100, -100) to A's corner: 600 - 100, 150 - 50.
    EXPECT_EQ(MovesIn(Slice(sim, first, second), Main()), "-100,-300 -300,-300 -300,100 500,100");
    EXPECT_TRUE(TickFollows(second, end, kSwitchToB));
    // Each move is read back from the window system before the next comparison.
    EXPECT_TRUE(EveryMoveReadBack(sim.Log(), Main()));
}

TEST_F(RideTest, ARiddenWindowMovedDiagonallyGivesOneVerticalThenOneHorizontalMove) {
    Character();
    RideA();
    std::size_t from = 0, to = 0;
    sim.Then([&](SimDriver& s) {
        from = Mark(s);
        s.MoveWindow(a, {310, 160, 610, 510});
        s.Advance(35);
        to = Mark(s);
    });
    Quit();
    Run();
    EXPECT_TRUE(TickFollows(from, to, kFollowAMovedDiagonally));
}

TEST_F(RideTest, TheDesktopHidesKeepingTheTargetAndComingBackPlacesWithoutAHide) {
    Character();
    RideA();
    std::size_t hidden = 0, stillHidden = 0, back = 0;
    sim.Then([&](SimDriver& s) {
        hidden = Mark(s);
        s.ClickDesktop();
        s.Advance(35);
        EXPECT_EQ(ZorbelinF->TargetWnd, a);
        stillHidden = Mark(s);
        s.Advance(35 * 3);
    });
    sim.Then([&](SimDriver& s) {
        back = Mark(s);
        s.Activate(a);
        s.Advance(35);
    });
    Quit();
    Run();
    auto between = [&](std::size_t x, std::size_t y) { return MovesIn(Slice(sim, x, y), Main()); };
    EXPECT_EQ(between(hidden, stillHidden), "500,-300 -300,-300");
    EXPECT_EQ(between(stillHidden, back), "");  // hiding while hidden moves nothing
    EXPECT_EQ(MovesIn(Since(sim, back), Main()), "-300,100 500,100");
}

TEST_F(RideTest, TheBottomMostWindowAndNoForegroundAtAllHideThePicture) {
    struct Case {
        const char* name;
        void (*make)(SimDriver& s, WindowHandle a);
    };
    const Case cases[] = {
        {"A sent to the bottom", [](SimDriver& s, WindowHandle w) { s.SendToBottom(w); }},
        {"the bottom window in front",
         [](SimDriver& s, WindowHandle) {
             const WindowHandle low = s.FindWindow("Bottom");
             s.Activate(low);
             s.SendToBottom(low);
         }},
        {"no foreground window", [](SimDriver& s, WindowHandle) { s.SetForegroundNone(); }},
    };
    Character();
    RideA();
    std::vector<std::size_t> marks;
    for (const Case& c : cases) {
        sim.Then([&, c](SimDriver& s) {
            marks.push_back(Mark(s));
            c.make(s, a);
            s.Advance(35);
            marks.push_back(Mark(s));
            s.Activate(a);
            s.Advance(35);
        });
    }
    Quit();
    Run();
    ASSERT_EQ(marks.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::vector<SimCall> tick = Slice(sim, marks[2 * i], marks[2 * i + 1]);
        EXPECT_EQ(MovesIn(tick, Main()), "500,-300 -300,-300");
        // Hiding needs no rectangle of any window but its own.
        for (const SimCall& c : Only(tick, {SimOp::WindowRect})) EXPECT_EQ(c.w, Main());
    }
}

TEST_F(RideTest, ATopmostWindowIsRiddenUnlessItIsTheLowestOfTheTopmostBand) {
    Character();
    const WindowHandle t = sim.AddWindow("T", {700, 400, 1000, 600}, true);
    RideA();
    std::size_t ride = 0, lowest = 0;
    sim.Then([&](SimDriver& s) {
        ride = Mark(s);
        s.Activate(t);
        s.Advance(35);
        lowest = Mark(s);
        s.SendToBottom(t);
        s.Advance(35);
    });
    Quit();
    Run();
    EXPECT_EQ(MovesIn(Slice(sim, ride, lowest), Main()), "500,-300 -300,-300 -300,350 900,350");
    EXPECT_EQ(MovesIn(Since(sim, lowest), Main()), "900,-300 -300,-300");
}

TEST_F(RideTest, WhileTheMainWindowIsInFrontItStaysEvenBeingItsOwnBottomWindow) {
    Character();
    RideA();
    std::size_t from = 0, to = 0;
    sim.Then([&](SimDriver& s) {
        s.Activate(Main());
        from = Mark(s);
        s.Advance(35);
        to = Mark(s);
    });
    Quit();
    Run();
    EXPECT_TRUE(TickFollows(from, to, kStayWhileInFront));
}

struct Offsets {
    const char* name;
    int x, y;
    const char* place;  // where the picture rides A (300, 150, 600, 500)
};

void PrintTo(const Offsets& o, std::ostream* os) { *os << o.name; }

class OffsetTest : public RideTest, public ::testing::WithParamInterface<Offsets> {};

TEST_P(OffsetTest, OffsetsOfZeroAndBelowPlaceThePictureAtAndPastTheCorner) {
    const Offsets& c = GetParam();
    Character(Settings().Offsets(c.x, c.y));
    RideA();
    std::string place;
    sim.Then(
        [&](SimDriver&) { place = std::to_string(MainAt().x) + "," + std::to_string(MainAt().y); });
    Quit();
    Run();
    EXPECT_EQ(place, c.place);
}

const Offsets kOffsets[] = {
    {"zero_at_the_corner", 0, 0, "600,150"},
    {"negative_past_the_corner", -20, -30, "620,180"},
    {"positive_left_of_and_above_it", 100, 50, "500,100"},
    // The settings' extremes: the place stops at the end of the coordinates, on their side
    // (the simulated system then holds the 392 x 373 window wholly inside them).
    {"most_negative_far_right_and_down", INT_MIN, INT_MIN, "2147483255,2147483274"},
    {"most_positive_far_left_and_up", INT_MAX, INT_MAX, "-2147483047,-2147483497"},
};
INSTANTIATE_TEST_SUITE_P(RideA, OffsetTest, ::testing::ValuesIn(kOffsets),
                         [](const ::testing::TestParamInfo<Offsets>& i) { return i.param.name; });

TEST_F(RideTest, TheAboutBoxIsRiddenLikeAnyOtherWindow) {
    Character();
    RideA();
    Point place{};
    sim.Then([&](SimDriver& s) { s.Click(MouseButton::Right, *s.ShapePoint(Main())); })
        .Then([&](SimDriver& s) { s.ChooseMenu(0); })
        .Then([&](SimDriver& s) {
            ASSERT_EQ(s.Foreground(), AboutBox());
            s.Advance(35);
            place = MainAt();
            EXPECT_EQ(ZorbelinF->TargetWnd, AboutBox());
            s.Key(SimKey::Enter);
        });
    Quit();
    Run();
    EXPECT_EQ(place.x, 450 - 100);  // the box stands at 200, 107, 250 x 125
    EXPECT_EQ(place.y, 107 - 50);
}

TEST_F(RideTest, TheMessageOfAFailedStartIsRiddenByTheHiddenWindow) {
    dir.Ini(Settings().Offsets(100, 50).Frames({"f1.bmp", "missing.bmp"}));
    dir.Frame("f1.bmp", Figure(100, 100, kBodyRect));
    sim.Then([&](SimDriver& s) {
        const SimBox* box = s.OpenBox();
        ASSERT_NE(box, nullptr);
        s.Advance(35 * 2);
        const SimWindow* w = s.Window(box->window);
        EXPECT_EQ(ZorbelinF->TargetWnd, box->window);
        EXPECT_EQ(MainAt().x, w->rect.right - 100);
        EXPECT_EQ(MainAt().y, w->rect.top - 50);
        EXPECT_FALSE(s.Window(Main())->visible);
        s.AnswerBox();
    });
    Run();
    EXPECT_EQ(sim.Boxes().size(), 1u);
}

TEST_F(RideTest, ATargetWhoseRectangleCannotBeHadLeavesTheWindowWhereItIs) {
    Character();
    RideA();
    std::size_t place = 0, toB = 0, again = 0;
    sim.Then([&](SimDriver& s) {
        // Ridden A: a place with no rectangle moves nothing.
        s.RefuseWindowRect(a);
        s.MoveWindow(a, {320, 170, 620, 520});
        place = Mark(s);
        s.Advance(35);
        // Switching to B without its rectangle: the hide, and no more.
        s.RefuseWindowRect(b);
        s.Activate(b);
        toB = Mark(s);
        s.Advance(35);
        EXPECT_EQ(ZorbelinF->TargetWnd, b);
        // Once the rectangle can be had again, the next tick corrects the place.
        s.RefuseWindowRect(0);
        again = Mark(s);
        s.Advance(35);
    });
    Quit();
    Run();

    std::size_t refused = 0;
    for (const SimCall& c : sim.CallsOf(SimOp::WindowRect)) {
        if (c.ret == 0) {
            ++refused;
            EXPECT_TRUE(c.w == a || c.w == b) << c.w;
        }
    }
    EXPECT_EQ(refused, 2u);
    auto between = [&](std::size_t x, std::size_t y) { return MovesIn(Slice(sim, x, y), Main()); };
    EXPECT_EQ(between(place, toB), "");
    EXPECT_EQ(between(toB, again), "500,-300 -300,-300");
    EXPECT_EQ(MovesIn(Since(sim, again), Main()), "-300,250 1400,250");
}

// ---------------------------------------------------------------------------------------------
// The hiding place

struct Hiding {
    const char* name;
    int w, h;  // frame 1, its outline reaching its right and bottom edges
    Rect screen;
    const char* hidden;
};

void PrintTo(const Hiding& h, std::ostream* os) { *os << h.name; }

class HidingPlaceTest : public RideTest, public ::testing::WithParamInterface<Hiding> {};

TEST_P(HidingPlaceTest, TheHidingPlaceKeepsEveryPixelOfTheOutlineOffEveryScreen) {
    const Hiding& c = GetParam();
    sim.SetVirtualScreen(c.screen);
    dir.Ini(Settings().Frames({"f1.bmp"}));
    dir.Frame("f1.bmp", Figure(c.w, c.h, {2, 2, c.w, c.h}));
    std::string hidden;
    std::vector<std::string> onScreen;
    sim.Then([&](SimDriver& s) {
        const WindowHandle main = Main();
        s.Activate(a);
        s.Advance(35);
        s.ClickDesktop();
        s.Advance(35);
        const SimWindow* m = s.Window(main);
        hidden = std::to_string(m->rect.left) + "," + std::to_string(m->rect.top);
        ASSERT_NE(s.WindowShape(main), nullptr);
        for (const Rect& r : s.WindowShape(main)->rects) {
            const Rect sr{r.left + m->rect.left, r.top + m->rect.top, r.right + m->rect.left,
                          r.bottom + m->rect.top};
            if (sr.left < c.screen.right && sr.right > c.screen.left && sr.top < c.screen.bottom &&
                sr.bottom > c.screen.top)
                onScreen.push_back(std::to_string(sr.left) + "," + std::to_string(sr.top));
        }
        s.CloseWindow(main);
    });
    Run();
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_TRUE(onScreen.empty()) << onScreen.size() << " spans on screen, first at "
                                  << onScreen.front();
}

const Hiding kHidings[] = {
    {"small_at_the_usual_place", 100, 100, {0, 0, 1920, 1080}, "-300,-300"},
    {"exactly_300_at_the_usual_place", 300, 300, {0, 0, 1920, 1080}, "-300,-300"},
    {"larger_both_ways", 400, 320, {0, 0, 1920, 1080}, "-400,-320"},
    {"wider_only", 320, 200, {0, 0, 1920, 1080}, "-320,-300"},
    {"larger_beside_a_monitor_up_and_left", 400, 320, {-1280, -200, 1920, 1080}, "-1680,-520"},
    {"small_beside_a_monitor_up_and_left", 100, 100, {-1280, -200, 1920, 1080}, "-300,-300"},
};
INSTANTIATE_TEST_SUITE_P(Screens, HidingPlaceTest, ::testing::ValuesIn(kHidings),
                         [](const ::testing::TestParamInfo<Hiding>& i) { return i.param.name; });

// ---------------------------------------------------------------------------------------------
// The activation hand-back

TEST_F(RideTest, TheHandBackRunsAtTheFirstActivationOnly) {
    Character();
    RideA();
    std::size_t click = 0, about = 0, closed = 0;
    sim.Then([&](SimDriver& s) {
        // A click on the picture while A is in front activates the program again: no hand-back.
        click = Mark(s);
        s.Click(MouseButton::Middle, *s.ShapePoint(Main()));
        EXPECT_EQ(s.Foreground(), Main());
        s.Advance(35);
    });
    sim.Then([&](SimDriver& s) {
        s.Activate(a);
        s.Advance(35);
        about = Mark(s);
        s.Click(MouseButton::Right, *s.ShapePoint(Main()));
    });
    sim.Then([&](SimDriver& s) { s.ChooseMenu(0); });
    sim.Then([&](SimDriver& s) {
        closed = Mark(s);
        s.Key(SimKey::Space);
    });
    sim.Then([&](SimDriver& s) {
        // The box gave the activation back to the main window, which keeps the foreground.
        EXPECT_EQ(s.ActiveWindow(), Main());
        EXPECT_EQ(s.Foreground(), Main());
        s.Advance(35);
    });
    Quit();
    Run();

    const std::vector<SimCall> afterClick = Slice(sim, click, about);
    EXPECT_EQ(Only(afterClick, {SimOp::OnActivated}).size(), 1u);
    EXPECT_EQ(Only(afterClick, {SimOp::BringToForeground}).size(), 0u);
    EXPECT_EQ(Only(Since(sim, closed), {SimOp::BringToForeground}).size(), 0u);
    EXPECT_GE(Only(Since(sim, closed), {SimOp::OnActivated}).size(), 1u);
    // The very first activation, at start-up, handed back to no window.
    const SimCall first = sim.CallsOf(SimOp::BringToForeground).at(0);
    EXPECT_EQ(first.w, 0u);
}

// ---------------------------------------------------------------------------------------------
// The animation

class AnimeTest : public WholeRun {
  protected:
    // Frames of one colour each over the same body, so the screen tells which one shows.
    void Character(const Settings& s, int frames) {
        std::vector<std::string> names;
        for (int n = 1; n <= frames; ++n) {
            names.push_back("f" + std::to_string(n) + ".bmp");
            dir.Frame(names.back(), Figure(16, 16, {2, 2, 14, 14}, Colour(n)));
        }
        Settings t = s;
        dir.Ini(t.Frames(names));
    }
    static std::uint32_t Colour(int n) { return 0x00101010u * static_cast<std::uint32_t>(n); }

    // The frame drawn at each tick from `from` on, 0 for none.
    std::vector<int> DrawnPerTick(std::size_t from) const {
        std::vector<int> out;
        for (const auto& tick : ByTick(Since(sim, from))) {
            const std::vector<SimCall> draws = Only(tick, {SimOp::DrawBitmap});
            EXPECT_LE(draws.size(), 1u);
            out.push_back(draws.empty() ? 0 : FrameOf(draws.front().c));
        }
        return out;
    }
};

TEST_F(AnimeTest, ThreeFramesWithAStartWaitOfTwoAndADisplayTimeOfOneDrawTickForTick) {
    Character(Settings().Anime(1, 2, 1), 3);
    std::size_t from = 0;
    sim.Then([&](SimDriver& s) {
        from = Mark(s);
        s.Advance(35 * 18);
        s.CloseWindow(Main());
    });
    Run();
    EXPECT_EQ(DrawnPerTick(from),
              (std::vector<int>{0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 0, 1, 0, 2, 0, 3, 0, 1}));
    for (const SimCall& c : Only(Since(sim, from), {SimOp::DrawBitmap})) {
        EXPECT_EQ(c.w, Main());
        EXPECT_EQ(c.a, 0);
        EXPECT_EQ(c.b, 0);
    }
}

class StillModeTest : public AnimeTest, public ::testing::WithParamInterface<int> {};

TEST_P(StillModeTest, AnyAnimeModeButOneDrawsNothingOnTicks) {
    Character(Settings().Anime(GetParam()), 2);
    std::size_t from = 0;
    int frameNo = 0, waitCount = 0;
    sim.Then([&](SimDriver& s) {
        from = Mark(s);
        s.Advance(35 * 20);
        frameNo = ZorbelinF->FrameNo;
        waitCount = ZorbelinF->WaitCount;
        s.CloseWindow(Main());
    });
    Run();
    EXPECT_EQ(Only(Since(sim, from), {SimOp::OnTimer}).size(), 20u);
    EXPECT_EQ(Only(Since(sim, from), {SimOp::DrawBitmap}).size(), 0u);
    EXPECT_EQ(frameNo, 1);
    EXPECT_EQ(waitCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, StillModeTest, ::testing::Values(0, 2, -1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param < 0 ? "minus_" + std::to_string(-i.param)
                                                : "mode_" + std::to_string(i.param);
                         });

TEST_F(AnimeTest, FramesAreDrawnThroughFrameOnesOutlineWithNothingClearedFirst) {
    dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "f2.bmp", "f3.bmp"}));
    dir.Frame("f1.bmp", Figure(16, 16, {4, 4, 12, 12}));
    // Frame 2 is larger and full of colour, with the key colour at a point inside the outline.
    Image f2 = Filled(24, 24, 0x00222222);
    Fill(f2, {6, 6, 7, 7}, kKey);
    dir.Frame("f2.bmp", f2);
    // Frame 3 is smaller: it covers only its own rectangle.
    dir.Frame("f3.bmp", Filled(8, 8, 0x00333333));

    sim.Then([&](SimDriver& s) {
        const WindowHandle m = Main();
        s.Advance(35 * 2);  // frames 1 and 2
        EXPECT_EQ(s.SurfacePixel(m, 5, 5), 0x00222222u);
        EXPECT_EQ(s.SurfacePixel(m, 6, 6), kKey);
        EXPECT_EQ(s.SurfacePixel(m, 11, 11), 0x00222222u);
        for (const Point p :
             {Point{0, 0}, Point{3, 3}, Point{12, 12}, Point{5, 0}, Point{20, 20}, Point{15, 5}}) {
            EXPECT_EQ(s.SurfacePixel(m, p.x, p.y), kNoColor) << p.x << "," << p.y;
        }
        s.Advance(35);  // frame 3
        EXPECT_EQ(s.SurfacePixel(m, 5, 5), 0x00333333u);
        EXPECT_EQ(s.SurfacePixel(m, 7, 7), 0x00333333u);
        EXPECT_EQ(s.SurfacePixel(m, 8, 8), 0x00222222u);  // left from frame 2
        EXPECT_EQ(s.SurfacePixel(m, 3, 3), kNoColor);
        s.CloseWindow(m);
    });
    Run();
}

}  // namespace
}  // namespace wholerun
