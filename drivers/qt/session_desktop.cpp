// Telling the desktop the program runs on, and connecting its source.

#include "session_desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdlib>

#include "desktop_source.h"
#include "gnome_desktop.h"
#include "kwin_desktop.h"
#include "sway_desktop.h"

namespace zorbelin::qt {

namespace {

// A variable that is set but empty counts as unset, so SWAYSOCK="" does not select sway.
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Waits for the bus daemon's reply. With no session bus, or on a failed call, the answer is false,
// and DetectSession moves on to its next test.
bool BusHas(const char* service) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value();
}

}  // namespace

// The first match wins: with WAYLAND_DISPLAY and I3SOCK both set the result is Sway, even if
// org.kde.KWin is on the bus. Without WAYLAND_DISPLAY the bus is never asked.
Session DetectSession() {
    if (!Set("WAYLAND_DISPLAY")) return Session::X11;
    if (Set("SWAYSOCK") || Set("I3SOCK")) return Session::Sway;
    if (BusHas("org.kde.KWin")) return Session::KWin;
    if (BusHas("org.gnome.Shell")) return Session::GnomeShell;
    return Session::OtherWayland;
}

// No default label, so that compilers can warn when a new Session value is not handled here.
PictureKind PictureKindFor(Session session) {
    switch (session) {
        case Session::Sway:
        case Session::KWin:
            return PictureKind::LayerOverlay;
        case Session::GnomeShell:
            return PictureKind::PlacedWindow;
        case Session::X11:
        case Session::OtherWayland:
            break;
    }
    return PictureKind::X11Window;
}

// The strings are literals: callers must not free them.
const char* SessionName(Session session) {
    switch (session) {
        case Session::X11:
            return "X11";
        case Session::Sway:
            return "sway";
        case Session::KWin:
            return "KWin";
        case Session::GnomeShell:
            return "GNOME Shell";
        case Session::OtherWayland:
            break;
    }
    return "Wayland";
}

std::unique_ptr<DesktopSource> ConnectSessionDesktop(Session session) {
    switch (session) {
        case Session::Sway:
            // Reads the socket's path from the environment again, SWAYSOCK before I3SOCK.
            return ConnectSway();
        case Session::KWin:
            return ConnectKWin();
        case Session::GnomeShell:
            return ConnectGnomeShell();
        case Session::X11:
        case Session::OtherWayland:
            break;
    }
    return nullptr;
}

}  // namespace zorbelin::qt
