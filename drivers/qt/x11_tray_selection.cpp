/*
 * Follows who owns a screen's tray selection, over a connection the caller lends. The constructor
 * finds the root window and the selection's atom, Watch subscribes to owner changes, and from then
 * on IsOwnerChange picks those notices out of the connection's events, while Owned asks the server
 * directly. If the constructor finds no screen or atom, Watch and Owned return false.
 */
#include "x11_tray_selection.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

#include "x11_reply.h"

namespace zorbelin::qt {

X11TraySelection::X11TraySelection(xcb_connection_t* connection, int screenNumber)
    : c_(connection) {
    if (!c_ || xcb_connection_has_error(c_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    root_ = it.data->root;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    // The 0 makes the server create the atom if it is not there, so the selection can be watched
    // before any tray has used its name.
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    if (atom) selection_ = atom->atom;
}

bool X11TraySelection::Watch() {
    if (watching_) return true;
    if (root_ == XCB_NONE || selection_ == XCB_NONE) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (!ext || !ext->present) return false;
    // The server answers XFixes requests only after the client said which version it speaks.
    const Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        c_, xcb_xfixes_query_version(c_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (!version) return false;
    firstEvent_ = ext->first_event;
    // Asks for loss as well as gain: a tray that exits or crashes shows up as its window destroyed
    // or its client closed.
    xcb_xfixes_select_selection_input(c_, root_, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c_);
    watching_ = true;
    return true;
}

bool X11TraySelection::Owned() {
    if (selection_ == XCB_NONE) return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    return owner && owner->owner != XCB_NONE;
}

bool X11TraySelection::IsOwnerChange(const xcb_generic_event_t* event) const {
    // Until Watch succeeds firstEvent_ is 0, and without the watching_ test errors, whose type is
    // 0, would match. The mask drops the bit that marks sent events.
    if (!watching_ || (event->response_type & 0x7F) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    return notify->selection == selection_;
}

int DisplayScreenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name means $DISPLAY, of which ":0.1" gives 1. When parsing fails host stays null,
    // which free() accepts.
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
    std::free(host);
    return screen;
}

}  // namespace zorbelin::qt
