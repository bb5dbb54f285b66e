// The driver calls about windows: the program's forms, and the questions about the desktop that
// the tick asks.

#include <algorithm>
#include <limits>

#include "sim_driver.h"
#include "sim_internal.h"

namespace zorbelin::sim {

using detail::Small;

WindowHandle SimDriver::CreateForm(const forms::WindowDesc& desc) {
    // The owner is logged as the program asked for it, before the next step may replace it.
    const std::size_t logIndex = Record(
        SimOp::CreateForm, 0, desc.style == forms::WindowStyle::Framed ? 1 : 0, Small(desc.owner));
    // An owner that is not a live top-level window is dropped without a fault, and the form is
    // made unowned; CreateLabel, in contrast, refuses a missing parent.
    const WindowHandle owner = FindTopLevel(desc.owner) ? desc.owner : 0;
    const WindowHandle h = NewWindow(SimKind::Program);
    WindowData& w = windows_.Last();
    w.owner = owner;
    w.style = desc.style;
    w.title = desc.caption;
    w.font = desc.font;
    w.rect = Rect{desc.left, desc.top, desc.left + desc.width, desc.top + desc.height};
    Resized(w);
    PlaceOnTop(h);  // hidden, but in the stacking order like any new window
    SetRet(logIndex, SimOp::CreateForm, static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::DestroyForm(WindowHandle h) {
    Record(SimOp::DestroyForm, h);
    // ProgramForm also gives null, without a fault, for a window already gone with its owner, so a
    // program may destroy an owner first and its owned forms afterwards.
    if (ProgramForm(h, "DestroyForm")) Destroy(h);
}

void SimDriver::ShowForm(WindowHandle h, bool show) {
    Record(SimOp::ShowForm, h, show ? 1 : 0);
    WindowData* w = ProgramForm(h, "ShowForm");
    if (!w) return;
    if (!show) {
        // Hiding a hidden form stops here, leaving the capture and the foreground as they are.
        if (!w->visible) return;
        w->visible = false;
        if (capture_ == h) capture_ = 0;
        LoseForeground(h);
        return;
    }
    // Read before the flag is set, because showing a visible form again still raises it but must
    // not paint it a second time.
    const bool wasVisible = w->visible;
    w->visible = true;
    Foreground(h);
    if (!wasVisible) EmitPaint(h);
}

void SimDriver::EnableForm(WindowHandle h, bool enable) {
    Record(SimOp::EnableForm, h, enable ? 1 : 0);
    WindowData* w = FindTopLevel(h);
    if (!w) {
        // A window that existed but is gone is ignored quietly; only a handle that was never given
        // out is a fault.
        if (!Window(h)) Fault("EnableForm of a window that was never made");
        return;
    }
    w->enabled = enable;
}

bool SimDriver::MoveForm(WindowHandle h, int x, int y) {
    const std::size_t logIndex = Record(SimOp::MoveForm, h, x, y);
    WindowData* w = FindTopLevel(h);
    if (!w) return false;
    // The window system keeps a window's rectangle within its coordinates: a place whose far
    // edge would pass the int range is held where that edge is at the range's end.
    const int width = w->rect.Width(), height = w->rect.Height();
    // The limit is subtracted from the range's end because x + width itself could overflow. With a
    // width of 200, x is held at 2147483447, which puts the right edge at 2147483647. Negative
    // places pass unchanged, and the log keeps the place asked for, not the one held.
    x = std::min(x, std::numeric_limits<int>::max() - width);
    y = std::min(y, std::numeric_limits<int>::max() - height);
    w->rect = Rect{x, y, x + width, y + height};
    Resized(*w);
    SetRet(logIndex, SimOp::MoveForm, 1);
    return true;
}

bool SimDriver::MakeTopmost(WindowHandle h) {
    const std::size_t logIndex = Record(SimOp::MakeTopmost, h);
    WindowData* w = FindTopLevel(h);
    if (!w) return false;
    w->topmost = true;
    // Unlinked first, or the window would stand in the order twice. The very front is a valid
    // place since the topmost band comes first, and the windows it owns are then brought above it
    // again.
    Unlink(h);
    zorder_.insert(zorder_.begin(), h);
    BringOwnedAbove(h);
    SetRet(logIndex, SimOp::MakeTopmost, 1);
    return true;
}

WindowHandle SimDriver::ActiveForm() {
    Record(SimOp::ActiveForm, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(active_));
    // This is the program's own active window, which can differ from foreground_ when another
    // program's window or the desktop is in front.
    return active_;
}

void SimDriver::ActivateForm(WindowHandle h) {
    const std::size_t logIndex = Record(SimOp::ActivateForm, h);
    const WindowData* w = FindTopLevel(h);
    // Only a visible form of the program's qualifies, whereas BringToForeground also takes other
    // programs' windows. The call returns nothing, so a refusal shows only as 0 in the log.
    const bool ok = w && w->IsProgram() && w->visible;
    if (ok) Foreground(h);
    SetRet(logIndex, SimOp::ActivateForm, ok ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// The desktop

bool SimDriver::WindowRect(WindowHandle h, Rect& r) {
    const WindowData* w = Find(h);
    // A refusedRect_ of 0 means that no window is refused, hence the test of h against 0. On
    // failure r keeps the caller's values and the log gets zeros.
    const bool ok = w && w->IsTopLevel() && !(h != 0 && h == refusedRect_);
    if (ok) r = w->rect;
    Record(SimOp::WindowRect, h, ok ? r.left : 0, ok ? r.top : 0, ok ? r.right : 0,
           ok ? r.bottom : 0, 0, ok ? 1 : 0);
    return ok;
}

WindowHandle SimDriver::ForegroundWindow() {
    Record(SimOp::ForegroundWindow, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(foreground_));
    return foreground_;
}

// The lowest window of the same band, hidden ones included; a control's last sibling control.
WindowHandle SimDriver::BottomWindow(WindowHandle h) {
    // Stays 0 for a handle that is gone or was never given out.
    WindowHandle answer = 0;
    if (const WindowData* w = Find(h)) {
        if (w->kind == SimKind::Desktop) {
            answer = h;
        } else if (!w->IsTopLevel()) {
            if (const WindowData* p = Find(w->parent)) {
                for (WindowHandle c : p->controls) {
                    // Later controls overwrite earlier ones, so the last one still alive is the
                    // answer.
                    if (Find(c)) answer = c;
                }
            }
        } else {
            for (WindowHandle x : zorder_) {
                // The order runs top first, so the last match is the lowest of the band. With
                // topmost A and B above normal C and D, asking about A gives B, and asking about C
                // gives D. Find's result is used unchecked: zorder_ must hold only live windows,
                // so a window has to be unlinked when it goes.
                if (Find(x)->topmost == w->topmost) answer = x;
            }
        }
    }
    Record(SimOp::BottomWindow, h, 0, 0, 0, 0, 0, static_cast<std::int64_t>(answer));
    return answer;
}

WindowHandle SimDriver::DesktopWindow() {
    Record(SimOp::DesktopWindow, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(desktop_));
    return desktop_;
}

bool SimDriver::BringToForeground(WindowHandle h) {
    const std::size_t logIndex = Record(SimOp::BringToForeground, h);
    const WindowData* w = Find(h);
    // Closed, never given out, a control, or hidden: refused.
    const bool ok = w && w->IsTopLevel() && w->visible;
    // The answer is settled before the raise, and w is not used after it, as Foreground may
    // activate a window of the program's.
    if (ok) Foreground(h);
    SetRet(logIndex, SimOp::BringToForeground, ok ? 1 : 0);
    return ok;
}

}  // namespace zorbelin::sim
