// The native program: the class library on the Qt driver and the POSIX file layer.

#include <QApplication>
#include <QIcon>

#include "Zorbelin.h"
#include "posix_files.h"
#include "qt_driver.h"
#include "qt_process.h"
#include "zorbelin/forms/forms.h"

int main(int argc, char** argv) {
    zorbelin::qt::PrepareEnvironment();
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
