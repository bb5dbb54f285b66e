// The picture's surface: its role, its outline, its frames and its place, and the pointer on it.

#include "wl_picture.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "wl_protocols.h"

namespace zorbelin::qt {

struct WlPicture::Listeners {
    static void LayerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial,
                               std::uint32_t, std::uint32_t) {
        static_cast<WlPicture*>(data)->Configured(serial);
    }
    static void LayerClosed(void* data, zwlr_layer_surface_v1*) {
        // Taken away by the compositor (its output went): made again when next shown.
        auto* p = static_cast<WlPicture*>(data);
        p->DropRole();
        if (p->shown_) {
            p->shown_ = false;
            p->Show(true);
        }
    }
    static void XdgConfigure(void* data, xdg_surface*, std::uint32_t serial) {
        static_cast<WlPicture*>(data)->Configured(serial);
    }
    static void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
    static void ToplevelClose(void*, xdg_toplevel*) {}
    static void Done(void* data, wl_callback* callback, std::uint32_t) {
        static_cast<WlPicture*>(data)->PlaceApplied(callback);
    }

    static constexpr zwlr_layer_surface_v1_listener kLayer = {LayerConfigure, LayerClosed};
    static constexpr xdg_surface_listener kXdgSurface = {XdgConfigure};
    // Events of the toplevel's version 1, as bound.
    static constexpr xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, nullptr,
                                                        nullptr};
    static constexpr wl_callback_listener kDone = {Done};
};

std::unique_ptr<WlPicture> WlPicture::Make(WlConnection& wl, Role role, const std::string& appId,
                                           const std::string& title, int width, int height) {
    if (role == Role::Overlay ? !wl.LayerShell() : !wl.WmBase()) return nullptr;
    std::unique_ptr<WlPicture> p(new WlPicture(wl, role));
    p->appId_ = appId;
    p->title_ = title;
    p->width_ = std::max(width, 1);
    p->height_ = std::max(height, 1);
    p->surface_ = wl_compositor_create_surface(wl.Compositor());
    if (!p->surface_) return nullptr;
    // Nothing takes the mouse until the outline says where the picture is.
    wl_region* none = wl_compositor_create_region(wl.Compositor());
    wl_surface_set_input_region(p->surface_, none);
    wl_region_destroy(none);
    wl.Route(p->surface_, p.get());
    return p;
}

WlPicture::~WlPicture() {
    for (const Pending& pending : pending_) wl_callback_destroy(pending.callback);
    wl_.Route(surface_, nullptr);
    DropRole();
    frames_.clear();
    if (surface_) wl_surface_destroy(surface_);
    wl_.Flush();
}

bool WlPicture::MakeRole() {
    if (layer_ || toplevel_) return true;
    if (role_ == Role::Overlay) {
        layer_ = zwlr_layer_shell_v1_get_layer_surface(
            wl_.LayerShell(), surface_, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zorbelin");
        if (!layer_) return false;
        zwlr_layer_surface_v1_add_listener(layer_, &Listeners::kLayer, this);
        zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(width_),
                                       static_cast<std::uint32_t>(height_));
        // From the output's top-left corner, so that the margins are the place.
        zwlr_layer_surface_v1_set_anchor(
            layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        // Negative: no other surface's zone moves it.
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        zwlr_layer_surface_v1_set_margin(layer_, y_, 0, 0, x_);
        return true;
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wl_.WmBase(), surface_);
    if (!xdgSurface_) return false;
    xdg_surface_add_listener(xdgSurface_, &Listeners::kXdgSurface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &Listeners::kToplevel, this);
    xdg_toplevel_set_app_id(toplevel_, appId_.c_str());
    xdg_toplevel_set_title(toplevel_, title_.c_str());
    // Its size is the picture's: the desktop may not resize it.
    xdg_toplevel_set_min_size(toplevel_, width_, height_);
    xdg_toplevel_set_max_size(toplevel_, width_, height_);
    return true;
}

void WlPicture::DropRole() {
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
    layer_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    state_ = State::Unmapped;
}

void WlPicture::Configured(std::uint32_t serial) {
    if (layer_) zwlr_layer_surface_v1_ack_configure(layer_, serial);
    if (xdgSurface_) xdg_surface_ack_configure(xdgSurface_, serial);
    const bool first = state_ != State::Configured;
    state_ = State::Configured;
    // A later configure (the output changed) needs no new buffer: the commit that acknowledges
    // it keeps the one attached.
    if (first && shown_) {
        CommitFrame();
    } else {
        wl_surface_commit(surface_);
    }
    wl_.Flush();
}

namespace {

bool Empty(const OutlineRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The rectangles less the room: each loses what lies inside it, in up to four pieces.
std::vector<OutlineRect> Without(const std::vector<OutlineRect>& rects, const OutlineRect& room) {
    if (Empty(room)) return rects;
    std::vector<OutlineRect> out;
    for (const OutlineRect& r : rects) {
        if (r.right <= room.left || r.left >= room.right || r.bottom <= room.top ||
            r.top >= room.bottom) {
            out.push_back(r);
            continue;
        }
        const int top = std::max(r.top, room.top), bottom = std::min(r.bottom, room.bottom);
        const OutlineRect pieces[] = {{r.left, r.top, r.right, top},
                                      {r.left, bottom, r.right, r.bottom},
                                      {r.left, top, std::max(r.left, room.left), bottom},
                                      {std::min(r.right, room.right), top, r.right, bottom}};
        for (const OutlineRect& p : pieces)
            if (!Empty(p)) out.push_back(p);
    }
    return out;
}

}  // namespace

std::vector<OutlineRect> WlPicture::OutlineInSight() const {
    std::vector<OutlineRect> rects = outline_;
    for (const OutlineRect& r : rooms_)
        rects = Without(rects, OutlineRect{r.left - x_, r.top - y_, r.right - x_, r.bottom - y_});
    return rects;
}

void WlPicture::SetOutline(const std::vector<OutlineRect>& outline) {
    outline_ = outline;
    ++outlineGeneration_;
    SetInputRegion(OutlineInSight());
    // Applied with the next frame: its alpha is cut to the same outline.
}

void WlPicture::SetInputRegion(const std::vector<OutlineRect>& outline) {
    wl_region* region = wl_compositor_create_region(wl_.Compositor());
    for (const OutlineRect& r : outline)
        if (r.right > r.left && r.bottom > r.top)
            wl_region_add(region, r.left, r.top, r.right - r.left, r.bottom - r.top);
    wl_surface_set_input_region(surface_, region);
    wl_region_destroy(region);
}

void WlPicture::MakeRoom(const std::vector<OutlineRect>& rooms) {
    std::vector<OutlineRect> kept;
    for (const OutlineRect& r : rooms)
        if (!Empty(r)) kept.push_back(r);
    const auto same = [](const OutlineRect& a, const OutlineRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (std::equal(kept.begin(), kept.end(), rooms_.begin(), rooms_.end(), same)) return;
    rooms_ = std::move(kept);
    if (rooms_.empty() && roomBuffer_) {
        if (shownBuffer_ == roomBuffer_.get()) shownBuffer_ = nullptr;
        roomBuffer_.reset();
    }
    SetInputRegion(OutlineInSight());
    if (drawn_.key)
        Draw(drawn_.key, drawn_.pixels, drawn_.width, drawn_.height, drawn_.x, drawn_.y);
    else if (shown_ && state_ == State::Configured)
        wl_surface_commit(surface_);
    wl_.Flush();
}

void WlPicture::Draw(const void* key, const std::uint32_t* pixels, int width, int height, int x,
                     int y) {
    drawn_ = Drawn{key, pixels, width, height, x, y};
    if (!rooms_.empty()) {
        // For the short while a menu or a box is open: a buffer of its own for each frame
        // shown and each place.
        const std::vector<std::uint32_t> outlined =
            OutlinedPixels(pixels, width, height, x, y, width_, height_, OutlineInSight());
        std::unique_ptr<WlShmBuffer> previous = std::move(roomBuffer_);
        roomBuffer_ = WlShmBuffer::Make(wl_.Shm(), outlined.data(), width_, height_);
        if (!roomBuffer_) return;
        shownBuffer_ = roomBuffer_.get();
        if (shown_ && state_ == State::Configured) {
            CommitFrame();
            wl_.Flush();
        }
        return;
    }
    Frame& frame = frames_[key];
    if (!frame.buffer || frame.outlineGeneration != outlineGeneration_ || frame.x != x ||
        frame.y != y) {
        const std::vector<std::uint32_t> outlined =
            OutlinedPixels(pixels, width, height, x, y, width_, height_, outline_);
        if (shownBuffer_ == frame.buffer.get()) shownBuffer_ = nullptr;
        frame.buffer = WlShmBuffer::Make(wl_.Shm(), outlined.data(), width_, height_);
        frame.outlineGeneration = outlineGeneration_;
        frame.x = x;
        frame.y = y;
    }
    if (!frame.buffer) return;
    shownBuffer_ = frame.buffer.get();
    if (shown_ && state_ == State::Configured) {
        CommitFrame();
        wl_.Flush();
    }
}

void WlPicture::Forget(const void* key) {
    const auto it = frames_.find(key);
    if (it == frames_.end()) return;
    if (shownBuffer_ == it->second.buffer.get()) shownBuffer_ = nullptr;
    if (drawn_.key == key) drawn_ = Drawn{};
    frames_.erase(it);
}

void WlPicture::MoveTo(int x, int y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    // The rooms stay where they are on the screen: moved, the picture leaves other parts free,
    // in the same commit as the move.
    const bool redraw = !rooms_.empty() && drawn_.key;
    if (!rooms_.empty()) SetInputRegion(OutlineInSight());
    if (role_ == Role::Toplevel) {
        // The desktop moves it; the program knows no better place than the one asked for.
        appliedX_ = x;
        appliedY_ = y;
        if (redraw)
            Draw(drawn_.key, drawn_.pixels, drawn_.width, drawn_.height, drawn_.x, drawn_.y);
        return;
    }
    if (!layer_) return;
    zwlr_layer_surface_v1_set_margin(layer_, y, 0, 0, x);
    if (redraw) {
        Draw(drawn_.key, drawn_.pixels, drawn_.width, drawn_.height, drawn_.x, drawn_.y);
        return;
    }
    if (state_ == State::Configured && shown_) {
        wl_surface_commit(surface_);
        TrackPlace();
        wl_.Flush();
    }
}

void WlPicture::Show(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!shown) {
        if (state_ == State::Unmapped) return;
        // A null buffer unmaps it; it maps again as at the start.
        wl_surface_attach(surface_, nullptr, 0, 0);
        wl_surface_commit(surface_);
        state_ = State::Unmapped;
        if (role_ == Role::Toplevel) DropRole();
        wl_.Flush();
        return;
    }
    if (!MakeRole()) return;
    if (layer_) zwlr_layer_surface_v1_set_margin(layer_, y_, 0, 0, x_);
    // The first commit has no buffer; the configure that answers it lets the frame show.
    wl_surface_commit(surface_);
    state_ = State::Waiting;
    wl_.Flush();
}

void WlPicture::CommitFrame() {
    if (shownBuffer_) {
        wl_surface_attach(surface_, shownBuffer_->Buffer(), 0, 0);
        wl_surface_damage(surface_, 0, 0, width_, height_);
    }
    wl_surface_commit(surface_);
    TrackPlace();
}

void WlPicture::TrackPlace() {
    if (role_ != Role::Overlay) return;
    // Requests are taken in order: once the compositor answers this, it has placed the surface
    // where the commit before it asked, and every pointer event before the answer was relative
    // to the place before.
    const int knownX = pending_.empty() ? appliedX_ : pending_.back().x;
    const int knownY = pending_.empty() ? appliedY_ : pending_.back().y;
    if (knownX == x_ && knownY == y_) return;
    wl_callback* callback = wl_display_sync(wl_.Display());
    wl_callback_add_listener(callback, &Listeners::kDone, this);
    pending_.push_back(Pending{callback, x_, y_});
}

void WlPicture::PlaceApplied(wl_callback* callback) {
    while (!pending_.empty()) {
        const Pending p = pending_.front();
        pending_.pop_front();
        wl_callback_destroy(p.callback);
        if (p.callback == callback) {
            appliedX_ = p.x;
            appliedY_ = p.y;
            return;
        }
    }
}

bool WlPicture::PointerOnScreen(int& x, int& y) const {
    if (!pointerOver_ && buttonsHeld_ == 0) return false;
    x = static_cast<int>(std::floor(screenX_));
    y = static_cast<int>(std::floor(screenY_));
    return true;
}

void WlPicture::PointerEnter(double x, double y) {
    pointerOver_ = true;
    PointerMotion(x, y);
}

void WlPicture::PointerMotion(double x, double y) {
    pointerX_ = x;
    pointerY_ = y;
    const bool followDeltas = buttonsHeld_ > 0 && heldFromPress_ && wl_.HasPointerDeltas();
    if (!followDeltas) {
        screenX_ = appliedX_ + x;
        screenY_ = appliedY_ + y;
    }
    if (!events_.motion) return;
    // In the window's coordinates: from where the compositor has it now.
    const double wx = followDeltas ? screenX_ - appliedX_ : x;
    const double wy = followDeltas ? screenY_ - appliedY_ : y;
    events_.motion(static_cast<int>(std::floor(wx)), static_cast<int>(std::floor(wy)));
}

void WlPicture::PointerDelta(double dx, double dy) {
    if (buttonsHeld_ == 0) return;
    screenX_ += dx;
    screenY_ += dy;
}

void WlPicture::PointerButton(std::uint32_t button, bool pressed) {
    // At a press the surface's place and the position on it agree: the count starts there.
    if (pressed && buttonsHeld_ == 0) {
        screenX_ = appliedX_ + pointerX_;
        screenY_ = appliedY_ + pointerY_;
    }
    buttonsHeld_ = std::max(0, buttonsHeld_ + (pressed ? 1 : -1));
    if (events_.button)
        events_.button(button, pressed, static_cast<int>(std::floor(screenX_)) - appliedX_,
                       static_cast<int>(std::floor(screenY_)) - appliedY_);
}

void WlPicture::PointerLeave() {
    pointerOver_ = false;
    // The compositor holds the pointer for the surface while a button is held: a leave then
    // means the press was taken away, and no release will come.
    const bool held = buttonsHeld_ > 0;
    buttonsHeld_ = 0;
    if (held && events_.lost) events_.lost();
}

}  // namespace zorbelin::qt
