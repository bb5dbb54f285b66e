// The native program: the class library on the Qt driver and the POSIX file layer.

#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "Zorbelin.h"
#include "posix_files.h"
#include "qt_args.h"
#include "qt_driver.h"
#include "zorbelin/forms/forms.h"

int main(int argc, char** argv) {
    if (const int status = zorbelin::qt::HandleArguments(argc, argv); status >= 0) return status;
    // The tick needs global positions and the active window, which only X11 gives a client;
    // under Wayland the program runs through XWayland.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    // One pixel of the program is one pixel of the screen; the class library scales the forms
    // by the screen's pixels per inch itself.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zorbelin.ico")));

    zorbelin::qt::QtDriver driver(argc > 0 ? argv[0] : "zorbelin");
    zorbelin::posix::PosixFiles files;
    driver.HandleTerminationSignals();
    driver.ShowTrayIcon();
    zorbelin::forms::UseDriver(driver, files);
    return ZorbelinMain();
}
