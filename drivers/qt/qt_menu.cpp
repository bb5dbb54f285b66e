// The popup menu: Qt's own, run in its own loop, in which the ticks go on.

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "desktop_source.h"
#include "qt_internal.h"

namespace zorbelin::qt {

int QtDriver::TrackPopupMenu(forms::WindowHandle owner,
                             const std::vector<forms::MenuEntry>& entries, int x, int y) {
    if (quitting_ || openMenu_) return -1;
    // A run of the right-click path on behalf of the tray, whose menu is shown elsewhere.
    const MenuPlan plan = menuPlan_;
    menuPlan_ = MenuPlan::Show;
    if (plan == MenuPlan::Learn) {
        learnedEntries_ = entries;
        return -1;
    }
    if (plan == MenuPlan::Choose)
        return plannedChoice_ < entries.size() && entries[plannedChoice_].caption == plannedCaption_
                   ? static_cast<int>(plannedChoice_)
                   : -1;
    QMenu menu;
    menu.setFont(
        MakeFont(forms::FontDesc{"", 0, false, false, forms::FontScript::SimplifiedChinese}));
    std::vector<QAction*> actions;
    for (const forms::MenuEntry& entry : entries) {
        if (entry.caption == "-") {
            actions.push_back(menu.addSeparator());
        } else {
            actions.push_back(menu.addAction(QString::fromStdString(entry.caption)));
        }
    }
    // The owner keeps the foreground while its menu is open, as on Windows.
    ClaimForeground(owner);
    menuForegroundChanges_ = source_ ? source_->Snapshot().foregroundChanges : 0;
    openMenu_ = &menu;
    // Once it shows, where it lies the picture's own surface leaves it in sight.
    QTimer::singleShot(0, &menu, [this] { SurfaceMakesRoom(); });
    QAction* chosen = menu.exec(QPoint(x, y));
    openMenu_ = nullptr;
    SurfaceMakesRoom();
    if (claim_.Holder() == owner) DropClaim();
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (chosen && actions[i] == chosen) return static_cast<int>(i);
    return -1;
}

}  // namespace zorbelin::qt
