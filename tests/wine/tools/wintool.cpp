// wintool COMMAND [ARGS]
// Looks at the windows of a running Wine session from outside, for the end-to-end tests.
// Every answer is one JSON value a line, texts as UTF-8.
//
//   list                    every top-level window with its controls
//   foreground              the foreground window, and the desktop's handle
//   menu                    the open popup menus and their items
//   region HWND             the rectangles of a window's shape, in window coordinates
//   nchit HWND CODE         the middle of the part of a window that answers WM_NCHITTEST with
//                           CODE (HTCAPTION 2, HTCLOSE 20, ...), in screen coordinates
//   activate HWND           SetForegroundWindow
//   move HWND X Y W H       SetWindowPos without changing the z-order or activation
//   close HWND              posts WM_CLOSE
//   click X Y [left|right]  a press and release at a screen point, through SendInput
//   key VK                  a key press and release (virtual-key code, decimal)
//   cursor                  the cursor's screen position
//   pixel X Y               the screen's colour at a point, 0xRRGGBB
//   version FILE            a program file's version resource and how many icons it holds
//   capture X Y W H N MS FILE
//                           N pictures of a screen rectangle, MS milliseconds apart, into FILE:
//                           "W H N\n", then per picture its time in ms since the first and its
//                           rows top-down, 3 bytes R G B a pixel
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "textout.h"

namespace {

// Quoted, because a JSON reader that keeps numbers as doubles could round a 64-bit handle. A null
// handle gives "0x0", and ParseHandle reads the same form back.
std::string Handle(HWND h) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "\"0x%llx\"",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)));
    return buf;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string Hex(unsigned long v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "\"0x%08lx\"", v);
    return buf;
}

std::string RectJson(const RECT& r) {
    char buf[96];
    std::snprintf(buf, sizeof(buf), "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
    return buf;
}

// A message to another process's window, given up on when that window does not answer.
LRESULT Ask(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    // A window that hangs or takes longer than two seconds gives 0, the same as a real answer of
    // 0, so callers treat 0 as "nothing there".
    if (!SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

std::string WindowText(HWND h) {
    // WM_GETTEXT reaches other processes' controls too, unlike GetWindowText.
    const LRESULT length = Ask(h, WM_GETTEXTLENGTH, 0, 0);
    // Covers an empty text and a window that did not answer alike.
    if (length <= 0) return std::string();
    // WM_GETTEXT counts the terminator in the size it is given, hence the one extra character.
    std::vector<wchar_t> buf(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        Ask(h, WM_GETTEXT, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
    // The text can change between the two messages, and the second can go unanswered. The clamp
    // keeps the count between 0 and the length the buffer was made for.
    const auto n = got < 0 ? 0 : got > length ? length : got;
    return Utf8(buf.data(), static_cast<int>(n));
}

std::string ClassName(HWND h) {
    wchar_t buf[256];
    const int n = GetClassNameW(h, buf, 256);
    return Utf8(buf, n);
}

// Gives the file name without its directories, or an empty string when the process cannot be
// opened or named.
std::string ProcessImage(DWORD pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return std::string();
    wchar_t buf[MAX_PATH * 2];
    // Goes in as the buffer's size in characters and comes back as the path's length without the
    // terminator.
    DWORD size = MAX_PATH * 2;
    std::string name;
    if (QueryFullProcessImageNameW(p, 0, buf, &size)) {
        std::wstring path(buf, size);
        const std::size_t slash = path.find_last_of(L"\\/");
        if (slash != std::wstring::npos) path = path.substr(slash + 1);
        name = Utf8(path.data(), static_cast<int>(path.size()));
    }
    CloseHandle(p);
    return name;
}

// `lp` carries the caller's vector. Returning TRUE keeps the enumeration going; FALSE would end it
// after this window.
BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

BOOL CALLBACK CollectTop(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

// Each field is a separate live query, so the object is no snapshot: a window that moves or closes
// meanwhile can give fields from different moments. The zeroed structures keep a failed query from
// printing stack garbage.
std::string Describe(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    RECT client{};
    // Client coordinates start at 0, 0, so the last two numbers are the client area's width and
    // height.
    GetClientRect(h, &client);
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    const LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(h, &pid);
    // The focus and the capture of the window's own thread.
    GUITHREADINFO gui{};
    // GetGUIThreadInfo refuses a structure whose size is not set.
    gui.cbSize = sizeof(gui);
    // Cleared again on failure, so that "active" and the children's "focused" come out false and
    // "capture" as a null handle.
    if (!GetGUIThreadInfo(thread, &gui)) gui = GUITHREADINFO{};
    std::string s = "{\"hwnd\": " + Handle(h);
    s += ", \"class\": " + Json(ClassName(h));
    s += ", \"title\": " + Json(WindowText(h));
    s += ", \"rect\": " + RectJson(r);
    s += ", \"client\": " + RectJson(client);
    s += ", \"visible\": " + Bool(IsWindowVisible(h) != FALSE);
    s += ", \"enabled\": " + Bool(IsWindowEnabled(h) != FALSE);
    s += ", \"topmost\": " + Bool((ex & WS_EX_TOPMOST) != 0);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "\"0x%08lx\"", static_cast<unsigned long>(style));
    s += ", \"style\": ";
    s += buf;
    std::snprintf(buf, sizeof(buf), "\"0x%08lx\"", static_cast<unsigned long>(ex));
    s += ", \"exstyle\": ";
    s += buf;
    s += ", \"owner\": " + Handle(GetWindow(h, GW_OWNER));
    std::snprintf(buf, sizeof(buf), "%lu", static_cast<unsigned long>(pid));
    s += ", \"pid\": ";
    s += buf;
    s += ", \"exe\": " + Json(ProcessImage(pid));
    s += ", \"active\": " + Bool(gui.hwndActive == h);
    s += ", \"capture\": " + Handle(gui.hwndCapture);

    // The window's shape: no region, or the bounding box of the one it has.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, which is why an empty one is made
    // first. The copy belongs to this function and is deleted below, whichever branch ran.
    const int kind = GetWindowRgn(h, rgn);
    if (kind == ERROR) {
        s += ", \"region\": null";
    } else {
        RECT box{};
        GetRgnBox(rgn, &box);
        // Without a buffer the call answers with the bytes needed, header included; the second
        // call fills them, and the header's nCount is the number of rectangles.
        const DWORD bytes = GetRegionData(rgn, 0, nullptr);
        DWORD rects = 0;
        if (bytes) {
            std::vector<char> data(bytes);
            auto* rd = reinterpret_cast<RGNDATA*>(data.data());
            if (GetRegionData(rgn, bytes, rd)) rects = rd->rdh.nCount;
        }
        std::snprintf(buf, sizeof(buf), "%lu", static_cast<unsigned long>(rects));
        s += ", \"region\": {\"box\": " + RectJson(box) + ", \"rects\": " + buf + "}";
    }
    DeleteObject(rgn);

    std::vector<HWND> children;
    // EnumChildWindows goes down through all descendants, so controls nested in other controls
    // appear in this one flat list as well.
    EnumChildWindows(h, CollectChild, reinterpret_cast<LPARAM>(&children));
    s += ", \"children\": [";
    bool first = true;
    for (HWND c : children) {
        if (!first) s += ", ";
        first = false;
        wchar_t cls[64] = L"";
        GetClassNameW(c, cls, 64);
        RECT cr{};
        GetWindowRect(c, &cr);
        // A control message's number has its meaning only within its class, so STM_GETICON goes to
        // Static controls alone. The comparison stands first in the && and spares the other
        // controls the message. The class is compared without regard to case, as Windows itself
        // treats class names.
        s += "{\"hwnd\": " + Handle(c) + ", \"class\": " + Json(ClassName(c)) +
             ", \"text\": " + Json(WindowText(c)) + ", \"rect\": " + RectJson(cr) +
             ", \"id\": " + std::to_string(GetDlgCtrlID(c)) +
             ", \"focused\": " + Bool(c == gui.hwndFocus) + ", \"icon\": " +
             Bool(_wcsicmp(cls, L"Static") == 0 && Ask(c, STM_GETICON, 0, 0) != 0) +
             ", \"visible\": " + Bool(IsWindowVisible(c) != FALSE) +
             ", \"style\": " + Hex(static_cast<unsigned long>(GetWindowLongW(c, GWL_STYLE))) + "}";
    }
    s += "]}";
    return s;
}

// Base 0 accepts both notations: "0x1002a" and "65578" name the same window. Text that is no
// number gives a null handle.
HWND ParseHandle(const char* text) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 0)));
}

int List() {
    std::vector<HWND> windows;
    // The handles are gathered before the first Describe, so windows slow to answer its messages
    // do not hold up the enumeration. Hidden windows are included; their "visible" field tells
    // them apart.
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&windows));
    for (HWND h : windows) std::printf("%s\n", Describe(h).c_str());
    return 0;
}

// Prints null for a window without a region and [] for one whose region holds no rectangles, so
// the two cases stay distinct.
int Region(HWND h) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    std::string s = "{\"hwnd\": " + Handle(h) + ", \"rects\": ";
    if (GetWindowRgn(h, rgn) == ERROR) {
        s += "null";
    } else {
        s += "[";
        const DWORD bytes = GetRegionData(rgn, 0, nullptr);
        // At least one byte, so there is a buffer even when the size is 0; the test of `bytes`
        // below keeps that single byte from being read as a header.
        std::vector<char> data(bytes ? bytes : 1);
        auto* rd = reinterpret_cast<RGNDATA*>(data.data());
        if (bytes && GetRegionData(rgn, bytes, rd)) {
            // The rectangles follow the header directly, nCount of them.
            const auto* r = reinterpret_cast<const RECT*>(rd->Buffer);
            for (DWORD i = 0; i < rd->rdh.nCount; ++i) {
                if (i) s += ", ";
                s += RectJson(r[i]);
            }
        }
        s += "]";
    }
    DeleteObject(rgn);
    std::printf("%s}\n", s.c_str());
    return 0;
}

int NcHit(HWND h, LRESULT code) {
    // The title bar and its buttons lie between the window's top and its client area: one row
    // through the middle of that band is asked, and the whole frame only if that finds nothing.
    RECT r{};
    GetWindowRect(h, &r);
    POINT client{0, 0};
    ClientToScreen(h, &client);
    // The box starts inside out, so the first hit sets all four edges. For a window from x 100 to
    // 500, left starts at 500 and right at 100; a hit at 480 makes them 480 and 481. As long as
    // right <= left, nothing was found.
    long left = r.right, top = r.bottom, right = r.left, bottom = r.top;
    auto probe = [&](long x, long y) {
        // WM_NCHITTEST carries screen coordinates as signed 16-bit halves. Going through short
        // keeps positions left of or above the primary monitor: -50 travels as 0xFFCE.
        const LPARAM at = MAKELPARAM(static_cast<WORD>(static_cast<short>(x)),
                                     static_cast<WORD>(static_cast<short>(y)));
        // A probe without an answer reads as 0, which is HTNOWHERE, and so does not match a
        // nonzero code.
        if (Ask(h, WM_NCHITTEST, 0, at) != code) return;
        left = x < left ? x : left;
        top = y < top ? y : top;
        // Right and bottom are exclusive, hence the + 1.
        right = x + 1 > right ? x + 1 : right;
        bottom = y + 1 > bottom ? y + 1 : bottom;
    };
    // A window top at 100 and a client area starting at 130 put the row at 115.
    const long band = (r.top + client.y) / 2;
    for (long x = r.left; x < r.right; ++x) probe(x, band);
    // The condition is tested before each row, so the search ends after the first row with a hit.
    // The box is then one row high, and its sides are exact only to the step of 3 pixels. The
    // coarse step matters because every probe is a message to another process.
    for (long y = r.top; right <= left && y < r.bottom; y += 3) {
        for (long x = r.left; x < r.right; x += 3) probe(x, y);
    }
    if (right <= left) {
        std::printf("{\"found\": false}\n");
        return 0;
    }
    // The middle of the box: hits from 480 to 499 in row 115 give left 480, right 500, top 115 and
    // bottom 116, so x 490 and y 115.
    std::printf("{\"found\": true, \"x\": %ld, \"y\": %ld, \"rect\": [%ld, %ld, %ld, %ld]}\n",
                (left + right) / 2, (top + bottom) / 2, left, top, right, bottom);
    return 0;
}

int Foreground() {
    HWND f = GetForegroundWindow();
    // There can be no foreground window for a moment, as while activation passes between windows;
    // class and title are then empty strings. "last" is the lowest window in the foreground
    // window's z-order.
    std::printf(
        "{\"foreground\": %s, \"desktop\": %s, \"class\": %s, \"title\": %s, \"last\": %s}\n",
        Handle(f).c_str(), Handle(GetDesktopWindow()).c_str(),
        Json(f ? ClassName(f) : std::string()).c_str(),
        Json(f ? WindowText(f) : std::string()).c_str(), Handle(GetWindow(f, GW_HWNDLAST)).c_str());
    return 0;
}

// A menu's items live in the memory of the process that made it, so they are read there: a
// hook from menuhook.dll (beside this program) runs on the menu's thread and answers through
// shared memory.
std::string MenuItems(HWND menuWindow) {
    constexpr DWORD kSharedSize = 65536;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, n);
    // The + 1 keeps the separator, so the library is looked for by full path in this program's own
    // directory and not along the search path.
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"menuhook.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    // The bare JSON word, since Menu prints this result unquoted; it also stands for a hook that
    // gave no answer.
    if (!module) return "null";
    auto proc =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "MenuHookProc")));
    // Backed by the paging file and found by its name, so it has to exist before the message below
    // sets the hook to work.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        kSharedSize, L"WintoolMenuItems");
    std::string items = "null";
    if (proc && mapping) {
        auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSharedSize));
        const DWORD thread = GetWindowThreadProcessId(menuWindow, nullptr);
        // The hook is confined to the menu's own thread. WH_CALLWNDPROC sees sent messages, not
        // posted ones, so the request below must be sent.
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, module, thread);
        if (view && hook) {
            // An empty string marks "no answer yet"; only text written over it is taken as the
            // items.
            view[0] = '\0';
            DWORD_PTR ignored = 0;
            // RegisterWindowMessageW gives the same number in every process for the same string.
            // The send returns once the menu's thread has handled the message or the five seconds
            // are over, so the view is read only afterwards.
            SendMessageTimeoutW(menuWindow, RegisterWindowMessageW(L"WintoolDescribeMenu"), 0, 0,
                                SMTO_ABORTIFHUNG, 5000, &ignored);
            // Copied out here because the view is unmapped below.
            if (view[0]) items.assign(view);
        }
        // The hook is removed before FreeLibrary, since its procedure lies in that library.
        if (hook) UnhookWindowsHookEx(hook);
        if (view) UnmapViewOfFile(view);
    }
    if (mapping) CloseHandle(mapping);
    FreeLibrary(module);
    return items;
}

int Menu() {
    std::vector<HWND> windows;
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&windows));
    for (HWND h : windows) {
        // "#32768" is the system's window class for popup menus.
        if (ClassName(h) != "#32768" || !IsWindowVisible(h)) continue;
        RECT r{};
        GetWindowRect(h, &r);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        std::printf("{\"hwnd\": %s, \"rect\": %s, \"exe\": %s, \"items\": %s}\n", Handle(h).c_str(),
                    RectJson(r).c_str(), Json(ProcessImage(pid)).c_str(), MenuItems(h).c_str());
    }
    return 0;
}

// Press and release go in with one call, so no other input can slip between them.
void Send(std::vector<INPUT>& in) {
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

int Click(int x, int y, bool right) {
    // The button events carry no position and act wherever the cursor is, so it has to be moved
    // first.
    SetCursorPos(x, y);
    std::vector<INPUT> in(2);
    for (INPUT& i : in) i.type = INPUT_MOUSE;
    in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    Send(in);
    return 0;
}

int Key(WORD vk) {
    std::vector<INPUT> in(2);
    for (INPUT& i : in) {
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
    }
    // The first entry keeps flags of 0, which means a press.
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    Send(in);
    return 0;
}

int Capture(int x, int y, int w, int h, int count, int interval, const char* path) {
    // Returns 2 for impossible sizes, as Usage does, and 1 when the file cannot be opened; both
    // leave before any GDI object is made.
    if (w <= 0 || h <= 0 || count <= 0) return 2;
    // Binary mode, or pixel bytes of 0x0A would be written as CR LF.
    FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    std::fprintf(out, "%d %d %d\n", w, h, count);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so its rows lie in memory in the order the file
    // wants them.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    // With four bytes a pixel the rows need no padding, which the index arithmetic below relies
    // on.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < count; ++i) {
        // Due times count from the start, not from the previous picture, so delays do not add up:
        // at 40 ms, picture 3 is due at 120 however long picture 2 took. A picture already late is
        // taken at once.
        const ULONGLONG due = start + static_cast<ULONGLONG>(i) * static_cast<ULONGLONG>(interval);
        const ULONGLONG now = GetTickCount64();
        if (due > now) Sleep(static_cast<DWORD>(due - now));
        // The file gets the time really reached, just before the copy, and not the time due.
        const ULONGLONG at = GetTickCount64() - start;
        BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY);
        // GDI may batch drawing; without the flush, `bits` could be read before the copy has
        // arrived there.
        GdiFlush();
        std::fprintf(out, "%llu\n", at);
        const auto* px = static_cast<const unsigned char*>(bits);
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                // With w 10, row 2 and column 3 the offset is (2 * 10 + 3) * 4 = 92. The cast
                // makes the product a size_t before it can overflow an int.
                const unsigned char* p = px + (static_cast<std::size_t>(r) * w + c) * 4;
                // The bitmap stores blue, green, red and an unused byte; the file wants red first.
                row[static_cast<std::size_t>(c) * 3] = p[2];
                row[static_cast<std::size_t>(c) * 3 + 1] = p[1];
                row[static_cast<std::size_t>(c) * 3 + 2] = p[0];
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
    }
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    std::fclose(out);
    return 0;
}

// Called once for each icon group; TRUE asks for the next.
BOOL CALLBACK CountIcons(HMODULE, LPCWSTR, LPWSTR, LONG_PTR lp) {
    ++*reinterpret_cast<int*>(lp);
    return TRUE;
}

int Version(const char* path) {
    // version.dll is loaded by name so that the tool links with nothing but the basics.
    HMODULE dll = LoadLibraryW(L"version.dll");
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    auto size = reinterpret_cast<SizeFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoSizeA")));
    auto info = reinterpret_cast<InfoFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoA")));
    auto query =
        reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(dll, "VerQueryValueW")));
    std::string s = "{";
    // Stays 0 when an entry point is missing or the file has no version resource; the answer then
    // holds the icon count alone.
    const DWORD bytes = size && info && query ? size(path, nullptr) : 0;
    std::vector<char> data(bytes ? bytes : 1);
    if (bytes && info(path, 0, bytes, data.data())) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT n = 0;
        // Queries hand back pointers into `data`, so nothing is freed and `data` must outlive
        // their use.
        if (query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &n) && fixed) {
            char buf[64];
            std::snprintf(buf, sizeof(buf), "\"%lu.%lu.%lu.%lu\"",
                          static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                          static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                          static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                          static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
            s += "\"fixed\": ";
            s += buf;
        }
        struct Translation {
            WORD language, codepage;
        }* tr = nullptr;
        // The strings are filed under a language and code page, and the first pair listed is used.
        // Language 0x0409 with code page 0x04b0 gives the key
        // \StringFileInfo\040904b0\FileVersion. Here n counts bytes, so the test asks for one
        // whole pair.
        if (query(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &n) &&
            tr && n >= sizeof(Translation)) {
            for (const wchar_t* name : {L"FileVersion", L"ProductName", L"ProductVersion"}) {
                wchar_t key[128];
                std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", tr->language,
                              tr->codepage, name);
                wchar_t* value = nullptr;
                // A name the file does not carry is left out of the answer.
                if (query(data.data(), key, reinterpret_cast<void**>(&value), &n) && value) {
                    s += ", " + Json(Utf8(name, static_cast<int>(wcslen(name)))) + ": " +
                         Json(Utf8(value, static_cast<int>(wcslen(value))));
                }
            }
        }
    }
    int icons = 0;
    // Mapped as data, the file runs none of its code and may be built for another architecture.
    if (HMODULE file = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        // One group is one icon, however many sizes it holds.
        EnumResourceNamesW(file, MAKEINTRESOURCEW(14), CountIcons,  // RT_GROUP_ICON
                           reinterpret_cast<LONG_PTR>(&icons));
        FreeLibrary(file);
    }
    // Only the opening brace is there when no version was read, and then no comma may come first.
    if (s.size() > 1) s += ", ";
    s += "\"icons\": " + std::to_string(icons) + "}";
    std::printf("%s\n", s.c_str());
    if (dll) FreeLibrary(dll);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: wintool list | foreground | menu | region HWND | nchit HWND CODE |"
                 " activate HWND | move HWND X Y W H | close HWND | click X Y [left|right] |"
                 " key VK | cursor | pixel X Y | version FILE | capture X Y W H N MS FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 bytes as they are, no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    // Each command is matched together with its exact argument count, so a known command with too
    // few or too many arguments also ends in Usage and exit code 2.
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    int result = 0;
    if (cmd == "list" && argc == 2) {
        result = List();
    } else if (cmd == "foreground" && argc == 2) {
        result = Foreground();
    } else if (cmd == "menu" && argc == 2) {
        result = Menu();
    } else if (cmd == "region" && argc == 3) {
        result = Region(ParseHandle(argv[2]));
    } else if (cmd == "nchit" && argc == 4) {
        result = NcHit(ParseHandle(argv[2]), std::atoi(argv[3]));
    } else if (cmd == "activate" && argc == 3) {
        // A refusal is told in "ok" and leaves the exit code at 0, as for move and close.
        const BOOL ok = SetForegroundWindow(ParseHandle(argv[2]));
        std::printf("{\"ok\": %s}\n", Bool(ok != FALSE).c_str());
    } else if (cmd == "move" && argc == 7) {
        const BOOL ok =
            SetWindowPos(ParseHandle(argv[2]), nullptr, std::atoi(argv[3]), std::atoi(argv[4]),
                         std::atoi(argv[5]), std::atoi(argv[6]), SWP_NOZORDER | SWP_NOACTIVATE);
        std::printf("{\"ok\": %s}\n", Bool(ok != FALSE).c_str());
    } else if (cmd == "close" && argc == 3) {
        // Posted, not sent: "ok" says the message was queued, not that the window closed.
        const BOOL ok = PostMessageW(ParseHandle(argv[2]), WM_CLOSE, 0, 0);
        std::printf("{\"ok\": %s}\n", Bool(ok != FALSE).c_str());
    } else if (cmd == "click" && (argc == 4 || argc == 5)) {
        // Any fourth argument other than "right" means the left button.
        result = Click(std::atoi(argv[2]), std::atoi(argv[3]),
                       argc == 5 && std::string(argv[4]) == "right");
    } else if (cmd == "key" && argc == 3) {
        result = Key(static_cast<WORD>(std::atoi(argv[2])));
    } else if (cmd == "cursor" && argc == 2) {
        POINT p{};
        GetCursorPos(&p);
        std::printf("{\"x\": %ld, \"y\": %ld}\n", p.x, p.y);
    } else if (cmd == "pixel" && argc == 4) {
        HDC dc = GetDC(nullptr);
        const COLORREF c = GetPixel(dc, std::atoi(argv[2]), std::atoi(argv[3]));
        ReleaseDC(nullptr, dc);
        // A COLORREF has red in its lowest byte, so the parts are printed one by one: 0x000000ff,
        // pure red, comes out as 0xff0000.
        std::printf("{\"color\": \"0x%02x%02x%02x\"}\n", GetRValue(c), GetGValue(c), GetBValue(c));
    } else if (cmd == "version" && argc == 3) {
        result = Version(argv[2]);
    } else if (cmd == "capture" && argc == 9) {
        result = Capture(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                         std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), argv[8]);
    } else {
        return Usage();
    }
    std::fflush(stdout);
    return result;
}
