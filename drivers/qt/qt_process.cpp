// The environment the toolkit starts in.

#include "qt_process.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdlib>

namespace zorbelin::qt {

namespace {

// An address of a kind libdbus knows, on a path nobody can create (under a file, not a
// folder): connecting fails at once. An empty or unknown address would not do: libdbus reads an
// empty one as none and autolaunches, and refuses an unknown kind only as a parse error.
constexpr char kNoBus[] = "unix:path=/dev/null/no-session-bus";

bool IsSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string EscapeAddressValue(const std::string& value) {
    // Escaping is always allowed: what is not surely plain is escaped.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '/' || c == '.' ||
                           c == '*';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string FallbackSessionBus(const char* runtimeDir) {
    // Only an absolute folder: a relative one would depend on where the program was started.
    if (runtimeDir && runtimeDir[0] == '/') {
        const std::string bus = std::string(runtimeDir) + "/bus";
        if (IsSocket(bus)) return "unix:path=" + EscapeAddressValue(bus);
    }
    return kNoBus;
}

void PrepareEnvironment() {
    // The tick needs global positions and the active window, which only X11 gives a client;
    // under Wayland the program runs through XWayland.
    setenv("QT_QPA_PLATFORM", "xcb", 0);

    // One pixel of the program is one pixel of the screen. The picture's frames are drawn on
    // the server in its pixels, its outline and its place are counted in them, and so are the
    // frames of the other applications' windows it rides: a toolkit scale would draw a second,
    // scaled picture under the first and put the menu and the boxes off the pointer. So no
    // scale factor of Qt's, and fonts in points count 96 to the inch whatever Xft.dpi says
    // (the style's metrics follow the fonts' dots per inch).
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_DPI_ADJUSTMENT_POLICY", "QT_USE_PHYSICAL_DPI",
          "QT_FONT_DPI", "QT_DEVICE_PIXEL_RATIO"})
        unsetenv(name);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);

    // Without an address libdbus would start a bus of its own for the display (dbus-launch
    // --autolaunch and a daemon), which stays until the X server ends. Once an address is set
    // libdbus looks for the user's bus no more, so that comes first.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !address[0])
        setenv("DBUS_SESSION_BUS_ADDRESS",
               FallbackSessionBus(std::getenv("XDG_RUNTIME_DIR")).c_str(), 1);
}

}  // namespace zorbelin::qt
