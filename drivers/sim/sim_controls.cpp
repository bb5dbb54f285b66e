// Controls on the program's framed windows: labels that size themselves, buttons, the focus.

#include <cstdlib>

#include "sim_driver.h"

namespace zorbelin::sim {

namespace {
// Width of a label's text: half the font's height for ASCII, its full height for other
// characters, as a fixed-pitch CJK font sets them.
int TextWidth(const std::string& text, int height) {
    // Bytes are counted as UTF-8: a continuation byte (10xxxxxx) adds nothing, so each character
    // is measured once, at its lead byte. At height 13 an ASCII character takes (13 + 1) / 2 = 7,
    // rounded up, and a three-byte CJK one takes 13, so "Ab" and one such character come to 27.
    int width = 0;
    for (unsigned char c : text) {
        if (c < 0x80) {
            width += (height + 1) / 2;
        } else if ((c & 0xC0) != 0x80) {
            width += height;
        }
    }
    return width;
}
}  // namespace

WindowHandle SimDriver::CreateLabel(WindowHandle parent, const std::string& text, int x, int y,
                                    const forms::FontDesc& font, Rect& bounds) {
    // Logged before the parent is checked, so a refused call stays in the log with its result at
    // 0; SetRet fills in the handle on success.
    const std::size_t logIndex = Record(SimOp::CreateLabel, parent, x, y);
    if (!FindTopLevel(parent)) {
        Fault("CreateLabel on a window that is not there");
        return 0;
    }
    // A negative font height counts by its size, -12 as 12, and 0 stands for 13. The text is
    // measured as one line, which makes the label exactly one font height tall.
    const int height = font.height != 0 ? std::abs(font.height) : 13;
    bounds = Rect{x, y, x + TextWidth(text, height), y + height};
    const WindowHandle h = NewWindow(SimKind::Label);
    WindowData& c = windows_.Last();
    c.parent = parent;
    c.title = text;
    c.font = font;
    c.rect = bounds;
    c.visible = true;
    // The parent is looked up again here because NewWindow adds to the same table, and a pointer
    // taken before it could dangle if the table's storage moved.
    Find(parent)->controls.push_back(h);
    SetRet(logIndex, SimOp::CreateLabel, static_cast<std::int64_t>(h));
    return h;
}

WindowHandle SimDriver::CreateButton(WindowHandle parent, const std::string& text, int x, int y,
                                     int width, int height, const forms::FontDesc& font) {
    const std::size_t logIndex = Record(SimOp::CreateButton, parent, x, y, width, height);
    if (!FindTopLevel(parent)) {
        Fault("CreateButton on a window that is not there");
        return 0;
    }
    const WindowHandle h = NewWindow(SimKind::Button);
    WindowData& c = windows_.Last();
    c.parent = parent;
    c.title = text;
    c.font = font;
    // Unlike a label, a button takes its size from the caller; its text is stored but not
    // measured.
    c.rect = Rect{x, y, x + width, y + height};
    c.visible = true;
    Find(parent)->controls.push_back(h);
    SetRet(logIndex, SimOp::CreateButton, static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::SetFocus(WindowHandle control) {
    Record(SimOp::SetFocus, control);
    const WindowData* c = Find(control);
    if (!c || c->IsTopLevel()) {
        Fault("SetFocus on something that is not a control");
        return;
    }
    // The focus is kept per parent window, so setting it neither raises nor activates that window.
    // If the parent is gone, nothing changes and no fault is recorded.
    if (WindowData* p = Find(c->parent)) p->focus = control;
}

}  // namespace zorbelin::sim
