/*
 * Ties controls to the form that owns them and creates their windows through the driver, scaling
 * design positions to the screen.
 */
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

// Only a form as owner sets Parent and enters the control in Controls, the list
// TForm::CreateHandle walks. The CreateHandle methods below use Parent without a test.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
    if (auto* form = dynamic_cast<TForm*>(AOwner)) {
        Parent = form;
        form->Controls.push_back(this);
    }
}

// The parent's font wins only when ParentFont is set and there is a parent.
FontDesc TControl::ScaledFont(double scale) const {
    const TFont& f = ParentFont && Parent ? Parent->Font : Font;
    return ToFontDesc(f, scale);
}

void TLabel::CreateHandle(double scale) {
    Rect bounds;
    handle_ = CurrentDriver().CreateLabel(Parent->Handle(), Caption, ScaleDesign(Left, scale),
                                          ScaleDesign(Top, scale), ScaledFont(scale), bounds);
    // Labels size themselves to their text.
    Width = bounds.Width();
    Height = bounds.Height();
}

void TButton::CreateHandle(double scale) {
    handle_ = CurrentDriver().CreateButton(Parent->Handle(), Caption, ScaleDesign(Left, scale),
                                           ScaleDesign(Top, scale), ScaleDesign(Width, scale),
                                           ScaleDesign(Height, scale), ScaledFont(scale));
}

}  // namespace zorbelin::forms
