// Top-level windows: the stacking order with its two bands, owned windows, the foreground and
// the program's active window, and what the user and other programs do with windows.

#include <algorithm>

#include "sim_driver.h"
#include "sim_internal.h"

namespace zorbelin::sim {

WindowHandle SimDriver::NewWindow(SimKind kind) {
    WindowData w;
    w.handle = windows_.NextHandle();
    w.kind = kind;
    return windows_.Add(std::move(w));
}

SimDriver::WindowData* SimDriver::FindTopLevel(WindowHandle w) {
    WindowData* d = Find(w);
    return d && d->IsTopLevel() && d->kind != SimKind::Desktop ? d : nullptr;
}

SimDriver::WindowData* SimDriver::ProgramForm(WindowHandle h, const char* call) {
    WindowData* w = FindTopLevel(h);
    if (w && w->kind == SimKind::Program) return w;
    // A window that is already gone (its owner took it along) is harmless.
    if (!Window(h) || Window(h)->alive)
        Fault(std::string(call) + " of a window that is not one of the program's forms");
    return nullptr;
}

const SimWindow* SimDriver::Window(WindowHandle w) const { return windows_.Any(w); }

void SimDriver::Unlink(WindowHandle w) {
    auto it = std::find(zorder_.begin(), zorder_.end(), w);
    if (it != zorder_.end()) zorder_.erase(it);
}

// Top of its band; an owner's topmost place carries over to the windows it owns, and owned
// windows stay above their owner.
void SimDriver::PlaceOnTop(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w) return;
    if (const WindowData* o = Find(w->owner); o && o->topmost) w->topmost = true;
    Unlink(h);
    auto pos = zorder_.begin();
    if (!w->topmost) {
        pos = std::find_if(zorder_.begin(), zorder_.end(),
                           [this](WindowHandle x) { return !Find(x)->topmost; });
    }
    zorder_.insert(pos, h);
    BringOwnedAbove(h);
}

// Moves `owned` to just above `owner`.
void SimDriver::PlaceAbove(WindowHandle owned, WindowHandle owner) {
    Unlink(owned);
    auto pos = std::find(zorder_.begin(), zorder_.end(), owner);
    zorder_.insert(pos, owned);
}

void SimDriver::BringOwnedAbove(WindowHandle owner) {
    for (;;) {
        const WindowData* o = Find(owner);
        if (!o) return;
        // The highest owned window still below its owner goes just above it; taking them one
        // by one from the top keeps their order among themselves.
        const auto ownerPos = std::find(zorder_.begin(), zorder_.end(), owner);
        const auto below = std::find_if(ownerPos, zorder_.end(), [this, owner](WindowHandle x) {
            return Find(x)->owner == owner;
        });
        if (below == zorder_.end()) return;
        const WindowHandle moved = *below;
        if (o->topmost) Find(moved)->topmost = true;
        PlaceAbove(moved, owner);
        BringOwnedAbove(moved);
    }
}

// Only the program's windows keep a picture of what was drawn on them.
void SimDriver::Resized(WindowData& w) {
    const int width = std::max(w.rect.Width(), 0), height = std::max(w.rect.Height(), 0);
    if (w.maskWidth == width && w.maskHeight == height) return;
    w.maskWidth = width;
    w.maskHeight = height;
    RebuildMask(w);
    if (!w.IsProgram()) return;
    core::Image next;
    next.width = width;
    next.height = height;
    next.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                       core::kNoColor);
    for (int y = 0; y < std::min(height, w.surface.height); ++y) {
        for (int x = 0; x < std::min(width, w.surface.width); ++x)
            next.pixels[detail::PixelIndex(x, y, width)] = w.surface.pixel(x, y);
    }
    w.surface = std::move(next);
}

std::vector<WindowHandle> SimDriver::ZOrderList() const { return zorder_; }

WindowHandle SimDriver::FindWindow(const std::string& title) const {
    for (const WindowData& w : windows_.Items()) {
        if (w.alive && w.IsTopLevel() && w.kind != SimKind::Desktop && w.title == title)
            return w.handle;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Foreground and activation

// A window comes to the foreground: raised in its band; a program's window becomes the
// program's active window, which the program hears of when it changes.
void SimDriver::Foreground(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w || !w->IsTopLevel()) return;
    DesktopChanged();
    if (w->kind == SimKind::Desktop) {
        foreground_ = h;
        active_ = 0;
        return;
    }
    PlaceOnTop(h);
    foreground_ = h;
    if (w->IsProgram()) {
        if (active_ != h) {
            active_ = h;
            EmitActivated(h);
        }
    } else {
        active_ = 0;
    }
}

// h is hidden or going away. If it held the foreground, its owner takes over, or else the
// highest visible window that takes input; with none, the desktop.
void SimDriver::LoseForeground(WindowHandle h) {
    if (active_ == h) active_ = 0;
    if (foreground_ != h) return;
    const WindowData* w = Find(h);
    WindowHandle next = 0;
    if (w) {
        const WindowData* o = Find(w->owner);
        if (o && o->visible && o->enabled) next = o->handle;
    }
    if (!next) {
        for (WindowHandle x : zorder_) {
            const WindowData* d = Find(x);
            if (x != h && d->visible && d->enabled) {
                next = x;
                break;
            }
        }
    }
    Foreground(next ? next : desktop_);
}

void SimDriver::Destroy(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w || w->kind == SimKind::Desktop) return;
    DesktopChanged();
    if (!w->IsTopLevel()) {
        w->alive = false;
        return;
    }
    // Owned windows go with their owner.
    for (std::size_t i = 0; i < windows_.Items().size(); ++i) {
        const WindowData& x = windows_.Items()[i];
        if (x.alive && x.owner == h && x.IsTopLevel()) Destroy(x.handle);
    }
    w = Find(h);
    w->visible = false;
    if (capture_ == h) capture_ = 0;
    LoseForeground(h);
    w = Find(h);
    Unlink(h);
    for (WindowHandle c : w->controls) {
        if (WindowData* d = Find(c)) d->alive = false;
        if (pressedButton_ == c) pressedButton_ = 0;
    }
    // The shape goes with the window.
    w->shape.reset();
    w->alive = false;
}

// ---------------------------------------------------------------------------------------------
// Events about windows

void SimDriver::EmitPaint(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w || !w->visible || quit_ || !w->IsProgram()) return;
    // A paint that asks for another paint of the same window gets none from inside it.
    if (std::find(painting_.begin(), painting_.end(), h) != painting_.end()) return;
    ++w->paints;
    Record(SimOp::OnPaint, h);
    if (!events_) return;
    painting_.push_back(h);
    try {
        events_->Paint(h);
    } catch (...) {
        painting_.erase(std::find(painting_.begin(), painting_.end(), h));
        throw;
    }
    painting_.erase(std::find(painting_.begin(), painting_.end(), h));
}

void SimDriver::EmitActivated(WindowHandle h) {
    Record(SimOp::OnActivated, h);
    if (events_) events_->Activated(h);
}

void SimDriver::EmitClose(WindowHandle h) {
    Record(SimOp::OnCloseRequested, h);
    if (events_) events_->CloseRequested(h);
}

// ---------------------------------------------------------------------------------------------
// Other programs and the user

WindowHandle SimDriver::AddWindow(const std::string& title, Rect r, bool topmost) {
    const WindowHandle h = NewWindow(SimKind::Foreign);
    WindowData& w = windows_.Last();
    w.title = title;
    w.rect = r;
    w.visible = true;
    w.topmost = topmost;
    w.style = forms::WindowStyle::Framed;
    Resized(w);
    PlaceOnTop(h);
    DesktopChanged();
    return h;
}

void SimDriver::Activate(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    if (!w || !w->visible) {
        Fault("Activate of a window that is not there or not visible");
        return;
    }
    if (!w->enabled) return;  // a disabled window takes no click
    Foreground(h);
}

void SimDriver::MoveWindow(WindowHandle h, Rect r) {
    WindowData* w = FindTopLevel(h);
    if (!w) {
        Fault("MoveWindow of a window that is not there");
        return;
    }
    w->rect = r;
    Resized(*w);
    DesktopChanged();
}

void SimDriver::CloseWindow(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    if (!w) {
        Fault("CloseWindow of a window that is not there");
        return;
    }
    switch (w->kind) {
        case SimKind::Program:
            if (w->visible && w->enabled) EmitClose(h);
            return;
        case SimKind::Box:
            DismissBoxOf(h);
            return;
        default:
            Destroy(h);
            return;
    }
}

void SimDriver::ClickDesktop() {
    if (OpenMenu()) CloseMenu();
    Foreground(desktop_);
}

void SimDriver::SetForegroundNone() {
    foreground_ = 0;
    active_ = 0;
    DesktopChanged();
}

void SimDriver::SendToBottom(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    if (!w) {
        Fault("SendToBottom of a window that is not there");
        return;
    }
    Unlink(h);
    const bool topmost = w->topmost;
    auto pos = std::find_if(zorder_.begin(), zorder_.end(),
                            [this](WindowHandle x) { return !Find(x)->topmost; });
    zorder_.insert(topmost ? pos : zorder_.end(), h);
    DesktopChanged();
}

void SimDriver::Expose(WindowHandle h) { EmitPaint(h); }

}  // namespace zorbelin::sim
