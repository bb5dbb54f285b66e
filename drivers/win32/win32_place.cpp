// Where the program's windows are and how they stack, and the desktop's questions about every
// application's windows.

#include "win32_internal.h"

namespace zorbelin::win32 {

namespace {

// How often a borderless window is put back after one move of the program's, so that a window
// manager that insists cannot make us loop.
constexpr int kMaxReasserts = 3;

// Marks a move as the program's own for as long as it lives.
class OwnMove {
  public:
    explicit OwnMove(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~OwnMove() { flag_ = saved_; }
    OwnMove(const OwnMove&) = delete;
    OwnMove& operator=(const OwnMove&) = delete;

  private:
    bool& flag_;
    bool saved_;
};

struct Owned {
    HWND owner;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectOwned(HWND w, LPARAM lp) {
    auto* owned = reinterpret_cast<Owned*>(lp);
    if (::GetWindow(w, GW_OWNER) == owned->owner) owned->windows.push_back(w);
    return TRUE;
}

}  // namespace

bool Win32Driver::Impl::IsTopmost(HWND hwnd) {
    return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool Win32Driver::Impl::Misplaced(const Form& form) {
    RECT r;
    if (!::GetWindowRect(form.hwnd, &r)) return false;
    return r.left != form.wanted.x || r.top != form.wanted.y ||
           (form.topmost && !IsTopmost(form.hwnd));
}

// Wine lifts a window's owned windows into the topmost band first and then links the window
// itself right behind them, where it counts as topmost only if another topmost window follows;
// so a window that owns the (hidden) About box would stay out of the band. Without owners for
// that one move it goes straight to the top; then its owned windows go back above it, as owned
// windows of a topmost window belong there too.
void Win32Driver::Impl::ForceTopmost(HWND hwnd) {
    Owned owned{hwnd, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectOwned, reinterpret_cast<LPARAM>(&owned));
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    for (HWND w : owned.windows) ::SetWindowLongPtrW(w, GWLP_HWNDPARENT, 0);
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
    for (HWND w : owned.windows) {
        ::SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd));
        ::SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
    }
}

// Puts a borderless window back where the program put it (place and topmost band), if it is
// not there.
void Win32Driver::Impl::Reassert(Form& form) {
    if (!Misplaced(form) || form.reasserts >= kMaxReasserts) return;
    ++form.reasserts;
    OwnMove own(ownMove);
    UINT flags = SWP_NOSIZE | SWP_NOACTIVATE;
    if (!form.topmost) flags |= SWP_NOZORDER;
    ::SetWindowPos(form.hwnd, form.topmost ? HWND_TOPMOST : nullptr, form.wanted.x, form.wanted.y,
                   0, 0, flags);
    if (form.topmost && !IsTopmost(form.hwnd)) ForceTopmost(form.hwnd);
}

// A window manager may place a window where it likes when it is first shown (X11 window
// managers keep new windows on the screen); the borderless window is only ever placed by the
// program, so it goes back where the program put it, and back into the topmost band if it was
// taken out.
void Win32Driver::Impl::OnPlaceChanged(Form& form) {
    if (form.style == forms::WindowStyle::Borderless && !ownMove &&
        form.reasserts < kMaxReasserts && ::IsWindowVisible(form.hwnd) && Misplaced(form)) {
        ::PostMessageW(form.hwnd, kReassertPlace, 0, 0);
    }
}

bool Win32Driver::MoveForm(forms::WindowHandle w, int x, int y) {
    const HWND hwnd = H(w);
    if (Form* form = impl_->FormOf(hwnd)) {
        form->wanted = POINT{x, y};
        form->reasserts = 0;
    }
    OwnMove own(impl_->ownMove);
    return ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) !=
           FALSE;
}

bool Win32Driver::MakeTopmost(forms::WindowHandle w) {
    const HWND hwnd = H(w);
    if (Form* form = impl_->FormOf(hwnd)) {
        form->topmost = true;
        form->reasserts = 0;
    }
    OwnMove own(impl_->ownMove);
    const BOOL ok =
        ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (ok && !Impl::IsTopmost(hwnd)) Impl::ForceTopmost(hwnd);
    return ok != FALSE;
}

// --- The desktop ---

bool Win32Driver::WindowRect(forms::WindowHandle w, forms::Rect& r) {
    RECT rc;
    if (!::GetWindowRect(H(w), &rc)) return false;
    r = forms::Rect{rc.left, rc.top, rc.right, rc.bottom};
    return true;
}

forms::WindowHandle Win32Driver::ForegroundWindow() { return W(::GetForegroundWindow()); }

forms::WindowHandle Win32Driver::BottomWindow(forms::WindowHandle sibling) {
    if (!sibling) return 0;
    return W(::GetWindow(H(sibling), GW_HWNDLAST));
}

forms::WindowHandle Win32Driver::DesktopWindow() { return W(::GetDesktopWindow()); }

bool Win32Driver::BringToForeground(forms::WindowHandle w) {
    return ::SetForegroundWindow(H(w)) != FALSE;
}

}  // namespace zorbelin::win32
