#pragma once
// The one seam between the class library and a window system. Everything the library needs of a
// platform goes through here; a driver implements it once (Win32, the simulated desktop, ...).
// Texts are UTF-8 except file paths and profile texts, which are the platform's own bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/core/image.h"

namespace zorbelin::forms {

using WindowHandle = std::uintptr_t;  // top-level window or control; 0 is none
using RegionHandle = std::uintptr_t;  // 0 is none
using BitmapHandle = std::uintptr_t;  // a picture the driver can draw; 0 is none
using TimerHandle = std::uintptr_t;   // 0 is none

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
struct Point {
    int x = 0, y = 0;
};

enum class MouseButton { Left, Right, Middle };

// Modifier keys and buttons held during a mouse event.
enum ShiftState : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};

struct FontDesc {
    std::string name;  // UTF-8 face name
    int height = 0;    // negative: character height in pixels (already scaled for the screen)
    bool bold = false;
    bool italic = false;
};

enum class WindowStyle {
    Borderless,  // no frame, no title bar; the program's taskbar button and icon
    Framed,      // sizeable frame, title bar, system menu, minimize and maximize boxes
};

struct WindowDesc {
    WindowStyle style = WindowStyle::Framed;
    std::string caption;        // UTF-8
    int left = 0, top = 0;      // outer position, screen pixels
    int width = 0, height = 0;  // outer size, frame included
    FontDesc font;
    WindowHandle owner = 0;  // owned windows stay above their owner and have no taskbar button
};

// SetWindowPos's insert-after and flags, with the Win32 values.
enum class ZOrder { Keep, Topmost };
inline constexpr unsigned kSwpNoSize = 0x1;
inline constexpr unsigned kSwpNoMove = 0x2;
inline constexpr unsigned kSwpNoZOrder = 0x4;
inline constexpr unsigned kSwpNoActivate = 0x10;

enum class BoxIcon { None, Stop };

struct MenuEntry {
    std::string caption;  // UTF-8; "-" is a separator line
};

enum class FileReadResult { Ok, OpenFailed, ReadFailed };

// What a driver reports to the class library. Called on the one user-interface thread, from
// whatever message loop runs (main loop, modal loop, message box, popup menu).
class DriverEvents {
  public:
    virtual ~DriverEvents() = default;
    virtual void Paint(WindowHandle w) = 0;
    // The window became the program's active window (focus moved to it).
    virtual void Activated(WindowHandle w) = 0;
    // Client coordinates; presses and releases only where the window takes the mouse.
    virtual void MouseDown(WindowHandle w, MouseButton b, unsigned shift, int x, int y) = 0;
    virtual void MouseUp(WindowHandle w, MouseButton b, unsigned shift, int x, int y) = 0;
    virtual void MouseMove(WindowHandle w, unsigned shift, int x, int y) = 0;
    // The window system cancels modes (WM_CANCELMODE) while w may hold the capture.
    virtual void CancelMode(WindowHandle w) = 0;
    // Title bar close, system menu, taskbar Close, window manager close.
    virtual void CloseRequested(WindowHandle w) = 0;
    virtual void Timer(TimerHandle t) = 0;
    // A button was pressed: clicked, or Enter / Space while it has the focus.
    virtual void Clicked(WindowHandle control) = 0;
};

class Driver {
  public:
    virtual ~Driver() = default;
    virtual void SetEvents(DriverEvents* events) = 0;

    // --- Application ---
    virtual std::string ProgramTitle() = 0;  // the program file's name without its extension
    virtual int ScreenDpi() = 0;             // pixels per inch of the screen, 96 normally
    virtual Rect VirtualScreen() = 0;        // the bounding box of all monitors
    virtual void RunMessageLoop() = 0;       // returns once QuitMessageLoop has been called
    virtual void QuitMessageLoop() = 0;
    // Pumps messages until `done` becomes true (a modal showing); ticks go on meanwhile.
    virtual void RunModalLoop(WindowHandle box, const bool& done) = 0;
    // A simple modal box with one OK button; returns once the user has dismissed it.
    virtual void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) = 0;

    // --- Top-level windows ---
    virtual WindowHandle CreateForm(const WindowDesc& desc) = 0;  // created hidden
    virtual void DestroyForm(WindowHandle w) = 0;
    virtual void ShowForm(WindowHandle w, bool show) = 0;  // showing also activates
    virtual void EnableForm(WindowHandle w, bool enable) = 0;
    virtual bool SetWindowPos(WindowHandle w, ZOrder z, int x, int y, int cx, int cy,
                              unsigned flags) = 0;
    virtual bool GetWindowRect(WindowHandle w, Rect& r) = 0;
    virtual WindowHandle GetForegroundWindow() = 0;
    virtual WindowHandle GetLastSibling(WindowHandle w) = 0;  // GetWindow(w, GW_HWNDLAST)
    virtual WindowHandle GetDesktopWindow() = 0;
    virtual bool SetForegroundWindow(WindowHandle w) = 0;
    virtual WindowHandle GetActiveWindow() = 0;  // the program's own active window, or 0
    virtual void SetActiveWindow(WindowHandle w) = 0;
    virtual void SetCapture(WindowHandle w) = 0;
    virtual void ReleaseCapture() = 0;
    virtual WindowHandle GetCapture() = 0;
    virtual bool GetCursorPos(Point& p) = 0;
    virtual void Invalidate(WindowHandle w) = 0;  // asks for a Paint

    // --- Regions ---
    virtual RegionHandle CreateRectRgn(int left, int top, int right, int bottom) = 0;
    virtual int CombineRgnOr(RegionHandle dest, RegionHandle a, RegionHandle b) = 0;
    virtual bool DeleteRgn(RegionHandle r) = 0;
    // On success the window system owns the region.
    virtual bool SetWindowRgn(WindowHandle w, RegionHandle r, bool redraw) = 0;

    // --- Pictures ---
    virtual BitmapHandle CreateBitmap(const core::Image& image) = 0;
    virtual void DestroyBitmap(BitmapHandle b) = 0;
    // Copies the picture at its own size onto the window at (x, y), straight to the screen
    // (or into the paint in progress), clipped by the window's shape; nothing cleared first.
    virtual void DrawBitmap(WindowHandle w, BitmapHandle b, int x, int y) = 0;

    // --- Controls of a framed window (client coordinates) ---
    // A label sizes itself to its text; the size is returned through `size` (right/bottom).
    virtual WindowHandle CreateLabel(WindowHandle parent, const std::string& text, int x, int y,
                                     const FontDesc& font, Rect& bounds) = 0;
    virtual WindowHandle CreateButton(WindowHandle parent, const std::string& text, int x, int y,
                                      int width, int height, const FontDesc& font) = 0;
    virtual void SetFocus(WindowHandle control) = 0;

    // --- Popup menu: runs its own loop; the index of the chosen entry, or -1 ---
    virtual int TrackPopupMenu(WindowHandle owner, const std::vector<MenuEntry>& entries, int x,
                               int y) = 0;

    // --- Timers ---
    virtual TimerHandle CreateTimer(unsigned intervalMs) = 0;
    virtual void KillTimer(TimerHandle t) = 0;

    // --- Files and settings (paths are the platform's bytes; '\' separates folders) ---
    virtual std::string CurrentDirectory() = 0;
    // Opens an existing file for reading, letting others read and write it, then closes it.
    // False for nothing there, a folder, or a file that cannot be opened that way.
    virtual bool FileCanOpen(const std::string& path) = 0;
    // Reads a whole file, opened for reading without sharing.
    virtual FileReadResult ReadFileExclusive(const std::string& path,
                                             std::vector<std::uint8_t>& bytes) = 0;
    virtual std::int32_t ProfileInt(const std::string& section, const std::string& key,
                                    std::int32_t def, const std::string& path) = 0;
    virtual std::string ProfileString(const std::string& section, const std::string& key,
                                      const std::string& def, std::size_t bufferSize,
                                      const std::string& path) = 0;
};

}  // namespace zorbelin::forms
