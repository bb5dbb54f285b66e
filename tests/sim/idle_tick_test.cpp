// The tick that falls due every 35 ms for the program's whole life: while the ridden window stays
// in front and in place, it asks three things of the window system, moves nothing and allocates
// nothing, with the animation off, waiting, or drawing a frame.

#include "alloc_counter.h"
#include "wholerun_fixture.h"

namespace wholerun {
namespace {

using zorbelin::testing::Allocations;

// The three questions, and nothing moved.
const Sequence kIdle = {
    {"OnTimer"},
    {"ForegroundWindow -> A"},
    {"BottomWindow A -> Bottom"},
    {"WindowRect A"},
};
// The same with a frame drawn first.
const Sequence kIdleDrawing = {
    {"OnTimer"},      {"DrawBitmap"}, {"ForegroundWindow -> A"}, {"BottomWindow A -> Bottom"},
    {"WindowRect A"},
};

struct Idle {
    const char* name;
    Settings settings;
    int settle;  // ticks run before the measured one
    bool draws;  // whether the measured tick draws a frame
};

void PrintTo(const Idle& i, std::ostream* os) { *os << i.name; }

class IdleTickTest : public WholeRun, public ::testing::WithParamInterface<Idle> {};

TEST_P(IdleTickTest, AStillRiddenWindowCostsThreeQueriesAndNoAllocation) {
    const Idle& idle = GetParam();
    const WindowHandle bottom = sim.AddWindow("Bottom", {0, 0, 50, 50});
    const WindowHandle a = sim.AddWindow("A", {300, 150, 600, 500});
    Settings set = idle.settings;
    dir.Ini(set.Offsets(100, 50).Frames({"f1.bmp", "f2.bmp", "f3.bmp"}));
    for (int n = 1; n <= 3; ++n) {
        dir.Frame("f" + std::to_string(n) + ".bmp",
                  Figure(96, 96, {8, 8, 88, 88}, 0x00101010u * static_cast<std::uint32_t>(n)));
    }

    long allocations = -1;
    std::size_t from = 0, to = 0;
    sim.Then([&](SimDriver& s) {
           s.Activate(a);
           s.Advance(35 * idle.settle);
       })
        .Then([&](SimDriver& s) {
            from = Mark(s);
            const long before = Allocations();
            s.Advance(35);
            allocations = Allocations() - before;
            to = Mark(s);
        })
        .Then([&](SimDriver& s) { s.CloseWindow(Main()); });
    Run();

    EXPECT_TRUE(FollowsSequence(Slice(sim, from, to),
                                {{Main(), "main"}, {a, "A"}, {bottom, "Bottom"}},
                                idle.draws ? kIdleDrawing : kIdle));
    EXPECT_EQ(allocations, 0);
}

// With STARTWAIT 3 and DISPTIME 2: ticks 1 to 3 wait, tick 4 draws frame 1, 5 and 6 wait,
// tick 7 draws frame 2.
const Idle kIdleTicks[] = {
    {"animation_off", Settings(), 3, false},
    {"animation_off_by_mode_2", Settings().Anime(2, 3, 2), 5, false},
    {"animation_waiting", Settings().Anime(1, 3, 2), 4, false},
    {"animation_drawing", Settings().Anime(1, 3, 2), 6, true},
};

INSTANTIATE_TEST_SUITE_P(Ticks, IdleTickTest, ::testing::ValuesIn(kIdleTicks),
                         [](const ::testing::TestParamInfo<Idle>& i) { return i.param.name; });

}  // namespace
}  // namespace wholerun
