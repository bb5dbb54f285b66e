#pragma once
// The XEmbed tray's manager selection (_NET_SYSTEM_TRAY_Sn): whether a tray runs on the screen,
// and a notice on the connection whenever its owner changes (XFixes), so that a tray started after
// the program is seen without polling.

#include <xcb/xcb.h>

#include <cstdint>

namespace zorbelin::qt {

class X11TraySelection {
  public:
    // The connection stays the caller's; its events carry the notices (see IsOwnerChange).
    X11TraySelection(xcb_connection_t* connection, int screenNumber);

    // Asks for the notices; false when the server cannot give them (no XFixes).
    bool Watch();
    // One round trip: whether a tray holds the selection now.
    bool Owned();
    // Whether an event of the connection tells that the selection's owner changed.
    bool IsOwnerChange(const xcb_generic_event_t* event) const;

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
    std::uint8_t firstEvent_ = 0;
    bool watching_ = false;
};

// The screen number that $DISPLAY names (0 when it names none).
int DisplayScreenNumber();

}  // namespace zorbelin::qt
