#pragma once
// The simulated desktop's call log: one plain record per driver call the program makes and per
// event delivered to it, so that a test compares what happened against what should have.

#include <cstdint>
#include <string>

#include "zorbelin/forms/driver.h"

namespace zorbelin::sim {

// Every operation the log knows, driver calls first, then the events. One list makes both the
// enumeration and the names.
#define ZORBELIN_SIM_CALLS(X) \
    X(SetEvents)              \
    X(ProgramTitle)           \
    X(ScreenDpi)              \
    X(VirtualScreen)          \
    X(RunMessageLoop)         \
    X(QuitMessageLoop)        \
    X(RunModalLoop)           \
    X(ShowMessageBox)         \
    X(CreateForm)             \
    X(DestroyForm)            \
    X(ShowForm)               \
    X(EnableForm)             \
    X(MoveForm)               \
    X(MakeTopmost)            \
    X(SetFormShape)           \
    X(ActiveForm)             \
    X(ActivateForm)           \
    X(WindowRect)             \
    X(ForegroundWindow)       \
    X(BottomWindow)           \
    X(DesktopWindow)          \
    X(BringToForeground)      \
    X(SetCapture)             \
    X(ReleaseCapture)         \
    X(Capture)                \
    X(CursorPos)              \
    X(CreateBitmap)           \
    X(DestroyBitmap)          \
    X(BitmapPixel)            \
    X(DrawBitmap)             \
    X(CreateLabel)            \
    X(CreateButton)           \
    X(SetFocus)               \
    X(TrackPopupMenu)         \
    X(CreateTimer)            \
    X(KillTimer)              \
    X(QuietTicks)             \
    X(CurrentDirectory)       \
    X(CanOpenShared)          \
    X(ReadExclusive)          \
    X(ProfileInt)             \
    X(ProfileString)          \
    X(ProfileRefusal)
#define ZORBELIN_SIM_EVENTS(X) \
    X(OnPaint)                 \
    X(OnActivated)             \
    X(OnMouseDown)             \
    X(OnMouseUp)               \
    X(OnMouseMove)             \
    X(OnCaptureLost)           \
    X(OnCloseRequested)        \
    X(OnSkippedTicks)          \
    X(OnTimer)                 \
    X(OnClicked)

// Which fields of a record mean what, per operation:
//   MoveForm          w; a, b = x, y; ret = success
//   MakeTopmost       w; ret = success
//   SetFormShape      w; a = rectangles; ret = success
//   WindowRect        w; a..d = left, top, right, bottom given back; ret = success
//   ForegroundWindow, DesktopWindow, ActiveForm, Capture   ret = handle
//   BottomWindow      w = asked about; ret = answer
//   BringToForeground, ActivateForm, SetCapture   w; ret = success (1) or refusal (0)
//   CursorPos         a, b = the point
//   CreateForm        ret = new handle; a = style (0 borderless, 1 framed); b = owner
//   ShowForm, EnableForm   w; a = show / enable
//   CreateBitmap      a, b = width, height; ret = bitmap.  DestroyBitmap  a = bitmap
//   BitmapPixel       a = bitmap; b, c = x, y; ret = the pixel read
//   DrawBitmap        w; a, b = x, y; c = bitmap
//   CreateLabel, CreateButton   w = parent; a, b = x, y; ret = control
//   SetFocus          w = control
//   TrackPopupMenu    w = owner; a, b = x, y; c = entries; ret = chosen index or -1
//   ShowMessageBox    a = icon; ret = the box's window
//   RunModalLoop      w = box
//   CreateTimer       a = interval; ret = timer.  KillTimer  w = timer
//   QuietTicks        w = timer; ret = the ticks called quiet (only while timers sleep)
//   OnSkippedTicks    w = timer; ret = the ticks slept through; a = the clock in ms
//   CanOpenShared, ReadExclusive, ProfileInt, ProfileString, ProfileRefusal
//                     a = FileRequests() entry; ret = result (1/0, FileReadResult, the
//                     number, the text's length, or 1 for a refusal)
//   OnMouseDown, OnMouseUp   w; a, b = client x, y; c = button; flags = shift
//   OnMouseMove       w; a, b = client x, y; flags = shift
//   OnTimer           w = timer; a = the clock in ms (low 31 bits)
//   OnPaint, OnActivated, OnCaptureLost, OnCloseRequested, OnClicked   w
enum class SimOp : std::uint8_t {
#define ZORBELIN_SIM_ENUM(name) name,
    ZORBELIN_SIM_CALLS(ZORBELIN_SIM_ENUM) ZORBELIN_SIM_EVENTS(ZORBELIN_SIM_ENUM)
#undef ZORBELIN_SIM_ENUM
};
const char* SimOpName(SimOp op);
bool IsEvent(SimOp op);

struct SimCall {
    SimOp op{};
    forms::WindowHandle w = 0;
    int a = 0, b = 0, c = 0, d = 0;
    unsigned flags = 0;
    std::int64_t ret = 0;
    std::int64_t at = 0;  // the virtual clock when it happened, in ms
};

// "MoveForm w=0x10002 a=..."
std::string Describe(const SimCall& c);

}  // namespace zorbelin::sim
