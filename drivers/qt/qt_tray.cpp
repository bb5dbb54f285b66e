// The tray icon: the picture has no taskbar button here, so the tray gives the way to its menu.

#include <QApplication>
#include <QSystemTrayIcon>

#include "qt_internal.h"

namespace zorbelin::qt {

Tray::Tray(QtDriver& driver) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = new QSystemTrayIcon(QApplication::windowIcon());
    icon_->setToolTip(QString::fromStdString(driver.ProgramTitle()));
    QObject::connect(
        icon_, &QSystemTrayIcon::activated, [&driver](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                driver.OpenMainMenuAtPointer();
        });
    icon_->show();
}

Tray::~Tray() { delete icon_; }

}  // namespace zorbelin::qt
