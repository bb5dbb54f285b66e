#pragma once
// The program's own connection to the Wayland compositor, beside the toolkit's X connection to
// XWayland: the globals the picture surface needs (compositor, shared memory, the seat's pointer,
// the layer shell or the xdg shell) and the pointer's events, handed to the surface they are on.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;

namespace zorbelin::qt {

// What a surface of the program is told about the pointer; surface coordinates.
class WlPointerTarget {
  public:
    virtual ~WlPointerTarget() = default;
    virtual void PointerEnter(double x, double y) = 0;
    virtual void PointerMotion(double x, double y) = 0;
    // How far the pointer moved on the screen, whatever the surface did meanwhile; only where
    // the compositor tells (HasPointerDeltas).
    virtual void PointerDelta(double dx, double dy) = 0;
    // A Linux input button code (BTN_LEFT...).
    virtual void PointerButton(std::uint32_t button, bool pressed) = 0;
    virtual void PointerLeave() = 0;
};

class WlConnection {
  public:
    // Connects to the compositor named by WAYLAND_DISPLAY and learns its globals; null, with
    // the reason in `why`, when it cannot.
    static std::unique_ptr<WlConnection> Connect(std::string& why);
    ~WlConnection();
    WlConnection(const WlConnection&) = delete;
    WlConnection& operator=(const WlConnection&) = delete;

    int FileDescriptor() const;
    // Reads what the compositor sent, without waiting, and handles it; then sends what is
    // queued. False once the connection is broken.
    bool Dispatch();
    // Sends the requests queued.
    void Flush();
    // Waits until the compositor has handled every request sent so far, handling its events.
    bool Roundtrip();

    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    wl_shm* Shm() const { return shm_; }
    zwlr_layer_shell_v1* LayerShell() const { return layerShell_; }
    xdg_wm_base* WmBase() const { return wmBase_; }
    // The compositor tells the pointer's motions as such, not only its place on a surface.
    bool HasPointerDeltas() const { return relativeManager_ != nullptr; }

    // The pointer's events on `surface` go to `target` (null: to nobody).
    void Route(wl_surface* surface, WlPointerTarget* target);

    // For the listeners (wl_connection.cpp).
    struct Listeners;

  private:
    WlConnection() = default;
    WlPointerTarget* TargetOf(wl_surface* surface) const;
    void WatchDeltas();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    zwp_relative_pointer_manager_v1* relativeManager_ = nullptr;
    zwp_relative_pointer_v1* relativePointer_ = nullptr;
    std::map<wl_surface*, WlPointerTarget*> targets_;
    wl_surface* pointerSurface_ = nullptr;  // the surface the pointer is on
};

}  // namespace zorbelin::qt
