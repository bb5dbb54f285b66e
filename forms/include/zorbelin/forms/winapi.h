#pragma once
// The class library's translation layer: the window-system, graphics and profile calls the
// program's handlers make, under their usual Win32 names and with their usual meanings, carried
// out through the neutral driver and file interfaces. Regions are the library's own values
// (Region), held here behind handles: a region given to a window with SetWindowRgn belongs to
// that window from then on.

#include <cstddef>
#include <cstdint>

#include "zorbelin/forms/driver.h"
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms::winapi {

using HWND = WindowHandle;
using HRGN = std::uintptr_t;  // 0 is none
using BOOL = bool;
using UINT = unsigned;
using INT = int;
using DWORD = std::uint32_t;
using LPCSTR = const char*;
using LPSTR = char*;
using RECT = Rect;
using POINT = Point;

inline constexpr int GW_HWNDLAST = 1;
inline constexpr int RGN_OR = 2;
// CombineRgn's results.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr UINT SWP_NOSIZE = 0x1;
inline constexpr UINT SWP_NOMOVE = 0x2;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr UINT SWP_NOACTIVATE = 0x10;
enum class InsertAfter { Top, Topmost };
inline constexpr InsertAfter HWND_TOPMOST = InsertAfter::Topmost;

HWND GetForegroundWindow();
// Only GW_HWNDLAST: the bottom-most window among w's siblings.
HWND GetWindow(HWND w, int cmd);
HWND GetDesktopWindow();
BOOL GetWindowRect(HWND w, RECT* r);
// Moves (unless SWP_NOMOVE) and makes topmost (with HWND_TOPMOST, unless SWP_NOZORDER). Never
// activates, so SWP_NOACTIVATE is implied; the program's windows keep the size they were made
// with, so cx and cy are not used.
BOOL SetWindowPos(HWND w, InsertAfter after, int x, int y, int cx, int cy, UINT flags);
BOOL SetForegroundWindow(HWND w);
BOOL GetCursorPos(POINT* p);

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Only RGN_OR: dest becomes the union of a and b; dest may be one of them.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
// False for a region that is no longer the program's (deleted, or given to a window).
BOOL DeleteObject(HRGN r);
// The region becomes the window's shape and the window's property; 0 when refused, and the
// region is then still the caller's. Drawing is the window system's own business: the flag is
// kept for the call's shape.
int SetWindowRgn(HWND w, HRGN r, BOOL redraw);
// Regions the program holds now (made and neither deleted nor given to a window).
std::size_t RegionsHeld();
// The region behind a handle the program holds, or null.
const Region* RegionOf(HRGN r);

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR path);
// Copies the value, cut to fit with its terminating zero, into buf; returns its length.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                               LPCSTR path);

}  // namespace zorbelin::forms::winapi
