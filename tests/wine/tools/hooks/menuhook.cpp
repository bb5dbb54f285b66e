// menuhook.dll: loaded by Windows into the process that has a popup menu open, so that wintool
// can read the menu's items (a menu is private to its process; from outside only its window is
// seen). wintool installs MenuHookProc on the menu's thread and sends the menu window the
// message "WintoolDescribeMenu"; the hook writes the items as JSON into the shared memory
// "WintoolMenuItems".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../textout.h"

namespace {

constexpr DWORD kSharedSize = 65536;

std::string Describe(HWND menuWindow) {
    auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const int count = menu ? GetMenuItemCount(menu) : -1;
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        const auto pos = static_cast<UINT>(i);
        wchar_t text[512];
        const int n = GetMenuStringW(menu, pos, text, 512, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, pos, MF_BYPOSITION);
        RECT r{};
        GetMenuItemRect(nullptr, menu, pos, &r);
        char rect[96];
        std::snprintf(rect, sizeof(rect), "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
        if (i) s += ", ";
        s += "{\"text\": " + Json(Utf8(text, n));
        s += ", \"separator\": ";
        s += (state != 0xFFFFFFFFu && (state & MF_SEPARATOR)) ? "true" : "false";
        s += ", \"grayed\": ";
        s += (state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED))) ? "true" : "false";
        s += ", \"rect\": ";
        s += rect;
        s += "}";
    }
    return s + "]";
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MenuHookProc(int code, WPARAM wp, LPARAM lp) {
    static const UINT describe = RegisterWindowMessageW(L"WintoolDescribeMenu");
    if (code == HC_ACTION) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (cwp->message == describe) {
            HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, L"WintoolMenuItems");
            if (mapping) {
                if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSharedSize)) {
                    const std::string text = Describe(cwp->hwnd);
                    const std::size_t n =
                        text.size() < kSharedSize - 1 ? text.size() : kSharedSize - 1;
                    std::memcpy(view, text.data(), n);
                    static_cast<char*>(view)[n] = '\0';
                    UnmapViewOfFile(view);
                }
                CloseHandle(mapping);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
