#pragma once
// The one seam between the class library and a window system. Everything the library needs of a
// window system goes through here; a driver implements it once (Win32, the simulated desktop,
// X11...). Files and settings have their own seam (files.h). Texts are UTF-8.
//
// The interface carries meanings, not any one system's vocabulary: the class library's
// translation layer (winapi.h) gives the program its usual names on top of it.

#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/core/image.h"

namespace zorbelin::forms {

using WindowHandle = std::uintptr_t;  // top-level window or control; 0 is none
using BitmapHandle = std::uintptr_t;  // a picture the driver can draw; 0 is none
using TimerHandle = std::uintptr_t;   // 0 is none

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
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

// The script a font is chosen for, where a system picks faces by it.
enum class FontScript { Default, Japanese, SimplifiedChinese };

struct FontDesc {
    std::string name;  // UTF-8 face name
    int height = 0;    // negative: character height in pixels (already scaled for the screen)
    bool bold = false;
    bool italic = false;
    FontScript script = FontScript::Default;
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

enum class BoxIcon { None, Stop };

struct MenuEntry {
    std::string caption;  // UTF-8; "-" is a separator line
};

// A window's shape: disjoint rectangles in window coordinates, sorted by top, then left; the
// rectangles of one band (the same top) share their bottom, and bands do not overlap. Pixels
// outside it are neither drawn nor reached by the mouse. Empty: nothing of the window shows.
using ShapeRects = std::vector<Rect>;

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
    // The window system took the mouse capture away from w (or cancelled the modes it holds).
    virtual void CaptureLost(WindowHandle w) = 0;
    // The user asked to close w: title bar, system menu, taskbar, window manager.
    virtual void CloseRequested(WindowHandle w) = 0;
    virtual void Timer(TimerHandle t) = 0;
    // The driver slept through n ticks of t that were called quiet (Driver::QuietTicks); the
    // tick it woke for comes next.
    virtual void SkippedTicks(TimerHandle /*t*/, std::int64_t /*n*/) {}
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
    // Handles events until `done` becomes true (a modal showing); ticks go on meanwhile.
    virtual void RunModalLoop(WindowHandle box, const bool& done) = 0;
    // A simple modal box with one OK button; returns once the user has dismissed it.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                BoxIcon icon) = 0;

    // --- The program's top-level windows ---
    virtual WindowHandle CreateForm(const WindowDesc& desc) = 0;  // created hidden
    virtual void DestroyForm(WindowHandle w) = 0;
    virtual void ShowForm(WindowHandle w, bool show) = 0;  // showing also activates
    virtual void EnableForm(WindowHandle w, bool enable) = 0;
    // Moves the window's top-left corner to (x, y), screen pixels; keeps its size, its place in
    // the stacking order and the activation. False when the window system refused.
    virtual bool MoveForm(WindowHandle w, int x, int y) = 0;
    // Raises the window above every window that is not topmost and keeps it there; keeps its
    // place and size and never activates it.
    virtual bool MakeTopmost(WindowHandle w) = 0;
    // Cuts the window to the shape; false when the window system cannot take it (the window
    // then keeps the shape it had).
    virtual bool SetFormShape(WindowHandle w, const ShapeRects& shape) = 0;
    virtual WindowHandle ActiveForm() = 0;  // the program's own active window, or 0
    virtual void ActivateForm(WindowHandle w) = 0;

    // --- The desktop: every application's top-level windows ---
    // The outer rectangle of any top-level window, frame included, in screen pixels; false
    // when the window is gone.
    virtual bool WindowRect(WindowHandle w, Rect& r) = 0;
    // The window the user works in now (of any application), or 0.
    virtual WindowHandle ForegroundWindow() = 0;
    // The bottom-most of the top-level windows stacked with `sibling`; 0 when sibling is 0 or
    // gone.
    virtual WindowHandle BottomWindow(WindowHandle sibling) = 0;
    // The desktop itself, as ForegroundWindow reports it when no application has the user.
    virtual WindowHandle DesktopWindow() = 0;
    // Asks the window system to give the user's foreground to w; false when it refused.
    virtual bool BringToForeground(WindowHandle w) = 0;

    // --- Mouse ---
    virtual void SetCapture(WindowHandle w) = 0;
    virtual void ReleaseCapture() = 0;
    virtual WindowHandle Capture() = 0;
    virtual bool CursorPos(Point& p) = 0;  // screen pixels

    // --- Pictures ---
    // The driver keeps the only copy of the pixels from here on; 0 when refused, std::bad_alloc
    // when the system has no room for the picture.
    virtual BitmapHandle CreateBitmap(core::Image&& image) = 0;
    virtual void DestroyBitmap(BitmapHandle b) = 0;
    // The pixel read of the picture as the window system holds it (0x00RRGGBB), 0xFFFFFFFF
    // outside it.
    virtual std::uint32_t BitmapPixel(BitmapHandle b, int x, int y) = 0;
    // Copies the picture at its own size onto the window at (x, y), straight to the screen
    // (or into the paint in progress), clipped by the window's shape; nothing cleared first.
    virtual void DrawBitmap(WindowHandle w, BitmapHandle b, int x, int y) = 0;

    // --- Controls of a framed window (client coordinates) ---
    // A label sizes itself to its text; its bounds come back through `bounds`.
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
    // Said after a tick of t: the next `ticks` ticks would change nothing while neither the
    // desktop nor the user does anything; 0 when the next one may. A driver may sleep through
    // them, waking at once for anything that happens, and then reports them with SkippedTicks
    // before the tick it wakes for, so that they are caught up on. Each tick delivered ends
    // what was said before it. A driver that ignores this keeps the literal timer.
    virtual void QuietTicks(TimerHandle /*t*/, std::int64_t /*ticks*/) {}
};

}  // namespace zorbelin::forms
