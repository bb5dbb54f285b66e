#pragma once
// The class library's driver on Qt 6 Widgets, for X11: the program's windows, boxes, menu,
// timers and fonts through Qt; the questions about other applications' windows through xcb and
// EWMH, answered from a cache that X events keep current (x11_desktop.h).
//
// The QApplication must exist before the driver and outlive it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zorbelin/forms/driver.h"

class QImage;
class QMenu;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace zorbelin::qt {

class X11Desktop;
class X11Pictures;
class X11Windows;
struct Picture;
class FormWidget;
class NativeEvents;
class Tray;
class SignalPipe;

class QtDriver final : public forms::Driver {
  public:
    // programPath: argv[0], whose file name is the program's title.
    explicit QtDriver(const std::string& programPath);
    ~QtDriver() override;
    QtDriver(const QtDriver&) = delete;
    QtDriver& operator=(const QtDriver&) = delete;

    void SetEvents(forms::DriverEvents* events) override;

    std::string ProgramTitle() override;
    int ScreenDpi() override;
    forms::Rect VirtualScreen() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void RunModalLoop(forms::WindowHandle box, const bool& done) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        forms::BoxIcon icon) override;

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
    forms::WindowHandle ForegroundWindow() override;
    forms::WindowHandle BottomWindow(forms::WindowHandle sibling) override;
    forms::WindowHandle DesktopWindow() override;
    bool BringToForeground(forms::WindowHandle w) override;

    void SetCapture(forms::WindowHandle w) override;
    void ReleaseCapture() override;
    forms::WindowHandle Capture() override;
    bool CursorPos(forms::Point& p) override;

    forms::BitmapHandle CreateBitmap(core::Image&& image) override;
    void DestroyBitmap(forms::BitmapHandle b) override;
    std::uint32_t BitmapPixel(forms::BitmapHandle b, int x, int y) override;
    void DrawBitmap(forms::WindowHandle w, forms::BitmapHandle b, int x, int y) override;

    forms::WindowHandle CreateLabel(forms::WindowHandle parent, const std::string& text, int x,
                                    int y, const forms::FontDesc& font,
                                    forms::Rect& bounds) override;
    forms::WindowHandle CreateButton(forms::WindowHandle parent, const std::string& text, int x,
                                     int y, int width, int height,
                                     const forms::FontDesc& font) override;
    void SetFocus(forms::WindowHandle control) override;

    int TrackPopupMenu(forms::WindowHandle owner, const std::vector<forms::MenuEntry>& entries,
                       int x, int y) override;

    forms::TimerHandle CreateTimer(unsigned intervalMs) override;
    void KillTimer(forms::TimerHandle t) override;

    // --- Beyond the class library's seam ---
    // SIGINT, SIGTERM and SIGHUP end the program as Exit does, from the message loop.
    void HandleTerminationSignals();
    // A tray icon with the program's icon that opens the main window's menu, where the desktop
    // has a tray.
    void ShowTrayIcon();

    // Used by the driver's widgets.
    forms::DriverEvents* Events() const { return events_; }
    void OnPress(forms::WindowHandle w);
    void OnNativeEvent(const void* xcbEvent);
    void RequestEnd();
    void OpenMainMenuAtPointer();
    // The pictures' copies on the server and the own windows' X requests; null without X.
    X11Pictures* Pictures();
    X11Windows* Windows();
    // The picture's pixels in the program, read back from the server on first use.
    const QImage& PixelsOf(Picture& picture);

  private:
    FormWidget* FormOf(forms::WindowHandle w) const;
    QWidget* ControlOf(forms::WindowHandle c) const;
    FormWidget* MainForm() const;
    void ClaimForeground(forms::WindowHandle w, bool endsOnPress = false);
    void DropClaim();
    void KeepPictureBelow(QWidget* box);
    void PopBox(QWidget* box);
    void ScheduleKeepPictureBelow();
    bool OwnWindow(forms::WindowHandle w) const;

    std::string programPath_;
    forms::DriverEvents* events_ = nullptr;
    std::unique_ptr<X11Desktop> desktop_;
    QSocketNotifier* desktopEvents_ = nullptr;
    std::unique_ptr<NativeEvents> nativeEvents_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<SignalPipe> signals_;

    std::map<forms::WindowHandle, FormWidget*> forms_;  // in creation order of their ids
    std::vector<FormWidget*> formOrder_;
    std::map<forms::WindowHandle, QWidget*> controls_;
    std::map<forms::TimerHandle, QTimer*> timers_;
    forms::TimerHandle nextTimer_ = 1;

    forms::WindowHandle capture_ = 0;
    // A window of the program that counts as the foreground although the window manager does not
    // name it (the picture never takes the focus): while it holds a press, while its menu is open,
    // and after it was shown until the user activates another window.
    forms::WindowHandle claim_ = 0;
    std::uint64_t claimActiveChanges_ = 0;
    // The claim of a newly shown picture also ends with the user's next press anywhere.
    bool claimEndsOnPress_ = false;
    std::uint64_t claimPresses_ = 0;
    // The boxes open now, innermost last.
    std::vector<QWidget*> boxes_;
    QMenu* openMenu_ = nullptr;
    bool quitting_ = false;
    bool boxFixPending_ = false;
    std::unique_ptr<X11Pictures> pictures_;
    std::unique_ptr<X11Windows> windows_;
};

}  // namespace zorbelin::qt
