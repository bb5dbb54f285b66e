#pragma once
// When a timer of the driver falls due: a tick every interval, on the phase it started with,
// except the ticks the program called quiet, which it sleeps through until they end or until
// anything happens. A tick more than a period late moves the phase to it, as Qt's own precise
// timers do: a busy spell loses ticks rather than delivering them in a burst. Pure C++ on a clock
// of milliseconds that the caller reads.

#include <cstdint>

namespace zorbelin::qt {

class TickSchedule {
  public:
    // No tick is due: the timer sleeps until something wakes it.
    static constexpr std::int64_t kNever = INT64_MAX;

    // The first tick falls due one interval after `now`.
    TickSchedule(std::int64_t now, std::int64_t intervalMs);

    // When the next tick to deliver falls due, or kNever.
    std::int64_t Due() const;
    // Whether ticks before that one are being slept through.
    bool Asleep() const { return quiet_ > 0; }
    // The tick is delivered at `now` (at or after Due()): the ticks slept through before it,
    // which the program is to catch up on. The next tick is on phase after it.
    std::int64_t Deliver(std::int64_t now);
    // Said after a tick: the next `ticks` ticks change nothing and may be slept through.
    void Quiet(std::int64_t ticks);
    // Something happened at `now`: the next tick on phase is delivered after all.
    void Wake(std::int64_t now);

  private:
    std::int64_t interval_;
    std::int64_t next_;  // the next tick on phase
    std::int64_t quiet_ = 0;
};

}  // namespace zorbelin::qt
