#pragma once
// A simulated desktop behind the class library's driver and file interfaces, so that the whole
// program runs natively and deterministically under test.
//
// The desktop holds top-level windows in one stacking order, a topmost band above the normal
// band; the program's windows, windows of "other programs" that a test adds, and the message
// boxes the program opens. A test scripts the user: it queues steps with Then() before the
// program starts; every message loop the program runs (the main loop, a modal showing, a message
// box, a popup menu) takes the next steps from that one queue. Time stands still except when a
// step advances the virtual clock, which fires the timers that fall due.
//
// Every driver call the program makes, and every event delivered to it, is appended to a call
// log of plain records (sim_log.h), so a test compares recorded against expected sequences.
// Queries on the program's idle tick (foreground, bottom window, window rectangle, moves,
// drawing, timer delivery) allocate nothing inside the simulator.
//
// The simulator can also be told to refuse what a real window system may refuse: one window's
// rectangle (a window gone between two queries), a window's shape, a file held open.
//
// A whole run, in outline:
//
//     SimDriver sim;
//     sim.SetCurrentDirectory(dir);  // holds ZORBELIN.INI and GRP/
//     const WindowHandle editor = sim.AddWindow("editor", {100, 100, 700, 500});
//     sim.Then([&](SimDriver& s) { s.Activate(editor); s.Advance(35); })
//        .Then([&](SimDriver& s) { s.Click(MouseButton::Right, *s.ShapePoint(main)); })
//        .Then([&](SimDriver& s) { s.ChooseMenu(2); });
//     forms::UseDriver(sim, sim);
//     ZorbelinMain();
//     // then look at sim.Boxes(), sim.Moves(main), sim.Log(), sim.LiveBitmaps() ...
//
// The implementation is split by concern: sim_windows.cpp (stacking, foreground, the program's
// forms), sim_shapes.cpp (shapes and hit-testing), sim_input.cpp (mouse, keys, capture),
// sim_controls.cpp, sim_clock.cpp (clock and timers), sim_script.cpp (steps, loops, boxes,
// menus), sim_log.cpp, sim_files.cpp and sim_pictures.cpp; the records a test reads are in
// sim_records.h and sim_log.h.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "posix_files.h"
#include "sim_handles.h"
#include "sim_log.h"
#include "sim_records.h"
#include "zorbelin/core/image.h"
#include "zorbelin/forms/driver.h"
#include "zorbelin/forms/files.h"

namespace zorbelin::sim {

class SimDriver final : public forms::Driver, public forms::FileSystem {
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

    // ===== What the window system and the files refuse =====
    // Another program holds the file open.
    void LockFile(const std::string& path, SimLock how = SimLock::Writing);
    void UnlockFile(const std::string& path);
    // WindowRect of this window fails from now on, as for a window gone between two queries;
    // 0 lifts it.
    void RefuseWindowRect(WindowHandle w) { refusedRect_ = w; }
    // SetFormShape fails from now on (the window keeps the shape it had).
    void RefuseShapes(bool refuse) { refuseShapes_ = refuse; }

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
    // Timers sleep through the ticks the program calls quiet, as the native driver's do: any
    // change of the desktop (the foreground, another window moved, added, closed or restacked)
    // wakes them for their next tick. By default every tick is delivered, as on Windows.
    void SetSleepingTimers(bool on) { sleepingTimers_ = on; }
    // The ticks slept through, since the start.
    std::int64_t SkippedTicks() const { return skippedTicks_; }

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
    // The system takes the mouse away (another window grabs it, a system mode starts): the
    // window holding the capture, or else the program's active window, hears CaptureLost.
    void LoseCapture();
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
    const SimWindow* Window(WindowHandle w) const;            // null for a handle never given out
    std::vector<WindowHandle> ZOrderList() const;             // top-level windows, top first
    WindowHandle FindWindow(const std::string& title) const;  // a live top-level one, or 0
    WindowHandle Foreground() const { return foreground_; }
    WindowHandle Desktop() const { return desktop_; }
    WindowHandle ActiveWindow() const { return active_; }
    WindowHandle CaptureHolder() const { return capture_; }
    Point Cursor() const { return cursor_; }
    // The top-level window a press at p would reach, or 0 for the desktop.
    WindowHandle WindowAt(Point p) const;
    // A screen point where a press reaches w's client area (the first in reading order), if any.
    std::optional<Point> ShapePoint(WindowHandle w) const;
    Point ClientOrigin(WindowHandle w) const;  // screen point of the client area's (0, 0)
    // The shape the window was given; null while it has none (the whole rectangle).
    const SimShape* WindowShape(WindowHandle w) const;
    int LiveBitmaps() const { return bitmaps_.LiveCount(); }
    int LiveTimers() const { return timers_.LiveCount(); }
    const core::Image& Surface(WindowHandle w) const;
    std::uint32_t SurfacePixel(WindowHandle w, int x, int y) const;
    int DrawCount() const { return drawCount_; }
    // Misuse of the window system a real one would not forgive (a shape out of band order, a
    // destroyed bitmap drawn...) and of the script (answering a box when none is open).
    const std::vector<std::string>& Faults() const { return faults_; }

    // ===== The call log =====
    // Room is made for 2^17 entries; a log that grows past its room allocates once.
    const std::vector<SimCall>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    void ReserveLog(std::size_t entries) { log_.reserve(entries); }
    std::size_t CountOf(SimOp op) const;
    std::vector<SimCall> CallsOf(SimOp op) const;
    // MoveForm calls, of one window or (0) of all.
    std::vector<SimMove> Moves(WindowHandle w = 0) const;
    std::string MovesText(WindowHandle w = 0) const;  // "x,y x,y ..."
    const std::vector<SimFileRequest>& FileRequests() const { return fileRequests_; }
    // How often the file layer parsed a settings file's text.
    std::size_t ProfileParses() const { return files_.ProfileParses(); }

    // ===== forms::Driver =====
    void SetEvents(forms::DriverEvents* events) override;
    std::string ProgramTitle() override;
    int ScreenDpi() override;
    Rect VirtualScreen() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void RunModalLoop(WindowHandle box, const bool& done) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;

    WindowHandle CreateForm(const forms::WindowDesc& desc) override;
    void DestroyForm(WindowHandle w) override;
    void ShowForm(WindowHandle w, bool show) override;
    void EnableForm(WindowHandle w, bool enable) override;
    bool MoveForm(WindowHandle w, int x, int y) override;
    bool MakeTopmost(WindowHandle w) override;
    bool SetFormShape(WindowHandle w, const ShapeRects& shape) override;
    WindowHandle ActiveForm() override;
    void ActivateForm(WindowHandle w) override;

    bool WindowRect(WindowHandle w, Rect& r) override;
    WindowHandle ForegroundWindow() override;
    WindowHandle BottomWindow(WindowHandle sibling) override;
    WindowHandle DesktopWindow() override;
    bool BringToForeground(WindowHandle w) override;

    void SetCapture(WindowHandle w) override;
    void ReleaseCapture() override;
    WindowHandle Capture() override;
    bool CursorPos(Point& p) override;

    BitmapHandle CreateBitmap(core::Image&& image) override;
    void DestroyBitmap(BitmapHandle b) override;
    std::uint32_t BitmapPixel(BitmapHandle b, int x, int y) override;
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
    void QuietTicks(TimerHandle t, std::int64_t ticks) override;

    // ===== forms::FileSystem: the POSIX files, with the locks above and every request kept =====
    std::string CurrentDirectory() override;
    bool CanOpenShared(const std::string& path) override;
    FileReadResult ReadExclusive(const std::string& path, std::size_t maxBytes,
                                 std::vector<std::uint8_t>& bytes) override;
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override;
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override;
    std::string ProfileRefusal(const std::string& path) override;
    std::string DisplayPath(const std::string& path) override { return files_.DisplayPath(path); }

  private:
    struct Timer {
        TimerHandle handle = 0;
        unsigned interval = 0;
        std::int64_t next = 0;
        bool alive = true;
        std::int64_t quiet = 0;    // coming ticks it may sleep through
        std::int64_t skipped = 0;  // slept through since the last tick delivered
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
        std::vector<std::uint8_t> mask;  // per pixel of the window: inside its shape
        int maskWidth = -1, maskHeight = -1;
    };

    // Log
    std::size_t Record(SimOp op, WindowHandle w = 0, int a = 0, int b = 0, int c = 0, int d = 0,
                       unsigned flags = 0, std::int64_t ret = 0);
    void SetRet(std::size_t index, SimOp op, std::int64_t ret);
    void Fault(std::string what);

    // Windows
    WindowData* Find(WindowHandle w) { return windows_.Live(w); }
    const WindowData* Find(WindowHandle w) const { return windows_.Live(w); }
    WindowData* FindTopLevel(WindowHandle w);
    // A form of the program's that a call may use; a fault (named by `call`) for anything else,
    // except a window already gone with its owner.
    WindowData* ProgramForm(WindowHandle w, const char* call);
    WindowHandle NewWindow(SimKind kind);
    void Unlink(WindowHandle w);
    void PlaceOnTop(WindowHandle w);
    void PlaceAbove(WindowHandle owned, WindowHandle owner);
    void BringOwnedAbove(WindowHandle owner);
    void Foreground(WindowHandle w);      // raise, foreground, activation of a program's window
    void LoseForeground(WindowHandle w);  // w goes away: the next window takes over
    void Destroy(WindowHandle w);
    void Resized(WindowData& w);  // after its rectangle changed
    // What the program asks of the desktop may have changed: no timer sleeps on.
    void DesktopChanged();

    // Shapes
    void RebuildMask(WindowData& w);
    bool ShapeHit(const WindowData& w, int wx, int wy) const;
    bool Banded(const ShapeRects& shape) const;

    // Input
    WindowHandle ButtonAt(const WindowData& w, Point client) const;
    Point ToClient(const WindowData& w, Point screen) const;
    bool InClient(const WindowData& w, Point screen) const;

    // Events to the program
    void EmitPaint(WindowHandle w);
    void EmitActivated(WindowHandle w);
    void EmitMouse(SimOp op, WindowHandle w, MouseButton b, unsigned shift, Point screen);
    void EmitClicked(WindowHandle control);
    void EmitClose(WindowHandle w);

    // Script
    void RunNextStep();
    [[noreturn]] void Exhausted(const std::string& where);
    void DismissBox(std::size_t index);
    void DismissBoxOf(WindowHandle window);

    // Pictures
    const Bitmap* UsableBitmap(BitmapHandle b, const char* call);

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
    WindowHandle refusedRect_ = 0;
    bool refuseShapes_ = false;

    HandleTable<WindowData> windows_;
    std::vector<WindowHandle> zorder_;  // top-level windows, top first, topmost band first
    WindowHandle desktop_ = 0;
    WindowHandle foreground_ = 0;
    WindowHandle active_ = 0;  // the program's active window
    WindowHandle capture_ = 0;
    WindowHandle pressedButton_ = 0;
    Point cursor_;
    unsigned held_ = 0;                   // mouse buttons held, as shift bits
    std::vector<WindowHandle> painting_;  // windows inside their Paint, against recursion

    HandleTable<Bitmap> bitmaps_;
    HandleTable<Timer> timers_;
    int drawCount_ = 0;

    std::deque<std::function<void(SimDriver&)>> steps_;
    bool quit_ = false;
    bool scriptExhausted_ = false;
    bool nestedExhausted_ = false;
    std::int64_t now_ = 0;
    bool sleepingTimers_ = false;
    std::int64_t skippedTicks_ = 0;

    std::vector<SimBox> boxes_;
    std::vector<SimMenu> menus_;

    std::vector<SimCall> log_;
    std::vector<std::string> faults_;
};

}  // namespace zorbelin::sim
