#pragma once
// The desktop the tick reads, on X11 with EWMH: a cache that X events keep current. The root's
// property changes (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, _NET_SUPPORTED), the notices of the
// root's children (their order, read once and then kept from the creations, restacks,
// reparentings and destructions, gives the managed windows' stacking), and the configure and
// property events of the active window and its frame. Pump asks the server only about what
// those events made stale, so a tick on an idle desktop, or one after the ridden window moved,
// sends nothing and waits for no reply; the cache counts its round trips, so that this can be
// checked.
//
// Where the window manager keeps no _NET_ACTIVE_WINDOW (twm, or none at all), the top-level
// window that holds the keyboard focus is the foreground, followed by the focus events of the
// root's children.
//
// Plain xcb on a connection of its own: the event masks it chooses on the root and on other
// applications' windows are its own, whatever else the program's toolkit chooses on its
// connection (Qt's tray support, for one, replaces its root mask).

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desktop_source.h"
#include "own_places.h"
#include "x11_reply.h"

namespace zorbelin::qt {

class X11Desktop final : public DesktopSource {
  public:
    // A cache on a connection of its own to the display the environment names, initialised and
    // watching presses; null without an X server.
    static std::unique_ptr<X11Desktop> Connect();

    // Init makes the first round trips. With ownsConnection the cache disconnects it at the end.
    X11Desktop(xcb_connection_t* connection, int screenNumber, bool ownsConnection = false);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Interns the atoms, reads what the window manager supports, makes sure the root reports
    // its property and substructure changes to this connection, and takes the first snapshot.
    // False without a usable connection.
    bool Init();
    // Counts the presses of any mouse button anywhere on the screen from here on (raw input
    // events of the root), whichever window gets them. False without XInput 2.
    bool WatchPresses();
    xcb_window_t Root() const { return root_; }

    // Every event that the connection delivers; the cache takes what concerns it.
    void HandleEvent(const xcb_generic_event_t* event);

    // --- The desktop source ---
    int FileDescriptor() const override { return xcb_get_file_descriptor(c_); }
    // Reads the socket and handles what came, without waiting and without a request.
    int Receive() override;
    // Handles what earlier reads left queued (no system call), then asks about what is stale.
    int Pump() override;
    const DesktopSnapshot& Snapshot() const override { return snapshot_; }
    // Something stale, a press, or the foreground's frame moved or resized; never the events
    // that change no answer (other windows' property changes, the program's own picture moved),
    // unless someone else moved one of the program's windows.
    bool HasNews() const override;
    // A managed window at the last Pump (without EWMH: the foreground).
    bool Knows(DesktopWindowId w) const override;
    // The frame's geometry (the ancestor that is a child of the root), asked on this
    // connection: a move the program made just now on another connection may not be in it yet.
    bool QueryRect(DesktopWindowId w, DesktopRect& r) override;
    bool RequestActivate(DesktopWindowId w) override;

    // The lowest managed window in the stacking order at the last Pump, of any type, or
    // XCB_NONE.
    xcb_window_t Lowest() const { return stacking_.empty() ? XCB_NONE : stacking_.front(); }
    // The managed windows in the stacking order at the last Pump, bottom to top.
    const std::vector<xcb_window_t>& Stacking() const { return stacking_; }
    // The child of the root that holds w (its frame), or XCB_NONE when w is gone; round trips.
    xcb_window_t QueryFrame(xcb_window_t w);

    // The requests that waited for a reply, since the start.
    std::uint64_t RoundTrips() const { return roundTrips_; }
    // The X errors the server sent this connection, since the start. Windows of other programs
    // vanish between a notice and a question: each kind is told once on standard error.
    std::uint64_t Errors() const { return errors_; }
    std::uint64_t Presses() const { return presses_; }

    // The program sent its top-level window w to (x, y) on another connection: from now on a
    // notice of w at a place it never sent makes w a stray.
    void ExpectPlace(xcb_window_t w, int x, int y) { own_.Sent(w, x, y); }
    // The program's windows that someone else moved since the last call, with their places.
    std::vector<OwnPlaces::Stray> TakeStrays() { return own_.TakeStrays(); }

  private:
    struct Atoms {
        xcb_atom_t supported = XCB_ATOM_NONE;
        xcb_atom_t activeWindow = XCB_ATOM_NONE;
        xcb_atom_t clientList = XCB_ATOM_NONE;
        xcb_atom_t windowType = XCB_ATOM_NONE;
        xcb_atom_t typeDesktop = XCB_ATOM_NONE;
        xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;
    };

    // One request with a reply: counted, its error (if any) counted and told.
    template <typename T, typename Cookie>
    Reply<T> Ask(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie);
    // The same for a reply whose round trip was counted already (one of a batch).
    template <typename T, typename Cookie>
    Reply<T> Answer(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie);
    // A property of up to `longs` 32-bit values of the type; empty when absent or of another
    // form.
    std::vector<std::uint32_t> Property32(xcb_window_t w, xcb_atom_t atom, xcb_atom_t type,
                                          std::uint32_t longs);
    void NoteError(std::uint8_t code, std::uint8_t majorOpcode);

    // Handles every event that next() gives, until it gives none; the count handled.
    int Drain(xcb_generic_event_t* (*next)(xcb_connection_t*));
    bool Stale() const;
    void Refresh();
    void TakeSnapshot();
    void ReadSupported();
    void RefreshActive();
    void RefreshStacking();
    // The root's children in their stacking order, read once; the root's events keep it.
    void ReadChildren();
    // Puts w right above `below` among the root's children (or on top, at the bottom, or out:
    // the constants in the source), as an event made after `sequence` says; whether the order
    // changed. Events the last reading already holds are left out.
    bool Restack(xcb_window_t w, xcb_window_t below, std::uint16_t sequence);
    // The managed windows in the order of their frames among the root's children, no question.
    void OrderStacking();
    xcb_window_t FocusedFrame();
    void Track(xcb_window_t client);
    void Untrack();
    void ReadExtents();
    // The frame's rectangle, border included, in one round trip; r is left alone on failure.
    bool GeometryOf(xcb_window_t frame, DesktopRect& r);
    // Whether w is of the desktop type (_NET_WM_WINDOW_TYPE_DESKTOP); asked once per window.
    bool IsDesktopType(xcb_window_t w);
    bool IsFrameEvent(xcb_window_t eventWindow, xcb_window_t window) const;
    void Select(xcb_window_t w, std::uint32_t mask);
    // Chooses on w the events its roles call for: focus watched, tracked frame, tracked client.
    void Reselect(xcb_window_t w);
    // Follows the focus by events, where it tells the foreground.
    void WatchFocus(bool on);
    void WatchTopLevel(xcb_window_t w);

    xcb_connection_t* c_;
    int screenNumber_;
    bool ownsConnection_;
    bool ready_ = false;
    xcb_window_t root_ = XCB_NONE;
    Atoms atoms_;
    DesktopSnapshot snapshot_;

    // Whether the window manager keeps _NET_ACTIVE_WINDOW (in _NET_SUPPORTED); without it the
    // input focus tells the foreground.
    bool activeSupported_ = false;
    bool supportedDirty_ = true;
    bool activeDirty_ = true;
    bool stackingDirty_ = true;
    xcb_window_t active_ = XCB_NONE;
    std::uint64_t activeChanges_ = 0;
    std::vector<xcb_window_t> clients_;   // the managed windows
    std::vector<xcb_window_t> stacking_;  // the managed windows that show, bottom to top
    std::vector<std::pair<int, xcb_window_t>> order_;
    std::vector<xcb_window_t> children_;  // the root's children, bottom to top
    bool childrenKnown_ = false;
    bool childrenFresh_ = false;  // events before childrenSequence_ may still come
    std::uint16_t childrenSequence_ = 0;
    std::unordered_map<xcb_window_t, xcb_window_t> frameOf_;  // client -> its frame
    std::unordered_set<xcb_window_t> frames_;
    std::unordered_map<xcb_window_t, bool> desktopType_;

    // The focused window and its frame, where the focus tells the foreground.
    bool watchingFocus_ = false;
    std::unordered_set<xcb_window_t> focusWatched_;  // the children of the root
    std::uint32_t rootMask_ = 0;
    xcb_window_t focus_ = XCB_NONE;
    xcb_window_t focusFrame_ = XCB_NONE;
    bool focusNoneTold_ = false;

    // The active window and its frame, followed by their events.
    xcb_window_t tracked_ = XCB_NONE;
    xcb_window_t trackedFrame_ = XCB_NONE;
    bool trackedValid_ = false;
    bool trackedDirty_ = false;
    DesktopRect trackedRect_;
    // The tracked client's shadow margins (_GTK_FRAME_EXTENTS) as left, top, right, bottom.
    DesktopRect trackedExtents_;
    bool extentsDirty_ = false;

    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    std::uint64_t roundTrips_ = 0;
    std::uint64_t errors_ = 0;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint64_t> errorKinds_;
    std::uint8_t xiOpcode_ = 0;
    std::uint64_t presses_ = 0;
    OwnPlaces own_;
};

}  // namespace zorbelin::qt
