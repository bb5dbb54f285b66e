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
        now_ = std::max(now_, timers[due].next);
        timers[due].next += timers[due].interval;
        const TimerHandle h = timers[due].handle;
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

}  // namespace zorbelin::sim
