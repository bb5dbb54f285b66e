// The script and the loops that take its steps: the main loop, modal showings, message boxes
// and popup menus, with what a test does inside a box or a menu.

#include "sim_driver.h"

namespace zorbelin::sim {

// Runs a queue of test steps where a real program would wait for messages. The main loop and the
// nested ones (modal loops, boxes, menus) take from the same queue, so once a step opens a box,
// the steps after it run inside that box until it closes. A nested loop that finds the queue empty
// throws, while the main loop just notes it and ends. Quitting ends the nested loops first, as
// they leave `quit_` set for the main loop to clear.
SimDriver& SimDriver::Then(std::function<void(SimDriver&)> step) {
    steps_.push_back(std::move(step));
    return *this;
}

void SimDriver::RunNextStep() {
    // Taken off the queue before it runs, because the step may enter a nested loop that takes the
    // next one. Callers check that the queue is not empty.
    std::function<void(SimDriver&)> step = std::move(steps_.front());
    steps_.pop_front();
    step(*this);
}

void SimDriver::Exhausted(const std::string& where) {
    // The flag outlasts the exception: if the program catches it, the main loop still stops before
    // another step.
    nestedExhausted_ = true;
    throw SimScriptExhausted("the script ran out of steps inside " + where);
}

void SimDriver::RunMessageLoop() {
    Record(SimOp::RunMessageLoop);
    while (!quit_ && !nestedExhausted_) {
        if (steps_.empty()) {
            scriptExhausted_ = true;
            break;
        }
        RunNextStep();
    }
    // The quit message is taken by the loop that ends on it.
    quit_ = false;
}

void SimDriver::QuitMessageLoop() {
    Record(SimOp::QuitMessageLoop);
    quit_ = true;
}

// A nested loop also ends on the quit message, which it leaves for the main loop.
void SimDriver::RunModalLoop(WindowHandle box, const bool& done) {
    Record(SimOp::RunModalLoop, box);
    if (nestedExhausted_) Exhausted("a modal loop (entered after the script had run out)");
    // `done` is a reference that a step changes through the program; a copy would never be seen to
    // turn true.
    while (!done && !quit_) {
        if (steps_.empty()) Exhausted("the modal loop of window " + std::to_string(box));
        RunNextStep();
    }
}

// ---------------------------------------------------------------------------------------------
// Message boxes

void SimDriver::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
    const std::size_t logIndex = Record(SimOp::ShowMessageBox, 0, static_cast<int>(icon));
    if (nestedExhausted_)
        Exhausted("a message box \"" + text + "\" (after the script had run out)");
    // An ordinary window of the program, above the window that was active, and in front.
    const WindowHandle owner = active_;
    const WindowHandle h = NewWindow(SimKind::Box);
    constexpr int kWidth = 320, kHeight = 150;
    {
        // The block ends this reference before the next `NewWindow`, as adding an entry may move
        // the others.
        WindowData& w = windows_.Last();
        w.title = caption;
        w.owner = owner;
        w.style = forms::WindowStyle::Framed;
        // Centred: on a 1920 by 1080 screen at 0,0 the box starts at 800,465.
        const int left = screen_.left + (screen_.Width() - kWidth) / 2;
        const int top = screen_.top + (screen_.Height() - kHeight) / 2;
        w.rect = Rect{left, top, left + kWidth, top + kHeight};
        w.visible = true;
        Resized(w);
    }
    const WindowHandle ok = NewWindow(SimKind::Button);
    {
        WindowData& b = windows_.Last();
        b.parent = h;
        b.title = "OK";
        // The client area is what remains inside both frames and below the caption. The button is
        // 75 by 25 in its coordinates, centred, 12 above the bottom edge.
        const int cw = kWidth - 2 * kFrame, ch = kHeight - 2 * kFrame - kCaption;
        b.rect = Rect{(cw - 75) / 2, ch - 37, (cw - 75) / 2 + 75, ch - 12};
        Find(h)->controls.push_back(ok);
        Find(h)->focus = ok;
    }
    SetRet(logIndex, SimOp::ShowMessageBox, static_cast<std::int64_t>(h));
    // The box is modal to its owner, which takes no input meanwhile.
    bool disabledOwner = false;
    // Noted only if this box did the disabling, so that closing it does not enable an owner that
    // was disabled already.
    if (WindowData* o = Find(owner); o && o->enabled) {
        o->enabled = false;
        disabledOwner = true;
    }
    boxes_.push_back(SimBox{text, caption, icon, h, owner, true, disabledOwner});
    // An index stays right when a step opens another box and `boxes_` grows.
    const std::size_t index = boxes_.size() - 1;
    Foreground(h);
    while (boxes_[index].open && !quit_) {
        if (steps_.empty()) Exhausted("the message box \"" + text + "\"");
        RunNextStep();
    }
    // Still open only when the loop ended on quit; dismissing it gives the owner its input back
    // and removes the window.
    if (boxes_[index].open) DismissBox(index);
}

const SimBox* SimDriver::OpenBox() const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (it->open) return &*it;
    }
    return nullptr;
}

void SimDriver::AnswerBox() {
    // Newest first, so nested boxes are answered from the inside out. Testing before the decrement
    // keeps the unsigned index from wrapping when there are no boxes.
    for (std::size_t i = boxes_.size(); i-- > 0;) {
        if (boxes_[i].open) {
            DismissBox(i);
            return;
        }
    }
    Fault("AnswerBox with no message box open");
}

void SimDriver::DismissBox(std::size_t index) {
    // This is what ends the loop in `ShowMessageBox`, once the current step returns.
    boxes_[index].open = false;
    // The owner takes input again first, so that it takes the activation over from the box.
    if (boxes_[index].disabledOwner) {
        // The owner may have been destroyed while the box was open.
        if (WindowData* o = Find(boxes_[index].owner)) o->enabled = true;
    }
    Destroy(boxes_[index].window);
}

void SimDriver::DismissBoxOf(WindowHandle window) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i].open && boxes_[i].window == window) DismissBox(i);
    }
}

// ---------------------------------------------------------------------------------------------
// Popup menus

int SimDriver::TrackPopupMenu(WindowHandle owner, const std::vector<forms::MenuEntry>& entries,
                              int x, int y) {
    // Recorded with -1, so the log shows no choice if the loop is left by an exception.
    const std::size_t logIndex =
        Record(SimOp::TrackPopupMenu, owner, x, y, static_cast<int>(entries.size()), 0, 0, -1);
    if (nestedExhausted_) Exhausted("a popup menu (after the script had run out)");
    SimMenu m;
    m.owner = owner;
    m.x = x;
    m.y = y;
    for (const forms::MenuEntry& e : entries) m.entries.push_back(e.caption);
    menus_.push_back(std::move(m));
    const std::size_t index = menus_.size() - 1;
    while (menus_[index].open && !quit_) {
        if (steps_.empty()) Exhausted("a popup menu");
        RunNextStep();
    }
    // Needed when quit ended the loop; otherwise a later press would be spent on closing this
    // menu.
    menus_[index].open = false;
    SetRet(logIndex, SimOp::TrackPopupMenu, menus_[index].chosen);
    return menus_[index].chosen;
}

const SimMenu* SimDriver::OpenMenu() const {
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        if (it->open) return &*it;
    }
    return nullptr;
}

void SimDriver::ChooseMenu(int index) {
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        if (!it->open) continue;
        // The sign is tested before the cast, which would turn -1 into a huge index. A "-" entry
        // cannot be chosen. After either fault the menu stays open.
        if (index < 0 || static_cast<std::size_t>(index) >= it->entries.size() ||
            it->entries[static_cast<std::size_t>(index)] == "-") {
            Fault("ChooseMenu(" + std::to_string(index) + ") names no entry that can be chosen");
            return;
        }
        it->chosen = index;
        it->open = false;
        return;
    }
    Fault("ChooseMenu with no menu open");
}

void SimDriver::CloseMenu() {
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        if (it->open) {
            // `chosen` keeps its -1, which `TrackPopupMenu` then returns as no choice.
            it->open = false;
            return;
        }
    }
    Fault("CloseMenu with no menu open");
}

}  // namespace zorbelin::sim
