#pragma once
// State and helpers shared by the Win32 driver's files; nothing outside the driver sees this.
//
// Every text the user sees goes through the wide-character functions (the program's texts are
// UTF-8), so it shows right whatever the system's code page; file paths and the settings file
// are the system's own bytes and go through the ANSI functions unchanged (win32_files.cpp).

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "win32_driver.h"

namespace zorbelin::win32 {

inline HWND H(forms::WindowHandle w) { return reinterpret_cast<HWND>(w); }
inline forms::WindowHandle W(HWND h) { return reinterpret_cast<forms::WindowHandle>(h); }

std::wstring Widen(const std::string& s);   // UTF-8 to UTF-16
std::string Narrow(const std::wstring& w);  // UTF-16 to UTF-8

// What the driver keeps for each of the program's top-level windows (GWLP_USERDATA).
struct Form {
    Win32Driver::Impl* impl = nullptr;
    HWND hwnd = nullptr;
    forms::WindowStyle style = forms::WindowStyle::Framed;
    bool hasControls = false;
    int buttons = 0;
    HWND focus = nullptr;  // the control to give the focus back to on activation
    std::vector<HFONT> fonts;
    // Where the program last put the window, whether it made it topmost, and how often it has
    // been put back since.
    POINT wanted{0, 0};
    bool topmost = false;
    int reasserts = 0;
};

// A picture: a 32-bit top-down DIB section, whose memory holds the only copy of the pixels.
struct Bitmap {
    HBITMAP dib = nullptr;
    const std::uint32_t* bits = nullptr;  // 0x00RRGGBB per pixel, rows top to bottom
    int width = 0;
    int height = 0;
};

inline Bitmap* BitmapOf(forms::BitmapHandle b) { return reinterpret_cast<Bitmap*>(b); }

struct Win32Driver::Impl {
    HINSTANCE instance = nullptr;
    ATOM borderlessAtom = 0;
    ATOM framedAtom = 0;
    ATOM timerAtom = 0;
    HWND timerSink = nullptr;
    UINT_PTR nextTimer = 1;
    HDC memoryDc = nullptr;
    forms::DriverEvents* events = nullptr;
    // The paint in progress, so that drawing during it goes into its DC.
    HWND paintWindow = nullptr;
    HDC paintDc = nullptr;
    // True while the program itself moves a window.
    bool ownMove = false;
    // Under Wine a window's shape goes to the X server in one request (win32_shape.cpp).
    bool underWine = false;

    // The driver's record of one of the program's own top-level windows, or null for any other
    // window (another program's, a control, a message box): the one lookup every part uses.
    Form* FormOf(HWND hwnd) const;

    // Window classes and procedures (win32_window.cpp), the timers' window (win32_time.cpp).
    void RegisterFormClasses(HICON icon, HICON smallIcon);
    void UnregisterFormClasses();
    void CreateTimerSink();
    void DestroyTimerSink();
    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Handlers of the class library must not throw through the window system's frames.
    LRESULT OnFormMessage(Form& form, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    // Mouse messages (win32_input.cpp); false for any other message.
    bool OnMouseMessage(Form& form, UINT msg, WPARAM wp, LPARAM lp) noexcept;

    // Keyboard navigation of a framed window with controls (win32_init.cpp).
    bool DialogMessage(MSG& msg) const;

    // Placement (win32_place.cpp).
    static bool IsTopmost(HWND hwnd);
    static bool Misplaced(const Form& form);
    static void ForceTopmost(HWND hwnd);
    void Reassert(Form& form);
    void OnPlaceChanged(Form& form);
};

// The id every label has; buttons have others.
constexpr int kStaticId = 0xFFFF;

// Posted to a borderless window that something other than the program has moved.
constexpr UINT kReassertPlace = WM_APP + 1;

// One region of the shape's rectangles (win32_shape.cpp); null when the system refused one.
HRGN BuildShapeRegion(const forms::ShapeRects& rects);

// The font a FontDesc asks for; the caller deletes it.
HFONT MakeFont(const forms::FontDesc& desc);

}  // namespace zorbelin::win32
