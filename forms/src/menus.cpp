/*
 * Shows a popup menu through the driver and clicks the chosen item.
 */
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

void TPopupMenu::Popup(int X, int Y) {
    std::vector<MenuEntry> entries;
    entries.reserve(Items.size());
    for (const TMenuItem* item : Items) entries.push_back(MenuEntry{item->Caption});
    WindowHandle owner = 0;
    if (auto* form = dynamic_cast<TForm*>(Owner())) owner = form->Handle();
    const int chosen = CurrentDriver().TrackPopupMenu(owner, entries, X, Y);
    // entries follows the order of Items, so the returned index fits both; an index out of range
    // or a "-" entry clicks nothing.
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < Items.size() &&
        Items[static_cast<std::size_t>(chosen)]->Caption != "-") {
        Items[static_cast<std::size_t>(chosen)]->Click();
    }
}

}  // namespace zorbelin::forms
