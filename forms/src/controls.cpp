#include <cmath>

#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

namespace {
int Scale(int v, double scale) { return static_cast<int>(std::lround(v * scale)); }
}  // namespace

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
    if (auto* form = dynamic_cast<TForm*>(AOwner)) {
        Parent = form;
        form->Controls.push_back(this);
    }
}

FontDesc TControl::ScaledFont(double scale) const {
    const TFont& f = ParentFont && Parent ? Parent->Font : Font;
    return FontDesc{f.Name, Scale(f.Height, scale), (f.Style & fsBold) != 0,
                    (f.Style & fsItalic) != 0};
}

void TLabel::CreateHandle(double scale) {
    Rect bounds;
    handle_ = CurrentDriver().CreateLabel(Parent->Handle(), Caption, Scale(Left, scale),
                                          Scale(Top, scale), ScaledFont(scale), bounds);
    // Labels size themselves to their text.
    Width = bounds.Width();
    Height = bounds.Height();
}

void TButton::CreateHandle(double scale) {
    handle_ = CurrentDriver().CreateButton(Parent->Handle(), Caption, Scale(Left, scale),
                                           Scale(Top, scale), Scale(Width, scale),
                                           Scale(Height, scale), ScaledFont(scale));
}

}  // namespace zorbelin::forms
