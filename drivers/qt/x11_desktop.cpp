#include "x11_desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace zorbelin::qt {

namespace {

constexpr int kMaxDepth = 32;  // reparenting window managers nest a frame or two, never this many
constexpr std::uint32_t kMaxLongs = 1u << 16;  // more windows than any desktop has
// _NET_ACTIVE_WINDOW's source indication: a request on the user's behalf (a pager's), which
// window managers do not second-guess.
constexpr std::uint32_t kSourcePager = 2;
// Where Restack puts a window beside naming the sibling right below it.
constexpr xcb_window_t kAtBottom = XCB_NONE;
constexpr xcb_window_t kOnTop = 0xFFFFFFFFu;
constexpr xcb_window_t kGone = 0xFFFFFFFEu;

DesktopRect Less(const DesktopRect& r, const DesktopRect& m) {
    // Margins that would leave nothing of the window are no margins.
    if (m.left + m.right >= r.right - r.left || m.top + m.bottom >= r.bottom - r.top) return r;
    return DesktopRect{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
}

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::Connect() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (!c) return nullptr;
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto desktop = std::make_unique<X11Desktop>(c, screen, true);
    if (!desktop->Init()) return nullptr;
    desktop->WatchPresses();
    return desktop;
}

X11Desktop::X11Desktop(xcb_connection_t* connection, int screenNumber, bool ownsConnection)
    : c_(connection), screenNumber_(screenNumber), ownsConnection_(ownsConnection) {}

X11Desktop::~X11Desktop() {
    if (ready_) Untrack();
    if (ownsConnection_ && c_) xcb_disconnect(c_);
}

template <typename T, typename Cookie>
Reply<T> X11Desktop::Ask(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         Cookie cookie) {
    ++roundTrips_;
    return Answer(reply, cookie);
}

template <typename T, typename Cookie>
Reply<T> X11Desktop::Answer(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                            Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<T> answer(reply(c_, cookie, &error));
    const Reply<xcb_generic_error_t> owned(error);
    if (error) NoteError(error->error_code, error->major_code);
    return answer;
}

void X11Desktop::NoteError(std::uint8_t code, std::uint8_t majorOpcode) {
    ++errors_;
    if (errorKinds_[{code, majorOpcode}]++ == 0)
        std::fprintf(stderr,
                     "zorbelin: the X server refused a question about the desktop (error %u, "
                     "request %u); more of this kind are only counted\n",
                     static_cast<unsigned>(code), static_cast<unsigned>(majorOpcode));
}

std::vector<std::uint32_t> X11Desktop::Property32(xcb_window_t w, xcb_atom_t atom, xcb_atom_t type,
                                                  std::uint32_t longs) {
    const Reply<xcb_get_property_reply_t> p =
        Ask(xcb_get_property_reply, xcb_get_property(c_, 0, w, atom, type, 0, longs));
    if (!p || p->format != 32 || p->type != type) return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
    const int n = xcb_get_property_value_length(p.get()) / 4;
    return std::vector<std::uint32_t>(v, v + n);
}

int X11Desktop::Drain(xcb_generic_event_t* (*next)(xcb_connection_t*)) {
    int n = 0;
    while (xcb_generic_event_t* e = next(c_)) {
        const Reply<xcb_generic_event_t> owned(e);
        HandleEvent(e);
        ++n;
    }
    return n;
}

int X11Desktop::Receive() { return ready_ ? Drain(xcb_poll_for_event) : 0; }

bool X11Desktop::Stale() const {
    return supportedDirty_ || activeDirty_ || stackingDirty_ || trackedDirty_ || extentsDirty_;
}

bool X11Desktop::HasNews() const {
    if (!ready_) return false;
    if (Stale() || presses_ != snapshot_.presses || own_.HasStrays()) return true;
    // The frame as a snapshot taken now would give it.
    const bool hasFrame = active_ != root_ && trackedValid_;
    if (hasFrame != snapshot_.hasFrame) return true;
    if (!hasFrame) return false;
    const DesktopRect f = Less(trackedRect_, trackedExtents_);
    const DesktopRect& s = snapshot_.frame;
    return f.left != s.left || f.top != s.top || f.right != s.right || f.bottom != s.bottom;
}

int X11Desktop::Pump() {
    if (!ready_) return 0;
    // What the message loop read already; the socket itself is its to read.
    int n = Drain(xcb_poll_for_queued_event);
    // Waiting for an answer reads the socket: what came meanwhile is taken in too, and asked
    // about again if it made something stale, a few times at most.
    for (int pass = 0; pass < 3 && Stale(); ++pass) {
        Refresh();
        n += Drain(xcb_poll_for_queued_event);
    }
    // Every event made before the last reading of the root's children has been taken now.
    childrenFresh_ = false;
    TakeSnapshot();
    return n;
}

bool X11Desktop::Init() {
    if (!c_ || xcb_connection_has_error(c_)) return false;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), ++index)
        if (index == screenNumber_ || root_ == XCB_NONE) root_ = it.data->root;
    if (root_ == XCB_NONE) return false;

    // Every atom in one go, once.
    struct Name {
        const char* text;
        xcb_atom_t* atom;
    };
    const Name names[] = {{"_NET_SUPPORTED", &atoms_.supported},
                          {"_NET_ACTIVE_WINDOW", &atoms_.activeWindow},
                          {"_NET_CLIENT_LIST", &atoms_.clientList},
                          {"_NET_WM_WINDOW_TYPE", &atoms_.windowType},
                          {"_NET_WM_WINDOW_TYPE_DESKTOP", &atoms_.typeDesktop},
                          {"_GTK_FRAME_EXTENTS", &atoms_.gtkFrameExtents}};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i].text)),
                                     names[i].text);
    ++roundTrips_;  // one for all of them
    bool interned = true;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const Reply<xcb_intern_atom_reply_t> atom = Answer(xcb_intern_atom_reply, cookies[i]);
        if (atom) *names[i].atom = atom->atom;
        interned = interned && atom;
    }
    if (!interned) return false;

    // Add to what this connection chose on the root before, never replace it.
    const Reply<xcb_get_window_attributes_reply_t> attrs =
        Ask(xcb_get_window_attributes_reply, xcb_get_window_attributes(c_, root_));
    const std::uint32_t mask = attrs ? attrs->your_event_mask : 0;
    // Property changes and the substructure of the root are what keeps the cache current.
    const std::uint32_t want = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    rootMask_ = mask | want;
    if ((mask & want) != want) Select(root_, rootMask_);
    ready_ = true;
    snapshot_.desktop = root_;
    Pump();
    return true;
}

bool X11Desktop::WatchPresses() {
    if (!ready_) return false;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c_, &xcb_input_id);
    if (!xi || !xi->present) return false;
    // A connection announces its XInput version before it selects XInput 2 events.
    Ask(xcb_input_xi_query_version_reply, xcb_input_xi_query_version(c_, 2, 2));
    xiOpcode_ = xi->major_opcode;
    // Raw events go to every client that asks on the root, beside the window manager's grabs.
    // Selecting replaces this connection's mask for the device: keep what was chosen before.
    std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    const Reply<xcb_input_xi_get_selected_events_reply_t> selected =
        Ask(xcb_input_xi_get_selected_events_reply, xcb_input_xi_get_selected_events(c_, root_));
    if (selected) {
        for (xcb_input_event_mask_iterator_t it =
                 xcb_input_xi_get_selected_events_masks_iterator(selected.get());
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

void X11Desktop::Reselect(xcb_window_t w) {
    if (w == XCB_NONE || w == root_) return;
    std::uint32_t mask = 0;
    if (focusWatched_.count(w)) mask |= XCB_EVENT_MASK_FOCUS_CHANGE;
    if (w == trackedFrame_) mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The client's property changes tell when its shadow margins change (maximised, tiled).
    if (w == tracked_) mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    Select(w, mask);
}

void X11Desktop::WatchFocus(bool on) {
    if (on == watchingFocus_) return;
    watchingFocus_ = on;
    // Nobody announces a change of the focus on the root: a move between two top-level windows
    // reports only to them and to the windows between them and the root. So the focus events of
    // every child of the root are chosen, of each new one as it comes, and of the root itself
    // (the focus given to it, to the pointer's window or to none).
    Select(root_, on ? rootMask_ | XCB_EVENT_MASK_FOCUS_CHANGE : rootMask_);
    const std::vector<xcb_window_t> watched(focusWatched_.begin(), focusWatched_.end());
    focusWatched_.clear();
    for (const xcb_window_t w : watched) Reselect(w);
    if (!on) return;
    const Reply<xcb_query_tree_reply_t> tree = Ask(xcb_query_tree_reply, xcb_query_tree(c_, root_));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i)
            WatchTopLevel(children[i]);
    }
    activeDirty_ = true;
}

void X11Desktop::WatchTopLevel(xcb_window_t w) {
    focusWatched_.insert(w);
    Reselect(w);
}

void X11Desktop::HandleEvent(const xcb_generic_event_t* event) {
    if (!event || !ready_) return;
    const bool synthetic = (event->response_type & 0x80) != 0;
    switch (event->response_type & 0x7F) {
        case 0: {
            // An error of a request that waits for no reply.
            const auto* e = reinterpret_cast<const xcb_generic_error_t*>(event);
            NoteError(e->error_code, e->major_code);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            lastTime_ = e->time;
            if (e->window == tracked_ && e->atom == atoms_.gtkFrameExtents) extentsDirty_ = true;
            if (e->window != root_) break;
            if (e->atom == atoms_.activeWindow) activeDirty_ = true;
            if (e->atom == atoms_.clientList) stackingDirty_ = true;
            // A window manager started, ended or was replaced.
            if (e->atom == atoms_.supported) supportedDirty_ = true;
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
            // A child of the root moved or was restacked: its place among its siblings comes
            // with the event, so a move costs no question.
            if (e->event == root_ && Restack(e->window, e->above_sibling, e->sequence) &&
                frames_.count(e->window))
                OrderStacking();
            if (e->event == root_) own_.Noticed(e->window, e->x, e->y);
            if (e->window != trackedFrame_ || e->event != trackedFrame_) break;
            trackedRect_.left = e->x;
            trackedRect_.top = e->y;
            trackedRect_.right = e->x + e->width + 2 * e->border_width;
            trackedRect_.bottom = e->y + e->height + 2 * e->border_width;
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            // A new window starts above its siblings.
            if (e->parent == root_) Restack(e->window, kOnTop, e->sequence);
            // A new top-level window may have had the focus before its events were chosen.
            if (watchingFocus_ && e->parent == root_) {
                WatchTopLevel(e->window);
                activeDirty_ = true;
            }
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            if (watchingFocus_) activeDirty_ = true;
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            // A window taken into the root comes above its new siblings.
            if (e->event == root_)
                Restack(e->window, e->parent == root_ ? kOnTop : kGone, e->sequence);
            if (e->window == tracked_ || e->window == trackedFrame_) trackedDirty_ = true;
            if (e->window == focus_) {
                focus_ = XCB_NONE;  // framed now: its frame is asked again
                activeDirty_ = activeDirty_ || watchingFocus_;
            }
            if (watchingFocus_ && e->event == root_) {
                if (e->parent == root_) {
                    WatchTopLevel(e->window);
                    activeDirty_ = true;
                } else if (focusWatched_.erase(e->window)) {
                    Reselect(e->window);
                }
            }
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
            if (e->event == root_) {
                Restack(e->window, kGone, e->sequence);
                own_.Forget(e->window);
            }
            if (e->window == tracked_ || e->window == trackedFrame_) {
                trackedValid_ = false;
                trackedDirty_ = true;
            }
            if (e->window == focus_ || e->window == focusFrame_) focus_ = XCB_NONE;
            focusWatched_.erase(e->window);
            desktopType_.erase(e->window);
            if (IsFrameEvent(e->event, e->window) || frameOf_.count(e->window))
                stackingDirty_ = true;
            frameOf_.erase(e->window);
            break;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
            if (e->event == root_ &&
                Restack(e->window, e->place == XCB_PLACE_ON_TOP ? kOnTop : kAtBottom,
                        e->sequence) &&
                frames_.count(e->window))
                OrderStacking();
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
            // The rest of what the root and the tracked windows report (creations, gravity,
            // circulation) changes nothing the tick asks.
            break;
    }
}

void X11Desktop::Refresh() {
    if (supportedDirty_) ReadSupported();
    if (activeDirty_) RefreshActive();
    if (trackedDirty_) Track(active_);
    if (extentsDirty_) ReadExtents();
    if (stackingDirty_) RefreshStacking();
}

void X11Desktop::TakeSnapshot() {
    DesktopSnapshot& s = snapshot_;
    s.desktop = root_;
    const bool rootActive = active_ == root_;
    // A window manager may go on naming a window that is gone (openbox does, until the next
    // focus): no application has the user then.
    s.foreground = rootActive || trackedValid_ ? active_ : XCB_NONE;
    s.foregroundIsDesktop = rootActive || (s.foreground != XCB_NONE && IsDesktopType(active_));
    s.hasFrame = !rootActive && trackedValid_;
    s.frame = s.hasFrame ? Less(trackedRect_, trackedExtents_) : DesktopRect{};
    // On Windows the last sibling is in practice the shell's window behind the icons, never a
    // user's window: here only a window of the desktop type counts.
    const xcb_window_t lowest = Lowest();
    s.bottom = lowest != XCB_NONE && IsDesktopType(lowest) ? lowest : XCB_NONE;
    s.foregroundChanges = activeChanges_;
    s.presses = presses_;
}

void X11Desktop::ReadSupported() {
    supportedDirty_ = false;
    const std::vector<std::uint32_t> supported =
        Property32(root_, atoms_.supported, XCB_ATOM_ATOM, 4096);
    const bool active =
        std::find(supported.begin(), supported.end(), atoms_.activeWindow) != supported.end();
    if (active != activeSupported_) {
        activeSupported_ = active;
        activeDirty_ = true;
        stackingDirty_ = true;
    }
    WatchFocus(!activeSupported_);
}

xcb_window_t X11Desktop::FocusedFrame() {
    const Reply<xcb_get_input_focus_reply_t> focus =
        Ask(xcb_get_input_focus_reply, xcb_get_input_focus(c_));
    const xcb_window_t w = focus ? focus->focus : xcb_window_t{XCB_NONE};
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
    xcb_window_t value = XCB_NONE;
    if (!activeSupported_) {
        // As simple X programs have always done: the top-level window that holds the focus.
        value = FocusedFrame();
    } else {
        const std::vector<std::uint32_t> active =
            Property32(root_, atoms_.activeWindow, XCB_ATOM_WINDOW, 1);
        value = active.empty() ? xcb_window_t{XCB_NONE} : active[0];
    }
    if (value != active_) {
        active_ = value;
        ++activeChanges_;
    }
    if (active_ != tracked_) Track(active_);
}

void X11Desktop::RefreshStacking() {
    stackingDirty_ = false;
    stacking_.clear();
    clients_.clear();
    if (!activeSupported_) return;  // no client list to read
    // Which windows are managed comes from the client list; their order from the order of
    // their frames among the root's children, the server's own stacking. The window managers'
    // stacking lists cannot be trusted for it: icewm's runs top to bottom, xfwm4 keeps none.
    const std::vector<std::uint32_t> list =
        Property32(root_, atoms_.clientList, XCB_ATOM_WINDOW, kMaxLongs);
    clients_.assign(list.begin(), list.end());
    if (clients_.empty()) return;
    if (!childrenKnown_) ReadChildren();
    for (xcb_window_t client : clients_)
        if (!frameOf_.count(client)) frameOf_.emplace(client, QueryFrame(client));
    frames_.clear();
    for (const auto& entry : frameOf_) frames_.insert(entry.second);
    OrderStacking();
}

void X11Desktop::ReadChildren() {
    const xcb_query_tree_cookie_t cookie = xcb_query_tree(c_, root_);
    const Reply<xcb_query_tree_reply_t> tree = Ask(xcb_query_tree_reply, cookie);
    children_.clear();
    childrenKnown_ = tree != nullptr;
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    children_.assign(children, children + xcb_query_tree_children_length(tree.get()));
    // The events that were made before the answer are in it already.
    childrenSequence_ = static_cast<std::uint16_t>(cookie.sequence);
    childrenFresh_ = true;
}

bool X11Desktop::Restack(xcb_window_t w, xcb_window_t below, std::uint16_t sequence) {
    if (!childrenKnown_) return false;
    if (childrenFresh_ && static_cast<std::int16_t>(sequence - childrenSequence_) < 0) return false;
    const auto at = std::find(children_.begin(), children_.end(), w);
    // Where it stands now: right above `below`, or at either end.
    std::size_t to = 0;
    if (below == kOnTop) {
        to = children_.size() - (at != children_.end() ? 1 : 0);
    } else if (below != kAtBottom && below != kGone) {
        auto sibling = std::find(children_.begin(), children_.end(), below);
        if (sibling == children_.end() || sibling == at) {
            // A sibling never seen: the order kept has gone wrong, so it is read again.
            childrenKnown_ = false;
            stackingDirty_ = true;
            return false;
        }
        to = static_cast<std::size_t>(sibling - children_.begin()) + 1;
        if (at != children_.end() && at < sibling) --to;
    }
    if (at != children_.end()) {
        if (below != kGone && static_cast<std::size_t>(at - children_.begin()) == to) return false;
        children_.erase(at);
    } else if (below == kGone) {
        return false;
    }
    if (below != kGone) children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(to), w);
    return true;
}

void X11Desktop::OrderStacking() {
    stacking_.clear();
    if (!childrenKnown_) return;
    std::unordered_map<xcb_window_t, int> index;
    index.reserve(children_.size());
    for (std::size_t i = 0; i < children_.size(); ++i)
        index.emplace(children_[i], static_cast<int>(i));
    order_.clear();
    for (xcb_window_t client : clients_) {
        const auto frame = frameOf_.find(client);
        if (frame == frameOf_.end() || frame->second == XCB_NONE) continue;
        const auto at = index.find(frame->second);
        if (at != index.end()) order_.emplace_back(at->second, client);
    }
    std::sort(order_.begin(), order_.end());
    for (const auto& entry : order_) stacking_.push_back(entry.second);
}

bool X11Desktop::IsFrameEvent(xcb_window_t eventWindow, xcb_window_t window) const {
    return eventWindow == root_ && frames_.count(window) != 0;
}

bool X11Desktop::Knows(DesktopWindowId w) const {
    if (!ready_ || w == XCB_NONE) return false;
    // Without EWMH there is no client list: the foreground is the one window known.
    if (!activeSupported_) return w == snapshot_.foreground;
    return std::find(clients_.begin(), clients_.end(), w) != clients_.end();
}

bool X11Desktop::IsDesktopType(xcb_window_t w) {
    if (w == XCB_NONE) return false;
    if (w == root_) return true;
    const auto it = desktopType_.find(w);
    if (it != desktopType_.end()) return it->second;
    const std::vector<std::uint32_t> types =
        Property32(static_cast<xcb_window_t>(w), atoms_.windowType, XCB_ATOM_ATOM, 32);
    const bool desktop = std::find(types.begin(), types.end(), atoms_.typeDesktop) != types.end();
    desktopType_.emplace(w, desktop);
    return desktop;
}

xcb_window_t X11Desktop::QueryFrame(xcb_window_t w) {
    if (w == XCB_NONE || w == root_) return XCB_NONE;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree = Ask(xcb_query_tree_reply, xcb_query_tree(c_, w));
        if (!tree) return XCB_NONE;
        if (tree->parent == root_ || tree->parent == XCB_NONE) return w;
        w = tree->parent;
    }
    return XCB_NONE;
}

bool X11Desktop::QueryRect(DesktopWindowId w, DesktopRect& r) {
    if (!ready_) return false;
    const xcb_window_t frame = QueryFrame(static_cast<xcb_window_t>(w));
    return frame != XCB_NONE && GeometryOf(frame, r);
}

bool X11Desktop::GeometryOf(xcb_window_t frame, DesktopRect& r) {
    const Reply<xcb_get_geometry_reply_t> g =
        Ask(xcb_get_geometry_reply, xcb_get_geometry(c_, frame));
    if (!g) return false;
    r.left = g->x;
    r.top = g->y;
    r.right = g->x + g->width + 2 * g->border_width;
    r.bottom = g->y + g->height + 2 * g->border_width;
    return true;
}

void X11Desktop::Untrack() {
    // Stop the events of windows no longer followed (this connection's choice only).
    const xcb_window_t client = tracked_, frame = trackedFrame_;
    tracked_ = XCB_NONE;
    trackedFrame_ = XCB_NONE;
    Reselect(frame);
    if (client != frame) Reselect(client);
    trackedValid_ = false;
    trackedDirty_ = false;
    trackedExtents_ = DesktopRect{};
    extentsDirty_ = false;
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
    // Events first, then the geometry: a move after the reply still arrives as an event.
    if (client != frame) Reselect(frame);
    Reselect(client);
    trackedValid_ = GeometryOf(frame, trackedRect_);
    ReadExtents();
}

void X11Desktop::ReadExtents() {
    extentsDirty_ = false;
    trackedExtents_ = DesktopRect{};
    if (tracked_ == XCB_NONE) return;
    const std::vector<std::uint32_t> v =
        Property32(tracked_, atoms_.gtkFrameExtents, XCB_ATOM_CARDINAL, 4);
    // CARDINAL[4]: left, right, top, bottom.
    if (v.size() != 4 || *std::max_element(v.begin(), v.end()) > 0x7FFF) return;
    trackedExtents_ = DesktopRect{static_cast<int>(v[0]), static_cast<int>(v[2]),
                                  static_cast<int>(v[1]), static_cast<int>(v[3])};
}

bool X11Desktop::RequestActivate(DesktopWindowId id) {
    const auto w = static_cast<xcb_window_t>(id);
    if (!ready_ || w == XCB_NONE || w == root_) return false;
    if (!activeSupported_) {
        // No window manager to ask: the focus goes straight to the window that had it.
        const xcb_window_t target = w == focusFrame_ && focus_ != XCB_NONE ? focus_ : w;
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, target, lastTime_);
        xcb_flush(c_);
        return true;
    }
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = atoms_.activeWindow;
    m.data.data32[0] = kSourcePager;
    m.data.data32[1] = lastTime_;
    m.data.data32[2] = active_;
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
    return true;
}

}  // namespace zorbelin::qt
