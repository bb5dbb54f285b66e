// The virtual clock and the timers: time moves only when a step advances it.

#include <algorithm>

#include "sim_driver.h"

namespace zorbelin::sim {

void SimDriver::Advance(std::int64_t ms) {
    const std::int64_t until = now_ + std::max<std::int64_t>(ms, 0);
    std::vector<Timer>& timers = timers_.Items();
    // Ticks come in time order, the older timer first at the same moment. A quit message
    // pending ends the loop before any further tick.
    while (!quit_) {
        std::size_t due = timers.size();
        for (std::size_t i = 0; i < timers.size(); ++i) {
            const Timer& t = timers[i];
            if (t.alive && t.next <= until && (due == timers.size() || t.next < timers[due].next))
                due = i;
        }
        if (due == timers.size()) break;
        Timer& t = timers[due];
        if (t.quiet > 0) {
            // Asleep: the quiet ticks up to `until` pass at once, delivering nothing.
            const std::int64_t n = std::min(t.quiet, (until - t.next) / t.interval + 1);
            t.next += n * t.interval;
            t.quiet -= n;
            t.skipped += n;
            skippedTicks_ += n;
            continue;
        }
        now_ = std::max(now_, t.next);
        t.next += t.interval;
        const TimerHandle h = t.handle;
        const std::int64_t skipped = t.skipped;
        t.skipped = 0;
        if (skipped > 0) {
            Record(SimOp::OnSkippedTicks, h, static_cast<int>(now_ & 0x7FFFFFFF), 0, 0, 0, 0,
                   skipped);
            if (events_) events_->SkippedTicks(h, skipped);
        }
        Record(SimOp::OnTimer, h, static_cast<int>(now_ & 0x7FFFFFFF));
        if (events_) events_->Timer(h);
    }
    now_ = std::max(now_, until);
}

TimerHandle SimDriver::CreateTimer(unsigned intervalMs) {
    const unsigned interval = std::max(intervalMs, kMinTimerInterval);
    const TimerHandle h = timers_.NextHandle();
    timers_.Add(Timer{h, interval, now_ + interval, true});
    Record(SimOp::CreateTimer, 0, static_cast<int>(intervalMs), 0, 0, 0, 0,
           static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::KillTimer(TimerHandle t) {
    Record(SimOp::KillTimer, t);
    Timer* timer = timers_.Live(t);
    if (!timer) {
        Fault("KillTimer of a timer that is gone or was never made");
        return;
    }
    timer->alive = false;
}

void SimDriver::QuietTicks(TimerHandle t, std::int64_t ticks) {
    if (!sleepingTimers_) return;  // the literal timer: the call is not even logged
    Record(SimOp::QuietTicks, t, 0, 0, 0, 0, 0, ticks);
    Timer* timer = timers_.Live(t);
    if (!timer) {
        Fault("QuietTicks of a timer that is gone or was never made");
        return;
    }
    timer->quiet = std::max<std::int64_t>(ticks, 0);
}

void SimDriver::DesktopChanged() {
    for (Timer& t : timers_.Items()) t.quiet = 0;
}

}  // namespace zorbelin::sim
