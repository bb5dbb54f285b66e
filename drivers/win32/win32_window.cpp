// The program's top-level windows: their classes, their window procedure, and their lives.

#include "win32_internal.h"

namespace zorbelin::win32 {

namespace {

constexpr wchar_t kBorderlessClass[] = L"ZorbelinBorderlessForm";
constexpr wchar_t kFramedClass[] = L"ZorbelinFramedForm";

}  // namespace

// Both classes share FormProc and the icons; wc is filled once and only style, background and name
// change between the two registrations.
void Win32Driver::Impl::RegisterFormClasses(HICON icon, HICON smallIcon) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Impl::FormProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = smallIcon ? smallIcon : icon;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW

    // Without CS_DBLCLKS the second press of a double click would arrive as a plain button-down,
    // and ssDouble would never be set.
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kBorderlessClass;
    borderlessAtom = ::RegisterClassExW(&wc);

    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    // A system colour is passed as its index plus one, so that colour 0 differs from a null brush:
    // COLOR_BTNFACE is 15, giving 16.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFramedClass;
    framedAtom = ::RegisterClassExW(&wc);
}

void Win32Driver::Impl::UnregisterFormClasses() {
    ::UnregisterClassW(kFramedClass, instance);
    ::UnregisterClassW(kBorderlessClass, instance);
}

// Ties the record's life to the window's: WM_NCCREATE attaches the Form that CreateForm allocated,
// and WM_NCDESTROY detaches and deletes it.
LRESULT CALLBACK Win32Driver::Impl::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* form = static_cast<Form*>(cs->lpCreateParams);
        form->hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no record is
    // attached yet.
    if (!form) return ::DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // By WM_NCDESTROY the child windows are gone, so no control still uses these fonts.
        for (HFONT f : form->fonts) ::DeleteObject(f);
        delete form;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    return form->impl->OnFormMessage(*form, msg, wp, lp);
}

LRESULT Win32Driver::Impl::OnFormMessage(Form& form, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    // Taken out of the record first: if an event handler destroys this window, the record is
    // deleted before the handler returns, and the code after the call needs only these copies.
    const HWND hwnd = form.hwnd;
    const forms::WindowHandle w = W(hwnd);
    const bool borderless = form.style == forms::WindowStyle::Borderless;

    if (OnMouseMessage(form, msg, wp, lp)) return 0;
    switch (msg) {
        case WM_ERASEBKGND:
            // Nothing is cleared before the picture is drawn.
            if (borderless) return 1;
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            // Saved and put back rather than cleared, so a paint that starts inside another leaves
            // the outer one's DC in place for DrawBitmap.
            const HWND savedWindow = paintWindow;
            const HDC savedDc = paintDc;
            paintWindow = hwnd;
            paintDc = dc;
            if (events) events->Paint(w);
            paintWindow = savedWindow;
            paintDc = savedDc;
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                const HWND focus = ::GetFocus();
                // IsChild is false for the window itself, so if the focus is on no control, the
                // one remembered earlier stays.
                if (focus && ::IsChild(hwnd, focus)) form.focus = focus;
                break;
            } else {
                // The default gives the window the focus; WM_SETFOCUS passes it to a control.
                const LRESULT r = ::DefWindowProcW(hwnd, msg, wp, lp);
                if (events) events->Activated(w);
                return r;
            }
        case WM_SETFOCUS:
            if (form.hasControls) {
                // A remembered control that is no longer a child is passed over, and the first tab
                // stop takes the focus instead.
                HWND target = form.focus && ::IsChild(hwnd, form.focus)
                                  ? form.focus
                                  : ::GetNextDlgTabItem(hwnd, nullptr, FALSE);
                if (target) ::SetFocus(target);
                return 0;
            }
            break;
        case WM_CLOSE:
            // The class library decides what a close request does.
            if (events) events->CloseRequested(w);
            // Returning without the default matters, as DefWindowProcW would destroy the window.
            return 0;
        case WM_CANCELMODE:
            // The system cancels modes (a menu or a box comes up, the window is disabled): a
            // press the window holds the capture for is over.
            if (events) events->CaptureLost(w);
            break;
        case WM_COMMAND:
            // A label's click code is 0 like BN_CLICKED, so the code alone does not tell a button
            // from a label; the id check below does.
            if (HIWORD(wp) == BN_CLICKED && lp != 0) {
                const HWND control = reinterpret_cast<HWND>(lp);
                // Escape arrives as IDCANCEL with no control and is ignored here.
                if (::GetParent(control) == hwnd && ::GetDlgCtrlID(control) != kStaticId) {
                    if (events) events->Clicked(W(control));
                }
                return 0;
            }
            break;
        case WM_WINDOWPOSCHANGED:
            // This only posts kReassertPlace, so the window is put back after the current position
            // change has finished, not from within it.
            OnPlaceChanged(form);
            break;
        case kReassertPlace:
            // Reassert checks the place again, so a message that was overtaken by a move of the
            // program's own changes nothing.
            if (borderless) Reassert(form);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// The record is filled before CreateWindowExW because FormProc already works with it while that
// call runs. Returns 0 if the window could not be created.
forms::WindowHandle Win32Driver::CreateForm(const forms::WindowDesc& desc) {
    auto* form = new Form;
    form->impl = impl_;
    form->style = desc.style;
    form->wanted = POINT{desc.left, desc.top};
    DWORD style = 0;
    DWORD exStyle = 0;
    const wchar_t* cls = nullptr;
    HWND owner = nullptr;
    if (desc.style == forms::WindowStyle::Borderless) {
        // Unowned and an app window: it has a taskbar button with the program's icon.
        style = WS_POPUP;
        exStyle = WS_EX_APPWINDOW;
        cls = kBorderlessClass;
    } else {
        style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        cls = kFramedClass;
        owner = H(desc.owner);
    }
    const HWND hwnd =
        ::CreateWindowExW(exStyle, cls, Widen(desc.caption).c_str(), style, desc.left, desc.top,
                          desc.width, desc.height, owner, nullptr, impl_->instance, form);
    if (!hwnd) {
        // WM_NCDESTROY frees the record once the window existed at all.
        if (!form->hwnd) delete form;
        return 0;
    }
    return W(hwnd);
}

// The record and its fonts are freed by FormProc during this call, so no pointer to the Form may
// be used afterwards.
void Win32Driver::DestroyForm(forms::WindowHandle w) {
    if (w) ::DestroyWindow(H(w));
}

void Win32Driver::ShowForm(forms::WindowHandle w, bool show) {
    const HWND hwnd = H(w);
    if (!show) {
        ::ShowWindow(hwnd, SW_HIDE);
        return;
    }
    Form* form = impl_->FormOf(hwnd);
    RECT before;
    // The place is read before showing, to tell what a window manager changes: if the window was
    // at (100, 80) and comes up at (100, 104), wanted still says 80 and Reassert moves it back.
    if (form && ::GetWindowRect(hwnd, &before)) {
        form->wanted = POINT{before.left, before.top};
        form->reasserts = 0;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    if (form && form->style == forms::WindowStyle::Borderless) impl_->Reassert(*form);
}

void Win32Driver::EnableForm(forms::WindowHandle w, bool enable) {
    ::EnableWindow(H(w), enable ? TRUE : FALSE);
}

// Covers only windows of the calling thread: the result is 0 while another program is active,
// unlike ForegroundWindow.
forms::WindowHandle Win32Driver::ActiveForm() { return W(::GetActiveWindow()); }

void Win32Driver::ActivateForm(forms::WindowHandle w) { ::SetActiveWindow(H(w)); }

}  // namespace zorbelin::win32
