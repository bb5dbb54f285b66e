// The desktop as it starts, and the application-wide calls.

#include "sim_driver.h"

#include "sim_internal.h"

namespace zorbelin::sim {

namespace {
constexpr std::size_t kLogReserve = std::size_t{1} << 17;
}

// Each table numbers its handles from its own base.
SimDriver::SimDriver()
    : windows_(detail::kWindowBase), bitmaps_(detail::kBitmapBase), timers_(detail::kTimerBase) {
    // Room is made up front so that ordinary ticks append to the log and the lists without
    // allocating.
    log_.reserve(kLogReserve);
    windows_.Reserve(256);
    zorder_.reserve(256);
    timers_.Reserve(64);
    painting_.reserve(16);
    desktop_ = NewWindow(SimKind::Desktop);
    WindowData& d = windows_.Last();
    d.title = "Desktop";
    // The desktop takes its rectangle from screen_ once, here; a later SetVirtualScreen changes
    // only what VirtualScreen answers.
    d.rect = screen_;
    d.visible = true;
    foreground_ = desktop_;
}

SimDriver::~SimDriver() = default;

void SimDriver::SetEvents(forms::DriverEvents* events) {
    Record(SimOp::SetEvents);
    // The pointer is borrowed, not owned. It may be null: Advance then still moves the clock and
    // logs the ticks, but delivers none.
    events_ = events;
}

std::string SimDriver::ProgramTitle() {
    Record(SimOp::ProgramTitle);
    return title_;
}

int SimDriver::ScreenDpi() {
    Record(SimOp::ScreenDpi, 0, 0, 0, 0, 0, 0, dpi_);
    return dpi_;
}

Rect SimDriver::VirtualScreen() {
    const Rect& r = virtualScreen_;
    Record(SimOp::VirtualScreen, 0, r.left, r.top, r.right, r.bottom);
    return r;
}

}  // namespace zorbelin::sim
