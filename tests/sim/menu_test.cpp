// Whole runs of the popup menu and the About box: which click opens the menu and where, the
// modal box and the ways it closes, its place between showings, and Exit.

#include "wholerun_fixture.h"

namespace wholerun {
namespace {

// The trailing spaces belong to the text: the same string is expected as the menu entry and as the
// title of the box it opens.
const std::string kAbout = std::string("关于") + std::string(7, ' ');
// ChooseMenu and the recorded choice use positions in this list, and the separator counts: About
// is 0, "-" is 1, Exit is 2.
const Lines kEntries = {kAbout, "-", "退出"};

// The set-up helpers are public, static and take the simulator as an argument, so that
// ScalingTest, which has its own simulator and no fixture, can use them too.
class MenuTest : public WholeRun {
  public:
    static void Character(const CharacterDir& d) {
        d.Ini(Settings().Offsets(100, 50).Anime(1).Frames({"f1.bmp", "f2.bmp"}));
        d.Frame("f1.bmp", Figure(100, 100, {10, 10, 90, 90}));
        d.Frame("f2.bmp", Figure(100, 100, {10, 10, 90, 90}, 0x00444444));
    }
    // The handle is captured by value because the step runs later, inside Run. The 35 ms let one
    // tick fall due with A in front, which puts the picture on A.
    static void RideA(SimDriver& sim, WindowHandle a) {
        sim.Then([a](SimDriver& s) {
            s.Activate(a);
            s.Advance(35);
        });
    }
    // Right click on the picture, then About.
    static void OpenAbout(SimDriver& sim) {
        // Two steps, because the menu opened by the click is there to choose from in the step
        // after it. The main window is looked up by creation order, since a static helper has no
        // Main().
        sim.Then([](SimDriver& s) { s.Click(MouseButton::Right, *s.ShapePoint(MadeWindow(s, 0))); })
            .Then([](SimDriver& s) { s.ChooseMenu(0); });
    }

  protected:
    // The picture rides A; frames f1 and f2.
    void SetUp() override {
        // Steps run in the order they are queued, so the ride queued here comes before whatever a
        // test adds.
        sim.AddWindow("Bottom", {0, 0, 50, 50});
        a = sim.AddWindow("A", {300, 150, 600, 500});
        Character(dir);
        RideA(sim, a);
    }
    // Queue this last, just before Run: closing the main window ends the program.
    void Quit() {
        sim.Then([this](SimDriver& s) { s.CloseWindow(Main()); });
    }

    WindowHandle a = 0;
};

TEST_F(MenuTest, ARightClickOnThePictureOpensTheThreeEntriesAtThePointer) {
    Point p{};
    std::size_t from = 0, open = 0;
    sim.Then([&](SimDriver& s) {
        p = *s.ShapePoint(Main());
        // Marked before the click, so that the slice checked after the run includes the press
        // itself.
        from = Mark(s);
        s.Click(MouseButton::Right, p);
    });
    sim.Then([&](SimDriver& s) {
        const SimMenu* m = s.OpenMenu();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->entries, kEntries);
        EXPECT_EQ(m->x, p.x);
        EXPECT_EQ(m->y, p.y);
        EXPECT_EQ(m->owner, Main());
        EXPECT_EQ(ZorbelinF->Dragging, 0);
        // Ticks go on while the menu is open; the main window holds the foreground, so the
        // picture stays.
        open = Mark(s);
        // Four ticks of 35 ms. The checks below expect one timer call and one drawn frame for
        // each, and no move.
        s.Advance(35 * 4);
        s.CloseMenu();
    });
    Quit();
    Run();

    // The press and the release reach the picture; the menu opens on the release; no capture.
    const Sequence kRightClick = {
        {"OnMouseDown main"}, {"OnMouseUp main"}, {"TrackPopupMenu main"}};
    EXPECT_TRUE(FollowsSequence(Only(Since(sim, from), {SimOp::OnMouseDown, SimOp::OnMouseUp,
                                                        SimOp::TrackPopupMenu, SimOp::SetCapture}),
                                {{Main(), "main"}}, kRightClick));
    const std::vector<SimCall> ticks = Since(sim, open);
    EXPECT_EQ(Only(ticks, {SimOp::OnTimer}).size(), 4u);
    EXPECT_EQ(Only(ticks, {SimOp::DrawBitmap}).size(), 4u);
    EXPECT_EQ(Only(ticks, {SimOp::MoveForm}).size(), 0u);
    EXPECT_EQ(sim.Menus().size(), 1u);
    // The menu was dismissed by CloseMenu without a choice, which is recorded as -1.
    EXPECT_EQ(sim.Menus()[0].chosen, -1);
}

TEST_F(MenuTest, ALeftClickOrARightClickOnACutAwayPixelOpensNoMenu) {
    sim.Then([&](SimDriver& s) {
        s.Click(MouseButton::Left, *s.ShapePoint(Main()));
        // The figure's columns run from 10 to 90, so x = 5 falls outside it and the click lands on
        // A.
        const Point corner = At(s, Main(), 5, 50);  // key colour: cut away, A beneath
        ASSERT_EQ(s.WindowAt(corner), a);
        s.Click(MouseButton::Right, corner);
        EXPECT_EQ(s.Foreground(), a);
    });
    Quit();
    Run();
    EXPECT_TRUE(sim.Menus().empty());
    EXPECT_EQ(sim.CountOf(SimOp::TrackPopupMenu), 0u);
}

TEST_F(MenuTest, TheAboutBoxShowsItsCaptionPlaceFontAndFourControlsWithOkFocused) {
    OpenAbout(sim);
    sim.Then([&](SimDriver& s) {
        const SimWindow* box = s.Window(AboutBox());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->visible);
        EXPECT_EQ(box->title, kAbout);
        EXPECT_EQ(box->rect.left, 200);
        EXPECT_EQ(box->rect.top, 107);
        EXPECT_EQ(box->rect.Width(), 250);
        EXPECT_EQ(box->rect.Height(), 125);
        EXPECT_EQ(box->style, zorbelin::forms::WindowStyle::Framed);
        EXPECT_EQ(box->font.name, "ＭＳ ゴシック");
        EXPECT_EQ(box->font.height, -15);
        Lines texts;
        // Each control becomes one line, "text @left,top height" plus its font style. Positions
        // are relative to the box, not the screen: the first control is at 8,8 while the box
        // stands at 200,107.
        for (WindowHandle c : box->controls) {
            const SimWindow* w = s.Window(c);
            texts.push_back(w->title + " @" + std::to_string(w->rect.left) + "," +
                            std::to_string(w->rect.top) + " " + std::to_string(w->font.height) +
                            (w->font.bold ? " bold" : "") + (w->font.italic ? " italic" : ""));
        }
        // Stops here on a wrong count, because the lines below take the first three entries and
        // index the fourth.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(
            Lines(texts.begin(), texts.begin() + 3),
            (Lines{"Zorbelinツール @8,8 -21 bold italic", "2.00 版 @172,16 -15", "OK @84,64 -15"}));
        // The notice line: a text of our own, at its place.
        EXPECT_NE(texts[3].rfind(" @8,40 -15"), std::string::npos) << texts[3];
        // Longer than the place and height alone, so the notice has some text; its wording is left
        // open.
        EXPECT_GT(texts[3].size(), std::string(" @8,40 -15").size());
        const SimWindow* ok = s.Window(box->focus);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->kind, SimKind::Button);
        EXPECT_EQ(ok->rect.Width(), 75);
        EXPECT_EQ(ok->rect.Height(), 25);
        // Ends the modal showing, so that the step queued by Quit finds the main window usable
        // again.
        s.Key(SimKey::Enter);
    });
    Quit();
    Run();
}

// How the user closes the box, if the way closes it at all.
struct Closing {
    const char* name;
    void (*close)(SimDriver& s, WindowHandle box);
    bool closes;
};

const Closing kClosings[] = {
    {"OK clicked",
     [](SimDriver& s, WindowHandle box) {
         // OK has the focus when the box opens, so the focused control is the button to click. Its
         // rectangle is relative to the box, and At turns the middle into a screen point: 84 to
         // 159 by 64 to 89 gives 121,76.
         const WindowHandle ok = s.Window(box)->focus;
         const Rect r = s.Window(ok)->rect;
         s.Click(MouseButton::Left, At(s, box, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
     },
     true},
    {"Enter", [](SimDriver& s, WindowHandle) { s.Key(SimKey::Enter); }, true},
    {"Space", [](SimDriver& s, WindowHandle) { s.Key(SimKey::Space); }, true},
    {"title bar close", [](SimDriver& s, WindowHandle box) { s.CloseWindow(box); }, true},
    {"Escape", [](SimDriver& s, WindowHandle) { s.Key(SimKey::Escape); }, false},
};

// GoogleTest finds this by overload and prints the name for a parameter instead of its raw bytes.
void PrintTo(const Closing& c, std::ostream* os) { *os << c.name; }

class AboutBoxClosingTest : public MenuTest, public ::testing::WithParamInterface<Closing> {};

// Three steps follow the opening: try the picture and then the way of closing, note whether the
// box survived it, and check the state back in the main loop. A way that fails to close the box is
// followed by Enter, so the last step holds for every row.
TEST_P(AboutBoxClosingTest, TheBoxIsModalAndClosesByOkEnterSpaceOrTheTitleBarButNotEscape) {
    const Closing& way = GetParam();
    OpenAbout(sim);
    std::size_t closing = 0;
    bool stillOpen = false;
    sim.Then([&](SimDriver& s) {
        const WindowHandle main = MadeWindow(s, 0), box = MadeWindow(s, 1);
        EXPECT_EQ(s.Foreground(), box);
        EXPECT_FALSE(s.Window(main)->enabled);
        // The picture takes no click meanwhile: no drag, no menu, no second box.
        const std::size_t menus = s.Menus().size();
        const Point p = *s.ShapePoint(main);
        const std::size_t before = Mark(s);
        s.MouseDown(MouseButton::Left, p);
        // With the button held, a move of 40 pixels each way would drag the picture if it took the
        // press.
        s.MouseMove({p.x + 40, p.y + 40});
        s.MouseUp(MouseButton::Left, {p.x + 40, p.y + 40});
        s.Click(MouseButton::Right, p);
        EXPECT_EQ(s.Menus().size(), menus);
        EXPECT_EQ(Only(Since(s, before),
                       {SimOp::OnMouseDown, SimOp::OnMouseUp, SimOp::OnMouseMove, SimOp::MoveForm})
                      .size(),
                  0u);
        // The click went to the box's frame or nowhere; the box is still in front.
        if (s.Foreground() != box) s.Activate(box);
        // Marked after the box is brought back to the front, so that the count of foreground calls
        // below covers the closing and not this preparation.
        closing = Mark(s);
        way.close(s, box);
    });
    sim.Then([&](SimDriver& s) {
        // A box that was closed has ended its modal loop: this step runs in the main loop.
        stillOpen = s.Window(MadeWindow(s, 1))->visible;
        // For Escape the box is still up here; Enter closes it, or the next step would find it
        // visible and the main window disabled.
        if (stillOpen) s.Key(SimKey::Enter);
    });
    sim.Then([&](SimDriver& s) {
        // Back in the main loop: the box hidden, the main window enabled and active again.
        const WindowHandle main = MadeWindow(s, 0), box = MadeWindow(s, 1);
        EXPECT_FALSE(s.Window(box)->visible);
        EXPECT_TRUE(s.Window(main)->enabled);
        EXPECT_EQ(s.ActiveWindow(), main);
        EXPECT_EQ(s.Foreground(), main);
        s.CloseWindow(main);
    });
    Run();

    EXPECT_EQ(stillOpen, !way.closes);
    const std::vector<SimCall> after = Since(sim, closing);
    // One modal showing, ended; no hand-back of the foreground on the way back.
    EXPECT_EQ(sim.CountOf(SimOp::RunModalLoop), 1u);
    EXPECT_EQ(Only(after, {SimOp::BringToForeground}).size(), 0u);
    const std::vector<SimCall> shows = Only(after, {SimOp::ShowForm});
    // Guards shows[0]. The first show call since the mark must be the box being hidden (argument
    // 0); in the Escape row it comes from the later Enter.
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows[0].w, AboutBox());
    EXPECT_EQ(shows[0].a, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxClosingTest, ::testing::ValuesIn(kClosings),
                         [](const ::testing::TestParamInfo<Closing>& i) {
                             // GoogleTest allows no spaces in test names, so "title bar close"
                             // becomes "title_bar_close".
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += (*c == ' ') ? '_' : *c;
                             return n;
                         });

TEST(ScalingTest, OnAScreenOf144DotsPerInchWindowsControlsAndFontsGrowByHalf) {
    SimDriver sim;
    CharacterDir dir;
    // 144 over the usual 96 gives the factor 1.5, and it is set before the program starts and
    // builds its windows.
    sim.SetDpi(144);
    sim.AddWindow("Bottom", {0, 0, 50, 50});
    const WindowHandle a = sim.AddWindow("A", {300, 150, 600, 500});
    MenuTest::Character(dir);
    MenuTest::RideA(sim, a);
    Rect main{};
    MenuTest::OpenAbout(sim);
    Lines controls;
    Rect box{};
    int boxFont = 0;
    sim.Then([&](SimDriver& s) {
        // Sizes are copied out while the program runs, because the checks come after the run has
        // ended.
        main = s.Window(MadeWindow(s, 0))->rect;
        const SimWindow* w = s.Window(MadeWindow(s, 1));
        box = w->rect;
        boxFont = w->font.height;
        for (WindowHandle c : w->controls) {
            const SimWindow* x = s.Window(c);
            controls.push_back(std::to_string(x->rect.left) + "," + std::to_string(x->rect.top) +
                               " " + std::to_string(x->font.height));
        }
        // The fifth entry is the size of the focused OK button, not a position.
        controls.push_back(std::to_string(s.Window(w->focus)->rect.Width()) + "x" +
                           std::to_string(s.Window(w->focus)->rect.Height()));
        s.Key(SimKey::Enter);
    });
    sim.Then([](SimDriver& s) { s.CloseWindow(MadeWindow(s, 0)); });
    RunIn(sim, dir);
    EXPECT_EQ(main.Width(), 588);
    EXPECT_EQ(main.Height(), 560);
    EXPECT_EQ(box.Width(), 375);
    EXPECT_EQ(box.Height(), 188);
    EXPECT_EQ(boxFont, -23);
    // The values of the unscaled box times 1.5, with halves rounded away from zero: 172,16 becomes
    // 258,24, font height -15 becomes -23 (from -22.5), and the 75 by 25 button becomes 113 by 38
    // (from 112.5 and 37.5). The box height 125 likewise gives 188.
    EXPECT_EQ(controls, (Lines{"12,12 -32", "258,24 -23", "126,96 -23", "12,60 -23", "113x38"}));
}

TEST_F(MenuTest, AMovedBoxComesBackWhereItWasLeftAndTheTicksGoOnMeanwhile) {
    std::size_t open = 0;
    Rect second{};
    OpenAbout(sim);
    sim.Then([&](SimDriver& s) {
        open = Mark(s);
        s.Advance(35 * 3);
        // Same size, new place. The single tick after it is what makes the picture follow before
        // the box closes.
        s.MoveWindow(AboutBox(), {600, 300, 850, 425});
        s.Advance(35);
        s.Key(SimKey::Enter);
    });
    OpenAbout(sim);
    sim.Then([&](SimDriver& s) {
        second = s.Window(AboutBox())->rect;
        s.Key(SimKey::Enter);
    });
    Quit();
    Run();
    EXPECT_EQ(second.left, 600);
    EXPECT_EQ(second.top, 300);
    EXPECT_EQ(second.Width(), 250);
    EXPECT_EQ(second.Height(), 125);
    // Ticks while the box was open: the picture rode it, and followed it when it moved.
    EXPECT_EQ(MovesIn(Since(sim, open), Main()),
              "500,-300 -300,-300 -300,57 350,57 350,250 750,250");
    EXPECT_GE(Only(Since(sim, open), {SimOp::OnTimer}).size(), 4u);
}

TEST_F(MenuTest, ExitEndsTheProgramReleasingEachFrameOnceWithNothingAfter) {
    sim.Then([&](SimDriver& s) { s.Click(MouseButton::Right, *s.ShapePoint(Main())); })
        .Then([&](SimDriver& s) {
            // Two ticks pass with the menu open, so Exit is chosen while the animation is running.
            s.Advance(35 * 2);
            s.ChooseMenu(2);
        })
        .Then([&](SimDriver& s) {
            // Reached only if the program outlives Exit; the step is meant to stay in the queue.
            s.Advance(350);
            ADD_FAILURE() << "the program went on after Exit";
        });
    Run();

    EXPECT_EQ(sim.Menus().at(0).chosen, 2);
    std::vector<int> made, released;
    for (std::uintptr_t b : Bitmaps()) made.push_back(static_cast<int>(b));
    for (const SimCall& c : sim.CallsOf(SimOp::DestroyBitmap)) released.push_back(c.a);
    EXPECT_EQ(made.size(), 2u);
    // Comparing whole lists checks the order as well: a frame released twice, left out or out of
    // turn would differ.
    EXPECT_EQ(released, made);
    EXPECT_EQ(sim.LiveBitmaps(), 0);
    EXPECT_EQ(sim.LiveTimers(), 0);
    const std::size_t quit = FindCall(sim, SimOp::QuitMessageLoop);
    // Makes sure the quit call was found in the log before its position is used below.
    ASSERT_LT(quit, sim.Log().size());
    EXPECT_EQ(TicksOrPaintsSince(sim, quit), 0u);
    // The release came from the close handler, before the loop was told to quit.
    EXPECT_LT(FindCall(sim, SimOp::DestroyBitmap), quit);
    // The one step left is the failing one above, which shows that the loop ended before it could
    // run.
    EXPECT_EQ(sim.StepsLeft(), 1u);
}

}  // namespace
}  // namespace wholerun
