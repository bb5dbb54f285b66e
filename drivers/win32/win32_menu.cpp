// The popup menu, in the system's own menu loop.

#include "win32_internal.h"

namespace zorbelin::win32 {

int Win32Driver::TrackPopupMenu(forms::WindowHandle owner,
                                const std::vector<forms::MenuEntry>& entries, int x, int y) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return -1;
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
    const BOOL cmd = ::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y,
        0, hwnd, nullptr);
    ::PostMessageW(hwnd, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    if (cmd <= 0 || static_cast<std::size_t>(cmd) > entries.size()) return -1;
    return cmd - 1;
}

}  // namespace zorbelin::win32
