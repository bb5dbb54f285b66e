/*
 * Images passed to CreateBitmap move into a map under a fresh handle, where BitmapPixel reads them
 * until DestroyBitmap erases the entry. The map, the handle counter and the failure switch are
 * public, so a test can inspect or set them directly, and PixelsKept totals what is still stored.
 * The window, input and timer calls return fixed values and record nothing.
 */
#pragma once
// A driver that only keeps bitmaps, for tests and benchmarks of the class library's pictures:
// every other call does nothing.

#include <map>
#include <new>
#include <string>
#include <vector>

#include "zorbelin/core/image.h"
#include "zorbelin/forms/driver.h"

namespace zorbelin::testref {

using namespace zorbelin::forms;

// CreateBitmap throws std::bad_alloc once when failNext is set, as a driver out of memory would.
class PictureDriver final : public Driver {
  public:
    void SetEvents(DriverEvents*) override {}
    std::string ProgramTitle() override { return "test"; }
    int ScreenDpi() override { return 96; }
    Rect VirtualScreen() override { return Rect{0, 0, 1024, 768}; }
    void RunMessageLoop() override {}
    void QuitMessageLoop() override {}
    // Returns at once without reading the flag, so a caller never blocks here.
    void RunModalLoop(WindowHandle, const bool&) override {}
    void ShowMessageBox(const std::string&, const std::string&, BoxIcon) override {}
    WindowHandle CreateForm(const WindowDesc&) override { return 0; }
    void DestroyForm(WindowHandle) override {}
    void ShowForm(WindowHandle, bool) override {}
    void EnableForm(WindowHandle, bool) override {}
    bool MoveForm(WindowHandle, int, int) override { return true; }
    bool MakeTopmost(WindowHandle) override { return true; }
    bool SetFormShape(WindowHandle, const ShapeRects&) override { return true; }
    WindowHandle ActiveForm() override { return 0; }
    void ActivateForm(WindowHandle) override {}
    // The Rect keeps whatever the caller put in it; only the false result says so.
    bool WindowRect(WindowHandle, Rect&) override { return false; }
    WindowHandle ForegroundWindow() override { return 0; }
    WindowHandle BottomWindow(WindowHandle) override { return 0; }
    WindowHandle DesktopWindow() override { return 0; }
    bool BringToForeground(WindowHandle) override { return false; }
    void SetCapture(WindowHandle) override {}
    void ReleaseCapture() override {}
    WindowHandle Capture() override { return 0; }
    bool CursorPos(Point&) override { return false; }
    BitmapHandle CreateBitmap(core::Image&& image) override {
        if (failNext) {
            // Cleared before the throw, so the next call succeeds. The failed call uses up no
            // handle and leaves the caller's image unmoved.
            failNext = false;
            throw std::bad_alloc();
        }
        // Incrementing first makes the first handle 1, apart from the 0 that stands in for
        // windows. Handles are not reused: after creating 1 and 2 and destroying 2, the next is 3.
        bitmaps[++last] = std::move(image);
        return last;
    }
    // Erasing an unknown or already destroyed handle changes nothing.
    void DestroyBitmap(BitmapHandle b) override { bitmaps.erase(b); }
    std::uint32_t BitmapPixel(BitmapHandle b, int x, int y) override {
        // at() throws std::out_of_range for a handle not in the map, where [] would quietly insert
        // an empty image.
        return bitmaps.at(b).pixel(x, y);
    }
    void DrawBitmap(WindowHandle, BitmapHandle, int, int) override {}
    WindowHandle CreateLabel(WindowHandle, const std::string&, int, int, const FontDesc&,
                             Rect&) override {
        return 0;
    }
    WindowHandle CreateButton(WindowHandle, const std::string&, int, int, int, int,
                              const FontDesc&) override {
        return 0;
    }
    void SetFocus(WindowHandle) override {}
    int TrackPopupMenu(WindowHandle, const std::vector<MenuEntry>&, int, int) override {
        return -1;
    }
    TimerHandle CreateTimer(unsigned) override { return 0; }
    void KillTimer(TimerHandle) override {}

    // Adds up pixel elements, not bytes: stored images with 6 and 1 elements give 7, and an empty
    // map gives 0.
    std::size_t PixelsKept() const {
        std::size_t n = 0;
        for (const auto& [h, img] : bitmaps) n += img.pixels.size();
        return n;
    }
    std::map<BitmapHandle, core::Image> bitmaps;
    BitmapHandle last = 0;
    bool failNext = false;
};

}  // namespace zorbelin::testref
