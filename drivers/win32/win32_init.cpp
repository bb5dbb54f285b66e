// The driver's start and end, the application's questions, the message loops and the message
// box.

#include "win32_internal.h"

namespace zorbelin::win32 {

namespace {

constexpr int kIconResource = 1;

// Wine's ntdll exports this; Windows' does not.
bool RunsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

// Asks for the length first, then converts. The byte count is passed, so zeros inside the text
// survive and no ending zero is added to the count; empty text returns early because the call
// rejects a length of 0.
std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The same two steps back to UTF-8, where the length can grow: one é is one wchar_t but two bytes.
std::string Narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                          nullptr);
    return s;
}

// Gives the Form pointer stored in the window, or null for a window of another class. The class is
// checked first because other classes may keep anything in GWLP_USERDATA, and 0 is refused so that
// a failed lookup can't match an atom that is itself 0.
Form* Win32Driver::Impl::FormOf(HWND hwnd) const {
    if (!hwnd) return nullptr;
    const auto atom = static_cast<ATOM>(::GetClassLongPtrW(hwnd, GCW_ATOM));
    if (atom == 0 || (atom != borderlessAtom && atom != framedAtom)) return nullptr;
    return reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Enter and Space press the focused button, Tab moves between controls.
bool Win32Driver::Impl::DialogMessage(MSG& msg) const {
    if (!msg.hwnd || msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    const Form* form = FormOf(root);
    // A form without controls gets its keys as ordinary messages; IsDialogMessageW could take Tab
    // or Enter for itself.
    if (!form || !form->hasControls) return false;
    // True means the message is already handled, so the loops must not translate or dispatch it
    // again.
    return ::IsDialogMessageW(root, &msg) != FALSE;
}

// --- Construction ---

Win32Driver::Win32Driver(void* instance) : impl_(new Impl) {
    Impl& m = *impl_;
    m.instance = static_cast<HINSTANCE>(instance);
    m.underWine = RunsUnderWine();

    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);

    HICON icon = ::LoadIconW(m.instance, MAKEINTRESOURCEW(kIconResource));
    if (!icon) icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    auto smallIcon = static_cast<HICON>(::LoadImageW(m.instance, MAKEINTRESOURCEW(kIconResource),
                                                     IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0));
    m.RegisterFormClasses(icon, smallIcon);
    m.CreateTimerSink();
    m.memoryDc = ::CreateCompatibleDC(nullptr);
}

Win32Driver::~Win32Driver() {
    Impl& m = *impl_;
    m.DestroyTimerSink();
    if (m.memoryDc) ::DeleteDC(m.memoryDc);
    m.UnregisterFormClasses();
    // Last, since the steps above still use the state.
    delete impl_;
}

void Win32Driver::SetEvents(forms::DriverEvents* events) { impl_->events = events; }

// --- Application ---

std::string Win32Driver::ProgramTitle() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // A full buffer means the path was cut, so the size doubles, 260 to 520 and so on, until
        // the result is shorter than the buffer.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: Paint.old.exe gives Paint.old.
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return Narrow(name);
}

int Win32Driver::ScreenDpi() {
    HDC dc = ::GetDC(nullptr);
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

forms::Rect Win32Driver::VirtualScreen() {
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The system gives a width and height, the Rect holds edges: with x at -1920 and a width of
    // 3840 the right edge is 1920.
    return forms::Rect{x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// --- Message loops ---

void Win32Driver::RunMessageLoop() {
    MSG msg;
    for (;;) {
        const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        // 0 is the quit message and -1 a failed call; a plain truth test would take -1 for a
        // message and go on with a stale msg.
        if (r == 0 || r == -1) return;
        if (impl_->DialogMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Win32Driver::QuitMessageLoop() { ::PostQuitMessage(0); }

// Pumps messages for all windows of the thread, not just the box, until done is set. It can also
// return with done still false, on a failed call or a quit.
void Win32Driver::RunModalLoop(forms::WindowHandle box, const bool& done) {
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
        // The box gets the keys first; one that isn't for it or its controls falls through to
        // DialogMessage and then to normal dispatch.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && dialog &&
            ::IsDialogMessageW(dialog, &msg))
            continue;
        if (impl_->DialogMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Win32Driver::ShowMessageBox(const std::string& text, const std::string& caption,
                                 forms::BoxIcon icon) {
    // Null when no window of this thread is active.
    HWND owner = ::GetActiveWindow();
    UINT type = MB_OK | MB_SETFOREGROUND;
    if (icon == forms::BoxIcon::Stop) type |= MB_ICONSTOP;
    // With no window to own the box, it still keeps the program's windows from taking input.
    if (!owner) type |= MB_TASKMODAL;
    ::MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), type);
}

}  // namespace zorbelin::win32
