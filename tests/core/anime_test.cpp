#include "zorbelin/core/anime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace zorbelin::core {
namespace {

// The counters as the start-up sequence leaves them.
AnimeState StartState(const AnimeSettings& s) { return AnimeState{1, s.startWait}; }

TEST(AnimeStep, WorkedExampleTickForTick) {
    const AnimeSettings s{1, 3, 2, 1};
    struct Row {
        int frameBefore, waitBefore, drawn, frameAfter, waitAfter;
    };
    const Row rows[] = {
        {1, 2, kNoFrame, 1, 1}, {1, 1, kNoFrame, 1, 0}, {1, 0, 1, 2, 1},
        {2, 1, kNoFrame, 2, 0}, {2, 0, 2, 3, 1},        {3, 1, kNoFrame, 3, 0},
        {3, 0, 3, 4, 1},        {4, 1, kNoFrame, 4, 0}, {4, 0, 1, 1, 2},
        {1, 2, kNoFrame, 1, 1}, {1, 1, kNoFrame, 1, 0}, {1, 0, 1, 2, 1},
        {2, 1, kNoFrame, 2, 0}, {2, 0, 2, 3, 1},
    };
    AnimeState st = StartState(s);
    int tick = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "tick " << tick++);
        ASSERT_EQ(st.frameNo, r.frameBefore);
        ASSERT_EQ(st.waitCount, r.waitBefore);
        EXPECT_EQ(AnimeStep(s, st), r.drawn);
        EXPECT_EQ(st.frameNo, r.frameAfter);
        EXPECT_EQ(st.waitCount, r.waitAfter);
    }
}

// The frame drawn at tick t (from 1) after start-up, from the timeline: with S and D clamped at
// 0, frame j at S + 1 + (j - 1)(D + 1), the end of cycle (frame 1) at S + 1 + N(D + 1), and the
// whole course repeating every N(D + 1) + S + 1 ticks.
std::int32_t ExpectedDraw(int n, int s, int d, int t) {
    const int sw = std::max(s, 0);
    const int dt = std::max(d, 0);
    const int cycle = n * (dt + 1) + sw + 1;
    const int r = (t - 1) % cycle + 1;
    if (r == cycle) return 1;
    if (r < sw + 1 || (r - sw - 1) % (dt + 1) != 0) return kNoFrame;
    return (r - sw - 1) / (dt + 1) + 1;
}

TEST(AnimeStep, TimelineOverAGridOfSettings) {
    for (int n : {1, 2, 3, 5})
        for (int s : {-7, -1, 0, 1, 2, 5})
            for (int d : {-3, -1, 0, 1, 4}) {
                SCOPED_TRACE(testing::Message() << "N=" << n << " S=" << s << " D=" << d);
                const AnimeSettings set{1, n, s, d};
                AnimeState st = StartState(set);
                const int cycle = n * (std::max(d, 0) + 1) + std::max(s, 0) + 1;
                for (int t = 1; t <= 4 * cycle; ++t) {
                    ASSERT_EQ(AnimeStep(set, st), ExpectedDraw(n, s, d, t)) << "tick " << t;
                }
            }
}

TEST(AnimeStep, TimeOnScreenPerFrame) {
    // Frame 1 shows S + D + 2 ticks per cycle, every other frame D + 1 (S, D clamped at 0).
    for (int n : {2, 3, 4})
        for (int s : {-2, 0, 3})
            for (int d : {-1, 0, 2}) {
                SCOPED_TRACE(testing::Message() << "N=" << n << " S=" << s << " D=" << d);
                const AnimeSettings set{1, n, s, d};
                AnimeState st = StartState(set);
                const int sw = std::max(s, 0), dt = std::max(d, 0);
                const int cycle = n * (dt + 1) + sw + 1;
                // What the screen shows after each tick: frame 1 (painted) until a draw.
                std::vector<int> screen;
                int shown = 1;
                for (int t = 1; t <= 5 * cycle; ++t) {
                    const std::int32_t f = AnimeStep(set, st);
                    if (f != kNoFrame) shown = f;
                    screen.push_back(shown);
                }
                // Measure from the first end of cycle: runs of equal frames.
                std::vector<std::pair<int, int>> runs;
                for (std::size_t i = static_cast<std::size_t>(cycle - 1); i < screen.size(); ++i) {
                    if (runs.empty() || runs.back().first != screen[i])
                        runs.emplace_back(screen[i], 0);
                    ++runs.back().second;
                }
                runs.pop_back();  // cut short by the end of the run
                ASSERT_GE(runs.size(), static_cast<std::size_t>(2 * n));
                for (const auto& [frame, ticks] : runs)
                    EXPECT_EQ(ticks, frame == 1 ? sw + dt + 2 : dt + 1) << "frame " << frame;
            }
}

TEST(AnimeStep, OnlyModeOneAnimates) {
    for (std::int32_t mode : {0, 2, -1, std::numeric_limits<std::int32_t>::min()}) {
        for (const AnimeState start : {AnimeState{1, 0}, AnimeState{4, 0}, AnimeState{2, 5},
                                       AnimeState{0, 0}, AnimeState{1, -3}}) {
            const AnimeSettings s{mode, 3, 0, 0};
            AnimeState st = start;
            for (int t = 0; t < 20; ++t) {
                EXPECT_EQ(AnimeStep(s, st), kNoFrame) << "mode " << mode;
                EXPECT_EQ(st.frameNo, start.frameNo);
                EXPECT_EQ(st.waitCount, start.waitCount);
            }
        }
    }
}

TEST(AnimeStep, NoFramesEveryDrawIsAnEndOfCycle) {
    // PatCount 0 or below: every tick that is not a wait restarts the cycle and draws slot 1,
    // which holds nothing then; FrameNo stays 1.
    for (std::int32_t n : {0, -1, -100}) {
        const AnimeSettings s{1, n, 2, 7};
        AnimeState st = StartState(s);
        for (int t = 1; t <= 12; ++t) {
            const std::int32_t f = AnimeStep(s, st);
            EXPECT_EQ(f, t % 3 == 0 ? 1 : kNoFrame) << "N=" << n << " tick " << t;
            EXPECT_EQ(st.frameNo, 1);
        }
    }
}

TEST(AnimeStep, BeforeStartUpSlotZeroDrawsNothing) {
    // Counters still 0 (a tick while the start-up message is open): slot 0 is passed over but the
    // counters move on as usual.
    const AnimeSettings s{1, 3, 5, 2};
    AnimeState st{0, 0};
    EXPECT_EQ(AnimeStep(s, st), kNoFrame);
    EXPECT_EQ(st.frameNo, 1);
    EXPECT_EQ(st.waitCount, 2);
}

TEST(AnimeStep, NeverASlotPast255) {
    const AnimeSettings s{1, 300, 0, 0};
    AnimeState st = StartState(s);
    int drawn = 0;
    bool sawCycleEnd = false;
    for (int t = 1; t <= 700; ++t) {
        const std::int32_t before = st.frameNo;
        const std::int32_t f = AnimeStep(s, st);
        if (f != kNoFrame) {
            ++drawn;
            ASSERT_GE(f, 1);
            ASSERT_LE(f, 255);
        }
        if (before >= 256 && before <= 300) {
            // Past the table: nothing drawn, but the counters advance as for any frame.
            EXPECT_EQ(f, kNoFrame);
            EXPECT_EQ(st.frameNo, before + 1);
        }
        if (before == 301) {
            sawCycleEnd = true;
            EXPECT_EQ(f, 1);
            EXPECT_EQ(st.frameNo, 1);
        }
    }
    EXPECT_TRUE(sawCycleEnd);
    EXPECT_GT(drawn, 255);
}

TEST(AnimeStep, ExtremeCountersWrapWithoutFault) {
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const AnimeSettings s{1, max, max, max};
    AnimeState st{max, 0};
    EXPECT_EQ(AnimeStep(s, st), kNoFrame);
    EXPECT_EQ(st.frameNo, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(st.waitCount, max);
}

// The quiet stretch, from every state the course reaches: that many steps draw nothing and only
// count the wait down, the step after it does more, and skipping any part of the stretch leaves
// the counters as stepping through it does.
TEST(AnimeQuietTicks, SkippingAQuietStretchEqualsSteppingThroughIt) {
    for (int n : {1, 3})
        for (int s : {-2, 0, 4})
            for (int d : {-1, 0, 3}) {
                SCOPED_TRACE(testing::Message() << "N=" << n << " S=" << s << " D=" << d);
                const AnimeSettings set{1, n, s, d};
                AnimeState st = StartState(set);
                for (int t = 1; t <= 40; ++t) {
                    const std::int64_t quiet = AnimeQuietTicks(set, st);
                    ASSERT_GE(quiet, 0);
                    ASSERT_LE(quiet, std::max({s, d, 0}));
                    for (std::int64_t k = 0; k <= quiet + 2; ++k) {
                        AnimeState stepped = st, skipped = st;
                        for (std::int64_t i = 0; i < std::min(k, quiet); ++i) {
                            ASSERT_EQ(AnimeStep(set, stepped), kNoFrame);
                            ASSERT_EQ(stepped.frameNo, st.frameNo);
                        }
                        // Asked to skip past the stretch, it stops at its end.
                        AnimeSkip(set, skipped, k);
                        EXPECT_EQ(skipped.frameNo, stepped.frameNo) << "tick " << t << " k " << k;
                        EXPECT_EQ(skipped.waitCount, stepped.waitCount)
                            << "tick " << t << " k " << k;
                    }
                    AnimeState after = st;
                    for (std::int64_t i = 0; i < quiet; ++i) AnimeStep(set, after);
                    // The first step past the stretch draws or moves to another frame.
                    const AnimeState before = after;
                    const std::int32_t f = AnimeStep(set, after);
                    EXPECT_TRUE(f != kNoFrame || after.frameNo != before.frameNo) << "tick " << t;
                    AnimeStep(set, st);
                }
            }
}

TEST(AnimeQuietTicks, OffNeverChangesAndHugeWaitsSkipAtOnce) {
    for (int mode : {0, 2, -1}) {
        const AnimeSettings set{mode, 3, 5, 5};
        AnimeState st{2, 4};
        EXPECT_EQ(AnimeQuietTicks(set, st), kAnimeNeverChanges);
        AnimeSkip(set, st, 1000);
        EXPECT_EQ(st.frameNo, 2);
        EXPECT_EQ(st.waitCount, 4);
    }
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const AnimeSettings set{1, 3, max, max};
    AnimeState st{1, max};
    EXPECT_EQ(AnimeQuietTicks(set, st), max);
    AnimeSkip(set, st, max - 1);
    EXPECT_EQ(st.waitCount, 1);
    AnimeSkip(set, st, kAnimeNeverChanges);
    EXPECT_EQ(st.waitCount, 0);
    EXPECT_EQ(AnimeQuietTicks(set, st), 0);
}

}  // namespace
}  // namespace zorbelin::core
