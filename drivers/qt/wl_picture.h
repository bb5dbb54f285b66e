#pragma once
// The picture as a Wayland surface of its own: a layer-shell overlay that the program places
// itself (margins from the output's top-left corner), or a toplevel that the desktop places for
// it. Its outline is both its input region, so that clicks on the cut-away parts go to what is
// beneath, and its alpha. A frame shown is a buffer attached: each picture's buffer is written
// once and attached again whenever the picture shows that frame.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wl_connection.h"
#include "wl_shm_buffer.h"

struct wl_callback;
struct wl_surface;
struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;

namespace zorbelin::qt {

class WlPicture final : public WlPointerTarget {
  public:
    enum class Role {
        Overlay,   // the layer shell's overlay layer, above fullscreen windows
        Toplevel,  // an xdg toplevel, kept above and moved by the desktop
    };
    // Surface coordinates, whole pixels; button: a Linux input button code.
    struct Events {
        std::function<void(std::uint32_t button, bool pressed, int x, int y)> button;
        std::function<void(int x, int y)> motion;
        // The pointer left while a button was held: no release follows.
        std::function<void()> lost;
    };

    // Null where the compositor lacks the role's global.
    static std::unique_ptr<WlPicture> Make(WlConnection& wl, Role role, const std::string& appId,
                                           const std::string& title, int width, int height);
    ~WlPicture() override;
    WlPicture(const WlPicture&) = delete;
    WlPicture& operator=(const WlPicture&) = delete;

    void SetEvents(Events events) { events_ = std::move(events); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The outline: input region and alpha of every frame shown after this.
    void SetOutline(const std::vector<OutlineRect>& outline);
    // Shows the picture (pixels 0x??RRGGBB, rows of `width`) drawn at (x, y) on the surface.
    // `key` names the picture: its buffer is made on first use and kept until Forget(key).
    void Draw(const void* key, const std::uint32_t* pixels, int width, int height, int x, int y);
    void Forget(const void* key);
    // The surface's top-left corner on the screen. Takes effect at once where the picture is
    // shown; else when it is.
    void MoveTo(int x, int y);
    void Show(bool shown);
    // Leaves the rectangles (screen coordinates) to what lies beneath, in sight and for the
    // mouse, wherever the picture goes meanwhile: the program's menu and boxes on XWayland,
    // which the overlay layer would cover. None gives the picture back its whole outline.
    void MakeRoom(const std::vector<OutlineRect>& rooms);
    bool Shown() const { return shown_; }
    // The place last asked for: where the picture is, as far as the program is concerned.
    int X() const { return x_; }
    int Y() const { return y_; }
    // Where the compositor has the surface now: the last place it has taken in.
    int PlacedX() const { return appliedX_; }
    int PlacedY() const { return appliedY_; }
    // The pointer on the screen, while it is over the surface or a button pressed on the
    // surface is held; false otherwise.
    bool PointerOnScreen(int& x, int& y) const;
    // Whether the compositor counts the positions it sends while a button is held from the
    // surface's place at the press (sway; the default), so that the pointer's own motions are
    // followed then, or from its place now (KWin, which tells no motion for an absolute
    // pointing device: a tablet's, a touch screen's).
    void CountHeldFromPress(bool fromPress) { heldFromPress_ = fromPress; }
    // The compositor has taken in every request sent so far (the places sent are applied).
    bool Settled() const { return pending_.empty(); }

    // WlPointerTarget
    void PointerEnter(double x, double y) override;
    void PointerMotion(double x, double y) override;
    void PointerDelta(double dx, double dy) override;
    void PointerButton(std::uint32_t button, bool pressed) override;
    void PointerLeave() override;

    struct Listeners;  // wl_picture.cpp

  private:
    WlPicture(WlConnection& wl, Role role) : wl_(wl), role_(role) {}
    bool MakeRole();
    void DropRole();
    void Configured(std::uint32_t serial);
    // Attaches the buffer of the frame shown, commits, and learns when the place is applied.
    void CommitFrame();
    void TrackPlace();
    void PlaceApplied(wl_callback* callback);

    enum class State { Unmapped, Waiting, Configured };
    WlConnection& wl_;
    Role role_;
    std::string appId_, title_;
    int width_ = 0, height_ = 0;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    State state_ = State::Unmapped;
    bool shown_ = false;
    int x_ = 0, y_ = 0;                // the place last asked for
    int appliedX_ = 0, appliedY_ = 0;  // the place the compositor has taken in
    // Places sent, each with the callback that says the compositor has taken it in.
    struct Pending {
        wl_callback* callback;
        int x, y;
    };
    std::deque<Pending> pending_;
    std::vector<OutlineRect> outline_;
    std::uint64_t outlineGeneration_ = 0;
    struct Frame {
        std::unique_ptr<WlShmBuffer> buffer;
        std::uint64_t outlineGeneration = 0;
        int x = 0, y = 0;
    };
    std::map<const void*, Frame> frames_;
    // The frame shown last, to draw again when room is made or given back.
    struct Drawn {
        const void* key = nullptr;
        const std::uint32_t* pixels = nullptr;
        int width = 0, height = 0, x = 0, y = 0;
    } drawn_;
    std::vector<OutlineRect> rooms_;           // on the screen
    std::unique_ptr<WlShmBuffer> roomBuffer_;  // the frame shown while room is made
    // The outline less the rooms, where the surface is asked to be now.
    std::vector<OutlineRect> OutlineInSight() const;
    void SetInputRegion(const std::vector<OutlineRect>& outline);
    const WlShmBuffer* shownBuffer_ = nullptr;
    bool pointerOver_ = false;
    double pointerX_ = 0, pointerY_ = 0;  // on the surface, as the compositor last said
    // The pointer on the screen. While a button is held, compositors count the positions they
    // send from different places (sway: where the surface was at the press; others: where it
    // is now), so then it is followed by the pointer's own motions where the compositor
    // tells them.
    double screenX_ = 0, screenY_ = 0;
    int buttonsHeld_ = 0;
    bool heldFromPress_ = true;
    Events events_;
};

}  // namespace zorbelin::qt
