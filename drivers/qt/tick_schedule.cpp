#include "tick_schedule.h"

namespace zorbelin::qt {

TickSchedule::TickSchedule(std::int64_t now, std::int64_t intervalMs)
    : interval_(intervalMs > 0 ? intervalMs : 1), next_(now + interval_) {}

std::int64_t TickSchedule::Due() const {
    // A stretch that ends past the clock's range never ends: it waits to be woken.
    if (quiet_ >= (kNever - next_) / interval_) return kNever;
    return next_ + quiet_ * interval_;
}

std::int64_t TickSchedule::Deliver(std::int64_t now) {
    // Delivered while asleep for good: as if woken just now.
    if (Due() == kNever) Wake(now);
    const std::int64_t skipped = quiet_;
    const std::int64_t phase = next_ + skipped * interval_;
    quiet_ = 0;
    next_ = phase + interval_;
    if (next_ < now) next_ = now + interval_;
    return skipped;
}

void TickSchedule::Quiet(std::int64_t ticks) { quiet_ = ticks > 0 ? ticks : 0; }

void TickSchedule::Wake(std::int64_t now) {
    if (quiet_ == 0 || now <= next_) {
        quiet_ = 0;
        return;
    }
    // The ticks on phase before `now` were slept through; the first at or after it is wanted,
    // unless the stretch ends before that.
    const std::int64_t passed = (now - next_ + interval_ - 1) / interval_;
    if (passed < quiet_) quiet_ = passed;
}

}  // namespace zorbelin::qt
