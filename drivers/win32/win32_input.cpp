// The mouse: presses, releases and moves on the program's windows, the capture and the cursor.

#include "win32_internal.h"

namespace zorbelin::win32 {

namespace {

// Signed client coordinates of a mouse message (<windowsx.h> would also bring macros that
// clash with the driver's method names).
int XOf(LPARAM lp) { return static_cast<short>(LOWORD(lp)); }
int YOf(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }

unsigned ShiftOf(WPARAM wp, bool dbl) {
    unsigned s = 0;
    if (wp & MK_SHIFT) s |= forms::ssShift;
    if (wp & MK_CONTROL) s |= forms::ssCtrl;
    if (::GetKeyState(VK_MENU) < 0) s |= forms::ssAlt;
    if (wp & MK_LBUTTON) s |= forms::ssLeft;
    if (wp & MK_RBUTTON) s |= forms::ssRight;
    if (wp & MK_MBUTTON) s |= forms::ssMiddle;
    if (dbl) s |= forms::ssDouble;
    return s;
}

struct ButtonMessage {
    UINT msg;
    forms::MouseButton button;
    bool down;
    bool dbl;
};

// A right-button release is not passed on to the default either: the class library opens the
// popup menu itself.
constexpr ButtonMessage kButtonMessages[] = {
    {WM_LBUTTONDOWN, forms::MouseButton::Left, true, false},
    {WM_LBUTTONDBLCLK, forms::MouseButton::Left, true, true},
    {WM_RBUTTONDOWN, forms::MouseButton::Right, true, false},
    {WM_RBUTTONDBLCLK, forms::MouseButton::Right, true, true},
    {WM_MBUTTONDOWN, forms::MouseButton::Middle, true, false},
    {WM_MBUTTONDBLCLK, forms::MouseButton::Middle, true, true},
    {WM_LBUTTONUP, forms::MouseButton::Left, false, false},
    {WM_RBUTTONUP, forms::MouseButton::Right, false, false},
    {WM_MBUTTONUP, forms::MouseButton::Middle, false, false},
};

}  // namespace

bool Win32Driver::Impl::OnMouseMessage(Form& form, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    const forms::WindowHandle w = W(form.hwnd);
    if (msg == WM_MOUSEMOVE) {
        if (events) events->MouseMove(w, ShiftOf(wp, false), XOf(lp), YOf(lp));
        return true;
    }
    for (const ButtonMessage& m : kButtonMessages) {
        if (m.msg != msg) continue;
        if (events) {
            if (m.down) {
                events->MouseDown(w, m.button, ShiftOf(wp, m.dbl), XOf(lp), YOf(lp));
            } else {
                events->MouseUp(w, m.button, ShiftOf(wp, false), XOf(lp), YOf(lp));
            }
        }
        return true;
    }
    return false;
}

void Win32Driver::SetCapture(forms::WindowHandle w) { ::SetCapture(H(w)); }

void Win32Driver::ReleaseCapture() { ::ReleaseCapture(); }

forms::WindowHandle Win32Driver::Capture() { return W(::GetCapture()); }

bool Win32Driver::CursorPos(forms::Point& p) {
    POINT pt;
    if (!::GetCursorPos(&pt)) return false;
    p = forms::Point{pt.x, pt.y};
    return true;
}

}  // namespace zorbelin::win32
