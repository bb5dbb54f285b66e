#pragma once
// A small class library in the manner of a classic RAD form library: an application object,
// forms with events, a timer, popup menus, labels, buttons, bitmaps and message boxes. It knows
// no window system; everything platform-specific goes through a Driver.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zorbelin/core/image.h"
#include "zorbelin/forms/driver.h"
#include "zorbelin/forms/files.h"
#include "zorbelin/forms/region.h"

namespace zorbelin::forms {

// Chooses the window system and the file layer for everything that follows and makes a fresh
// Application.
void UseDriver(Driver& driver, FileSystem& files);
Driver& CurrentDriver();
FileSystem& CurrentFiles();
// Ends the application object while its driver is still there: windows and timers go.
void EndApplication();

// --- Errors raised by the library; any that escapes an event handler goes to the error box ---
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EInOutError : public Exception {
  public:
    using Exception::Exception;
};
class EInvalidGraphic : public Exception {
  public:
    using Exception::Exception;
};
class EReadError : public Exception {
  public:
    using Exception::Exception;
};
class EFOpenError : public Exception {
  public:
    using Exception::Exception;
};
// A picture larger than the memory left for pictures, or one the system had no memory for.
class EOutOfMemory : public Exception {
  public:
    using Exception::Exception;
};

// --- Basic types ---
class TObject {
  public:
    virtual ~TObject() = default;
};

using TMouseButton = MouseButton;
inline constexpr TMouseButton mbLeft = MouseButton::Left;
inline constexpr TMouseButton mbRight = MouseButton::Right;
inline constexpr TMouseButton mbMiddle = MouseButton::Middle;
using TShiftState = unsigned;
using TColor = std::uint32_t;  // 0x00RRGGBB

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderStyle { bsNone, bsSizeable };
enum TFontCharset { DEFAULT_CHARSET = 1, SHIFTJIS_CHARSET = 128, GB2312_CHARSET = 134 };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
inline constexpr TColor clWindowText = 0x000000;
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

struct TFont {
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int Height = -11;
    std::string Name = "MS Sans Serif";
    unsigned Style = 0;
};

// Sizes are designed at a form's PixelsPerInch and follow the screen's: scale = screen / design.
int ScaleDesign(int value, double scale);
// What a driver is asked for: the face, the scaled height, the styles and the script.
FontDesc ToFontDesc(const TFont& font, double scale);

// --- Files and paths, through the file layer ---
// The process's current directory.
std::string GetCurrentDir();
// Joins as plain text with '\' between: a folder that already ends in one gives two, which the
// platform's file functions read as one.
std::string JoinPath(const std::string& Folder, const std::string& Name);
// True when the file opens for reading while others may read and write it (then closed again).
bool FileCanOpenShared(const std::string& Path);
// Why the settings file at Path will not be read, as the start-up says it; "" when it will.
std::string SettingsFileRefusal(const std::string& Path);

// --- The screen ---
class TScreen {
  public:
    // The top-left corner of the bounding box of all monitors.
    int DesktopLeft() const;
    int DesktopTop() const;
};
extern TScreen* Screen;

// A component belongs to its owner, which frees it.
class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return owner_; }

  private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
};

// --- Bitmaps ---
class TBitmap : public TObject {
  public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Reads a BMP file, opened for reading without sharing. Raises EFOpenError, EReadError,
    // EInvalidGraphic or EOutOfMemory; the bitmap keeps its old picture unless the whole load
    // succeeded.
    void LoadFromFile(const std::string& FileName);
    // The largest picture file LoadFromFile reads.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return handle_ == 0; }
    // The pixel read of the bitmap's drawing surface: 0xFFFFFFFF outside the picture.
    TColor Pixel(int X, int Y) const;
    BitmapHandle Handle() const { return handle_; }
    // The pixels all bitmaps hold together; LoadFromFile refuses a picture that would take
    // this past core::kPictureBudgetPixels.
    static std::size_t PixelsHeld() { return pixelsHeld_; }

  private:
    static std::size_t pixelsHeld_;
    // The pixels live once, in the window system's bitmap.
    int width_ = 0, height_ = 0;
    BitmapHandle handle_ = 0;
};

class TForm;

// Drawing onto a window, straight to the screen.
class TCanvas {
  public:
    explicit TCanvas(TForm& form) : form_(form) {}
    // Draws the bitmap at its own size; a null or empty bitmap draws nothing.
    void Draw(int X, int Y, const TBitmap* Graphic);

  private:
    TForm& form_;
};

// --- Timer ---
class TTimer : public TComponent {
  public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    void SetOnTimer(TNotifyEvent handler);
    TimerHandle Handle() const { return handle_; }
    void Fire();

    // What the program knows of its coming ticks: how many after the one just run would change
    // nothing while nothing else happens, and what they would have done when they are slept
    // through. Without it every tick is delivered.
    using QuietTicksEvent = std::function<std::int64_t()>;
    using SkippedTicksEvent = std::function<void(std::int64_t)>;
    void SetQuiet(QuietTicksEvent quietTicks, SkippedTicksEvent skipped);
    // Called by the application: after a tick, whether it left every window where it was; after
    // anything else that happened, Wake; before the tick a driver woke for, the ticks it skipped.
    void Settle(bool movedNothing);
    void Wake();
    void Skipped(std::int64_t n);

  private:
    void Update();
    unsigned interval_ = 1000;
    bool enabled_ = true;
    TNotifyEvent onTimer_;
    TimerHandle handle_ = 0;
    QuietTicksEvent quietTicks_;
    SkippedTicksEvent skipped_;
    bool asleep_ = false;  // the driver was told it may skip ticks
};

// --- Menus ---
class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
    std::string Caption;
    TNotifyEvent OnClick;
    void Click() {
        if (OnClick) OnClick(this);
    }
};

class TPopupMenu : public TComponent {
  public:
    explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}
    std::vector<TMenuItem*> Items;
    // Opens the menu with its top-left corner at the screen point; runs until it closes.
    void Popup(int X, int Y);
};

// --- Controls of a framed form ---
class TControl : public TComponent {
  public:
    // A control made by a form sits on that form.
    explicit TControl(TComponent* AOwner);
    TForm* Parent = nullptr;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Caption;
    TFont Font;
    bool ParentFont = true;
    WindowHandle Handle() const { return handle_; }
    virtual void CreateHandle(double scale) = 0;
    virtual bool CanFocus() const { return false; }
    int TabOrder = -1;

  protected:
    WindowHandle handle_ = 0;
    FontDesc ScaledFont(double scale) const;
};

class TLabel : public TControl {
  public:
    explicit TLabel(TComponent* AOwner) : TControl(AOwner) {}
    void CreateHandle(double scale) override;
};

class TButton : public TControl {
  public:
    explicit TButton(TComponent* AOwner) : TControl(AOwner) {}
    TNotifyEvent OnClick;
    void CreateHandle(double scale) override;
    bool CanFocus() const override { return true; }
    void Click() {
        if (OnClick) OnClick(this);
    }
};

// --- Forms ---
class TForm : public TComponent {
  public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Design settings; the native window is made from them by CreateHandle.
    TBorderStyle BorderStyle = bsSizeable;
    std::string Caption;
    TFont Font;
    int PixelsPerInch = 96;
    TPopupMenu* PopupMenu = nullptr;
    std::vector<TControl*> Controls;  // in creation order

    // Design geometry (at PixelsPerInch). Either outer size or client size may be given;
    // for a borderless form they are the same.
    int DesignLeft = 0, DesignTop = 0, DesignWidth = 0, DesignHeight = 0;

    TNotifyEvent OnShow, OnActivate, OnPaint;
    TCloseEvent OnClose;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    void CreateHandle();
    WindowHandle Handle() const { return handle_; }
    TCanvas* Canvas() { return &canvas_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Each setter is one move: nothing when unchanged, else at once without activating or
    // changing the stacking order; the recorded place is then read back from the window system.
    void SetLeft(int value);
    void SetTop(int value);
    // Reads the window's place and size back from the window system.
    void UpdatePlace();

    // Cuts the window to the region's pixels (window coordinates). On success the form keeps
    // the region as its shape for as long as it lives; false when the window system refused.
    bool SetShape(const Region& shape);
    const Region* Shape() const { return hasShape_ ? &shape_ : nullptr; }

    bool Visible() const { return visible_; }
    void Show();
    void Hide();
    void Close();
    int ShowModal();
    int ModalResult = mrNone;
    void SetModalResult(int result);

    // Called by the application with the driver's events.
    void DoPaint();
    void DoActivate();
    void DoMouseDown(TMouseButton b, TShiftState s, int x, int y);
    void DoMouseUp(TMouseButton b, TShiftState s, int x, int y);
    void DoMouseMove(TShiftState s, int x, int y);
    void DoCaptureLost();
    TButton* FindButton(WindowHandle h) const;

  private:
    void MoveTo(int left, int top);
    WindowHandle handle_ = 0;
    Region shape_;
    bool hasShape_ = false;
    TCanvas canvas_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = false;
    bool shown_ = false;
    bool modal_ = false;
    bool modalDone_ = false;
    bool leftDown_ = false;
};

// --- The application object ---
class TApplication : public TComponent, private DriverEvents {
  public:
    explicit TApplication(Driver& driver);
    ~TApplication() override;

    std::string Title;  // the program file's name
    TForm* MainForm = nullptr;
    bool Terminated() const { return terminated_; }

    void Initialize();
    template <typename T>
    void CreateForm(T*& Reference) {
        T* form = new T(this);
        Reference = form;
        AddForm(form);
    }
    // Shows the main form, then handles messages until Terminate.
    void Run();
    void Terminate();
    // The error box: the message, the title as caption, a stop icon and OK.
    void ShowException(const std::exception& e);
    void MessageBox(const std::string& Text, const std::string& Caption, BoxIcon icon);

    // Bookkeeping used by the library's components.
    Driver& driver() { return driver_; }
    void AddTimer(TTimer* t);
    void RemoveTimer(TTimer* t);
    void RemoveForm(TForm* f);
    TForm* LastActive() const { return lastActive_; }
    void SetLastActive(TForm* f) { lastActive_ = f; }
    const std::vector<TForm*>& Forms() const { return forms_; }
    TForm* FindForm(WindowHandle w) const;
    // A window of the program was moved: a tick that moved one is not known to repeat itself.
    void NoteMove() { ++moves_; }
    // Ends the program's run: timers stop, windows go; nothing is handled afterwards.
    void Finish();

  private:
    void AddForm(TForm* form);
    template <typename Fn>
    void Guard(Fn&& fn);

    void Paint(WindowHandle w) override;
    void Activated(WindowHandle w) override;
    void MouseDown(WindowHandle w, MouseButton b, unsigned shift, int x, int y) override;
    void MouseUp(WindowHandle w, MouseButton b, unsigned shift, int x, int y) override;
    void MouseMove(WindowHandle w, unsigned shift, int x, int y) override;
    void CaptureLost(WindowHandle w) override;
    void CloseRequested(WindowHandle w) override;
    void Timer(TimerHandle t) override;
    void SkippedTicks(TimerHandle t, std::int64_t n) override;
    void Clicked(WindowHandle control) override;
    TTimer* FindTimer(TimerHandle t) const;
    // Whatever the user did may change what the next tick does: no timer sleeps through it.
    void WakeTimers();

    Driver& driver_;
    std::vector<TForm*> forms_;
    std::vector<TTimer*> timers_;
    TForm* lastActive_ = nullptr;
    std::uint64_t moves_ = 0;
    bool terminated_ = false;
    bool finished_ = false;
};

extern TApplication* Application;

// The simple message box: the text, the application's title as caption, and OK.
void ShowMessage(const std::string& Msg);

}  // namespace zorbelin::forms
