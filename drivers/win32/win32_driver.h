#pragma once
// The class library's driver for the real Win32 window system.
//
// Include <windows.h> before this header if at all: its MessageBox macro would rename the
// driver's method, so it is undone here.

#ifdef MessageBox
#undef MessageBox
#endif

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
    Win32Driver(const Win32Driver&) = delete;
    Win32Driver& operator=(const Win32Driver&) = delete;

    void SetEvents(forms::DriverEvents* events) override;

    std::string ProgramTitle() override;
    int ScreenDpi() override;
    forms::Rect VirtualScreen() override;
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void RunModalLoop(forms::WindowHandle box, const bool& done) override;
    void MessageBox(const std::string& text, const std::string& caption,
                    forms::BoxIcon icon) override;

    forms::WindowHandle CreateForm(const forms::WindowDesc& desc) override;
    void DestroyForm(forms::WindowHandle w) override;
    void ShowForm(forms::WindowHandle w, bool show) override;
    void EnableForm(forms::WindowHandle w, bool enable) override;
    bool SetWindowPos(forms::WindowHandle w, forms::ZOrder z, int x, int y, int cx, int cy,
                      unsigned flags) override;
    bool GetWindowRect(forms::WindowHandle w, forms::Rect& r) override;
    forms::WindowHandle GetForegroundWindow() override;
    forms::WindowHandle GetLastSibling(forms::WindowHandle w) override;
    forms::WindowHandle GetDesktopWindow() override;
    bool SetForegroundWindow(forms::WindowHandle w) override;
    forms::WindowHandle GetActiveWindow() override;
    void SetActiveWindow(forms::WindowHandle w) override;
    void SetCapture(forms::WindowHandle w) override;
    void ReleaseCapture() override;
    forms::WindowHandle GetCapture() override;
    bool GetCursorPos(forms::Point& p) override;
    void Invalidate(forms::WindowHandle w) override;

    forms::RegionHandle CreateRectRgn(int left, int top, int right, int bottom) override;
    int CombineRgnOr(forms::RegionHandle dest, forms::RegionHandle a,
                     forms::RegionHandle b) override;
    bool DeleteRgn(forms::RegionHandle r) override;
    bool SetWindowRgn(forms::WindowHandle w, forms::RegionHandle r, bool redraw) override;

    forms::BitmapHandle CreateBitmap(const core::Image& image) override;
    void DestroyBitmap(forms::BitmapHandle b) override;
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

    std::string CurrentDirectory() override;
    bool FileCanOpen(const std::string& path) override;
    forms::FileReadResult ReadFileExclusive(const std::string& path,
                                            std::vector<std::uint8_t>& bytes) override;
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override;
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override;

    struct Impl;  // the window procedures reach the state through it

  private:
    Impl* impl_;
};

}  // namespace zorbelin::win32
