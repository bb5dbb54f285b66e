/*
 * Makes the window system available to the class library through one object, whose overrides cover
 * windows, shapes, mouse, pictures, controls, menus and timers. The state sits in an Impl that the
 * constructor allocates, so no Win32 header is needed here and the module handle comes in as a
 * plain pointer. RunMessageLoop hands messages to the window procedures, which reach the same
 * state through Impl, until QuitMessageLoop ends it; RunModalLoop can pump in its place while a
 * box is up.
 */
#pragma once
// The class library's driver for the real Win32 window system.

#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/forms/driver.h"

namespace zorbelin::win32 {

class Win32Driver final : public forms::Driver {
  public:
    // instance: the program's module handle (HINSTANCE), which holds icon resource 1.
    explicit Win32Driver(void* instance);
    ~Win32Driver() override;
    // A copy would hold the same impl_, and the second destructor would delete it again.
    Win32Driver(const Win32Driver&) = delete;
    Win32Driver& operator=(const Win32Driver&) = delete;

    // Keeps only the pointer, so the receiver must live as long as the driver may report to it.
    void SetEvents(forms::DriverEvents* events) override;

    // Application and its loops (win32_init.cpp)
    std::string ProgramTitle() override;
    int ScreenDpi() override;
    // The edges of all monitors taken together, so left and top can be negative.
    forms::Rect VirtualScreen() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    // done is a reference because the loop looks at it again before each message, so a handler run
    // by the loop can end it.
    void RunModalLoop(forms::WindowHandle box, const bool& done) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        forms::BoxIcon icon) override;

    // The program's windows (win32_window.cpp) and their places (win32_place.cpp)
    forms::WindowHandle CreateForm(const forms::WindowDesc& desc) override;
    void DestroyForm(forms::WindowHandle w) override;
    void ShowForm(forms::WindowHandle w, bool show) override;
    void EnableForm(forms::WindowHandle w, bool enable) override;
    bool MoveForm(forms::WindowHandle w, int x, int y) override;
    bool MakeTopmost(forms::WindowHandle w) override;
    forms::WindowHandle ActiveForm() override;
    void ActivateForm(forms::WindowHandle w) override;

    // Shapes (win32_shape.cpp)
    bool SetFormShape(forms::WindowHandle w, const forms::ShapeRects& shape) override;

    // The desktop (win32_place.cpp)
    bool WindowRect(forms::WindowHandle w, forms::Rect& r) override;
    forms::WindowHandle ForegroundWindow() override;
    forms::WindowHandle BottomWindow(forms::WindowHandle sibling) override;
    forms::WindowHandle DesktopWindow() override;
    bool BringToForeground(forms::WindowHandle w) override;

    // Mouse (win32_input.cpp)
    void SetCapture(forms::WindowHandle w) override;
    void ReleaseCapture() override;
    forms::WindowHandle Capture() override;
    bool CursorPos(forms::Point& p) override;

    // Pictures (win32_picture.cpp)
    forms::BitmapHandle CreateBitmap(core::Image&& image) override;
    void DestroyBitmap(forms::BitmapHandle b) override;
    std::uint32_t BitmapPixel(forms::BitmapHandle b, int x, int y) override;
    void DrawBitmap(forms::WindowHandle w, forms::BitmapHandle b, int x, int y) override;

    // Controls and fonts (win32_controls.cpp)
    forms::WindowHandle CreateLabel(forms::WindowHandle parent, const std::string& text, int x,
                                    int y, const forms::FontDesc& font,
                                    forms::Rect& bounds) override;
    forms::WindowHandle CreateButton(forms::WindowHandle parent, const std::string& text, int x,
                                     int y, int width, int height,
                                     const forms::FontDesc& font) override;
    void SetFocus(forms::WindowHandle control) override;

    // Popup menu (win32_menu.cpp)
    int TrackPopupMenu(forms::WindowHandle owner, const std::vector<forms::MenuEntry>& entries,
                       int x, int y) override;

    // Timers (win32_time.cpp)
    forms::TimerHandle CreateTimer(unsigned intervalMs) override;
    void KillTimer(forms::TimerHandle t) override;

    struct Impl;  // the window procedures reach the state through it

  private:
    // Owned: made in the constructor, deleted as the destructor's last step.
    Impl* impl_;
};

}  // namespace zorbelin::win32
