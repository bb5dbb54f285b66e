// Whole runs of the tick: following the foreground window (stay, hide, switch, place), the
// hiding place, the activation hand-back, and the animation drawn through the outline.

#include "wholerun_fixture.h"

namespace wholerun {
namespace {

using zorbelin::forms::BitmapHandle;
using zorbelin::forms::Driver;
using zorbelin::forms::DriverEvents;
using zorbelin::forms::FileReadResult;
using zorbelin::forms::FontDesc;
using zorbelin::forms::MenuEntry;
using zorbelin::forms::RegionHandle;
using zorbelin::forms::TimerHandle;
using zorbelin::forms::WindowDesc;
using zorbelin::forms::ZOrder;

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
    Lines Tick(std::size_t from, std::size_t to) {
        return Describe(Slice(sim, from, to),
                        {{Main(), "main"}, {a, "A"}, {b, "B"}, {bottom, "Bottom"}});
    }
    Point MainAt() const {
        const SimWindow* w = sim.Window(Main());
        return w ? Point{w->rect.left, w->rect.top} : Point{};
    }

    WindowHandle bottom = 0, a = 0, b = 0;
};

// ---------------------------------------------------------------------------------------------
// Following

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
    // Each move is read back from the window system before the next comparison.
    EXPECT_EQ(
        Tick(second, end),
        (Lines{"OnTimer", "GetForegroundWindow -> B", "GetLastSibling B -> Bottom",
               "SetWindowPos main 500,-300", "GetWindowRect main", "SetWindowPos main -300,-300",
               "GetWindowRect main", "GetWindowRect B", "SetWindowPos main -300,250",
               "GetWindowRect main", "SetWindowPos main 1400,250", "GetWindowRect main"}));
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
    EXPECT_EQ(Tick(from, to),
              (Lines{"OnTimer", "GetForegroundWindow -> A", "GetLastSibling A -> Bottom",
                     "GetWindowRect A", "SetWindowPos main 500,110", "GetWindowRect main",
                     "SetWindowPos main 510,110", "GetWindowRect main"}));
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
        EXPECT_EQ(Only(tick, {SimOp::GetWindowRect}).size(), 2u);  // the two moves' read-backs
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

TEST_F(RideTest, WhileTheMainWindowIsInFrontItStaysEvenBeingItsOwnLastSibling) {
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
    EXPECT_EQ(Tick(from, to),
              (Lines{"OnTimer", "GetForegroundWindow -> main", "GetLastSibling main -> main"}));
}

TEST_F(RideTest, OffsetsOfZeroAndBelowPlaceThePictureAtAndPastTheCorner) {
    struct Case {
        int x, y;
        const char* place;
    };
    for (const Case& c :
         {Case{0, 0, "600,150"}, Case{-20, -30, "620,180"}, Case{100, 50, "500,100"}}) {
        SCOPED_TRACE(c.place);
        SimDriver s;
        CharacterDir d;
        s.AddWindow("Bottom", {0, 0, 50, 50});
        const WindowHandle w = s.AddWindow("A", {300, 150, 600, 500});
        d.Ini(Settings().Offsets(c.x, c.y).Frames({"f1.bmp"}));
        d.Frame("f1.bmp", Figure(100, 100, kBodyRect));
        std::string place;
        s.Then([&](SimDriver& x) {
            x.Activate(w);
            x.Advance(35);
            const SimWindow* m = x.Window(ZorbelinF->Handle());
            place = std::to_string(m->rect.left) + "," + std::to_string(m->rect.top);
            x.CloseWindow(ZorbelinF->Handle());
        });
        RunIn(s, d);
        EXPECT_EQ(place, c.place);
    }
}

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

// A driver that passes everything to the simulator, except that it can make one window's
// rectangle unobtainable, as for a window gone between the foreground query and the next, and
// can refuse the window's shape.
class RefusingDriver final : public Driver {
  public:
    explicit RefusingDriver(SimDriver& s) : s_(s) {}
    WindowHandle vanished = 0;
    bool refuseShape = false;

    void SetEvents(DriverEvents* e) override { s_.SetEvents(e); }
    std::string ProgramTitle() override { return s_.ProgramTitle(); }
    int ScreenDpi() override { return s_.ScreenDpi(); }
    Rect VirtualScreen() override { return s_.VirtualScreen(); }
    void RunMessageLoop() override { s_.RunMessageLoop(); }
    void QuitMessageLoop() override { s_.QuitMessageLoop(); }
    void RunModalLoop(WindowHandle box, const bool& done) override { s_.RunModalLoop(box, done); }
    void MessageBox(const std::string& t, const std::string& c, BoxIcon i) override {
        s_.MessageBox(t, c, i);
    }
    WindowHandle CreateForm(const WindowDesc& d) override { return s_.CreateForm(d); }
    void DestroyForm(WindowHandle w) override { s_.DestroyForm(w); }
    void ShowForm(WindowHandle w, bool show) override { s_.ShowForm(w, show); }
    void EnableForm(WindowHandle w, bool enable) override { s_.EnableForm(w, enable); }
    bool SetWindowPos(WindowHandle w, ZOrder z, int x, int y, int cx, int cy,
                      unsigned flags) override {
        return s_.SetWindowPos(w, z, x, y, cx, cy, flags);
    }
    bool GetWindowRect(WindowHandle w, Rect& r) override {
        if (w != 0 && w == vanished) {
            ++refused;
            return false;
        }
        return s_.GetWindowRect(w, r);
    }
    WindowHandle GetForegroundWindow() override { return s_.GetForegroundWindow(); }
    WindowHandle GetLastSibling(WindowHandle w) override { return s_.GetLastSibling(w); }
    WindowHandle GetDesktopWindow() override { return s_.GetDesktopWindow(); }
    bool SetForegroundWindow(WindowHandle w) override { return s_.SetForegroundWindow(w); }
    WindowHandle GetActiveWindow() override { return s_.GetActiveWindow(); }
    void SetActiveWindow(WindowHandle w) override { s_.SetActiveWindow(w); }
    void SetCapture(WindowHandle w) override { s_.SetCapture(w); }
    void ReleaseCapture() override { s_.ReleaseCapture(); }
    WindowHandle GetCapture() override { return s_.GetCapture(); }
    bool GetCursorPos(Point& p) override { return s_.GetCursorPos(p); }
    void Invalidate(WindowHandle w) override { s_.Invalidate(w); }
    RegionHandle CreateRectRgn(int l, int t, int r, int b) override {
        return s_.CreateRectRgn(l, t, r, b);
    }
    int CombineRgnOr(RegionHandle d, RegionHandle x, RegionHandle y) override {
        return s_.CombineRgnOr(d, x, y);
    }
    bool DeleteRgn(RegionHandle r) override { return s_.DeleteRgn(r); }
    bool SetWindowRgn(WindowHandle w, RegionHandle r, bool redraw) override {
        return !refuseShape && s_.SetWindowRgn(w, r, redraw);
    }
    BitmapHandle CreateBitmap(const Image& image) override { return s_.CreateBitmap(image); }
    void DestroyBitmap(BitmapHandle bm) override { s_.DestroyBitmap(bm); }
    void DrawBitmap(WindowHandle w, BitmapHandle bm, int x, int y) override {
        s_.DrawBitmap(w, bm, x, y);
    }
    WindowHandle CreateLabel(WindowHandle p, const std::string& t, int x, int y, const FontDesc& f,
                             Rect& bounds) override {
        return s_.CreateLabel(p, t, x, y, f, bounds);
    }
    WindowHandle CreateButton(WindowHandle p, const std::string& t, int x, int y, int w, int h,
                              const FontDesc& f) override {
        return s_.CreateButton(p, t, x, y, w, h, f);
    }
    void SetFocus(WindowHandle c) override { s_.SetFocus(c); }
    int TrackPopupMenu(WindowHandle o, const std::vector<MenuEntry>& e, int x, int y) override {
        return s_.TrackPopupMenu(o, e, x, y);
    }
    TimerHandle CreateTimer(unsigned ms) override { return s_.CreateTimer(ms); }
    void KillTimer(TimerHandle t) override { s_.KillTimer(t); }
    std::string CurrentDirectory() override { return s_.CurrentDirectory(); }
    bool FileCanOpen(const std::string& p) override { return s_.FileCanOpen(p); }
    FileReadResult ReadFileExclusive(const std::string& p,
                                     std::vector<std::uint8_t>& bytes) override {
        return s_.ReadFileExclusive(p, bytes);
    }
    std::int32_t ProfileInt(const std::string& s, const std::string& k, std::int32_t def,
                            const std::string& p) override {
        return s_.ProfileInt(s, k, def, p);
    }
    std::string ProfileString(const std::string& s, const std::string& k, const std::string& def,
                              std::size_t size, const std::string& p) override {
        return s_.ProfileString(s, k, def, size, p);
    }

    int refused = 0;

  private:
    SimDriver& s_;
};

TEST_F(RideTest, ATargetWhoseRectangleCannotBeHadLeavesTheWindowWhereItIs) {
    Character();
    RefusingDriver driver(sim);
    RideA();
    std::size_t place = 0, toB = 0, again = 0;
    sim.Then([&](SimDriver& s) {
        // Ridden A: a place with no rectangle moves nothing.
        driver.vanished = a;
        s.MoveWindow(a, {320, 170, 620, 520});
        place = Mark(s);
        s.Advance(35);
        // Switching to B without its rectangle: the hide, and no more.
        driver.vanished = b;
        s.Activate(b);
        toB = Mark(s);
        s.Advance(35);
        EXPECT_EQ(ZorbelinF->TargetWnd, b);
        // Once the rectangle can be had again, the next tick corrects the place.
        driver.vanished = 0;
        again = Mark(s);
        s.Advance(35);
    });
    Quit();
    sim.SetCurrentDirectory(dir.Path());
    zorbelin::forms::UseDriver(driver);
    ZorbelinMain();
    EndRun();
    EXPECT_TRUE(sim.Faults().empty());

    EXPECT_EQ(driver.refused, 2);
    auto between = [&](std::size_t x, std::size_t y) { return MovesIn(Slice(sim, x, y), Main()); };
    EXPECT_EQ(between(place, toB), "");
    EXPECT_EQ(between(toB, again), "500,-300 -300,-300");
    EXPECT_EQ(MovesIn(Since(sim, again), Main()), "-300,250 1400,250");
}

TEST_F(RideTest, AShapeTheWindowSystemRefusesIsReleasedAndTheStartGoesOn) {
    Character();
    RefusingDriver driver(sim);
    driver.refuseShape = true;
    RideA();
    Quit();
    sim.SetCurrentDirectory(dir.Path());
    zorbelin::forms::UseDriver(driver);
    ZorbelinMain();
    EndRun();
    EXPECT_TRUE(sim.Faults().empty());
    EXPECT_GT(sim.CountOf(SimOp::CreateRectRgn), 1u);
    EXPECT_EQ(sim.LiveRegions(), 0);
    // The start went on to park the window and the tick rode A.
    EXPECT_EQ(MovesIn(sim.Log(), Main()),
              "344,161 344,-100 -100,-100 -100,-300 -300,-300 -300,100 500,100");
}

// ---------------------------------------------------------------------------------------------
// The hiding place

TEST_F(RideTest, TheHidingPlaceKeepsEveryPixelOfTheOutlineOffEveryScreen) {
    struct Case {
        int w, h;
        Rect screen;
        const char* hidden;
    };
    const Case cases[] = {
        {100, 100, {0, 0, 1920, 1080}, "-300,-300"},
        {300, 300, {0, 0, 1920, 1080}, "-300,-300"},
        {400, 320, {0, 0, 1920, 1080}, "-400,-320"},
        {320, 200, {0, 0, 1920, 1080}, "-320,-300"},
        {400, 320, {-1280, -200, 1920, 1080}, "-1680,-520"},
        {100, 100, {-1280, -200, 1920, 1080}, "-300,-300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " from " +
                     std::to_string(c.screen.left) + "," + std::to_string(c.screen.top));
        SimDriver s;
        CharacterDir d;
        s.SetVirtualScreen(c.screen);
        s.AddWindow("Bottom", {0, 0, 50, 50});
        const WindowHandle w = s.AddWindow("A", {300, 150, 600, 500});
        d.Ini(Settings().Frames({"f1.bmp"}));
        // The outline reaches the frame's right and bottom edges.
        d.Frame("f1.bmp", Figure(c.w, c.h, {2, 2, c.w, c.h}));
        std::string hidden;
        std::vector<std::string> onScreen;
        s.Then([&](SimDriver& x) {
            const WindowHandle main = ZorbelinF->Handle();
            x.Activate(w);
            x.Advance(35);
            x.ClickDesktop();
            x.Advance(35);
            const SimWindow* m = x.Window(main);
            hidden = std::to_string(m->rect.left) + "," + std::to_string(m->rect.top);
            for (const Rect& r : x.WindowRegion(main)->rects) {
                const Rect sr{r.left + m->rect.left, r.top + m->rect.top, r.right + m->rect.left,
                              r.bottom + m->rect.top};
                if (sr.left < c.screen.right && sr.right > c.screen.left &&
                    sr.top < c.screen.bottom && sr.bottom > c.screen.top)
                    onScreen.push_back(std::to_string(sr.left) + "," + std::to_string(sr.top));
            }
            x.CloseWindow(main);
        });
        RunIn(s, d);
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_TRUE(onScreen.empty())
            << onScreen.size() << " spans on screen, first at " << onScreen.front();
    }
}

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
    EXPECT_EQ(Only(afterClick, {SimOp::SetForegroundWindow}).size(), 0u);
    EXPECT_EQ(Only(Since(sim, closed), {SimOp::SetForegroundWindow}).size(), 0u);
    EXPECT_GE(Only(Since(sim, closed), {SimOp::OnActivated}).size(), 1u);
    // The very first activation, at start-up, handed back to no window.
    const SimCall first = sim.CallsOf(SimOp::SetForegroundWindow).at(0);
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

TEST_F(AnimeTest, AnyAnimeModeButOneDrawsNothingOnTicks) {
    for (int mode : {0, 2, -1}) {
        SCOPED_TRACE("ANIME=" + std::to_string(mode));
        SimDriver s;
        CharacterDir d;
        d.Ini(Settings().Anime(mode).Frames({"f1.bmp", "f2.bmp"}));
        d.Frame("f1.bmp", Figure(16, 16, {2, 2, 14, 14}));
        d.Frame("f2.bmp", Figure(16, 16, {2, 2, 14, 14}, 0x00222222));
        std::size_t from = 0;
        int frameNo = 0, waitCount = 0;
        s.Then([&](SimDriver& x) {
            from = Mark(x);
            x.Advance(35 * 20);
            frameNo = ZorbelinF->FrameNo;
            waitCount = ZorbelinF->WaitCount;
            x.CloseWindow(ZorbelinF->Handle());
        });
        RunIn(s, d);
        EXPECT_EQ(Only(Since(s, from), {SimOp::OnTimer}).size(), 20u);
        EXPECT_EQ(Only(Since(s, from), {SimOp::DrawBitmap}).size(), 0u);
        EXPECT_EQ(frameNo, 1);
        EXPECT_EQ(waitCount, 0);
    }
}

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
