#include "x11_display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace zorbelin::qt {

const char* DisplayToOpen(int argc, char** argv) {
    // Qt takes its own options with one dash or two.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return argv[i + 1];
    return std::getenv("DISPLAY");
}

std::string ProbeDisplay(const char* name) {
    if (!name || !name[0]) return "no X display to run on: DISPLAY is not set";
    xcb_connection_t* c = xcb_connect(name, nullptr);
    const bool open = c && xcb_connection_has_error(c) == 0;
    // A failed connection is an object too, and is freed the same way.
    if (c) xcb_disconnect(c);
    if (open) return {};
    // Said in one line, whatever the name holds.
    std::string shown(name);
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return "cannot open the X display \"" + shown + "\"";
}

}  // namespace zorbelin::qt
