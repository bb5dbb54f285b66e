#pragma once
// The X requests about the program's own windows that the toolkit does not make: moving the
// picture at once, reading its place back, keeping it below a box, the box's text for tools that
// read the screen, and asking compositors for no shadow.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorbelin::qt {

// X carries coordinates as 16-bit values: a place beyond them is clamped, so that a far place
// stays far (off the screen) instead of wrapping round onto it.
std::int16_t ClampCoordinate(int v);

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0, border = 0;
};

class X11Windows {
  public:
    explicit X11Windows(xcb_connection_t* c) : c_(c) {}
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // Moves the window at once (the toolkit holds back the moves of a hidden window).
    void Move(xcb_window_t window, std::int16_t x, std::int16_t y);
    // Where the server has the window, relative to its parent; false when it is gone.
    bool Place(xcb_window_t window, WindowPlace& place);
    // Restacks each of the windows right below `frame`, a child of the root, unless it is
    // there already.
    void KeepBelow(xcb_window_t root, xcb_window_t frame, const std::vector<xcb_window_t>& windows);
    // The box's text as a UTF-8 property of its window.
    void SetBoxText(xcb_window_t window, const std::string& text);
    // Asks compositors that read _COMPTON_SHADOW (picom) to draw no shadow under the window.
    void ForbidShadow(xcb_window_t window);
    // xcompmgr makes a shadow for a window that is moved before it is first mapped, before it
    // looks at the window's visual (a 32-bit one gets none), and keeps it until the window's
    // size changes: a size one pixel wider and back, once the window is mapped, drops it.
    void DropEarlyShadow(xcb_window_t window, int width);

    // The window a ConfigureNotify, MapNotify or ReparentNotify event is about, else XCB_NONE:
    // the events after which a box may have come above the picture.
    static xcb_window_t StackingChange(const void* event);
    // The window whose own configure notice the event is (the server's, not one sent by a
    // client), else XCB_NONE; its size in width and height.
    static xcb_window_t OwnConfigure(const void* event, int& width, int& height);
    // Marks such a notice as sent. The toolkit asks the server where a window is after every
    // real notice (the place in one is relative to a window manager's frame), and takes the
    // place in a sent one as given, relative to the root: for a child of the root that no
    // window manager frames, as the picture is, that is its true place.
    static void TrustPlace(void* event);
    // Tells the toolkit where the window is, by a notice sent to the client that made the
    // window (whatever events it selects on it now): one request, no reply.
    void TellPlace(xcb_window_t window, int x, int y, int width, int height);

    // The events this connection selects on the window; 0 when it is gone. A round trip.
    std::uint32_t SelectedEvents(xcb_window_t window);
    // Selects these events on the window for this connection, in place of the ones before;
    // without `structure`, less the notices of its structure (map, unmap, configure).
    void SelectEvents(xcb_window_t window, std::uint32_t mask, bool structure);
    static bool HasStructure(std::uint32_t mask) {
        return (mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY) != 0;
    }
    // The window a MapNotify from the server is about (its own notice, not a parent's), else
    // XCB_NONE.
    static xcb_window_t OwnMap(const void* event);

  private:
    void InternAtoms();
    xcb_connection_t* c_;
    bool atomsInterned_ = false;
    xcb_atom_t boxText_ = XCB_NONE;
    xcb_atom_t utf8_ = XCB_NONE;
    xcb_atom_t shadow_ = XCB_NONE;
};

}  // namespace zorbelin::qt
