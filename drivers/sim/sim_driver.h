#pragma once
// A simulated desktop behind the class library's driver interface, so that the whole program
// runs natively and deterministically under test.
//
// The desktop holds top-level windows in one stacking order, a topmost band above the normal
// band; the program's windows, windows of "other programs" that a test adds, and the message
// boxes the program opens. A test scripts the user: it queues steps with Then() before the
// program starts; every message loop the program runs (the main loop, a modal showing, a message
// box, a popup menu) takes the next steps from that one queue. Time stands still except when a
// step advances the virtual clock, which fires the timers that fall due.
//
// Every driver call the program makes, and every event delivered to it, is appended to a call
// log of plain records, so a test compares recorded against expected sequences. Queries on the
// program's idle tick (foreground, last sibling, window rectangle, moves, drawing, timer
// delivery) allocate nothing inside the simulator.
//
// A whole run, in outline:
//
//     SimDriver sim;
//     sim.SetCurrentDirectory(dir);  // holds ZORBELIN.INI and GRP/
//     const WindowHandle editor = sim.AddWindow("editor", {100, 100, 700, 500});
//     sim.Then([&](SimDriver& s) { s.Activate(editor); s.Advance(35); })
//        .Then([&](SimDriver& s) { s.Click(MouseButton::Right, *s.ShapePoint(main)); })
//        .Then([&](SimDriver& s) { s.ChooseMenu(2); });
//     forms::UseDriver(sim);
//     ZorbelinMain();
//     // then look at sim.Boxes(), sim.Moves(main), sim.Log(), sim.LiveRegions() ...

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "posix_files.h"
#include "zorbelin/core/image.h"
#include "zorbelin/forms/driver.h"

namespace zorbelin::sim {

using forms::BitmapHandle;
using forms::BoxIcon;
using forms::FileReadResult;
using forms::MouseButton;
using forms::Point;
using forms::Rect;
using forms::RegionHandle;
using forms::TimerHandle;
using forms::WindowHandle;

// A nested message loop needed another step and the script had none left. Thrown again by every
// nested loop entered afterwards, so it escapes whatever error box the program tries to show.
class SimScriptExhausted : public std::exception {
  public:
    explicit SimScriptExhausted(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    std::string what_;
};

// One entry of the call log. Which fields mean what, per operation:
//   SetWindowPos      w; a, b = x, y; c, d = cx, cy; flags = SWP flags | kSimTopmost
//   GetWindowRect     w; a..d = left, top, right, bottom given back; ret = success
//   GetForegroundWindow, GetDesktopWindow, GetActiveWindow, GetCapture   ret = handle
//   GetLastSibling    w = asked about; ret = answer
//   SetForegroundWindow, SetActiveWindow, SetCapture   w; ret = success (1) or refusal (0)
//   GetCursorPos      a, b = the point
//   CreateForm        ret = new handle; a = style (0 borderless, 1 framed); b = owner
//   ShowForm, EnableForm   w; a = show / enable
//   CreateRectRgn     a..d = rectangle; ret = region
//   CombineRgnOr      a = dest; b, c = sources; ret = region type (0 error, 1 empty, 2, 3)
//   DeleteRgn         a = region; ret = success
//   SetWindowRgn      w; a = region; flags = redraw; ret = success
//   CreateBitmap      a, b = width, height; ret = bitmap.  DestroyBitmap  a = bitmap
//   DrawBitmap        w; a, b = x, y; c = bitmap
//   CreateLabel, CreateButton   w = parent; a, b = x, y; ret = control
//   SetFocus          w = control
//   TrackPopupMenu    w = owner; a, b = x, y; c = entries; ret = chosen index or -1
//   MessageBox        a = icon; ret = the box's window
//   RunModalLoop      w = box
//   CreateTimer       a = interval; ret = timer.  KillTimer  w = timer
//   FileCanOpen, ReadFileExclusive, ProfileInt, ProfileString   index = FileRequests() entry;
//                     ret = result (FileReadResult, the number, or the text's length)
//   OnMouseDown, OnMouseUp   w; a, b = client x, y; c = button; flags = shift
//   OnMouseMove       w; a, b = client x, y; flags = shift
//   OnTimer           w = timer; a = the clock in ms (low 31 bits)
//   OnPaint, OnActivated, OnCancelMode, OnCloseRequested, OnClicked   w
enum class SimOp : std::uint8_t {
    // Driver calls
    SetEvents,
    ProgramTitle,
    ScreenDpi,
    VirtualScreen,
    RunMessageLoop,
    QuitMessageLoop,
    RunModalLoop,
    MessageBox,
    CreateForm,
    DestroyForm,
    ShowForm,
    EnableForm,
    SetWindowPos,
    GetWindowRect,
    GetForegroundWindow,
    GetLastSibling,
    GetDesktopWindow,
    SetForegroundWindow,
    GetActiveWindow,
    SetActiveWindow,
    SetCapture,
    ReleaseCapture,
    GetCapture,
    GetCursorPos,
    Invalidate,
    CreateRectRgn,
    CombineRgnOr,
    DeleteRgn,
    SetWindowRgn,
    CreateBitmap,
    DestroyBitmap,
    DrawBitmap,
    CreateLabel,
    CreateButton,
    SetFocus,
    TrackPopupMenu,
    CreateTimer,
    KillTimer,
    CurrentDirectory,
    FileCanOpen,
    ReadFileExclusive,
    ProfileInt,
    ProfileString,
    // Events delivered to the program
    OnPaint,
    OnActivated,
    OnMouseDown,
    OnMouseUp,
    OnMouseMove,
    OnCancelMode,
    OnCloseRequested,
    OnTimer,
    OnClicked,
};
const char* SimOpName(SimOp op);
inline bool IsEvent(SimOp op) { return op >= SimOp::OnPaint; }

// Marks a SetWindowPos that asked for the topmost band.
inline constexpr unsigned kSimTopmost = 0x80000000u;

struct SimCall {
    SimOp op{};
    WindowHandle w = 0;
    int a = 0, b = 0, c = 0, d = 0;
    unsigned flags = 0;
    std::int64_t ret = 0;
};

// One SetWindowPos, as a test compares it.
struct SimMove {
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned flags = 0;
    bool operator==(const SimMove& o) const {
        return x == o.x && y == o.y && cx == o.cx && cy == o.cy && flags == o.flags;
    }
    bool operator!=(const SimMove& o) const { return !(*this == o); }
};
std::string ToString(const SimMove& m);
std::ostream& operator<<(std::ostream& os, const SimMove& m);

// The files the program asked about, in order (the log's index field points here).
struct SimFileRequest {
    SimOp op{};
    std::string path;     // as the program gave it
    std::string section;  // profile reads only
    std::string key;
};

// A set of pixels, kept as disjoint rectangles.
struct SimRegion {
    bool alive = true;
    WindowHandle owner = 0;  // the window that owns it after SetWindowRgn, else 0
    std::vector<Rect> rects;

    bool Contains(int x, int y) const;
    std::int64_t Area() const;
    Rect Bounds() const;
    bool Empty() const { return rects.empty(); }
    // The same pixels as the union of these rectangles.
    bool SameAs(const std::vector<Rect>& other) const;
};

enum class SimKind { Desktop, Program, Foreign, Box, Label, Button };

struct SimWindow {
    WindowHandle handle = 0;
    SimKind kind = SimKind::Program;
    WindowHandle owner = 0;   // top-level: its owner window; controls: 0
    WindowHandle parent = 0;  // controls: the window they sit on
    std::string title;        // caption, or a control's text
    Rect rect;                // top-level: screen; controls: client coordinates of the parent
    forms::WindowStyle style = forms::WindowStyle::Framed;
    forms::FontDesc font;
    bool alive = true;
    bool visible = false;
    bool enabled = true;
    bool topmost = false;
    RegionHandle region = 0;  // 0: the whole rectangle
    std::vector<WindowHandle> controls;
    WindowHandle focus = 0;
    core::Image surface;  // what was drawn onto the window, kNoColor where nothing was
    int paints = 0;       // Paint events delivered
    int draws = 0;        // DrawBitmap calls on it
    bool IsTopLevel() const { return kind != SimKind::Label && kind != SimKind::Button; }
    bool IsProgram() const { return kind == SimKind::Program || kind == SimKind::Box; }
};

struct SimBox {
    std::string text, caption;
    BoxIcon icon = BoxIcon::None;
    WindowHandle window = 0;
    WindowHandle owner = 0;
    bool open = true;
    bool disabledOwner = false;  // the owner took no input while the box was open
};

struct SimMenu {
    WindowHandle owner = 0;
    std::vector<std::string> entries;
    int x = 0, y = 0;
    int chosen = -1;
    bool open = true;
};

enum class SimKey { Enter, Space, Escape, Tab };

// How another program holds a file open.
enum class SimLock {
    Writing,    // open for writing, sharing reading and writing: only an exclusive open fails
    NoSharing,  // open without sharing: every open fails
};

class SimDriver final : public forms::Driver {
  public:
    // Frame of a framed window: the client area starts this far in from its left and top.
    static constexpr int kFrame = 8;
    static constexpr int kCaption = 23;
    // The first timer period the simulated system keeps to (Win32's USER_TIMER_MINIMUM).
    static constexpr unsigned kMinTimerInterval = 10;

    SimDriver();
    ~SimDriver() override;
    SimDriver(const SimDriver&) = delete;
    SimDriver& operator=(const SimDriver&) = delete;

    // ===== Setting up the desktop =====
    void SetProgramTitle(std::string title) { title_ = std::move(title); }
    void SetDpi(int dpi) { dpi_ = dpi; }
    void SetVirtualScreen(Rect r) { virtualScreen_ = r; }
    // Where the program finds its files; without it, the process's current directory.
    void SetCurrentDirectory(std::string dir) { cwd_ = std::move(dir); }
    void LockFile(const std::string& path, SimLock how = SimLock::Writing);
    void UnlockFile(const std::string& path);

    // ===== The script =====
    SimDriver& Then(std::function<void(SimDriver&)> step);
    std::size_t StepsLeft() const { return steps_.size(); }
    // The main loop ran out of steps (it returned without QuitMessageLoop).
    bool ScriptExhausted() const { return scriptExhausted_; }
    bool QuitRequested() const { return quit_; }

    // ===== The clock =====
    std::int64_t Now() const { return now_; }
    // Moves the clock on, firing each timer once per period that ends by then, in time order.
    void Advance(std::int64_t ms);

    // ===== Other programs' windows, and what the user does with windows =====
    WindowHandle AddWindow(const std::string& title, Rect r, bool topmost = false);
    void Activate(WindowHandle w);  // a click on its title: raised and in the foreground
    void MoveWindow(WindowHandle w, Rect r);
    // The close button: a program's window is asked to close; another program's goes away.
    void CloseWindow(WindowHandle w);
    void ClickDesktop();
    void SetForegroundNone();
    void SendToBottom(WindowHandle w);  // to the bottom of its band
    void Expose(WindowHandle w);        // uncovered: a Paint for a program's window

    // ===== Input, in screen coordinates =====
    void MouseDown(MouseButton b, Point p, unsigned shift = 0);
    void MouseUp(MouseButton b, Point p, unsigned shift = 0);
    void MouseMove(Point p, unsigned shift = 0);
    void Click(MouseButton b, Point p, unsigned shift = 0);  // press and release
    // Press, release, the second press (marked ssDouble), release.
    void DoubleClick(MouseButton b, Point p, unsigned shift = 0);
    void CancelMode();   // WM_CANCELMODE to the window holding the capture, or the active one
    void Key(SimKey k);  // to the focused control of the active window

    // ===== Message boxes and menus =====
    const std::vector<SimBox>& Boxes() const { return boxes_; }
    const SimBox* OpenBox() const;  // the innermost box still open, or null
    void AnswerBox();               // its OK
    const std::vector<SimMenu>& Menus() const { return menus_; }
    const SimMenu* OpenMenu() const;
    void ChooseMenu(int index);
    void CloseMenu();

    // ===== Looking at the desktop =====
    const SimWindow* Window(WindowHandle w) const;  // null for a handle never given out
    std::vector<WindowHandle> ZOrderList() const;   // top-level windows, top first
    std::vector<WindowHandle> ProgramWindows() const;
    WindowHandle FindWindow(const std::string& title) const;  // a live top-level one, or 0
    WindowHandle Foreground() const { return foreground_; }
    WindowHandle Desktop() const { return desktop_; }
    WindowHandle ActiveWindow() const { return active_; }
    WindowHandle Capture() const { return capture_; }
    Point Cursor() const { return cursor_; }
    // The top-level window a press at p would reach, or 0 for the desktop.
    WindowHandle WindowAt(Point p) const;
    // A screen point where a press reaches w's client area (the first in reading order), if any.
    std::optional<Point> ShapePoint(WindowHandle w) const;
    Point ClientOrigin(WindowHandle w) const;  // screen point of the client area's (0, 0)
    const SimRegion* Region(RegionHandle r) const;
    const SimRegion* WindowRegion(WindowHandle w) const;  // null: the whole rectangle
    // Regions alive and still the program's (not given to a window): leaks once it is done.
    int LiveRegions() const;
    int LiveBitmaps() const;
    int LiveTimers() const;
    const core::Image& Surface(WindowHandle w) const;
    std::uint32_t SurfacePixel(WindowHandle w, int x, int y) const;
    int DrawCount() const { return drawCount_; }
    // Misuse of the window system a real one would not forgive (deleting a region a window
    // owns, using a deleted handle...) and of the script (answering a box when none is open).
    const std::vector<std::string>& Faults() const { return faults_; }

    // ===== The call log =====
    // Room is made for 2^17 entries; a log that grows past its room allocates once.
    const std::vector<SimCall>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    void ReserveLog(std::size_t entries) { log_.reserve(entries); }
    std::size_t CountOf(SimOp op) const;
    std::vector<SimCall> CallsOf(SimOp op) const;
    // SetWindowPos calls, of one window or (0) of all.
    std::vector<SimMove> Moves(WindowHandle w = 0) const;
    std::string MovesText(WindowHandle w = 0) const;  // "x,y x,y ..."
    const std::vector<SimFileRequest>& FileRequests() const { return fileRequests_; }
    static std::string Describe(const SimCall& c);  // "SetWindowPos w=0x10002 a=..."
    std::string LogText() const;                    // one line per entry

    // ===== forms::Driver =====
    void SetEvents(forms::DriverEvents* events) override;
    std::string ProgramTitle() override;
    int ScreenDpi() override;
    Rect VirtualScreen() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void RunModalLoop(WindowHandle box, const bool& done) override;
    void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;

    WindowHandle CreateForm(const forms::WindowDesc& desc) override;
    void DestroyForm(WindowHandle w) override;
    void ShowForm(WindowHandle w, bool show) override;
    void EnableForm(WindowHandle w, bool enable) override;
    bool SetWindowPos(WindowHandle w, forms::ZOrder z, int x, int y, int cx, int cy,
                      unsigned flags) override;
    bool GetWindowRect(WindowHandle w, Rect& r) override;
    WindowHandle GetForegroundWindow() override;
    WindowHandle GetLastSibling(WindowHandle w) override;
    WindowHandle GetDesktopWindow() override;
    bool SetForegroundWindow(WindowHandle w) override;
    WindowHandle GetActiveWindow() override;
    void SetActiveWindow(WindowHandle w) override;
    void SetCapture(WindowHandle w) override;
    void ReleaseCapture() override;
    WindowHandle GetCapture() override;
    bool GetCursorPos(Point& p) override;
    void Invalidate(WindowHandle w) override;

    RegionHandle CreateRectRgn(int left, int top, int right, int bottom) override;
    int CombineRgnOr(RegionHandle dest, RegionHandle a, RegionHandle b) override;
    bool DeleteRgn(RegionHandle r) override;
    bool SetWindowRgn(WindowHandle w, RegionHandle r, bool redraw) override;

    BitmapHandle CreateBitmap(const core::Image& image) override;
    void DestroyBitmap(BitmapHandle b) override;
    void DrawBitmap(WindowHandle w, BitmapHandle b, int x, int y) override;

    WindowHandle CreateLabel(WindowHandle parent, const std::string& text, int x, int y,
                             const forms::FontDesc& font, Rect& bounds) override;
    WindowHandle CreateButton(WindowHandle parent, const std::string& text, int x, int y, int width,
                              int height, const forms::FontDesc& font) override;
    void SetFocus(WindowHandle control) override;

    int TrackPopupMenu(WindowHandle owner, const std::vector<forms::MenuEntry>& entries, int x,
                       int y) override;

    TimerHandle CreateTimer(unsigned intervalMs) override;
    void KillTimer(TimerHandle t) override;

    std::string CurrentDirectory() override;
    bool FileCanOpen(const std::string& path) override;
    FileReadResult ReadFileExclusive(const std::string& path,
                                     std::vector<std::uint8_t>& bytes) override;
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override;
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override;

  private:
    struct Timer {
        TimerHandle handle = 0;
        unsigned interval = 0;
        std::int64_t next = 0;
        bool alive = true;
    };
    struct Bitmap {
        bool alive = true;
        core::Image image;
    };
    struct Lock {
        std::string path;
        SimLock how;
    };
    struct WindowData : SimWindow {
        std::vector<std::uint8_t> mask;  // per pixel of the window: inside its region
        int maskWidth = -1, maskHeight = -1;
    };

    // Log
    std::size_t Record(SimOp op, WindowHandle w = 0, int a = 0, int b = 0, int c = 0, int d = 0,
                       unsigned flags = 0, std::int64_t ret = 0);
    void SetRet(std::size_t index, SimOp op, std::int64_t ret);
    void Fault(std::string what);

    // Windows
    WindowData* Find(WindowHandle w);
    const WindowData* Find(WindowHandle w) const;
    WindowData* FindTopLevel(WindowHandle w);
    WindowHandle NewWindow(SimKind kind);
    bool InTopBand(const WindowData& w) const;
    void Unlink(WindowHandle w);
    void PlaceOnTop(WindowHandle w);
    void PlaceAbove(WindowHandle owned, WindowHandle owner);
    void BringOwnedAbove(WindowHandle owner);
    void Foreground(WindowHandle w);      // raise, foreground, activation of a program's window
    void LoseForeground(WindowHandle w);  // w goes away: the next window takes over
    void Destroy(WindowHandle w);
    void Resized(WindowData& w);  // after its rectangle changed
    void RebuildMask(WindowData& w);
    bool ShapeHit(const WindowData& w, int wx, int wy) const;
    WindowHandle ButtonAt(const WindowData& w, Point client) const;
    Point ToClient(const WindowData& w, Point screen) const;
    bool InClient(const WindowData& w, Point screen) const;

    // Events to the program
    void EmitPaint(WindowHandle w);
    void EmitActivated(WindowHandle w);
    void EmitMouse(SimOp op, WindowHandle w, MouseButton b, unsigned shift, Point screen);
    void EmitClicked(WindowHandle control);
    void EmitClose(WindowHandle w);
    unsigned HeldButtons() const;

    // Regions
    SimRegion* FindRegion(RegionHandle r);
    SimRegion* UsableRegion(RegionHandle r, const char* what);

    // Script
    void RunNextStep();
    [[noreturn]] void Exhausted(const std::string& where);
    void DismissBox(std::size_t index);

    // Files
    const Lock* LockOf(const std::string& path) const;
    std::size_t FileRequest(SimOp op, const std::string& path, const std::string& section = {},
                            const std::string& key = {});

    forms::DriverEvents* events_ = nullptr;
    posix::PosixFiles files_;
    std::optional<std::string> cwd_;
    std::vector<Lock> locks_;
    std::vector<SimFileRequest> fileRequests_;

    std::string title_ = "Zorbelin";
    int dpi_ = 96;
    Rect screen_{0, 0, 1920, 1080};
    Rect virtualScreen_{0, 0, 1920, 1080};

    std::vector<WindowData> windows_;   // by handle
    std::vector<WindowHandle> zorder_;  // top-level windows, top first, topmost band first
    WindowHandle desktop_ = 0;
    WindowHandle foreground_ = 0;
    WindowHandle active_ = 0;  // the program's active window
    WindowHandle capture_ = 0;
    WindowHandle pressedButton_ = 0;
    Point cursor_;
    unsigned held_ = 0;                   // mouse buttons held, as shift bits
    std::vector<WindowHandle> painting_;  // windows inside their Paint, against recursion

    std::vector<SimRegion> regions_;
    std::vector<Bitmap> bitmaps_;
    std::vector<Timer> timers_;
    int drawCount_ = 0;

    std::deque<std::function<void(SimDriver&)>> steps_;
    bool quit_ = false;
    bool scriptExhausted_ = false;
    bool nestedExhausted_ = false;
    std::int64_t now_ = 0;

    std::vector<SimBox> boxes_;
    std::vector<SimMenu> menus_;

    std::vector<SimCall> log_;
    std::vector<std::string> faults_;
};

}  // namespace zorbelin::sim
