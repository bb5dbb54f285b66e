// Timers: one message-only window receives every timer's WM_TIMER.

#include "win32_internal.h"

namespace zorbelin::win32 {

namespace {
constexpr wchar_t kTimerClass[] = L"ZorbelinTimerSink";
}

// The class is registered before the window that names it, and the Impl pointer travels as the
// last creation argument for TimerProc to store.
void Win32Driver::Impl::CreateTimerSink() {
    WNDCLASSEXW tc{};
    tc.cbSize = sizeof(tc);
    tc.lpfnWndProc = &Impl::TimerProc;
    tc.hInstance = instance;
    tc.lpszClassName = kTimerClass;
    timerAtom = ::RegisterClassExW(&tc);
    // A message-only window: its WM_TIMER messages are dispatched by every loop of the thread,
    // the menu's and the message box's included.
    timerSink = ::CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, this);
}

// The window goes first, since a class cannot be unregistered while a window of it exists. Timers
// still running on the window end with it.
void Win32Driver::Impl::DestroyTimerSink() {
    if (timerSink) ::DestroyWindow(timerSink);
    timerSink = nullptr;
    ::UnregisterClassW(kTimerClass, instance);
}

LRESULT CALLBACK Win32Driver::Impl::TimerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    } else if (msg == WM_TIMER) {
        auto* impl = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The message's wp is the id CreateTimer gave to SetTimer, so it is already the handle the
        // caller holds.
        if (impl && impl->events) impl->events->Timer(static_cast<forms::TimerHandle>(wp));
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

forms::TimerHandle Win32Driver::CreateTimer(unsigned intervalMs) {
    // Ids start at 1, so the first timers get 1, 2, 3 and a 0 can report failure. A refused timer
    // still uses up its id.
    const UINT_PTR id = impl_->nextTimer++;
    if (!::SetTimer(impl_->timerSink, id, intervalMs, nullptr)) return 0;
    return static_cast<forms::TimerHandle>(id);
}

void Win32Driver::KillTimer(forms::TimerHandle t) {
    if (t) ::KillTimer(impl_->timerSink, static_cast<UINT_PTR>(t));
}

}  // namespace zorbelin::win32
