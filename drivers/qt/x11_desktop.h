#pragma once
// What the tick asks about other applications' windows, answered from a cache that X events keep
// current: the root's property changes (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING) and the
// configure events of the active window's frame. A question on an idle desktop sends nothing to
// the X server and waits for no reply; the cache counts the round trips it makes, so that this can
// be checked.
//
// Plain xcb on a connection of its own: the event masks it chooses on the root and on other
// applications' windows are its own, whatever else the program's toolkit chooses on its
// connection (Qt's tray support, for one, replaces its root mask).

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zorbelin::qt {

struct OuterRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class X11Desktop {
  public:
    // Init makes the first round trips. With ownsConnection the cache disconnects it at the end.
    X11Desktop(xcb_connection_t* connection, int screenNumber, bool ownsConnection = false);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Reads the atoms and the root's properties, and makes sure the root reports its property
    // changes to this connection. False without an EWMH-capable connection.
    bool Init();
    xcb_window_t Root() const { return root_; }

    // Every event that the connection delivers; the cache takes what concerns it.
    void HandleEvent(const xcb_generic_event_t* event);
    // Handles the events that have arrived, without waiting and without a request; gives how
    // many there were.
    int Pump();
    // The same for the events the connection has read already, without reading the socket: for
    // a caller whose loop pumps whenever the socket has more.
    int PumpQueued();
    int FileDescriptor() const { return xcb_get_file_descriptor(c_); }

    // The active window as the window manager names it, or XCB_NONE.
    xcb_window_t Active();
    // Increases whenever the active window read from the server changes.
    std::uint64_t ActiveChanges();
    // True when w is a desktop window (_NET_WM_WINDOW_TYPE_DESKTOP); asked once per window.
    bool IsDesktop(xcb_window_t w);
    // The lowest managed window in the stacking order, or XCB_NONE.
    xcb_window_t Bottom();
    // True when w is one of the managed windows.
    bool IsManaged(xcb_window_t w);
    // The outer rectangle of a top-level window, frame included, in root coordinates. The
    // active window's comes from the cache, less the shadow margins of a window that draws its
    // own frame (_GTK_FRAME_EXTENTS); any other window's is asked for.
    bool Rect(xcb_window_t w, OuterRect& r);
    // Asks the server where a window is now (the ancestor that is a child of the root); round
    // trips, meant for the program's own windows right after it moved them.
    bool QueryRect(xcb_window_t w, OuterRect& r);
    // The child of the root that holds w (its frame), or XCB_NONE when w is gone.
    xcb_window_t QueryFrame(xcb_window_t w);
    // Asks the window manager to activate w, as a pager would. Sends, never waits.
    bool RequestActivate(xcb_window_t w);
    // Counts the presses of any mouse button anywhere on the screen from here on (raw input
    // events of the root), whichever window gets them. False without XInput 2.
    bool WatchPresses();
    std::uint64_t Presses() const { return presses_; }

    // The requests that waited for a reply, since the start.
    std::uint64_t RoundTrips() const { return roundTrips_; }

  private:
    // The frame's rectangle, border included, in one round trip; r is left alone on failure.
    bool GeometryOf(xcb_window_t frame, OuterRect& r);
    // Handles every event that next() gives, until it gives none; the count handled.
    int Drain(xcb_generic_event_t* (*next)(xcb_connection_t*));
    void RefreshActive();
    void ReadSupported();
    xcb_window_t FocusedFrame();
    void RefreshStacking();
    void Track(xcb_window_t client);
    void ReadExtents();
    void Untrack();
    bool IsFrameEvent(xcb_window_t eventWindow, xcb_window_t window) const;
    void Select(xcb_window_t w, std::uint32_t mask);

    xcb_connection_t* c_;
    int screenNumber_;
    bool ownsConnection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;

    bool activeDirty_ = true;
    // Whether the window manager keeps _NET_ACTIVE_WINDOW (in _NET_SUPPORTED); without it the
    // input focus tells the foreground.
    bool activeSupported_ = false;
    bool supportedDirty_ = true;
    xcb_window_t focus_ = XCB_NONE;
    xcb_window_t focusFrame_ = XCB_NONE;
    bool focusNoneTold_ = false;
    bool stackingDirty_ = true;
    xcb_window_t active_ = XCB_NONE;
    std::uint64_t activeChanges_ = 0;
    std::vector<xcb_window_t> clients_;   // the managed windows
    std::vector<xcb_window_t> stacking_;  // the managed windows that show, bottom to top
    std::vector<std::pair<int, xcb_window_t>> order_;
    std::unordered_map<xcb_window_t, xcb_window_t> frameOf_;  // client -> its frame
    std::unordered_set<xcb_window_t> frames_;
    std::unordered_map<xcb_window_t, bool> desktopType_;

    // The active window and its frame, followed by their events.
    xcb_window_t tracked_ = XCB_NONE;
    xcb_window_t trackedFrame_ = XCB_NONE;
    bool trackedValid_ = false;
    bool trackedDirty_ = false;
    OuterRect trackedRect_;
    // The tracked client's shadow margins (_GTK_FRAME_EXTENTS) as left, top, right, bottom.
    OuterRect trackedExtents_;
    bool extentsDirty_ = false;
    xcb_atom_t gtkFrameExtents_ = XCB_ATOM_NONE;

    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    std::uint64_t roundTrips_ = 0;
    std::uint8_t xiOpcode_ = 0;
    std::uint64_t presses_ = 0;
};

}  // namespace zorbelin::qt
