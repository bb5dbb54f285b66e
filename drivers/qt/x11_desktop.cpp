#include "x11_desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zorbelin::qt {

namespace {

constexpr int kMaxDepth = 32;  // reparenting window managers nest a frame or two, never this many

template <typename Reply>
struct Freed {
    Reply* p;
    explicit Freed(Reply* r) : p(r) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
};

}  // namespace

X11Desktop::X11Desktop(xcb_connection_t* connection, int screenNumber, bool ownsConnection)
    : c_(connection), screenNumber_(screenNumber), ownsConnection_(ownsConnection) {}

X11Desktop::~X11Desktop() {
    Untrack();
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (ownsConnection_ && c_) xcb_disconnect(c_);
}

int X11Desktop::Drain(xcb_generic_event_t* (*next)(xcb_connection_t*)) {
    int n = 0;
    while (xcb_generic_event_t* e = next(c_)) {
        HandleEvent(e);
        std::free(e);
        ++n;
    }
    return n;
}

int X11Desktop::Pump() { return Drain(xcb_poll_for_event); }

int X11Desktop::PumpQueued() {
    const int n = Drain(xcb_poll_for_queued_event);
    // Without _NET_ACTIVE_WINDOW nothing announces a change of the focus on the root: it would
    // take focus events chosen on every child of the root, and on each new one, beside the
    // tracking's own choice on the active frame. One GetInputFocus a tick on this connection of
    // our own (some 25 microseconds) is simpler to get right, and only desktops without EWMH pay.
    if (!activeSupported_) activeDirty_ = true;
    return n;
}

bool X11Desktop::Init() {
    if (!c_ || xcb_connection_has_error(c_)) return false;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c_, &ewmh_);
    if (!cookies) return false;
    const char gtkExtents[] = "_GTK_FRAME_EXTENTS";
    const xcb_intern_atom_cookie_t gtk = xcb_intern_atom(c_, 0, sizeof gtkExtents - 1, gtkExtents);
    ++roundTrips_;
    if (!xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr)) {
        std::free(xcb_intern_atom_reply(c_, gtk, nullptr));
        return false;
    }
    Freed<xcb_intern_atom_reply_t> gtkAtom(xcb_intern_atom_reply(c_, gtk, nullptr));
    gtkFrameExtents_ = gtkAtom.p ? gtkAtom.p->atom : xcb_atom_t{XCB_ATOM_NONE};
    ewmhReady_ = true;
    if (screenNumber_ < 0 || screenNumber_ >= ewmh_.nb_screens) screenNumber_ = 0;
    root_ = ewmh_.screens[screenNumber_]->root;

    // Add to what this connection chose on the root before, never replace it.
    ++roundTrips_;
    Freed<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr));
    const std::uint32_t mask = attrs.p ? attrs.p->your_event_mask : 0;
    // Property changes and the substructure of the root are what keeps the cache current.
    const std::uint32_t want = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if ((mask & want) != want) Select(root_, mask | want);
    activeDirty_ = true;
    stackingDirty_ = true;
    ReadSupported();
    return true;
}

void X11Desktop::ReadSupported() {
    supportedDirty_ = false;
    xcb_ewmh_get_atoms_reply_t supported;
    bool active = false;
    ++roundTrips_;
    if (xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screenNumber_),
                                     &supported, nullptr)) {
        for (std::uint32_t i = 0; i < supported.atoms_len; ++i)
            active = active || supported.atoms[i] == ewmh_._NET_ACTIVE_WINDOW;
        xcb_ewmh_get_atoms_reply_wipe(&supported);
    }
    if (active != activeSupported_) {
        activeSupported_ = active;
        activeDirty_ = true;
        stackingDirty_ = true;
    }
}

bool X11Desktop::WatchPresses() {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c_, &xcb_input_id);
    if (!xi || !xi->present) return false;
    // A connection announces its XInput version before it selects XInput 2 events.
    ++roundTrips_;
    std::free(xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr));
    xiOpcode_ = xi->major_opcode;
    // Raw events go to every client that asks on the root, beside the window manager's grabs.
    // Selecting replaces this connection's mask for the device: keep what was chosen before.
    std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    ++roundTrips_;
    Freed<xcb_input_xi_get_selected_events_reply_t> selected(xcb_input_xi_get_selected_events_reply(
        c_, xcb_input_xi_get_selected_events(c_, root_), nullptr));
    if (selected.p) {
        for (xcb_input_event_mask_iterator_t it =
                 xcb_input_xi_get_selected_events_masks_iterator(selected.p);
             it.rem; xcb_input_event_mask_next(&it)) {
            if (it.data->deviceid == XCB_INPUT_DEVICE_ALL && it.data->mask_len >= 1)
                mask |= xcb_input_event_mask_mask(it.data)[0];
        }
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL, 1}, mask};
    xcb_input_xi_select_events(c_, root_, 1, &select.head);
    xcb_flush(c_);
    return true;
}

void X11Desktop::Select(xcb_window_t w, std::uint32_t mask) {
    xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
}

void X11Desktop::HandleEvent(const xcb_generic_event_t* event) {
    if (!event || !ewmhReady_) return;
    const bool synthetic = (event->response_type & 0x80) != 0;
    switch (event->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            lastTime_ = e->time;
            if (e->window == tracked_ && e->atom == gtkFrameExtents_ && e->atom != XCB_ATOM_NONE)
                extentsDirty_ = true;
            if (e->window != root_) break;
            if (e->atom == ewmh_._NET_ACTIVE_WINDOW) activeDirty_ = true;
            // A window manager started, ended or was replaced.
            if (e->atom == ewmh_._NET_SUPPORTED) supportedDirty_ = true;
            if (e->atom == ewmh_._NET_CLIENT_LIST) stackingDirty_ = true;
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
            // Only the frames' order counts: the window manager's panels and the toolkits'
            // popups come and go without touching it.
            if (IsFrameEvent(reinterpret_cast<const xcb_map_notify_event_t*>(event)->event,
                             reinterpret_cast<const xcb_map_notify_event_t*>(event)->window))
                stackingDirty_ = true;
            break;
        case XCB_CONFIGURE_NOTIFY: {
            // The window manager's synthetic notices to a client speak of the client; the frame's
            // real one is what counts.
            if (synthetic) break;
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // A frame moved or was restacked.
            if (IsFrameEvent(e->event, e->window)) stackingDirty_ = true;
            if (e->window != trackedFrame_ || e->event != trackedFrame_) break;
            trackedRect_.left = e->x;
            trackedRect_.top = e->y;
            trackedRect_.right = e->x + e->width + 2 * e->border_width;
            trackedRect_.bottom = e->y + e->height + 2 * e->border_width;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (e->window == tracked_ || e->window == trackedFrame_) trackedDirty_ = true;
            if (e->window == focus_) focus_ = XCB_NONE;  // framed now: its frame is asked again
            // A client framed or a frame taken apart: which frame holds which client is asked
            // again.
            if (frameOf_.count(e->window) || frames_.count(e->window)) {
                frameOf_.clear();
                stackingDirty_ = true;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (e->window == tracked_ || e->window == trackedFrame_) {
                trackedValid_ = false;
                trackedDirty_ = true;
            }
            desktopType_.erase(e->window);
            if (e->window == focus_ || e->window == focusFrame_) focus_ = XCB_NONE;
            if (IsFrameEvent(e->event, e->window) || frameOf_.count(e->window))
                stackingDirty_ = true;
            frameOf_.erase(e->window);
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* e = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (xiOpcode_ && e->extension == xiOpcode_ &&
                e->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                ++presses_;
                lastTime_ =
                    reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event)->time;
            }
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_MOTION_NOTIFY:
            // These share the layout of their first fields.
            lastTime_ = reinterpret_cast<const xcb_button_press_event_t*>(event)->time;
            break;
        default:
            break;
    }
}

xcb_window_t X11Desktop::FocusedFrame() {
    ++roundTrips_;
    Freed<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    const xcb_window_t w = focus.p ? focus.p->focus : xcb_window_t{XCB_NONE};
    if (w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (!focusNoneTold_) {
            focusNoneTold_ = true;
            std::fputs(
                "zorbelin: the window manager names no active window and no window has the "
                "keyboard focus; the picture rides nothing until one has it\n",
                stderr);
        }
        return XCB_NONE;
    }
    if (w == root_) return root_;
    // The same focus as at the last tick keeps its frame: no walk up the tree.
    if (w != focus_) {
        focus_ = w;
        focusFrame_ = QueryFrame(w);
    }
    return focusFrame_;
}

void X11Desktop::RefreshActive() {
    activeDirty_ = false;
    if (supportedDirty_) ReadSupported();
    xcb_window_t value = XCB_NONE;
    if (!activeSupported_) {
        // As simple X programs have always done: the top-level window that holds the focus.
        value = FocusedFrame();
    } else {
        ++roundTrips_;
        if (!xcb_ewmh_get_active_window_reply(
                &ewmh_, xcb_ewmh_get_active_window(&ewmh_, screenNumber_), &value, nullptr))
            value = XCB_NONE;
    }
    if (value != active_) {
        active_ = value;
        ++activeChanges_;
    }
    if (active_ != tracked_) Track(active_);
}

xcb_window_t X11Desktop::Active() {
    if (!ewmhReady_) return XCB_NONE;
    if (activeDirty_ || supportedDirty_) RefreshActive();
    return active_;
}

std::uint64_t X11Desktop::ActiveChanges() {
    Active();
    return activeChanges_;
}

void X11Desktop::RefreshStacking() {
    stackingDirty_ = false;
    stacking_.clear();
    // Which windows are managed comes from the client list; their order from the order of
    // their frames among the root's children, the server's own stacking. The window managers'
    // stacking lists cannot be trusted for it: icewm's runs top to bottom, xfwm4 keeps none.
    xcb_ewmh_get_windows_reply_t list;
    ++roundTrips_;
    if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screenNumber_),
                                        &list, nullptr))
        return;
    clients_.assign(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    if (clients_.empty()) return;
    ++roundTrips_;
    Freed<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree.p) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    const int n = xcb_query_tree_children_length(tree.p);
    order_.clear();
    for (xcb_window_t client : clients_) {
        auto known = frameOf_.find(client);
        if (known == frameOf_.end()) known = frameOf_.emplace(client, QueryFrame(client)).first;
        const xcb_window_t* at = std::find(children, children + n, known->second);
        if (known->second != XCB_NONE && at != children + n)
            order_.emplace_back(static_cast<int>(at - children), client);
    }
    std::sort(order_.begin(), order_.end());
    for (const auto& entry : order_) stacking_.push_back(entry.second);
    frames_.clear();
    for (const auto& entry : frameOf_) frames_.insert(entry.second);
}

bool X11Desktop::IsFrameEvent(xcb_window_t eventWindow, xcb_window_t window) const {
    return eventWindow == root_ && frames_.count(window) != 0;
}

xcb_window_t X11Desktop::Bottom() {
    if (!ewmhReady_ || !activeSupported_) return XCB_NONE;
    if (stackingDirty_) RefreshStacking();
    return stacking_.empty() ? XCB_NONE : stacking_.front();
}

bool X11Desktop::IsManaged(xcb_window_t w) {
    if (!ewmhReady_ || w == XCB_NONE) return false;
    // Without EWMH no client list: the focused window is the one known.
    if (!activeSupported_) return w == Active();
    if (stackingDirty_) RefreshStacking();
    return std::find(clients_.begin(), clients_.end(), w) != clients_.end();
}

bool X11Desktop::IsDesktop(xcb_window_t w) {
    if (!ewmhReady_ || w == XCB_NONE) return false;
    if (w == root_) return true;
    const auto it = desktopType_.find(w);
    if (it != desktopType_.end()) return it->second;
    bool desktop = false;
    xcb_ewmh_get_atoms_reply_t types;
    ++roundTrips_;
    if (xcb_ewmh_get_wm_window_type_reply(&ewmh_, xcb_ewmh_get_wm_window_type(&ewmh_, w), &types,
                                          nullptr)) {
        for (std::uint32_t i = 0; i < types.atoms_len; ++i)
            desktop = desktop || types.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP;
        xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    desktopType_.emplace(w, desktop);
    return desktop;
}

xcb_window_t X11Desktop::QueryFrame(xcb_window_t w) {
    if (w == XCB_NONE || w == root_) return XCB_NONE;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        ++roundTrips_;
        Freed<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!tree.p) return XCB_NONE;
        if (tree.p->parent == root_ || tree.p->parent == XCB_NONE) return w;
        w = tree.p->parent;
    }
    return XCB_NONE;
}

bool X11Desktop::QueryRect(xcb_window_t w, OuterRect& r) {
    const xcb_window_t frame = QueryFrame(w);
    return frame != XCB_NONE && GeometryOf(frame, r);
}

bool X11Desktop::GeometryOf(xcb_window_t frame, OuterRect& r) {
    ++roundTrips_;
    Freed<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, frame), nullptr));
    if (!g.p) return false;
    r.left = g.p->x;
    r.top = g.p->y;
    r.right = g.p->x + g.p->width + 2 * g.p->border_width;
    r.bottom = g.p->y + g.p->height + 2 * g.p->border_width;
    return true;
}

void X11Desktop::Untrack() {
    // Stop the events of windows no longer followed (this connection's choice only).
    if (trackedFrame_ != XCB_NONE) Select(trackedFrame_, 0);
    if (tracked_ != XCB_NONE && tracked_ != trackedFrame_) Select(tracked_, 0);
    tracked_ = XCB_NONE;
    trackedFrame_ = XCB_NONE;
    trackedValid_ = false;
    trackedDirty_ = false;
}

void X11Desktop::Track(xcb_window_t client) {
    Untrack();
    // The root named active is the desktop: nothing to follow, and its events are chosen once
    // for good (Untrack would clear them).
    if (client == XCB_NONE || client == root_) return;
    tracked_ = client;
    const xcb_window_t frame = QueryFrame(client);
    if (frame == XCB_NONE) return;  // gone already
    trackedFrame_ = frame;
    // Events first, then the geometry: a move after the reply still arrives as an event. The
    // client's property changes tell when its shadow margins change (maximised, tiled).
    const std::uint32_t clientMask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (client != frame) {
        Select(frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        Select(client, clientMask);
    } else {
        Select(client, clientMask);
    }
    trackedValid_ = GeometryOf(frame, trackedRect_);
    ReadExtents();
}

void X11Desktop::ReadExtents() {
    extentsDirty_ = false;
    trackedExtents_ = OuterRect{};
    if (tracked_ == XCB_NONE || gtkFrameExtents_ == XCB_ATOM_NONE) return;
    ++roundTrips_;
    Freed<xcb_get_property_reply_t> p(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, tracked_, gtkFrameExtents_, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!p.p || p.p->format != 32 || xcb_get_property_value_length(p.p) != 16) return;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(p.p));
    // CARDINAL[4]: left, right, top, bottom. Margins that leave nothing visible are nonsense.
    if (v[0] > 0x7FFF || v[1] > 0x7FFF || v[2] > 0x7FFF || v[3] > 0x7FFF) return;
    trackedExtents_ = OuterRect{static_cast<int>(v[0]), static_cast<int>(v[2]),
                                static_cast<int>(v[1]), static_cast<int>(v[3])};
}

bool X11Desktop::Rect(xcb_window_t w, OuterRect& r) {
    if (!ewmhReady_ || w == XCB_NONE) return false;
    if (w == Active() && w == tracked_) {
        if (trackedDirty_) Track(w);
        if (extentsDirty_) ReadExtents();
        if (!trackedValid_) return false;
        r = trackedRect_;
        // What shows of a window that draws its own frame: its shadow margins are not the
        // window. Margins wider than the window are left out.
        const OuterRect& m = trackedExtents_;
        if (m.left + m.right < r.right - r.left && m.top + m.bottom < r.bottom - r.top) {
            r.left += m.left;
            r.top += m.top;
            r.right -= m.right;
            r.bottom -= m.bottom;
        }
        return true;
    }
    return QueryRect(w, r);
}

bool X11Desktop::RequestActivate(xcb_window_t w) {
    if (!ewmhReady_ || w == XCB_NONE || w == root_) return false;
    // Source 2: a request on the user's behalf, which window managers do not second-guess.
    xcb_ewmh_request_change_active_window(&ewmh_, screenNumber_, w,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, lastTime_, active_);
    xcb_flush(c_);
    return true;
}

}  // namespace zorbelin::qt
