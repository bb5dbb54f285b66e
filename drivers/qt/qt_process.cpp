// The environment the toolkit starts in.

#include "qt_process.h"

#include <QCoreApplication>
#include <cstdlib>

namespace zorbelin::qt {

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
}

}  // namespace zorbelin::qt
