// The timer that sleeps through quiet ticks against the literal one: over the same scripted runs
// both draw the same frames on the same ticks and make the same moves at the same moments, and
// the sleeping one is not woken at all while nothing can change.

#include <functional>
#include <memory>

#include "wholerun_fixture.h"

namespace wholerun {
namespace {

// The other programs' windows of every run, made in this order so that both runs get the same
// handles.
struct Desk {
    WindowHandle bottom = 0, a = 0, b = 0;
};

struct Scenario {
    const char* name;
    Settings settings;
    // Queues the steps of the run; the last one ends the program.
    std::function<void(SimDriver&, const Desk&)> script;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

WindowHandle MainOf(const SimDriver& s) { return MadeWindow(s, 0); }

// What the run showed: every draw and every move, with the moment it happened.
struct Outcome {
    Lines shown;
    Rect finalPlace;
    std::size_t ticks = 0;
    std::int64_t skipped = 0;
};

Outcome RunScenario(const Scenario& sc, bool sleeping) {
    SimDriver sim;
    sim.SetSleepingTimers(sleeping);
    CharacterDir dir;
    Desk desk;
    desk.bottom = sim.AddWindow("Bottom", {0, 0, 50, 50});
    desk.a = sim.AddWindow("A", {300, 150, 700, 500});
    desk.b = sim.AddWindow("B", {900, 400, 1300, 800});
    dir.Ini(Settings(sc.settings).Offsets(100, 50).Frames({"f1.bmp", "f2.bmp", "f3.bmp"}));
    for (int n = 1; n <= 3; ++n) {
        dir.Frame("f" + std::to_string(n) + ".bmp",
                  Figure(96, 96, {8, 8, 88, 88}, 0x00101010u * static_cast<std::uint32_t>(n)));
    }
    sc.script(sim, desk);
    RunIn(sim, dir);

    Outcome out;
    std::vector<std::uintptr_t> bitmaps;
    for (const SimCall& c : sim.CallsOf(SimOp::CreateBitmap))
        bitmaps.push_back(static_cast<std::uintptr_t>(c.ret));
    for (const SimCall& c : sim.Log()) {
        if (c.op == SimOp::DrawBitmap) {
            int frame = 0;
            for (std::size_t i = 0; i < bitmaps.size(); ++i)
                if (static_cast<int>(bitmaps[i] & 0x7FFFFFFF) == c.c)
                    frame = static_cast<int>(i + 1);
            out.shown.push_back(std::to_string(c.at) + " ms: frame " + std::to_string(frame));
        } else if (c.op == SimOp::MoveForm) {
            out.shown.push_back(std::to_string(c.at) + " ms: move to " + std::to_string(c.a) + "," +
                                std::to_string(c.b));
        }
    }
    const std::vector<SimMove> moves = sim.Moves(MainOf(sim));
    if (!moves.empty()) out.finalPlace = Rect{moves.back().x, moves.back().y, 0, 0};
    out.ticks = sim.CountOf(SimOp::OnTimer);
    out.skipped = sim.SkippedTicks();
    EndRun();
    return out;
}

class SleepingTickTest : public ::testing::TestWithParam<Scenario> {
  protected:
    void TearDown() override { EndRun(); }
};

TEST_P(SleepingTickTest, ShowsTheSameFramesAndMovesAtTheSameMomentsAsTheLiteralTimer) {
    const Scenario& sc = GetParam();
    const Outcome literal = RunScenario(sc, false);
    const Outcome sleeping = RunScenario(sc, true);
    ASSERT_FALSE(literal.shown.empty());
    EXPECT_EQ(sleeping.shown, literal.shown);
    EXPECT_EQ(sleeping.finalPlace, literal.finalPlace);
    // Every tick is either delivered or slept through, never lost; the literal timer skips none.
    EXPECT_EQ(literal.skipped, 0);
    EXPECT_EQ(static_cast<std::int64_t>(sleeping.ticks) + sleeping.skipped,
              static_cast<std::int64_t>(literal.ticks));
}

// A ride through the usual events: a move, a switch, the desktop, a window gone, a window put
// to the bottom, the foreground gone; each at a moment between two ticks.
void Errands(SimDriver& sim, const Desk& d) {
    sim.Then([d](SimDriver& s) {
           s.Activate(d.a);
           s.Advance(1000);
       })
        .Then([d](SimDriver& s) {
            s.Advance(17);
            s.MoveWindow(d.a, {320, 170, 720, 520});
            s.Advance(2003);
        })
        .Then([d](SimDriver& s) {
            s.MoveWindow(d.a, {330, 180, 730, 530});
            s.Advance(10);
            s.MoveWindow(d.a, {340, 190, 740, 540});
            s.Advance(500);
        })
        .Then([d](SimDriver& s) {
            s.Activate(d.b);
            s.Advance(1234);
        })
        .Then([](SimDriver& s) {
            s.ClickDesktop();
            s.Advance(777);
        })
        .Then([d](SimDriver& s) {
            s.Activate(d.a);
            s.Advance(301);
            s.SendToBottom(d.a);
            s.Advance(402);
        })
        .Then([d](SimDriver& s) {
            s.Activate(d.b);
            s.Advance(99);
            s.CloseWindow(d.b);
            s.Advance(650);
        })
        .Then([](SimDriver& s) {
            s.SetForegroundNone();
            s.Advance(444);
        })
        .Then([](SimDriver& s) { s.CloseWindow(MainOf(s)); });
}

// The picture pulled away with the left button and let go.
void Drag(SimDriver& sim, const Desk& d) {
    sim.Then([d](SimDriver& s) {
           s.Activate(d.a);
           s.Advance(1001);
       })
        .Then([](SimDriver& s) {
            const Point p = *s.ShapePoint(MainOf(s));
            s.MouseDown(MouseButton::Left, p);
            s.Advance(50);
            s.MouseMove({p.x + 40, p.y + 30}, zorbelin::forms::ssLeft);
            s.Advance(333);
            s.MouseMove({p.x + 90, p.y + 70}, zorbelin::forms::ssLeft);
            s.Advance(12);
            s.MouseUp(MouseButton::Left, {p.x + 90, p.y + 70});
            s.Advance(1500);
        })
        .Then([](SimDriver& s) { s.CloseWindow(MainOf(s)); });
}

// The menu opened on the picture and closed again without a choice.
void Menu(SimDriver& sim, const Desk& d) {
    sim.Then([d](SimDriver& s) {
           s.Activate(d.a);
           s.Advance(800);
       })
        .Then([](SimDriver& s) { s.Click(MouseButton::Right, *s.ShapePoint(MainOf(s))); })
        .Then([](SimDriver& s) {
            s.Advance(420);
            s.CloseMenu();
        })
        .Then([](SimDriver& s) {
            s.Advance(1300);
            s.CloseWindow(MainOf(s));
        });
}

const Scenario kScenarios[] = {
    {"still_errands", Settings(), Errands},
    {"animated_errands", Settings().Anime(1, 20, 7), Errands},
    {"animated_every_tick", Settings().Anime(1, 0, 0), Errands},
    {"animated_negative_waits", Settings().Anime(1, -4, -1), Errands},
    {"animated_long_start_wait", Settings().Anime(1, 300, 2), Errands},
    {"animation_off_by_mode_2", Settings().Anime(2, 5, 5), Errands},
    {"still_drag", Settings(), Drag},
    {"animated_drag", Settings().Anime(1, 4, 9), Drag},
    {"animated_menu", Settings().Anime(1, 6, 5), Menu},
};

INSTANTIATE_TEST_SUITE_P(Runs, SleepingTickTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });

// The wake-ups themselves, on the sleeping timer: none for a still picture on a still desktop,
// one per frame drawn for an animated one, and for a desktop change the tick that follows it and
// the one that finds nothing more to do.
class SleepingWakeUps : public WholeRun {
  protected:
    void SetUpRun(const Settings& settings) {
        sim.SetSleepingTimers(true);
        sim.AddWindow("Bottom", {0, 0, 50, 50});
        a = sim.AddWindow("A", {300, 150, 700, 500});
        dir.Ini(Settings(settings).Offsets(100, 50).Frames({"f1.bmp", "f2.bmp", "f3.bmp"}));
        for (int n = 1; n <= 3; ++n)
            dir.Frame("f" + std::to_string(n) + ".bmp", Figure(96, 96, {8, 8, 88, 88}));
    }
    WindowHandle a = 0;
};

TEST_F(SleepingWakeUps, AStillPictureOnAStillDesktopIsNeverWoken) {
    SetUpRun(Settings());
    std::size_t from = 0, to = 0;
    std::int64_t skippedBefore = 0;
    sim.Then([&](SimDriver& s) {
           s.Activate(a);
           s.Advance(35 * 3);
           from = Mark(s);
           skippedBefore = s.SkippedTicks();
           s.Advance(60 * 1000);
           to = Mark(s);
       })
        .Then([&](SimDriver& s) { s.CloseWindow(Main()); });
    Run();
    EXPECT_EQ(Only(Slice(sim, from, to), {SimOp::OnTimer, SimOp::MoveForm}).size(), 0u);
    // A minute of ticks, every one slept through.
    EXPECT_EQ(sim.SkippedTicks() - skippedBefore, 60 * 1000 / 35);
}

TEST_F(SleepingWakeUps, AnAnimatedPictureWakesOnlyForItsFrames) {
    // A round of 45 ticks (frame 1 for 20 + 7 + 2, frames 2 and 3 for 8 each) draws four times:
    // frames 1, 2 and 3, and frame 1 again where the round ends.
    SetUpRun(Settings().Anime(1, 20, 7));
    std::size_t from = 0, to = 0;
    sim.Then([&](SimDriver& s) {
           s.Activate(a);
           s.Advance(35 * 3);
           from = Mark(s);
           s.Advance(35 * 45 * 10);
           to = Mark(s);
       })
        .Then([&](SimDriver& s) { s.CloseWindow(Main()); });
    Run();
    const std::vector<SimCall> stretch = Slice(sim, from, to);
    const std::size_t ticks = Only(stretch, {SimOp::OnTimer}).size();
    EXPECT_EQ(Only(stretch, {SimOp::DrawBitmap}).size(), 40u);
    EXPECT_EQ(ticks, 40u);
}

TEST_F(SleepingWakeUps, ADesktopChangeWakesTheNextTickAndOneMore) {
    SetUpRun(Settings());
    std::size_t from = 0;
    sim.Then([&](SimDriver& s) {
           s.Activate(a);
           s.Advance(35 * 10 + 20);  // between two ticks
           from = Mark(s);
           s.MoveWindow(a, {310, 160, 710, 510});
           s.Advance(35 * 100);
       })
        .Then([&](SimDriver& s) { s.CloseWindow(Main()); });
    Run();
    const std::vector<SimCall> after = Only(Since(sim, from), {SimOp::OnTimer, SimOp::MoveForm});
    ASSERT_EQ(after.size(), 4u) << "a tick that moves, two moves, a tick that finds it done";
    EXPECT_EQ(after[0].op, SimOp::OnTimer);
    EXPECT_EQ(after[0].at, 35 * 11);  // the very tick the literal timer follows it on
    EXPECT_EQ(after[1].op, SimOp::MoveForm);
    EXPECT_EQ(after[2].op, SimOp::MoveForm);
    EXPECT_EQ(after[3].op, SimOp::OnTimer);
    EXPECT_EQ(after[3].at, 35 * 12);
}

}  // namespace
}  // namespace wholerun
