#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { Application->AddTimer(this); }

TTimer::~TTimer() {
    if (handle_) CurrentDriver().KillTimer(handle_);
    handle_ = 0;
    if (Application) Application->RemoveTimer(this);
}

void TTimer::SetInterval(unsigned ms) {
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool on) {
    enabled_ = on;
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    Update();
}

// The system timer runs only while the component is enabled, has an interval and a handler.
void TTimer::Update() {
    if (handle_) CurrentDriver().KillTimer(handle_);
    handle_ = 0;
    asleep_ = false;
    if (enabled_ && interval_ > 0 && onTimer_) handle_ = CurrentDriver().CreateTimer(interval_);
}

void TTimer::SetQuiet(QuietTicksEvent quietTicks, SkippedTicksEvent skipped) {
    quietTicks_ = std::move(quietTicks);
    skipped_ = std::move(skipped);
}

void TTimer::Settle(bool movedNothing) {
    // The tick just delivered ended whatever the driver was told before it.
    asleep_ = false;
    if (!handle_ || !quietTicks_ || !movedNothing) return;
    const std::int64_t quiet = quietTicks_();
    if (quiet <= 0) return;
    asleep_ = true;
    CurrentDriver().QuietTicks(handle_, quiet);
}

void TTimer::Wake() {
    if (!asleep_ || !handle_) return;
    asleep_ = false;
    CurrentDriver().QuietTicks(handle_, 0);
}

void TTimer::Skipped(std::int64_t n) {
    if (n > 0 && skipped_) skipped_(n);
}

void TTimer::Fire() {
    if (onTimer_) onTimer_(this);
}

}  // namespace zorbelin::forms
