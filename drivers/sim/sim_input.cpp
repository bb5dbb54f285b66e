// Input: the mouse (hit-testing, activation before the press, the capture), the keyboard, and
// the driver's capture and cursor calls.

#include <algorithm>

#include "sim_driver.h"
#include "sim_internal.h"

namespace zorbelin::sim {

namespace {
// Turns scripted mouse and key actions into the events a program would get, logging each one
// before it is delivered. Mouse input is routed by a fixed order of tests: an open menu and the
// capture come ahead of the window under the pointer on a press, and a pressed button comes ahead
// of the capture on a release. A press on a button only notes it in `pressedButton_`; the left
// release decides whether that becomes a click. `held_` carries the buttons from one call to the
// next, so each press needs its release.
unsigned ButtonBit(MouseButton b) {
    switch (b) {
        case MouseButton::Left:
            return forms::ssLeft;
        case MouseButton::Right:
            return forms::ssRight;
        case MouseButton::Middle:
            return forms::ssMiddle;
    }
    return 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Client areas

Point SimDriver::ClientOrigin(WindowHandle h) const {
    const WindowData* w = Find(h);
    if (!w) return Point{};
    if (w->style == forms::WindowStyle::Borderless || w->kind == SimKind::Foreign)
        return Point{w->rect.left, w->rect.top};
    // The frame runs along both the left and the top edge, the caption only along the top, so y
    // moves further than x.
    return Point{w->rect.left + kFrame, w->rect.top + kFrame + kCaption};
}

Point SimDriver::ToClient(const WindowData& w, Point screen) const {
    const Point o = ClientOrigin(w.handle);
    return Point{screen.x - o.x, screen.y - o.y};
}

bool SimDriver::InClient(const WindowData& w, Point screen) const {
    // The point is not tested here: the mouse methods only ask about a window that `WindowAt` has
    // just returned for the same point.
    if (w.style == forms::WindowStyle::Borderless) return true;
    const Point o = ClientOrigin(w.handle);
    return screen.x >= o.x && screen.y >= o.y && screen.x < w.rect.right - kFrame &&
           screen.y < w.rect.bottom - kFrame;
}

WindowHandle SimDriver::ButtonAt(const WindowData& w, Point client) const {
    // Labels are passed over, so a press on a label goes to the form beneath it. Where buttons
    // overlap, the first in `controls` wins.
    for (WindowHandle c : w.controls) {
        const WindowData* d = Find(c);
        if (d && d->kind == SimKind::Button && detail::Contains(d->rect, client.x, client.y))
            return c;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Events to the program

void SimDriver::EmitMouse(SimOp op, WindowHandle h, MouseButton b, unsigned shift, Point screen) {
    const WindowData* w = Find(h);
    if (!w) return;
    // Under capture the point may lie outside the window, and the result is then not clamped: a
    // borderless window at 100,50 gets -10,10 for the screen point 90,60.
    const Point c = ToClient(*w, screen);
    // Logged before the test of `events_`, so the log is complete even when no receiver is set.
    Record(op, h, c.x, c.y, static_cast<int>(b), 0, shift);
    if (!events_) return;
    switch (op) {
        case SimOp::OnMouseDown:
            events_->MouseDown(h, b, shift, c.x, c.y);
            break;
        case SimOp::OnMouseUp:
            events_->MouseUp(h, b, shift, c.x, c.y);
            break;
        default:
            events_->MouseMove(h, shift, c.x, c.y);
            break;
    }
}

void SimDriver::EmitClicked(WindowHandle control) {
    Record(SimOp::OnClicked, control);
    if (events_) events_->Clicked(control);
}

// ---------------------------------------------------------------------------------------------
// The mouse

void SimDriver::MouseDown(MouseButton b, Point p, unsigned shift) {
    cursor_ = p;
    // Set before `s` is formed, so a press reports its own button as held. `MouseUp` clears the
    // bit first, so a release does not: with Left down, pressing Right reports both and releasing
    // it reports Left alone.
    held_ |= ButtonBit(b);
    const unsigned s = shift | held_;
    // A press anywhere while a popup menu is open only closes the menu.
    if (OpenMenu()) {
        CloseMenu();
        return;
    }
    // The capture is tested before the hit test, so a press outside the window still reaches it,
    // and it neither activates a window nor presses a button.
    if (capture_) {
        EmitMouse(SimOp::OnMouseDown, capture_, b, s, p);
        return;
    }
    const WindowHandle h = WindowAt(p);
    if (!h) {
        Foreground(desktop_);
        return;
    }
    const WindowData* w = Find(h);
    if (!w->enabled) return;  // a disabled window swallows the press
    // The desktop and other programs' windows come to the front but get no logged press. Message
    // boxes count as the program's and go on.
    if (!w->IsProgram()) {
        Foreground(h);
        return;
    }
    if (foreground_ != h || active_ != h) Foreground(h);
    // Activation can hide or remove the window, so the pointer from before it is not reused.
    w = Find(h);
    if (!w || !w->visible || !InClient(*w, p)) return;  // gone, or on the frame and title
    if (const WindowHandle button = ButtonAt(*w, ToClient(*w, p))) {
        // Other mouse buttons on a button are swallowed: the return below applies to them too.
        if (b == MouseButton::Left) {
            Find(h)->focus = button;
            pressedButton_ = button;
        }
        return;
    }
    if (w->kind == SimKind::Program) EmitMouse(SimOp::OnMouseDown, h, b, s, p);
}

void SimDriver::MouseUp(MouseButton b, Point p, unsigned shift) {
    cursor_ = p;
    held_ &= ~ButtonBit(b);
    const unsigned s = shift | held_;
    if (pressedButton_ && b == MouseButton::Left) {
        const WindowHandle button = pressedButton_;
        // Cleared before the checks, so that no early return leaves the button pressed, and a
        // click handler that takes more input starts with none.
        pressedButton_ = 0;
        const WindowData* c = Find(button);
        if (!c) return;
        const WindowData* parent = Find(c->parent);
        // The release must land on the same top-level window, as another one may now cover the
        // button.
        if (!parent || WindowAt(p) != parent->handle) return;
        const Point at = ToClient(*parent, p);
        if (!detail::Contains(c->rect, at.x, at.y)) return;  // released off the button: no click
        // A box's button answers the box directly and logs no OnClicked.
        if (parent->kind == SimKind::Box) {
            DismissBoxOf(parent->handle);
        } else {
            EmitClicked(button);
        }
        return;
    }
    if (capture_) {
        EmitMouse(SimOp::OnMouseUp, capture_, b, s, p);
        return;
    }
    // Without a capture the release goes to whatever window is under the pointer, even if the
    // press went elsewhere. Over no program window it is dropped.
    const WindowHandle h = WindowAt(p);
    const WindowData* w = Find(h);
    if (w && w->kind == SimKind::Program && w->enabled && InClient(*w, p) &&
        !ButtonAt(*w, ToClient(*w, p)))
        EmitMouse(SimOp::OnMouseUp, h, b, s, p);
}

void SimDriver::MouseMove(Point p, unsigned shift) {
    cursor_ = p;
    const unsigned s = shift | held_;
    // Here the capture comes before the pressed button, the reverse of `MouseUp`.
    if (capture_) {
        EmitMouse(SimOp::OnMouseMove, capture_, MouseButton::Left, s, p);
        return;
    }
    if (pressedButton_) return;
    const WindowHandle h = WindowAt(p);
    const WindowData* w = Find(h);
    if (w && w->kind == SimKind::Program && w->enabled && InClient(*w, p) &&
        !ButtonAt(*w, ToClient(*w, p)))
        EmitMouse(SimOp::OnMouseMove, h, MouseButton::Left, s, p);
}

void SimDriver::Click(MouseButton b, Point p, unsigned shift) {
    MouseDown(b, p, shift);
    MouseUp(b, p, shift);
}

void SimDriver::DoubleClick(MouseButton b, Point p, unsigned shift) {
    MouseDown(b, p, shift);
    MouseUp(b, p, shift);
    // Only the second press carries `ssDouble`. Each half is routed afresh, so if the first click
    // closes the window, the second falls on what lies beneath.
    MouseDown(b, p, shift | forms::ssDouble);
    MouseUp(b, p, shift);
}

// The capture itself stays until the program releases it, as a cancelled mode leaves it.
void SimDriver::LoseCapture() {
    WindowHandle h = 0;
    // A message box holding the capture is not told; the active window is tried instead, and
    // nothing is logged if that is no program form either.
    if (const WindowData* c = Find(capture_); c && c->kind == SimKind::Program) {
        h = capture_;
    } else if (const WindowData* a = Find(active_); a && a->kind == SimKind::Program) {
        h = active_;
    }
    if (!h) return;
    Record(SimOp::OnCaptureLost, h);
    if (events_) events_->CaptureLost(h);
}

// ---------------------------------------------------------------------------------------------
// The keyboard

void SimDriver::Key(SimKey k) {
    const WindowData* w = Find(active_);
    if (!w || !w->enabled) return;  // the keys go to another program
    if (w->kind == SimKind::Box) {
        // Escape and Space dismiss a box just as Enter does.
        if (k != SimKey::Tab) DismissBoxOf(w->handle);
        return;
    }
    const WindowHandle focus = w->focus;
    const WindowData* f = Find(focus);
    switch (k) {
        case SimKey::Enter:
        case SimKey::Space:
            if (f && f->kind == SimKind::Button && f->enabled) EmitClicked(focus);
            return;
        case SimKey::Escape:
            return;
        case SimKey::Tab: {
            // The next button after the focused one, round again from the first.
            const auto& cs = w->controls;
            auto it = std::find(cs.begin(), cs.end(), focus);
            const std::size_t start =
                it == cs.end() ? cs.size() : static_cast<std::size_t>(it - cs.begin());
            // With three buttons and the focus on index 2, the first try is (2 + 1) % 3 = 0. The
            // last try is the focused control itself, so a lone button keeps the focus. With no
            // controls the loop does not run and nothing is divided by zero.
            for (std::size_t n = 1; n <= cs.size(); ++n) {
                const WindowHandle c = cs[(start + n) % cs.size()];
                const WindowData* d = Find(c);
                if (d && d->kind == SimKind::Button) {
                    Find(active_)->focus = c;
                    return;
                }
            }
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The driver calls

void SimDriver::SetCapture(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    const bool ok = w && w->IsProgram();
    Record(SimOp::SetCapture, h, 0, 0, 0, 0, 0, ok ? 1 : 0);
    // A refused call is logged with ret 0 and leaves an earlier capture in place.
    if (ok) capture_ = h;
}

void SimDriver::ReleaseCapture() {
    // Logged before clearing, so the record names the window that gave the capture up, or 0 if
    // there was none.
    Record(SimOp::ReleaseCapture, capture_);
    capture_ = 0;
}

WindowHandle SimDriver::Capture() {
    Record(SimOp::Capture, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(capture_));
    return capture_;
}

bool SimDriver::CursorPos(Point& p) {
    p = cursor_;
    Record(SimOp::CursorPos, 0, p.x, p.y, 0, 0, 0, 1);
    return true;
}

}  // namespace zorbelin::sim
