/*
 * Talks to the server about single windows, past the toolkit, on a connection the caller keeps
 * open. Changes to a window are flushed at once, while Place, KeepBelow and SelectedEvents wait
 * for a reply, as does the first use of the atoms. The static event methods send nothing: they
 * tell which window a raw notice is about, and TrustPlace alters the notice so that it passes for
 * a sent one. Whether a method heeds that sent bit or masks it off decides which notices it
 * accepts.
 */
#include "x11_window.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "x11_reply.h"

namespace zorbelin::qt {

// 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t ClampCoordinate(int v) {
    return static_cast<std::int16_t>(std::clamp<int>(v, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

void X11Windows::Move(xcb_window_t window, std::int16_t x, std::int16_t y) {
    // The values go as 32-bit words, of which the server reads the low 16 bits.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(x)),
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(y))};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c_);
}

bool X11Windows::Place(xcb_window_t window, WindowPlace& place) {
    const Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!g) return false;
    place = WindowPlace{g->x, g->y, g->width, g->height, g->border_width};
    return true;
}

void X11Windows::KeepBelow(xcb_window_t root, xcb_window_t frame,
                           const std::vector<xcb_window_t>& windows) {
    // Restack only what is not right below the frame already: each restack is an event of its
    // own, which would call for another.
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    // The tree lists children from bottom to top, so the entry before the frame lies right below
    // it: for {5, 8, 9} and frame 9 that is 8. With the frame lowest or not among the children,
    // below is XCB_NONE and each window is restacked.
    const xcb_window_t* at = std::find(children, children + n, frame);
    const xcb_window_t below = at != children + n && at != children ? *(at - 1) : XCB_NONE;
    for (xcb_window_t w : windows) {
        if (w == below) continue;
        const std::uint32_t values[] = {frame, XCB_STACK_MODE_BELOW};
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             values);
    }
    xcb_flush(c_);
}

void X11Windows::InternAtoms() {
    if (atomsInterned_) return;
    // Set before the replies come, so a failed lookup is not tried again; its atom stays XCB_NONE,
    // and the callers then send nothing.
    atomsInterned_ = true;
    const char* names[] = {"_ZORBELIN_BOX_TEXT", "UTF8_STRING", "_COMPTON_SHADOW"};
    xcb_atom_t* atoms[] = {&boxText_, &utf8_, &shadow_};
    xcb_intern_atom_cookie_t cookies[3];
    // All three requests go out before the first reply is awaited, which costs about one round
    // trip instead of three.
    for (int i = 0; i < 3; ++i)
        cookies[i] =
            xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    for (int i = 0; i < 3; ++i) {
        const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c_, cookies[i], nullptr));
        *atoms[i] = r ? r->atom : XCB_NONE;
    }
}

void X11Windows::SetBoxText(xcb_window_t window, const std::string& text) {
    InternAtoms();
    if (boxText_ == XCB_NONE || utf8_ == XCB_NONE) return;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, boxText_, utf8_, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    xcb_flush(c_);
}

void X11Windows::ForbidShadow(xcb_window_t window) {
    InternAtoms();
    if (shadow_ == XCB_NONE) return;
    const std::uint32_t none = 0;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, shadow_, XCB_ATOM_CARDINAL, 32, 1,
                        &none);
    xcb_flush(c_);
}

void X11Windows::DropEarlyShadow(xcb_window_t window, int width) {
    // The wider size has to fit 16 bits too: 65534 grows to 65535 and passes, 65535 does not.
    if (width <= 0 || width >= 0xFFFF) return;
    for (int w : {width + 1, width}) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(w)};
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH, values);
    }
    xcb_flush(c_);
}

xcb_window_t X11Windows::OwnConfigure(const void* message, int& width, int& height) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Compared with the top bit left in, so a sent notice, such as one from TellPlace or one
    // marked by TrustPlace, does not match.
    if (event->response_type != XCB_CONFIGURE_NOTIFY) return XCB_NONE;
    const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    width = e->width;
    height = e->height;
    // A subscription on the parent reports the same change with event set to the parent; only the
    // window's own notice counts. The size has been written by then in either case.
    return e->event == e->window ? e->window : xcb_window_t{XCB_NONE};
}

void X11Windows::TellPlace(xcb_window_t window, int x, int y, int width, int height) {
    xcb_configure_notify_event_t e{};
    // The server sets the sent bit on delivery, so OwnConfigure passes this notice over while
    // StackingChange still reports it.
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = window;
    e.window = window;
    e.above_sibling = XCB_NONE;
    e.x = ClampCoordinate(x);
    e.y = ClampCoordinate(y);
    e.width = static_cast<std::uint16_t>(std::clamp(width, 1, 0xFFFF));
    e.height = static_cast<std::uint16_t>(std::clamp(height, 1, 0xFFFF));
    e.override_redirect = 1;
    // No event mask: the server hands the notice to the window's creator alone.
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
}

std::uint32_t X11Windows::SelectedEvents(xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    return a ? a->your_event_mask : 0;
}

void X11Windows::SelectEvents(xcb_window_t window, std::uint32_t mask, bool structure) {
    // The mask replaces the former one whole, so a caller that wants to keep its other events has
    // to pass them too, for instance from SelectedEvents.
    if (!structure) mask &= ~std::uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
}

xcb_window_t X11Windows::OwnMap(const void* message) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (event->response_type != XCB_MAP_NOTIFY) return XCB_NONE;
    const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
    return e->event == e->window ? e->window : xcb_window_t{XCB_NONE};
}

void X11Windows::TrustPlace(void* message) {
    // Call OwnConfigure before this, since it no longer matches the event once the bit is set.
    static_cast<xcb_generic_event_t*>(message)->response_type |= 0x80;
}

xcb_window_t X11Windows::StackingChange(const void* message) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The sent bit is masked off here, so sent and marked notices count too.
    switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY:
            return reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        case XCB_MAP_NOTIFY:
            return reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        case XCB_REPARENT_NOTIFY:
            return reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        default:
            return XCB_NONE;
    }
}

}  // namespace zorbelin::qt
