// The native program: the class library on the Qt driver and the POSIX file layer.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Zorbelin.h"
#include "posix_files.h"
#include "qt_args.h"
#include "qt_driver.h"
#include "qt_process.h"
#include "x11_display.h"
#include "zorbelin/forms/forms.h"

int main(int argc, char** argv) {
    zorbelin::qt::IgnoreBrokenPipes();
    if (const int status = zorbelin::qt::HandleArguments(argc, argv); status >= 0) return status;
    zorbelin::qt::PrepareEnvironment();
    // Qt aborts when it cannot open its display (a core dump, status 134): say so and end
    // instead. Only where Qt is to use X11; another platform chosen by the user has its own say.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strncmp(platform, "xcb", 3) == 0) {
        const char* display = zorbelin::qt::DisplayToOpen(argc, argv);
        const std::string problem = zorbelin::qt::ProbeDisplay(display);
        if (!problem.empty()) {
            const char* name = argc > 0 && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
            name = name ? name + 1 : (argc > 0 && argv[0] ? argv[0] : "zorbelin");
            std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
            return 1;
        }
        // The driver's own X connection opens $DISPLAY: the one a -display option named.
        setenv("DISPLAY", std::string(display).c_str(), 1);
    }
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
