// The program's connection to the Wayland compositor: its globals and the pointer's events.

#include "wl_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wl_protocols.h"

namespace zorbelin::qt {

// The callbacks libwayland calls while events are dispatched. Each one that acts on the connection
// gets it back through `data`, so the WlConnection must stay at one address for as long as its
// proxies live.
struct WlConnection::Listeners {
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* c = static_cast<WlConnection*>(data);
        const auto bind = [&](const wl_interface* iface, std::uint32_t highest) {
            // Binds no higher than both sides know: a seat offered at 9 is bound at 5, one offered
            // at 3 stays at 3. Raising a limit also requires handlers for the events the newer
            // version adds.
            return wl_registry_bind(registry, name, iface, std::min(version, highest));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !c->compositor_) {
            c->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !c->shm_) {
            c->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat_) {
            // The first seat is the user's.
            c->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
            // Added right after binding, before control returns to the dispatcher, so the seat's
            // first capabilities event is not missed.
            wl_seat_add_listener(c->seat_, &kSeat, c);
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
                   !c->layerShell_) {
            c->layerShell_ =
                static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
        } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0 &&
                   !c->relativeManager_) {
            c->relativeManager_ = static_cast<zwp_relative_pointer_manager_v1*>(
                bind(&zwp_relative_pointer_manager_v1_interface, 1));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !c->wmBase_) {
            c->wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(c->wmBase_, &kWmBase, c);
        }
    }
    // Bound globals are kept when the compositor withdraws them. The handler must exist all the
    // same, because libwayland aborts on an event whose listener entry is null.
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static void Ping(void*, xdg_wm_base* base, std::uint32_t serial) {
        // The serial goes back unchanged; a client that leaves pings unanswered may be treated as
        // hung. The answer is only queued here, and Dispatch sends it with its closing flush.
        xdg_wm_base_pong(base, serial);
    }

    // Runs whenever the seat's devices change, so the pointer may come and go many times. Both
    // branches compare with `pointer_`, which makes a repeated event with the same capabilities
    // harmless.
    static void Capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        auto* c = static_cast<WlConnection*>(data);
        const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
        if (pointer && !c->pointer_) {
            c->pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(c->pointer_, &kPointer, c);
            c->WatchDeltas();
        } else if (!pointer && c->pointer_) {
            // The target is told here because no more events are handled from this pointer once it
            // is dropped; otherwise it would go on believing the pointer is over it.
            if (WlPointerTarget* t = c->TargetOf(c->pointerSurface_)) t->PointerLeave();
            c->pointerSurface_ = nullptr;
            if (c->relativePointer_) zwp_relative_pointer_v1_destroy(c->relativePointer_);
            // Nulling this lets WatchDeltas make a new one for the next pointer; it returns early
            // while the old value is set.
            c->relativePointer_ = nullptr;
            // The release request exists only from version 3 of the pointer. On an older one just
            // the client's side can be destroyed.
            if (wl_pointer_get_version(c->pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
                wl_pointer_release(c->pointer_);
            else
                wl_pointer_destroy(c->pointer_);
            c->pointer_ = nullptr;
        }
    }
    static void SeatName(void*, wl_seat*, const char*) {}

    static void Enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                      wl_fixed_t y) {
        auto* c = static_cast<WlConnection*>(data);
        // Remembered even when no target is routed: motion, button and delta events name no
        // surface and are sent by this value, so a target routed later still receives them.
        c->pointerSurface_ = surface;
        if (WlPointerTarget* t = c->TargetOf(surface))
            t->PointerEnter(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void Leave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
        auto* c = static_cast<WlConnection*>(data);
        // Compared first, so that a leave for one surface does not forget another. `surface` may
        // be null when it was destroyed meanwhile, which TargetOf accepts.
        if (c->pointerSurface_ == surface) c->pointerSurface_ = nullptr;
        if (WlPointerTarget* t = c->TargetOf(surface)) t->PointerLeave();
    }
    static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* c = static_cast<WlConnection*>(data);
        if (WlPointerTarget* t = c->TargetOf(c->pointerSurface_))
            t->PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void Button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                       std::uint32_t state) {
        auto* c = static_cast<WlConnection*>(data);
        if (WlPointerTarget* t = c->TargetOf(c->pointerSurface_))
            t->PointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    }
    static void Relative(void* data, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t,
                         wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
        auto* c = static_cast<WlConnection*>(data);
        // Uses the accelerated deltas, the first pair; the unaccelerated pair is ignored. They go
        // to the surface last entered, as with motion.
        if (WlPointerTarget* t = c->TargetOf(c->pointerSurface_))
            t->PointerDelta(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
    }
    // Scrolling is not passed on, but these events do arrive at version 5 and so need functions in
    // kPointer.
    static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void Frame(void*, wl_pointer*) {}
    static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

    static constexpr zwp_relative_pointer_v1_listener kRelative = {Relative};
    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};
    static constexpr xdg_wm_base_listener kWmBase = {Ping};
    static constexpr wl_seat_listener kSeat = {Capabilities, SeatName};
    // Events up to the seat's version 5, the highest bound.
    static constexpr wl_pointer_listener kPointer = {
        Enter, Leave, Motion, Button, Axis, Frame, AxisSource, AxisStop, AxisDiscrete, nullptr};
};

// On each failure the unique_ptr destroys the half-built connection, and the destructor copes with
// whatever was bound up to then. Only the compositor and shared memory are required; the layer
// shell, the xdg shell and the relative pointer manager may stay null.
std::unique_ptr<WlConnection> WlConnection::Connect(std::string& why) {
    std::unique_ptr<WlConnection> c(new WlConnection);
    c->display_ = wl_display_connect(nullptr);
    if (!c->display_) {
        why = std::string("no Wayland compositor to connect to (") + std::strerror(errno) + ")";
        return nullptr;
    }
    c->registry_ = wl_display_get_registry(c->display_);
    wl_registry_add_listener(c->registry_, &Listeners::kRegistry, c.get());
    // The globals, then what binding them sent (the seat's capabilities).
    if (!c->Roundtrip() || !c->Roundtrip()) {
        why = "the Wayland compositor did not answer";
        return nullptr;
    }
    // The seat's pointer may have come before the manager of its motions.
    c->WatchDeltas();
    if (!c->compositor_ || !c->shm_) {
        why = "the Wayland compositor offers no surfaces in shared memory";
        return nullptr;
    }
    return c;
}

// Needs both the manager and the pointer, which arrive in no fixed order, so it is called after
// either may have appeared. It does nothing while one is absent or the deltas are already watched.
void WlConnection::WatchDeltas() {
    if (!relativeManager_ || !pointer_ || relativePointer_) return;
    relativePointer_ =
        zwp_relative_pointer_manager_v1_get_relative_pointer(relativeManager_, pointer_);
    zwp_relative_pointer_v1_add_listener(relativePointer_, &Listeners::kRelative, this);
}

// Objects made from others go first, and the display last, since every proxy belongs to it.
// Targets are not owned and not told.
WlConnection::~WlConnection() {
    if (!display_) return;
    if (relativePointer_) zwp_relative_pointer_v1_destroy(relativePointer_);
    if (relativeManager_) zwp_relative_pointer_manager_v1_destroy(relativeManager_);
    if (pointer_) wl_pointer_destroy(pointer_);
    if (seat_) wl_seat_destroy(seat_);
    if (layerShell_) {
        if (zwlr_layer_shell_v1_get_version(layerShell_) >=
            ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(layerShell_);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    }
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    // The destroy requests are merely queued until this sends them.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

int WlConnection::FileDescriptor() const { return wl_display_get_fd(display_); }

// The order is libwayland's read protocol: an empty queue, a declared intention to read, then
// exactly one read or cancel. Leaving out the cancel would block other readers of the display.
bool WlConnection::Dispatch() {
    // Events read earlier (by a round trip) are handled before the socket is read.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return false;
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    // The timeout of zero makes this a mere look, so the call returns at once when nothing has
    // come.
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        wl_display_cancel_read(display_);
    }
    // Reading only puts events in the queue; the listeners run here. Requests they make, such as a
    // pong, are then flushed.
    if (wl_display_dispatch_pending(display_) < 0) return false;
    Flush();
    return wl_display_get_error(display_) == 0;
}

void WlConnection::Flush() { wl_display_flush(display_); }

// Listeners run inside this call, so targets may receive pointer events before it returns. The
// result is negative on failure, otherwise the number of events handled.
bool WlConnection::Roundtrip() { return wl_display_roundtrip(display_) >= 0; }

// Targets are kept as plain pointers, so a surface must be routed to null before its target is
// destroyed. Routing again replaces the earlier target.
void WlConnection::Route(wl_surface* surface, WlPointerTarget* target) {
    if (target) {
        targets_[surface] = target;
        return;
    }
    targets_.erase(surface);
    // No PointerLeave is sent. If the surface is routed anew while the pointer rests on it, motion
    // reaches the target only after another enter event.
    if (pointerSurface_ == surface) pointerSurface_ = nullptr;
}

// Null for no surface and for one without a target; the handlers rely on this to drop events
// nobody wants.
WlPointerTarget* WlConnection::TargetOf(wl_surface* surface) const {
    const auto it = surface ? targets_.find(surface) : targets_.end();
    return it == targets_.end() ? nullptr : it->second;
}

}  // namespace zorbelin::qt
