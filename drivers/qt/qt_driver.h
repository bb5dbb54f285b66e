#pragma once
// The class library's driver on Qt 6 Widgets, for X11: the program's windows, boxes, menu,
// timers and fonts through Qt; the questions about other applications' windows from a desktop
// source (desktop_source.h), today a cache of X11 and EWMH that X events keep current
// (x11_desktop.h).
//
// The QApplication must exist before the driver and outlive it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foreground_claim.h"
#include "session_desktop.h"
#include "zorbelin/forms/driver.h"

class QImage;
class QMenu;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace zorbelin::qt {

class DesktopSource;
class X11Desktop;
class X11Pictures;
class X11Windows;
class WlPicture;
struct Picture;
struct PictureSurface;
struct SurfaceMouse;
// Defined with the picture surface (qt_surface.cpp), which the driver may be built without.
struct PictureSurfaceDeleter {
    void operator()(PictureSurface* s) const;
};
class FormWidget;
class NativeEvents;
class Tray;
class SignalPipe;
struct DriverTimer;

class QtDriver final : public forms::Driver {
  public:
    // programPath: argv[0], whose file name is the program's title.
    explicit QtDriver(const std::string& programPath);
    ~QtDriver() override;
    QtDriver(const QtDriver&) = delete;
    QtDriver& operator=(const QtDriver&) = delete;

    // --- qt_app.cpp: the application, its loops, the message box, the screen, the timers ---
    void SetEvents(forms::DriverEvents* events) override;

    std::string ProgramTitle() override;
    int ScreenDpi() override;
    forms::Rect VirtualScreen() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void RunModalLoop(forms::WindowHandle box, const bool& done) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        forms::BoxIcon icon) override;

    // --- qt_windows.cpp: the program's top-level windows, the mouse, pictures ---
    forms::WindowHandle CreateForm(const forms::WindowDesc& desc) override;
    void DestroyForm(forms::WindowHandle w) override;
    void ShowForm(forms::WindowHandle w, bool show) override;
    void EnableForm(forms::WindowHandle w, bool enable) override;
    bool MoveForm(forms::WindowHandle w, int x, int y) override;
    bool MakeTopmost(forms::WindowHandle w) override;
    bool SetFormShape(forms::WindowHandle w, const forms::ShapeRects& shape) override;
    forms::WindowHandle ActiveForm() override;
    void ActivateForm(forms::WindowHandle w) override;

    bool WindowRect(forms::WindowHandle w, forms::Rect& r) override;

    // --- qt_desktop.cpp: every application's windows, as the tick asks about them ---
    forms::WindowHandle ForegroundWindow() override;
    forms::WindowHandle BottomWindow(forms::WindowHandle sibling) override;
    forms::WindowHandle DesktopWindow() override;
    bool BringToForeground(forms::WindowHandle w) override;

    // --- qt_windows.cpp ---
    void SetCapture(forms::WindowHandle w) override;
    void ReleaseCapture() override;
    forms::WindowHandle Capture() override;
    bool CursorPos(forms::Point& p) override;

    forms::BitmapHandle CreateBitmap(core::Image&& image) override;
    void DestroyBitmap(forms::BitmapHandle b) override;
    std::uint32_t BitmapPixel(forms::BitmapHandle b, int x, int y) override;
    void DrawBitmap(forms::WindowHandle w, forms::BitmapHandle b, int x, int y) override;

    // --- qt_controls.cpp ---
    forms::WindowHandle CreateLabel(forms::WindowHandle parent, const std::string& text, int x,
                                    int y, const forms::FontDesc& font,
                                    forms::Rect& bounds) override;
    forms::WindowHandle CreateButton(forms::WindowHandle parent, const std::string& text, int x,
                                     int y, int width, int height,
                                     const forms::FontDesc& font) override;
    void SetFocus(forms::WindowHandle control) override;

    // --- qt_menu.cpp ---
    int TrackPopupMenu(forms::WindowHandle owner, const std::vector<forms::MenuEntry>& entries,
                       int x, int y) override;

    // --- qt_app.cpp ---
    forms::TimerHandle CreateTimer(unsigned intervalMs) override;
    void KillTimer(forms::TimerHandle t) override;
    // The timer sleeps through quiet ticks; the desktop's news or anything the user does (the
    // class library says so with 0) wakes it for its next tick on phase.
    void QuietTicks(forms::TimerHandle t, std::int64_t ticks) override;

    // --- Beyond the class library's seam (qt_app.cpp) ---
    // SIGINT, SIGTERM and SIGHUP end the program as Exit does, from the message loop.
    void HandleTerminationSignals();
    // A tray icon with the program's icon that opens the main window's menu, where the desktop
    // has a tray.
    void ShowTrayIcon();

    // Used by the driver's widgets.
    forms::DriverEvents* Events() const { return events_; }
    void OnPress(forms::WindowHandle w);       // qt_desktop.cpp
    void OnNativeEvent(const void* xcbEvent);  // qt_app.cpp, as the next two
    // Before the toolkit sees an event of its connection; true when the toolkit is not to see
    // it: the picture's notices of its own moves (qt_windows.cpp).
    bool BeforeToolkit(void* xcbEvent);
    void RequestEnd();
    void OpenMainMenuAtPointer();
    // The pictures' copies on the server and the own windows' X requests; null without X.
    X11Pictures* Pictures();
    X11Windows* Windows();
    // The picture's pixels in the program, read back from the server on first use.
    const QImage& PixelsOf(Picture& picture);
    // The entries of the main window's menu, from a silent run of the right-click path: the menu
    // records them and shows nothing. Empty while that path is closed (a box open, the main
    // window hidden or disabled, a menu open).
    std::vector<forms::MenuEntry> MainMenuEntries();
    // The right-click path with the entry at `index` chosen at once, as if from the menu, when the
    // menu still has that entry.
    void ChooseMainMenuEntry(std::size_t index, const std::string& caption);

  private:
    // qt_windows.cpp
    FormWidget* FormOf(forms::WindowHandle w) const;
    QWidget* ControlOf(forms::WindowHandle c) const;
    FormWidget* MainForm() const;
    void KeepPictureBelow(QWidget* box);
    // The program's windows that someone else moved go back where the program sent them.
    void SendStraysBack();
    // Brings the toolkit's idea of the picture's place up to date, which its moves leave alone.
    void TellToolkitPlace(FormWidget& form);
    // The toolkit's connection hears of the picture's structure (its map, unmap and size)
    // again, or, once it is shown, no more: each of its moves would wake the toolkit twice.
    void HearStructure(FormWidget& form);
    void MuteStructure(FormWidget& form);
    bool OwnWindow(forms::WindowHandle w) const;
    // qt_app.cpp
    void PopBox(QWidget* box);
    void ScheduleKeepPictureBelow();
    void TimerDue(forms::TimerHandle id);
    void ArmTimer(DriverTimer& timer);
    void WakeTimers();
    // The desktop's socket wakes the program only while no tick is coming to read it (every
    // timer asleep) or while a box needs the picture kept below it.
    void WatchDesktop();
    // Takes in what the desktop sent; its news wake the timers.
    void ReceiveDesktop();
    // qt_desktop.cpp
    void ConnectDesktop();
    // Another application's window, or the desktop: from the snapshot where it can.
    bool DesktopRectOf(forms::WindowHandle w, forms::Rect& r);
    void ClaimForeground(forms::WindowHandle w, bool endsOnPress = false);
    void DropClaim();
    bool RunMainMenuPath();
    // qt_surface.cpp: the picture as a Wayland surface, where the session's picture is one.
    // Each Surface call answers false for a window that is not the surface's, which then goes
    // on as an X window.
    void ConnectPictureSurface();
    void ReceiveSurfaceEvents();
    void DeliverSurfaceMouse(const SurfaceMouse& m);
    WlPicture* SurfaceOf(forms::WindowHandle w) const;
    void MakeSurfaceFor(FormWidget& form);
    void DropSurfaceOf(forms::WindowHandle w);
    bool ShowSurface(forms::WindowHandle w, bool show);
    bool MoveSurface(forms::WindowHandle w, int x, int y);
    bool ShapeSurface(forms::WindowHandle w, const forms::ShapeRects& shape);
    bool DrawOnSurface(forms::WindowHandle w, Picture* picture, int x, int y);
    void ForgetOnSurface(Picture* picture);
    bool SurfaceRect(WlPicture& surface, forms::Rect& r) const;
    bool SurfaceCursor(forms::Point& p) const;
    void PlaceOnDesktop(WlPicture& surface);
    // The picture's surface leaves the open menu's and boxes' rectangles in sight and to the
    // mouse; with none open it takes its whole outline back. False where no surface shows the
    // picture.
    bool SurfaceMakesRoom();

    std::string programPath_;
    forms::DriverEvents* events_ = nullptr;
    // The session the program runs in, and what its picture is made of there.
    Session session_ = Session::X11;
    PictureKind pictureKind_ = PictureKind::X11Window;
    // The X11 cache, whose connection the program's own windows ask about frames and the root
    // (XWayland's, in a Wayland session); null without X.
    std::unique_ptr<X11Desktop> x11_;
    X11Desktop* desktop_ = nullptr;
    // The compositor's own source, in a Wayland session that has one.
    std::unique_ptr<DesktopSource> sessionSource_;
    // The desktop the tick reads: the compositor's source where there is one, else the X11
    // cache; null without either.
    DesktopSource* source_ = nullptr;
    QSocketNotifier* desktopEvents_ = nullptr;
    // The X11 cache's events while a compositor's source answers the tick: read as they come,
    // or they would pile up unread on its connection.
    std::unique_ptr<QSocketNotifier> x11Events_;
    std::unique_ptr<NativeEvents> nativeEvents_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<SignalPipe> signals_;

    std::map<forms::WindowHandle, FormWidget*> forms_;  // in creation order of their ids
    std::vector<FormWidget*> formOrder_;
    std::map<forms::WindowHandle, QWidget*> controls_;
    std::map<forms::TimerHandle, std::unique_ptr<DriverTimer>> timers_;
    forms::TimerHandle nextTimer_ = 1;
    forms::TimerHandle inTick_ = 0;  // the timer whose tick is being delivered

    forms::WindowHandle capture_ = 0;
    ForegroundClaim claim_;
    // The boxes open now, innermost last.
    std::vector<QWidget*> boxes_;
    QMenu* openMenu_ = nullptr;
    // The desktop's count of foreground changes when the open menu opened.
    std::uint64_t menuForegroundChanges_ = 0;
    // What the next popup menu does instead of showing: records its entries, or answers with
    // the choice given if that entry has the caption given.
    enum class MenuPlan { Show, Learn, Choose };
    MenuPlan menuPlan_ = MenuPlan::Show;
    std::vector<forms::MenuEntry> learnedEntries_;
    std::size_t plannedChoice_ = 0;
    std::string plannedCaption_;
    bool quitting_ = false;
    bool boxFixPending_ = false;
    std::unique_ptr<X11Pictures> pictures_;
    std::unique_ptr<X11Windows> windows_;
    // The program's own connection to the compositor and the picture's surface on it
    // (qt_surface.cpp); null where the picture is an X window.
    std::unique_ptr<PictureSurface, PictureSurfaceDeleter> surface_;
};

}  // namespace zorbelin::qt
