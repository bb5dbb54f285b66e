// The class library's driver on the real Win32 API.
//
// Every text the user sees goes through the wide-character functions (the program's texts are
// UTF-8), so it shows right whatever the system's code page; file paths and the settings file
// are the system's own bytes and go through the ANSI functions unchanged.

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "win32_driver.h"

#include <cstring>

namespace zorbelin::win32 {

using forms::BitmapHandle;
using forms::RegionHandle;
using forms::TimerHandle;
using forms::WindowHandle;

namespace {

// The constructor registers these classes and the destructor unregisters them. FormOf recognises
// the driver's own windows by the atoms of the first two.
constexpr wchar_t kBorderlessClass[] = L"ZorbelinBorderlessForm";
constexpr wchar_t kFramedClass[] = L"ZorbelinFramedForm";
constexpr wchar_t kTimerClass[] = L"ZorbelinTimerSink";

// Posted to a borderless window that something other than the program has moved.
constexpr UINT kReassertPlace = WM_APP + 1;
// How often a borderless window is put back after one move of the program's, so that a window
// manager that insists cannot make us loop.
constexpr int kMaxReasserts = 3;

// When the module has no icon under this number, the constructor takes the stock application icon.
constexpr int kIconResource = 1;
constexpr int kFirstButtonId = IDOK;  // Enter on the focused button sends it
// Added to the button's index, so the second button is 1001; this stays clear of IDOK and
// IDCANCEL, which the dialog keys send.
constexpr int kOtherButtonIds = 1000;
// Shared by the labels; WM_COMMAND compares against it so that a label is not reported as a
// clicked button.
constexpr int kStaticId = 0xFFFF;

// Signed client coordinates of a mouse message (<windowsx.h> would also bring macros that
// clash with the driver's method names).
int XOf(LPARAM lp) { return static_cast<short>(LOWORD(lp)); }
// The cast to short keeps the sign: with the mouse captured and 5 pixels above the client area the
// word is 0xFFFB, which must come out as -5 and not 65531.
int YOf(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }

// A driver handle is the HWND itself, so a null window and the handle 0 turn into each other and
// no table has to be kept.
HWND H(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle W(HWND h) { return reinterpret_cast<WindowHandle>(h); }

// UTF-8 to UTF-16. The explicit length means no terminator is counted or written. Empty input
// returns early because the API treats a length of 0 as an error.
std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    // The first call only counts: the two bytes C3 A9 give n = 1. The second call fills the string
    // sized from it.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The way back from Widen, with the same counting call first and the same early return for empty
// input.
std::string Narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                          nullptr);
    return s;
}

// One record for each window made by CreateForm. WM_NCCREATE ties it to the window through
// GWLP_USERDATA and WM_NCDESTROY deletes it, so a Form pointer must not be kept beyond the life of
// its window.
struct Form {
    Win32Driver::Impl* impl = nullptr;
    HWND hwnd = nullptr;
    forms::WindowStyle style = forms::WindowStyle::Framed;
    // Set by the first label or button that is created. From then on the form's keys go through
    // IsDialogMessage and its focus is handed to a control.
    bool hasControls = false;
    // Buttons created so far, which is also the index of the next one; index 0 becomes the default
    // button.
    int buttons = 0;
    HWND focus = nullptr;  // the control to give the focus back to on activation
    // Owned here and deleted in WM_NCDESTROY, as a control does not delete a font it was given.
    std::vector<HFONT> fonts;
    // Where the program last put the window, whether it made it topmost, and how often it has
    // been put back since.
    POINT wanted{0, 0};
    // What the program asked for, not what the window has; Misplaced compares the two.
    bool topmost = false;
    // Counts up to kMaxReasserts; SetWindowPos and ShowForm set it back to 0.
    int reasserts = 0;
};

// What a BitmapHandle points to. The dib stays null for an empty image or a failed creation, and
// DrawBitmap then draws nothing.
struct Bitmap {
    HBITMAP dib = nullptr;
    int width = 0;
    int height = 0;
};

// Mouse messages carry Shift, Ctrl and the buttons in wParam but not Alt, so Alt is asked of the
// keyboard state. A double click of the left button with Shift held gives ssShift, ssLeft and
// ssDouble together.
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

// Returns a font the caller has to delete or hand to a form, or null when GDI creates none.
HFONT MakeFont(const forms::FontDesc& desc) {
    LOGFONTW lf{};
    lf.lfHeight = desc.height;
    lf.lfWeight = desc.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = desc.italic ? TRUE : FALSE;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = Widen(desc.name);
    // Room is kept for the terminator: LF_FACESIZE is 32, so a longer face name is cut to 31
    // characters.
    const std::size_t n = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(wchar_t));
    lf.lfFaceName[n] = L'\0';
    return ::CreateFontIndirectW(&lf);
}

}  // namespace

// The state behind the driver, shared by its methods and both window procedures. A window
// procedure has no object of its own and gets here through GWLP_USERDATA: by way of Form::impl for
// forms, directly for the timer sink.
struct Win32Driver::Impl {
    HINSTANCE instance = nullptr;
    ATOM borderlessAtom = 0;
    ATOM framedAtom = 0;
    ATOM timerAtom = 0;
    HWND timerSink = nullptr;
    // Starts at 1 because CreateTimer returns 0 for failure.
    UINT_PTR nextTimer = 1;
    HDC memoryDc = nullptr;
    // Not owned and may be null; each handler tests it before a call.
    forms::DriverEvents* events = nullptr;
    // The paint in progress, so that drawing during it goes into its DC.
    HWND paintWindow = nullptr;
    // Valid only between BeginPaint and EndPaint of paintWindow, so WM_PAINT puts the former value
    // back before it ends the paint.
    HDC paintDc = nullptr;
    // True while the program itself moves a window.
    bool ownMove = false;

    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // Handlers of the class library must not throw through the window system's frames.
    LRESULT OnFormMessage(Form& form, UINT msg, WPARAM wp, LPARAM lp) noexcept;

    // The class is checked before the user data is read, because another class may keep anything
    // there and the cast would yield a wild pointer. The result is null for foreign windows and
    // for a form that is past WM_NCDESTROY.
    Form* FormOf(HWND hwnd) const {
        if (!hwnd) return nullptr;
        const auto atom = static_cast<ATOM>(::GetClassLongPtrW(hwnd, GCW_ATOM));
        if (atom == 0 || (atom != borderlessAtom && atom != framedAtom)) return nullptr;
        return reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }

    // Keyboard navigation of a framed window with controls: Enter and Space press the focused
    // button, Tab moves between controls.
    bool DialogMessage(MSG& msg) const {
        // Messages other than keys are left alone, so mouse and paint messages take the normal
        // path.
        if (!msg.hwnd || msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
        // The key goes to the focused control, while the Form belongs to the top-level window
        // above it.
        const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
        const Form* form = FormOf(root);
        if (!form || !form->hasControls) return false;
        // True means the message has been dealt with, and the loop must not translate or dispatch
        // it again.
        return ::IsDialogMessageW(root, &msg) != FALSE;
    }

    // Asks the window itself, since SetWindowPos can report success without the window having
    // reached the topmost band.
    static bool IsTopmost(HWND hwnd) {
        return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    }

    static bool Misplaced(const Form& form) {
        RECT r;
        // A window whose place cannot be read counts as well placed, so nothing tries to move it.
        if (!::GetWindowRect(form.hwnd, &r)) return false;
        // The band is checked one way only: a window that should be topmost and is not is
        // misplaced, but one that is topmost unasked is left there.
        return r.left != form.wanted.x || r.top != form.wanted.y ||
               (form.topmost && !IsTopmost(form.hwnd));
    }

    // Wine lifts a window's owned windows into the topmost band first and then links the
    // window itself right behind them, where it counts as topmost only if another topmost
    // window follows; so a window that owns the (hidden) About box would stay out of the band.
    // Without owners for that one move it goes straight to the top; then its owned windows go
    // back above it, as owned windows of a topmost window belong there too.
    struct Owned {
        HWND owner;
        std::vector<HWND> windows;
    };
    // Called for each top-level window of the thread; TRUE keeps the enumeration going. The list
    // is complete before ForceTopmost changes any owner.
    static BOOL CALLBACK CollectOwned(HWND w, LPARAM lp) {
        auto* owned = reinterpret_cast<Owned*>(lp);
        if (::GetWindow(w, GW_OWNER) == owned->owner) owned->windows.push_back(w);
        return TRUE;
    }
    // Runs only after a plain SetWindowPos has left the window out of the band. It sends position
    // changes of its own, so both callers hold ownMove true around it.
    static void ForceTopmost(HWND hwnd) {
        Owned owned{hwnd, {}};
        ::EnumThreadWindows(::GetCurrentThreadId(), &CollectOwned,
                            reinterpret_cast<LPARAM>(&owned));
        // Only the stacking order may change here: place, size and activation stay as they are.
        constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        // For a top-level window GWLP_HWNDPARENT sets the owner, not a parent. Each window cut
        // loose here gets its owner back in the loop below.
        for (HWND w : owned.windows) ::SetWindowLongPtrW(w, GWLP_HWNDPARENT, 0);
        ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
        for (HWND w : owned.windows) {
            ::SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd));
            ::SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
        }
    }

    // Puts a borderless window back where the program put it (place and topmost band), if it
    // is not there.
    void Reassert(Form& form) {
        // A window already in place costs no attempt. After kMaxReasserts attempts the other side
        // wins until the program moves or shows the window again.
        if (!Misplaced(form) || form.reasserts >= kMaxReasserts) return;
        ++form.reasserts;
        // Saved and restored rather than cleared, because this can run inside a move of the
        // program's that has already set the flag.
        const bool saved = ownMove;
        ownMove = true;
        UINT flags = SWP_NOSIZE | SWP_NOACTIVATE;
        // A window that is not meant to be topmost gets its place back but keeps its position in
        // the stack.
        if (!form.topmost) flags |= SWP_NOZORDER;
        ::SetWindowPos(form.hwnd, form.topmost ? HWND_TOPMOST : nullptr, form.wanted.x,
                       form.wanted.y, 0, 0, flags);
        if (form.topmost && !IsTopmost(form.hwnd)) ForceTopmost(form.hwnd);
        ownMove = saved;
    }
};

// Entry point for both form classes. It attaches the Form, frees it at the end, and passes what
// comes between to OnFormMessage.
LRESULT CALLBACK Win32Driver::Impl::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // CreateForm passes the Form as the creation parameter. Setting hwnd here also tells
    // CreateForm, should creation fail later, that WM_NCDESTROY takes care of the record.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* form = static_cast<Form*>(cs->lpCreateParams);
        form->hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages can come before WM_NCCREATE, WM_GETMINMAXINFO for one, when no Form is attached
    // yet.
    if (!form) return ::DefWindowProcW(hwnd, msg, wp, lp);
    // The last message a window gets. Its controls are destroyed by now, so none of them still
    // uses the fonts. The pointer is cleared before the delete so that FormOf cannot return a dead
    // record.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        for (HFONT f : form->fonts) ::DeleteObject(f);
        delete form;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    return form->impl->OnFormMessage(*form, msg, wp, lp);
}

// Turns window messages into DriverEvents calls. A break goes on to DefWindowProc, a return ends
// the message here. Being noexcept, it ends the program if a handler throws.
LRESULT Win32Driver::Impl::OnFormMessage(Form& form, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    const HWND hwnd = form.hwnd;
    const WindowHandle w = W(hwnd);
    const bool borderless = form.style == forms::WindowStyle::Borderless;

    // wParam and lParam are taken from the message being handled, so the cases only name the
    // button and say whether it is a double click.
    auto mouseDown = [&](forms::MouseButton b, bool dbl) {
        if (events) events->MouseDown(w, b, ShiftOf(wp, dbl), XOf(lp), YOf(lp));
        return 0;
    };
    auto mouseUp = [&](forms::MouseButton b) {
        if (events) events->MouseUp(w, b, ShiftOf(wp, false), XOf(lp), YOf(lp));
        return 0;
    };

    switch (msg) {
        case WM_ERASEBKGND:
            // Nothing is cleared before the picture is drawn.
            if (borderless) return 1;
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint marks the window as painted. It runs even with no events set, as
            // otherwise WM_PAINT would keep coming back.
            HDC dc = ::BeginPaint(hwnd, &ps);
            // A paint handler can cause another form to paint before it returns. The outer window
            // and DC are put back afterwards, so that the rest of the outer drawing still goes
            // into its own DC.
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
                // While the window is losing activation the focus may still be on one of its
                // controls; it is noted here for WM_SETFOCUS to restore. A focus outside this
                // window is ignored.
                const HWND focus = ::GetFocus();
                if (focus && ::IsChild(hwnd, focus)) form.focus = focus;
                break;
            } else {
                // The default gives the window the focus; WM_SETFOCUS passes it to a control.
                const LRESULT r = ::DefWindowProcW(hwnd, msg, wp, lp);
                // Sent after the default handling, so the focus has already moved when the class
                // library hears of the activation.
                if (events) events->Activated(w);
                return r;
            }
        case WM_SETFOCUS:
            if (form.hasControls) {
                // The remembered control may have been destroyed since, hence the IsChild test.
                // Otherwise the first control with WS_TABSTOP gets the focus, which a label never
                // has.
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
            return 0;
        // The class library is told first; the default handling that follows releases the mouse
        // capture.
        case WM_CANCELMODE:
            if (events) events->CancelMode(w);
            break;
        case WM_COMMAND:
            // BN_CLICKED is 0, the same high word a menu command has, so a non-null lParam is what
            // shows that a control sent this.
            if (HIWORD(wp) == BN_CLICKED && lp != 0) {
                const HWND control = reinterpret_cast<HWND>(lp);
                // Escape arrives as IDCANCEL with no control and is ignored here.
                if (::GetParent(control) == hwnd && ::GetDlgCtrlID(control) != kStaticId) {
                    if (events) events->Clicked(W(control));
                }
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            return mouseDown(forms::MouseButton::Left, false);
        // The second press of a double click comes as this message instead of WM_LBUTTONDOWN, so
        // it is reported as a press with ssDouble. The classes need CS_DBLCLKS for it.
        case WM_LBUTTONDBLCLK:
            return mouseDown(forms::MouseButton::Left, true);
        case WM_RBUTTONDOWN:
            return mouseDown(forms::MouseButton::Right, false);
        case WM_RBUTTONDBLCLK:
            return mouseDown(forms::MouseButton::Right, true);
        case WM_MBUTTONDOWN:
            return mouseDown(forms::MouseButton::Middle, false);
        case WM_MBUTTONDBLCLK:
            return mouseDown(forms::MouseButton::Middle, true);
        case WM_LBUTTONUP:
            return mouseUp(forms::MouseButton::Left);
        case WM_RBUTTONUP:
            // Not passed on: the class library opens the popup menu itself.
            return mouseUp(forms::MouseButton::Right);
        case WM_MBUTTONUP:
            return mouseUp(forms::MouseButton::Middle);
        case WM_MOUSEMOVE:
            if (events) events->MouseMove(w, ShiftOf(wp, false), XOf(lp), YOf(lp));
            return 0;
        case WM_WINDOWPOSCHANGED: {
            // A window manager may place a window where it likes when it is first shown (X11
            // window managers keep new windows on the screen); the borderless window is only
            // ever placed by the program, so it goes back where the program put it, and back
            // into the topmost band if it was taken out.
            if (borderless && !ownMove && form.reasserts < kMaxReasserts &&
                ::IsWindowVisible(hwnd) && Misplaced(form)) {
                ::PostMessageW(hwnd, kReassertPlace, 0, 0);
            }
            // The default handling has to run, as it is what sends WM_SIZE and WM_MOVE.
            break;
        }
        // Posted, so it arrives once the move that caused it is finished. Reassert checks the
        // place again, since it may have been put right in the meantime.
        case kReassertPlace:
            if (borderless) Reassert(form);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Procedure of the hidden timer window. Its creation parameter is the Impl itself, not a Form, so
// FormOf must not be used on it.
LRESULT CALLBACK Win32Driver::Impl::TimerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    } else if (msg == WM_TIMER) {
        auto* impl = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // wParam is the id that CreateTimer returned, so the class library can tell its timers
        // apart.
        if (impl && impl->events) impl->events->Timer(static_cast<TimerHandle>(wp));
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// --- Construction ---

Win32Driver::Win32Driver(void* instance) : impl_(new Impl) {
    // The classes are registered before any window is created from them, and the timer window has
    // to exist before the first CreateTimer.
    Impl& m = *impl_;
    m.instance = static_cast<HINSTANCE>(instance);

    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);

    HICON icon = ::LoadIconW(m.instance, MAKEINTRESOURCEW(kIconResource));
    if (!icon) icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    // LoadIcon gives the large size only, so the title bar's icon is loaded separately at the
    // system's small size; without it the large one is used for both.
    auto smallIcon = static_cast<HICON>(::LoadImageW(m.instance, MAKEINTRESOURCEW(kIconResource),
                                                     IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0));
    HCURSOR arrow = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Impl::FormProc;
    wc.hInstance = m.instance;
    wc.hIcon = icon;
    wc.hIconSm = smallIcon ? smallIcon : icon;
    wc.hCursor = arrow;

    wc.style = CS_DBLCLKS;
    // With no brush and WM_ERASEBKGND answered with 1, a borderless window is not wiped before its
    // picture is drawn, which would flicker.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kBorderlessClass;
    m.borderlessAtom = ::RegisterClassExW(&wc);

    // A framed window is repainted whole when its width or height changes, not just in the newly
    // uncovered strip.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    // A system colour stands in for a brush as its index plus 1, so that index 0 is not mistaken
    // for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFramedClass;
    m.framedAtom = ::RegisterClassExW(&wc);

    WNDCLASSEXW tc{};
    tc.cbSize = sizeof(tc);
    tc.lpfnWndProc = &Impl::TimerProc;
    tc.hInstance = m.instance;
    tc.lpszClassName = kTimerClass;
    m.timerAtom = ::RegisterClassExW(&tc);
    // A message-only window: its WM_TIMER messages are dispatched by every loop of the thread,
    // the menu's and the message box's included.
    m.timerSink = ::CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    m.instance, impl_);

    // Kept for the driver's whole life, so that DrawBitmap need not create a DC for every picture.
    m.memoryDc = ::CreateCompatibleDC(nullptr);
}

// The timer window goes before its class, because a class with a living window cannot be
// unregistered. Each Form points to the Impl, so the forms have to be destroyed before the driver.
Win32Driver::~Win32Driver() {
    Impl& m = *impl_;
    if (m.timerSink) ::DestroyWindow(m.timerSink);
    if (m.memoryDc) ::DeleteDC(m.memoryDc);
    ::UnregisterClassW(kTimerClass, m.instance);
    ::UnregisterClassW(kFramedClass, m.instance);
    ::UnregisterClassW(kBorderlessClass, m.instance);
    delete impl_;
}

// The pointer is borrowed: the object has to outlive its use here, or be replaced with null first.
void Win32Driver::SetEvents(forms::DriverEvents* events) { impl_->events = events; }

// --- Application ---

std::string Win32Driver::ProgramTitle() {
    // The program's file name without folder and extension; an empty string if the system does not
    // tell it.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // A result equal to the buffer size means the path was cut off. The buffer then doubles,
        // from 260 to 520 and so on, until the path fits.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last dot counts, so Demo.v2.exe becomes Demo.v2. The folder is already gone, so a
    // dot in its name does no harm.
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return Narrow(name);
}

int Win32Driver::ScreenDpi() {
    HDC dc = ::GetDC(nullptr);
    // 96 is the normal density of Windows and serves as the answer when there is no DC or no
    // usable value.
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

forms::Rect Win32Driver::VirtualScreen() {
    // The origin is negative when a monitor lies left of or above the main one: with two monitors
    // of 1920 by 1080, the second on the left, this gives {-1920, 0, 1920, 1080}.
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    return forms::Rect{x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void Win32Driver::RunMessageLoop() {
    MSG msg;
    for (;;) {
        const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        // GetMessage returns 0 for WM_QUIT and -1 for an error. A plain test for non-zero would go
        // on with an unfilled message after an error.
        if (r == 0 || r == -1) return;
        if (impl_->DialogMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Only posts the quit; the loop returns when it next finds the queue without other posted
// messages.
void Win32Driver::QuitMessageLoop() { ::PostQuitMessage(0); }

// done is a reference, so a handler dispatched from here can end the loop by setting it. It is
// looked at only between messages: if it is set any other way, GetMessage keeps waiting until
// another message arrives.
void Win32Driver::RunModalLoop(WindowHandle box, const bool& done) {
    const HWND dialog = H(box);
    MSG msg;
    while (!done) {
        const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        if (r == -1) return;
        if (r == 0) {
            // The program is ending: leave the quit for the main loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // The box gets the first chance at every key message, even one meant for another window of
        // the program. What it does not use goes on to the normal path.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && dialog &&
            ::IsDialogMessageW(dialog, &msg))
            continue;
        if (impl_->DialogMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Win32Driver::MessageBox(const std::string& text, const std::string& caption,
                             forms::BoxIcon icon) {
    // The active window of this thread; null when another program is in front.
    HWND owner = ::GetActiveWindow();
    UINT type = MB_OK | MB_SETFOREGROUND;
    if (icon == forms::BoxIcon::Stop) type |= MB_ICONSTOP;
    // With no window to own the box, it still keeps the program's windows from taking input.
    if (!owner) type |= MB_TASKMODAL;
    ::MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), type);
}

// --- Top-level windows ---

WindowHandle Win32Driver::CreateForm(const forms::WindowDesc& desc) {
    // The record is made first because the window needs it during its own creation. Once the
    // window exists, the record belongs to it and no longer to this function.
    auto* form = new Form;
    form->impl = impl_;
    form->style = desc.style;
    // Set before the window exists, so the first position messages already have a place to compare
    // with.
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
        // WS_CLIPCHILDREN keeps the form's own painting from running over its labels and buttons.
        style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        cls = kFramedClass;
        // An owned window stays above its owner and is destroyed with it. The handle 0 gives a
        // window without owner.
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

void Win32Driver::DestroyForm(WindowHandle w) {
    // The Form record is not touched here; WM_NCDESTROY deletes it, which also covers windows that
    // go down with their owner.
    if (w) ::DestroyWindow(H(w));
}

void Win32Driver::ShowForm(WindowHandle w, bool show) {
    const HWND hwnd = H(w);
    if (!show) {
        ::ShowWindow(hwnd, SW_HIDE);
        return;
    }
    Form* form = impl_->FormOf(hwnd);
    RECT before;
    // The place is read before the window is shown, while it is still where the program left it,
    // and the attempts start afresh.
    if (form && ::GetWindowRect(hwnd, &before)) {
        form->wanted = POINT{before.left, before.top};
        form->reasserts = 0;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    // Catches a shift that happened during ShowWindow itself; later ones are caught by
    // WM_WINDOWPOSCHANGED.
    if (form && form->style == forms::WindowStyle::Borderless) impl_->Reassert(*form);
}

void Win32Driver::EnableForm(WindowHandle w, bool enable) {
    ::EnableWindow(H(w), enable ? TRUE : FALSE);
}

bool Win32Driver::SetWindowPos(WindowHandle w, forms::ZOrder z, int x, int y, int cx, int cy,
                               unsigned flags) {
    const HWND hwnd = H(w);
    // Recorded before the real call, because WM_WINDOWPOSCHANGED is sent while that call runs. A
    // place or band excluded by the flags keeps its earlier value.
    if (Form* form = impl_->FormOf(hwnd)) {
        if (!(flags & forms::kSwpNoMove)) form->wanted = POINT{x, y};
        if (!(flags & forms::kSwpNoZOrder)) form->topmost = z == forms::ZOrder::Topmost;
        form->reasserts = 0;
    }
    const bool topmost = z == forms::ZOrder::Topmost && !(flags & forms::kSwpNoZOrder);
    const bool saved = impl_->ownMove;
    impl_->ownMove = true;
    // Null is HWND_TOP, the top of the window's band. The flags are handed over as they are, so
    // the forms constants have to equal the SWP_ values.
    const BOOL ok = ::SetWindowPos(hwnd, topmost ? HWND_TOPMOST : nullptr, x, y, cx, cy, flags);
    // Success alone does not prove the band was reached, so the style is read back and
    // ForceTopmost is used when it is missing.
    if (ok && topmost && !Impl::IsTopmost(hwnd)) impl_->ForceTopmost(hwnd);
    impl_->ownMove = saved;
    return ok != FALSE;
}

bool Win32Driver::GetWindowRect(WindowHandle w, forms::Rect& r) {
    RECT rc;
    // On failure r keeps its old contents, so callers have to look at the result first.
    if (!::GetWindowRect(H(w), &rc)) return false;
    r = forms::Rect{rc.left, rc.top, rc.right, rc.bottom};
    return true;
}

// Can be a window of another program, or 0 while the foreground is changing hands.
WindowHandle Win32Driver::GetForegroundWindow() { return W(::GetForegroundWindow()); }

WindowHandle Win32Driver::GetLastSibling(WindowHandle w) {
    // The lowest window in the stacking order among those at the same level as w.
    return W(::GetWindow(H(w), GW_HWNDLAST));
}

WindowHandle Win32Driver::GetDesktopWindow() { return W(::GetDesktopWindow()); }

bool Win32Driver::SetForegroundWindow(WindowHandle w) {
    // The system may refuse this to a program that is not in front, so the result matters.
    return ::SetForegroundWindow(H(w)) != FALSE;
}

WindowHandle Win32Driver::GetActiveWindow() { return W(::GetActiveWindow()); }

void Win32Driver::SetActiveWindow(WindowHandle w) { ::SetActiveWindow(H(w)); }

void Win32Driver::SetCapture(WindowHandle w) { ::SetCapture(H(w)); }

void Win32Driver::ReleaseCapture() { ::ReleaseCapture(); }

// Reports a capture held by this thread only; 0 when it has none.
WindowHandle Win32Driver::GetCapture() { return W(::GetCapture()); }

bool Win32Driver::GetCursorPos(forms::Point& p) {
    POINT pt;
    if (!::GetCursorPos(&pt)) return false;
    p = forms::Point{pt.x, pt.y};
    return true;
}

void Win32Driver::Invalidate(WindowHandle w) {
    const Form* form = impl_->FormOf(H(w));
    // A borderless form covers itself with its picture, so erasing first would only flicker. Any
    // other window needs its old contents wiped.
    const bool erase = !form || form->style != forms::WindowStyle::Borderless;
    ::InvalidateRect(H(w), nullptr, erase ? TRUE : FALSE);
}

// --- Regions ---

RegionHandle Win32Driver::CreateRectRgn(int left, int top, int right, int bottom) {
    // The caller owns the region until DeleteRgn or a successful SetWindowRgn.
    return reinterpret_cast<RegionHandle>(::CreateRectRgn(left, top, right, bottom));
}

int Win32Driver::CombineRgnOr(RegionHandle dest, RegionHandle a, RegionHandle b) {
    // dest must be an existing region and may be the same as a or b, so a shape can be built up in
    // place. The result is the kind of region, or 0 for an error.
    return ::CombineRgn(reinterpret_cast<HRGN>(dest), reinterpret_cast<HRGN>(a),
                        reinterpret_cast<HRGN>(b), RGN_OR);
}

bool Win32Driver::DeleteRgn(RegionHandle r) {
    return ::DeleteObject(reinterpret_cast<HRGN>(r)) != FALSE;
}

bool Win32Driver::SetWindowRgn(WindowHandle w, RegionHandle r, bool redraw) {
    // On success the system owns the region, and the caller must neither use nor delete it; on
    // failure it remains the caller's. A null region takes the shape off the window.
    return ::SetWindowRgn(H(w), reinterpret_cast<HRGN>(r), redraw ? TRUE : FALSE) != 0;
}

// --- Pictures ---

BitmapHandle Win32Driver::CreateBitmap(const core::Image& image) {
    // A handle is returned even when no picture could be made, so the result always has to go to
    // DestroyBitmap.
    auto* bm = new Bitmap;
    if (!image.empty()) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = image.width;
        bi.bmiHeader.biHeight = -image.height;  // top-down, like the image's rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // A DIB section gives direct access to its pixels. At 32 bits a row needs no padding, so
        // the whole image can be copied in one go.
        HBITMAP dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dib && bits) {
            // 0x00RRGGBB in memory is B, G, R, 0: the section's own order.
            std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
            bm->dib = dib;
            bm->width = image.width;
            bm->height = image.height;
        } else if (dib) {
            ::DeleteObject(dib);
        }
    }
    return reinterpret_cast<BitmapHandle>(bm);
}

void Win32Driver::DestroyBitmap(BitmapHandle b) {
    auto* bm = reinterpret_cast<Bitmap*>(b);
    if (!bm) return;
    // GDI does not delete a bitmap that is selected into a DC. DrawBitmap selects its bitmap out
    // again each time, so this works between draws.
    if (bm->dib) ::DeleteObject(bm->dib);
    delete bm;
}

void Win32Driver::DrawBitmap(WindowHandle w, BitmapHandle b, int x, int y) {
    const auto* bm = reinterpret_cast<const Bitmap*>(b);
    if (!bm || !bm->dib || !impl_->memoryDc) return;
    const HWND hwnd = H(w);
    // During the window's own WM_PAINT the drawing goes into the paint's DC and is clipped to the
    // part that needs it. At other times a DC is fetched for this one picture and given back
    // below.
    const bool inPaint = hwnd == impl_->paintWindow && impl_->paintDc;
    HDC dc = inPaint ? impl_->paintDc : ::GetDC(hwnd);
    if (!dc) return;
    // The former bitmap is put back after the copy, which leaves the shared DC free for the next
    // picture.
    const HGDIOBJ old = ::SelectObject(impl_->memoryDc, bm->dib);
    ::BitBlt(dc, x, y, bm->width, bm->height, impl_->memoryDc, 0, 0, SRCCOPY);
    ::SelectObject(impl_->memoryDc, old);
    if (!inPaint) ::ReleaseDC(hwnd, dc);
}

// --- Controls ---

WindowHandle Win32Driver::CreateLabel(WindowHandle parent, const std::string& text, int x, int y,
                                      const forms::FontDesc& font, forms::Rect& bounds) {
    const HWND owner = H(parent);
    Form* form = impl_->FormOf(owner);
    const HFONT hfont = MakeFont(font);
    const std::wstring wide = Widen(text);

    RECT size{0, 0, 0, 0};
    // The text is measured with the font it will be shown in, as the size must be known before the
    // label is created. If there is no DC, the label gets size 0 by 0.
    if (HDC dc = ::GetDC(owner)) {
        const HGDIOBJ old = hfont ? ::SelectObject(dc, hfont) : nullptr;
        // An empty label still takes the height of a line.
        const std::wstring measured = wide.empty() ? std::wstring(L" ") : wide;
        ::DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &size,
                    DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_LEFT | DT_TOP);
        if (wide.empty()) size.right = 0;
        if (old) ::SelectObject(dc, old);
        ::ReleaseDC(owner, dc);
    }
    // Tells the caller the space taken, in the parent's client coordinates: a text of 80 by 15 at
    // (12, 30) gives {12, 30, 92, 45}.
    bounds = forms::Rect{x, y, x + size.right, y + size.bottom};

    const HWND label = ::CreateWindowExW(
        0, L"STATIC", wide.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, size.right,
        size.bottom, owner, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStaticId)),
        impl_->instance, nullptr);
    // The font goes to the form even if the label was not created, so it is still freed with the
    // window.
    if (hfont) {
        if (label) ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(hfont), FALSE);
        if (form) {
            form->fonts.push_back(hfont);
        } else {
            ::DeleteObject(hfont);  // not one of ours: nothing would ever free it
        }
    }
    if (form && label) form->hasControls = true;
    return W(label);
}

WindowHandle Win32Driver::CreateButton(WindowHandle parent, const std::string& text, int x, int y,
                                       int width, int height, const forms::FontDesc& font) {
    const HWND owner = H(parent);
    Form* form = impl_->FormOf(owner);
    const int index = form ? form->buttons : 0;
    // IsDialogMessage sends IDOK for Enter, so the first button carries that id. The second gets
    // 1001 and the third 1002.
    const int id = index == 0 ? kFirstButtonId : kOtherButtonIds + index;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    style |= index == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    const HWND button = ::CreateWindowExW(
        0, L"BUTTON", Widen(text).c_str(), style, x, y, width, height, owner,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), impl_->instance, nullptr);
    const HFONT hfont = MakeFont(font);
    if (hfont) {
        if (button) ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(hfont), FALSE);
        if (form) {
            form->fonts.push_back(hfont);
        } else {
            ::DeleteObject(hfont);
        }
    }
    // Counted only when the button exists, so a failed first one leaves IDOK for the next.
    if (form && button) {
        form->hasControls = true;
        ++form->buttons;
    }
    return W(button);
}

void Win32Driver::SetFocus(WindowHandle control) {
    const HWND hwnd = H(control);
    // Remembered for the next activation, when WM_SETFOCUS hands the focus back to this control.
    // Focusing the form itself is not recorded.
    if (Form* form = impl_->FormOf(::GetAncestor(hwnd, GA_ROOT)); form && form->hwnd != hwnd)
        form->focus = hwnd;
    ::SetFocus(hwnd);
}

// --- Popup menu ---

int Win32Driver::TrackPopupMenu(WindowHandle owner, const std::vector<forms::MenuEntry>& entries,
                                int x, int y) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return -1;
    // Separators use up a number too, which keeps ids and positions in step: in Open, -, Exit the
    // last has id 3 and is returned as index 2.
    UINT_PTR id = 1;  // command ids are the entry's index + 1; 0 means nothing chosen
    for (const forms::MenuEntry& entry : entries) {
        if (entry.caption == "-") {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            ::AppendMenuW(menu, MF_STRING, id, Widen(entry.caption).c_str());
        }
        ++id;
    }
    const HWND hwnd = H(owner);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    ::SetForegroundWindow(hwnd);
    // Blocks until the menu closes. TPM_RETURNCMD makes the result the chosen id instead of a
    // truth value, and TPM_NONOTIFY keeps the menu from sending messages to the owner. The empty
    // message afterwards makes the owner's queue turn over, which lets the next menu open and
    // close properly.
    const BOOL cmd = ::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y,
        0, hwnd, nullptr);
    ::PostMessageW(hwnd, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    // A menu closed without a choice gives 0 and so -1, the same answer as a menu that could not
    // be created.
    if (cmd <= 0 || static_cast<std::size_t>(cmd) > entries.size()) return -1;
    return cmd - 1;
}

// --- Timers ---

TimerHandle Win32Driver::CreateTimer(unsigned intervalMs) {
    // Ids are counted up and not reused, so a late WM_TIMER of a stopped timer is not taken for a
    // newer one. A failed attempt uses up its id as well.
    const UINT_PTR id = impl_->nextTimer++;
    if (!::SetTimer(impl_->timerSink, id, intervalMs, nullptr)) return 0;
    return static_cast<TimerHandle>(id);
}

void Win32Driver::KillTimer(TimerHandle t) {
    // The handle 0 that a failed CreateTimer returned is accepted and ignored.
    if (t) ::KillTimer(impl_->timerSink, static_cast<UINT_PTR>(t));
}

// --- Files and settings ---

std::string Win32Driver::CurrentDirectory() {
    // Asked with no buffer, the call counts the terminator; with a buffer that fits, it does not.
    // For C:\Work that is 8 and then 7.
    const DWORD need = ::GetCurrentDirectoryA(0, nullptr);
    if (need == 0) return std::string();
    std::string dir(need, '\0');
    const DWORD got = ::GetCurrentDirectoryA(need, dir.data());
    // If the directory changed to a longer one between the calls, got is not below need and the
    // result is empty rather than half a path.
    dir.resize(got < need ? got : 0);
    return dir;
}

bool Win32Driver::FileCanOpen(const std::string& path) {
    // Sharing is allowed for reading and writing, so a file that others have open can still pass;
    // nothing is read from it.
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    return ::CloseHandle(h) != FALSE;
}

forms::FileReadResult Win32Driver::ReadFileExclusive(const std::string& path,
                                                     std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Share mode 0 asks for the file alone: the open fails while another handle is in use, and
    // others are kept out until this one is closed.
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return forms::FileReadResult::OpenFailed;
    LARGE_INTEGER size{};
    // The size only saves regrowing the vector. The loop reads to the real end, so a size that is
    // missing or out of date does no harm.
    if (::GetFileSizeEx(h, &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    forms::FileReadResult result = forms::FileReadResult::Ok;
    std::uint8_t chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h, chunk, sizeof(chunk), &got, nullptr)) {
            result = forms::FileReadResult::ReadFailed;
            break;
        }
        // A successful read of 0 bytes is the end of the file; an empty file gets here at once and
        // counts as Ok.
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::CloseHandle(h);
    // Bytes read before an error are dropped, so the caller never gets part of a file.
    if (result != forms::FileReadResult::Ok) bytes.clear();
    return result;
}

std::int32_t Win32Driver::ProfileInt(const std::string& section, const std::string& key,
                                     std::int32_t def, const std::string& path) {
    // def comes back when the key or the file is missing.
    return static_cast<std::int32_t>(
        ::GetPrivateProfileIntA(section.c_str(), key.c_str(), def, path.c_str()));
}

std::string Win32Driver::ProfileString(const std::string& section, const std::string& key,
                                       const std::string& def, std::size_t bufferSize,
                                       const std::string& path) {
    // One byte more than the API is told about, all zero, so the text has an end even when
    // bufferSize is 0. A longer value is cut to bufferSize - 1 characters.
    std::vector<char> buffer(bufferSize + 1, '\0');
    ::GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer.data(),
                               static_cast<DWORD>(bufferSize), path.c_str());
    return std::string(buffer.data());
}

}  // namespace zorbelin::win32
