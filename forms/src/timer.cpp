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
    if (enabled_ && interval_ > 0 && onTimer_) handle_ = CurrentDriver().CreateTimer(interval_);
}

void TTimer::Fire() {
    if (onTimer_) onTimer_(this);
}

}  // namespace zorbelin::forms
