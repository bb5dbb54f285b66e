/*
 * Gives a form its window and turns driver events into its handlers. The window is made once, from
 * the design values, and its place is then cached from what the driver reports. Show, Hide and
 * Close work on visible_, while ShowModal runs a nested driver loop until SetModalResult sets
 * modalDone_.
 */
#include <algorithm>

#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

TForm::TForm(TComponent* AOwner) : TComponent(AOwner), canvas_(*this) {}

// The window goes before the base destructor deletes the owned controls, and RemoveForm leaves the
// application no pointer to this form.
TForm::~TForm() {
    if (handle_) CurrentDriver().DestroyForm(handle_);
    handle_ = 0;
    if (Application) Application->RemoveForm(this);
}

void TForm::CreateHandle() {
    if (handle_) return;
    Driver& d = CurrentDriver();
    // Sizes and fonts are designed for PixelsPerInch and follow the screen's setting.
    const double scale =
        PixelsPerInch > 0 ? d.ScreenDpi() / static_cast<double>(PixelsPerInch) : 1.0;
    WindowDesc desc;
    desc.style = BorderStyle == bsNone ? WindowStyle::Borderless : WindowStyle::Framed;
    desc.caption = Caption;
    desc.left = DesignLeft;
    desc.top = DesignTop;
    // With PixelsPerInch 96 on a screen of 144 the scale is 1.5, so a DesignWidth of 201 becomes
    // 302. The position above is passed on unscaled.
    desc.width = ScaleDesign(DesignWidth, scale);
    desc.height = ScaleDesign(DesignHeight, scale);
    desc.font = ToFontDesc(Font, scale);
    if (Application->MainForm && Application->MainForm != this)
        desc.owner = Application->MainForm->Handle();
    handle_ = d.CreateForm(desc);
    for (TControl* c : Controls) c->CreateHandle(scale);
    UpdatePlace();
}

// If the driver cannot tell the place, the old values stay. SetLeft and SetTop compare with these
// values, so they must be refreshed after a move.
void TForm::UpdatePlace() {
    Rect r;
    if (handle_ && CurrentDriver().WindowRect(handle_, r)) {
        left_ = r.left;
        top_ = r.top;
        width_ = r.Width();
        height_ = r.Height();
    }
}

void TForm::MoveTo(int left, int top) {
    CurrentDriver().MoveForm(handle_, left, top);
    if (Application) Application->NoteMove();
    UpdatePlace();
}

// shape_ changes only once the driver has accepted the shape, so a refusal leaves the former one
// recorded.
bool TForm::SetShape(const Region& shape) {
    CreateHandle();
    if (!CurrentDriver().SetFormShape(handle_, shape.Rects())) return false;
    shape_ = shape;
    hasShape_ = true;
    return true;
}

void TForm::SetLeft(int value) {
    if (value == left_) return;
    MoveTo(value, top_);
}

void TForm::SetTop(int value) {
    if (value == top_) return;
    MoveTo(left_, value);
}

void TForm::Show() {
    CreateHandle();
    if (visible_) return;
    if (OnShow) {
        // Run calls Show outside Guard, so errors are caught here. The window still opens after
        // one, unless the program was ended.
        try {
            OnShow(this);
        } catch (const std::exception& e) {
            Application->ShowException(e);
        }
    }
    // A start that gave up closed the program: its window is never seen.
    if (Application->Terminated()) return;
    visible_ = true;
    CurrentDriver().ShowForm(handle_, true);
    UpdatePlace();
}

void TForm::Hide() {
    if (!visible_) return;
    visible_ = false;
    CurrentDriver().ShowForm(handle_, false);
}

// A modal form is only marked as cancelled, without asking OnClose; ShowModal hides it later.
// Otherwise OnClose may set caNone to keep the form open. Closing the main form ends the program,
// and other forms are hidden, not deleted.
void TForm::Close() {
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (Application->MainForm == this) {
        Application->Terminate();
        return;
    }
    Hide();
}

void TForm::SetModalResult(int result) {
    ModalResult = result;
    if (modal_ && result != mrNone) modalDone_ = true;
}

// The forms disabled here are kept as plain pointers until the loop returns, so they must not be
// deleted while the box is open.
int TForm::ShowModal() {
    Driver& d = CurrentDriver();
    CreateHandle();
    TForm* activeFormBefore = Application->LastActive();
    const WindowHandle activeBefore = d.ActiveForm();
    // Every other visible window of the program takes no input while the box is open.
    std::vector<TForm*> disabled;
    for (TForm* f : Application->Forms()) {
        if (f != this && f->Visible()) {
            d.EnableForm(f->Handle(), false);
            disabled.push_back(f);
        }
    }
    // Reset before Show, because OnShow may already set a result; the loop then starts with
    // modalDone_ true.
    modal_ = true;
    modalDone_ = false;
    ModalResult = mrNone;
    Show();
    TControl* first = nullptr;
    for (TControl* c : Controls) {
        // The lowest TabOrder gets the focus, and on a tie the control earlier in Controls: orders
        // 2, 0, 0 pick the second.
        if (c->CanFocus() && (!first || c->TabOrder < first->TabOrder)) first = c;
    }
    if (first) d.SetFocus(first->Handle());
    d.RunModalLoop(handle_, modalDone_);
    // Re-enable before hiding, so the window system hands activation back to the program.
    for (TForm* f : disabled) d.EnableForm(f->Handle(), true);
    // Coming back from a box is no new activation of the window that was active before.
    Application->SetLastActive(activeFormBefore);
    Hide();
    modal_ = false;
    if (activeBefore && activeBefore != handle_) d.ActivateForm(activeBefore);
    return ModalResult;
}

void TForm::DoPaint() {
    if (OnPaint) OnPaint(this);
}

void TForm::DoActivate() {
    if (OnActivate) OnActivate(this);
}

void TForm::DoMouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (b == mbLeft) {
        leftDown_ = true;
        CurrentDriver().SetCapture(handle_);
    }
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}

void TForm::DoMouseUp(TMouseButton b, TShiftState s, int x, int y) {
    Driver& d = CurrentDriver();
    if (b == mbLeft) {
        // Cleared before the capture is released, so a CaptureLost raised by that call finds no
        // open press and reports no second release.
        leftDown_ = false;
        if (d.Capture() == handle_) d.ReleaseCapture();
    }
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
    if (b == mbRight && PopupMenu) {
        Rect r;
        if (!d.WindowRect(handle_, r)) r = Rect{left_, top_, left_, top_};
        // The mouse position is relative to the window, the menu's to the screen: a window at
        // (100, 50) and a release at (10, 5) open it at (110, 55).
        PopupMenu->Popup(r.left + x, r.top + y);
    }
}

void TForm::DoMouseMove(TShiftState s, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}

// A lost capture ends a left-button press as a release at (-1, -1).
void TForm::DoCaptureLost() {
    Driver& d = CurrentDriver();
    // Without an open left press, or once the driver names another capture holder, there is
    // nothing to end.
    if (!leftDown_ || d.Capture() != handle_) return;
    leftDown_ = false;
    d.ReleaseCapture();
    if (OnMouseUp) OnMouseUp(this, mbLeft, 0, -1, -1);
}

// A handle that belongs to a control other than a button gives null.
TButton* TForm::FindButton(WindowHandle h) const {
    for (TControl* c : Controls) {
        if (c->Handle() == h) return dynamic_cast<TButton*>(c);
    }
    return nullptr;
}

}  // namespace zorbelin::forms
