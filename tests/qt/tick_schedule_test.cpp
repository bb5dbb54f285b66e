#include "tick_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zorbelin::qt {
namespace {

constexpr std::int64_t kNever = TickSchedule::kNever;

TEST(TickSchedule, OnPhaseLateOrAsleep) {
    struct Step {
        const char* what;
        std::int64_t quietAfter;  // said after the tick
        std::int64_t wakeAt;      // something happens then (0: nothing)
        std::int64_t deliverAt;   // when the loop gets to the tick (0: when it falls due)
        std::int64_t due;         // when the tick falls due
        std::int64_t skipped;     // the ticks slept through before it
    };
    // The first tick is due at 35.
    const Step steps[] = {
        {"first", 0, 0, 0, 35, 0},
        {"on phase", 0, 0, 0, 70, 0},
        {"less than a period late keeps the phase", 0, 0, 130, 105, 0},
        {"then on phase again", 0, 0, 0, 140, 0},
        {"more than a period late moves the phase", 0, 0, 300, 175, 0},
        {"from the late tick on", 4, 0, 0, 335, 0},
        {"four quiet ticks slept through", 100, 0, 0, 510, 4},
        {"woken between two ticks: the next on phase", 2, 990, 0, 1000, 13},
        {"woken on a tick's moment: that one", 5, 1070, 0, 1070, 1},
        {"woken after the stretch ended: its end", kNever, 1400, 1400, 1280, 5},
        {"asleep for good, woken: the next on phase", 0, 5000, 0, 5005, 102},
    };
    TickSchedule s(0, 35);
    std::int64_t quiet = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        s.Quiet(quiet);
        if (quiet == kNever) {
            EXPECT_EQ(s.Due(), kNever);
        }
        if (st.wakeAt) s.Wake(st.wakeAt);
        EXPECT_EQ(s.Due(), st.due);
        EXPECT_EQ(s.Deliver(st.deliverAt ? st.deliverAt : s.Due()), st.skipped);
        EXPECT_FALSE(s.Asleep());
        quiet = st.quietAfter;
    }
}

// Against the literal timer, on time: every tick delivered is one of its ticks, every one of its
// ticks is delivered or slept through, and after a wake the very next of its ticks is delivered
// unless the quiet stretch had ended before.
TEST(TickSchedule, SleepingLosesNoTickAndWakesForTheNextOne) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const std::int64_t interval = 10 + round % 40;
        TickSchedule s(0, interval);
        std::int64_t now = 0, delivered = 0, skipped = 0;
        for (int tick = 0; tick < 60; ++tick) {
            const std::int64_t quiet =
                static_cast<std::int64_t>(random() % 6) * static_cast<std::int64_t>(random() % 3);
            s.Quiet(quiet);
            const std::int64_t undisturbed = s.Due();
            std::int64_t expected = undisturbed;
            if (random() % 2) {
                const std::int64_t wake =
                    now + 1 + static_cast<std::int64_t>(random()) % (interval * (quiet + 1));
                s.Wake(wake);
                const std::int64_t next = (wake + interval - 1) / interval * interval;
                if (next < expected) expected = next;
            }
            ASSERT_EQ(s.Due(), expected) << "round " << round << " tick " << tick;
            ASSERT_EQ(s.Due() % interval, 0);
            now = s.Due();
            skipped += s.Deliver(now);
            ++delivered;
            ASSERT_EQ(delivered + skipped, now / interval);
        }
    }
}

}  // namespace
}  // namespace zorbelin::qt
