#pragma once
// Which desktop the program runs on, and so who answers the tick's questions about other
// applications' windows and what the picture is made of. Under X11, EWMH answers and the picture
// is an X window. In a Wayland session the program's windows live on XWayland, which sees only
// the X11 applications' windows; the compositors that tell a client about every window answer
// instead, each over its own channel, and the picture becomes a Wayland surface, so that clicks
// on its cut-away parts reach native Wayland windows beneath.

#include <memory>

namespace zorbelin::qt {

class DesktopSource;

enum class Session {
    X11,           // an X server of its own: EWMH
    Sway,          // sway or another i3-ipc compositor: its IPC socket
    KWin,          // KDE Plasma: a KWin script reporting over D-Bus
    GnomeShell,    // GNOME: the program's Shell extension reporting over D-Bus
    OtherWayland,  // any other compositor: XWayland's windows only, as under X11
};

// What the picture window is made of.
enum class PictureKind {
    X11Window,     // an override-redirect X window
    LayerOverlay,  // a wlr-layer-shell overlay surface that the program places itself
    PlacedWindow,  // a Wayland toplevel that the desktop places (DesktopSource::PlacePicture)
};

// From the environment and the session bus's names; asks nothing of a display.
Session DetectSession();
PictureKind PictureKindFor(Session session);
const char* SessionName(Session session);

// The desktop source for a Wayland session, connected; null under X11, on other compositors, or
// when the compositor's channel cannot be reached (the X11 cache then answers for XWayland).
std::unique_ptr<DesktopSource> ConnectSessionDesktop(Session session);

}  // namespace zorbelin::qt
