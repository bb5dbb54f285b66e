#pragma once
// The window-system calls the program makes, under their usual names, routed to the driver.

#include "zorbelin/forms/driver.h"
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms::winapi {

using HWND = WindowHandle;
using HRGN = RegionHandle;
using BOOL = bool;
using RECT = Rect;
using POINT = Point;

inline constexpr int GW_HWNDLAST = 1;
inline constexpr int RGN_OR = 2;
inline constexpr unsigned SWP_NOSIZE = kSwpNoSize;
inline constexpr unsigned SWP_NOMOVE = kSwpNoMove;
inline constexpr unsigned SWP_NOZORDER = kSwpNoZOrder;
inline constexpr unsigned SWP_NOACTIVATE = kSwpNoActivate;
inline constexpr ZOrder HWND_TOPMOST = ZOrder::Topmost;

inline HWND GetForegroundWindow() { return CurrentDriver().GetForegroundWindow(); }
inline HWND GetWindow(HWND w, int /*GW_HWNDLAST*/) { return CurrentDriver().GetLastSibling(w); }
inline HWND GetDesktopWindow() { return CurrentDriver().GetDesktopWindow(); }
inline BOOL GetWindowRect(HWND w, RECT* r) { return CurrentDriver().GetWindowRect(w, *r); }
inline BOOL SetWindowPos(HWND w, ZOrder after, int x, int y, int cx, int cy, unsigned flags) {
    return CurrentDriver().SetWindowPos(w, after, x, y, cx, cy, flags);
}
inline BOOL SetForegroundWindow(HWND w) { return CurrentDriver().SetForegroundWindow(w); }
inline BOOL GetCursorPos(POINT* p) { return CurrentDriver().GetCursorPos(*p); }
inline HRGN CreateRectRgn(int l, int t, int r, int b) {
    return CurrentDriver().CreateRectRgn(l, t, r, b);
}
inline int CombineRgn(HRGN dest, HRGN a, HRGN b, int /*RGN_OR*/) {
    return CurrentDriver().CombineRgnOr(dest, a, b);
}
inline BOOL DeleteObject(HRGN r) { return CurrentDriver().DeleteRgn(r); }
inline int SetWindowRgn(HWND w, HRGN r, BOOL redraw) {
    return CurrentDriver().SetWindowRgn(w, r, redraw) ? 1 : 0;
}

}  // namespace zorbelin::forms::winapi
