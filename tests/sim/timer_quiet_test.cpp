// The class library's timer on a driver that sleeps through quiet ticks: it sleeps only after a
// tick that moved no window, for as many ticks as the program calls quiet, wakes for anything the
// user does, and hands the ticks slept through to the program before the tick it wakes for.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim_driver.h"
#include "zorbelin/forms/forms.h"

namespace {

using namespace zorbelin::forms;
using zorbelin::sim::SimDriver;
using zorbelin::sim::SimOp;

constexpr std::int64_t kForever = INT64_MAX;

class Probe : public TForm {
  public:
    explicit Probe(TComponent* owner) : TForm(owner) {
        BorderStyle = bsNone;
        DesignLeft = 100;
        DesignTop = 100;
        DesignWidth = 200;
        DesignHeight = 200;
    }
};

// A form with a 35 ms timer whose ticks are written down with the clock.
struct TimerRun {
    explicit TimerRun(bool sleeping) { sim.SetSleepingTimers(sleeping); }
    ~TimerRun() { EndApplication(); }

    // Runs the steps queued on sim, then ends the program.
    void Run(bool withQuiet = true) {
        UseDriver(sim, sim);
        Application->CreateForm(form);
        timer = new TTimer(form);
        timer->SetInterval(35);
        timer->SetOnTimer([this](TObject*) {
            ticks.push_back(sim.Now());
            if (moveOnTick) form->SetLeft(form->Left() + 1);
        });
        if (withQuiet)
            timer->SetQuiet([this] { return quiet; },
                            [this](std::int64_t n) { skipped.push_back(n); });
        sim.Then([](SimDriver&) { Application->Terminate(); });
        Application->Run();
        for (const std::string& f : sim.Faults()) ADD_FAILURE() << "simulator fault: " << f;
    }

    SimDriver sim;
    Probe* form = nullptr;
    TTimer* timer = nullptr;
    std::int64_t quiet = kForever;
    bool moveOnTick = false;
    std::vector<std::int64_t> ticks, skipped;
};

TEST(TimerQuiet, AQuietTimerSleepsUntilTheUserDoesSomethingThenCatchesUpOnItsNextTick) {
    TimerRun run(true);
    run.sim.Then([](SimDriver& s) { s.Advance(35 * 100 + 10); }).Then([](SimDriver& s) {
        s.MouseMove({150, 150});  // over the form: the next tick is delivered
        s.Advance(35 * 3);
    });
    run.Run();
    // The first tick, then none for a hundred ticks, then the one after the move (at 3535 ms,
    // the 101st tick's place), which starts another sleep.
    EXPECT_EQ(run.ticks, (std::vector<std::int64_t>{35, 3535}));
    EXPECT_EQ(run.skipped, std::vector<std::int64_t>{99});
    EXPECT_EQ(run.sim.SkippedTicks(), 99 + 2);
}

TEST(TimerQuiet, AFiniteQuietStretchWakesForTheTickAfterIt) {
    TimerRun run(true);
    run.quiet = 4;
    run.sim.Then([](SimDriver& s) { s.Advance(35 * 16); });
    run.Run();
    EXPECT_EQ(run.ticks, (std::vector<std::int64_t>{35, 35 * 6, 35 * 11, 35 * 16}));
    EXPECT_EQ(run.skipped, (std::vector<std::int64_t>{4, 4, 4}));
}

TEST(TimerQuiet, EveryTickIsDeliveredWhereNothingIsKnownQuiet) {
    struct Case {
        const char* name;
        bool sleeping;
        bool withQuiet;
        std::int64_t quiet;
        bool moveOnTick;
    };
    const Case cases[] = {
        {"literal driver", false, true, kForever, false},
        {"no quiet handler", true, false, kForever, false},
        {"nothing quiet", true, true, 0, false},
        {"every tick moves the window", true, true, kForever, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimerRun run(c.sleeping);
        run.quiet = c.quiet;
        run.moveOnTick = c.moveOnTick;
        run.sim.Then([](SimDriver& s) { s.Advance(35 * 20); });
        run.Run(c.withQuiet);
        EXPECT_EQ(run.ticks.size(), 20u);
        EXPECT_TRUE(run.skipped.empty());
        EXPECT_EQ(run.sim.SkippedTicks(), 0);
        EXPECT_EQ(run.sim.CountOf(SimOp::OnSkippedTicks), 0u);
    }
}

}  // namespace
