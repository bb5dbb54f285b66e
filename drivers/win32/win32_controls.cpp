// Labels, buttons and the fonts they are drawn in.

#include <cstring>

#include "win32_internal.h"

namespace zorbelin::win32 {

namespace {

constexpr int kFirstButtonId = IDOK;  // Enter on the focused button sends it
constexpr int kOtherButtonIds = 1000;

// The charset steers the font mapper towards a face that has the script's characters. An unlisted
// value falls out of the switch and gets DEFAULT_CHARSET too.
BYTE CharsetOf(forms::FontScript script) {
    switch (script) {
        case forms::FontScript::Japanese:
            return SHIFTJIS_CHARSET;
        case forms::FontScript::SimplifiedChinese:
            return GB2312_CHARSET;
        case forms::FontScript::Default:
            break;
    }
    return DEFAULT_CHARSET;
}

// The control draws in the font; the window it sits on deletes it with itself. A control on a
// window that is not one of ours would leave it to nobody, so it is deleted at once.
void GiveFont(Form* form, HWND control, HFONT font) {
    // MakeFont returns null when GDI creates no font. The control then keeps the system font, and
    // no null enters the list of fonts to delete.
    if (!font) return;
    if (control) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (form) {
        form->fonts.push_back(font);
    } else {
        ::DeleteObject(font);
    }
}

}  // namespace

// The caller owns the returned font. CreateLabel and CreateButton pass it on to GiveFont, which
// settles who deletes it.
HFONT MakeFont(const forms::FontDesc& desc) {
    LOGFONTW lf{};
    // Passed through unchanged: GDI reads a negative height as character height and a positive one
    // as cell height.
    lf.lfHeight = desc.height;
    lf.lfWeight = desc.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = desc.italic ? TRUE : FALSE;
    lf.lfCharSet = CharsetOf(desc.script);
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = Widen(desc.name);
    // LF_FACESIZE is 32, so at most 31 characters are kept for the terminator to fit: a name of 40
    // gives n = 31 and the zero goes to index 31.
    const std::size_t n = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(wchar_t));
    lf.lfFaceName[n] = L'\0';
    return ::CreateFontIndirectW(&lf);
}

forms::WindowHandle Win32Driver::CreateLabel(forms::WindowHandle parent, const std::string& text,
                                             int x, int y, const forms::FontDesc& font,
                                             forms::Rect& bounds) {
    const HWND owner = H(parent);
    Form* form = impl_->FormOf(owner);
    const HFONT hfont = MakeFont(font);
    const std::wstring wide = Widen(text);

    RECT size{0, 0, 0, 0};
    // Measured with the label's own font before the window exists, since the size is needed to
    // create it. Without a DC the size stays 0 by 0, and the label is still created.
    if (HDC dc = ::GetDC(owner)) {
        const HGDIOBJ old = hfont ? ::SelectObject(dc, hfont) : nullptr;
        // An empty label still takes the height of a line.
        const std::wstring measured = wide.empty() ? std::wstring(L" ") : wide;
        ::DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &size,
                    DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_LEFT | DT_TOP);
        if (wide.empty()) size.right = 0;
        if (old) ::SelectObject(dc, old);
        ::ReleaseDC(owner, dc);
    }
    // Relative to the parent's client area: text of 50 by 16 at (10, 20) gives {10, 20, 60, 36}.
    bounds = forms::Rect{x, y, x + size.right, y + size.bottom};

    const HWND label = ::CreateWindowExW(
        0, L"STATIC", wide.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, size.right,
        size.bottom, owner, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStaticId)),
        impl_->instance, nullptr);
    GiveFont(form, label, hfont);
    if (form && label) form->hasControls = true;
    return W(label);
}

forms::WindowHandle Win32Driver::CreateButton(forms::WindowHandle parent, const std::string& text,
                                              int x, int y, int width, int height,
                                              const forms::FontDesc& font) {
    const HWND owner = H(parent);
    Form* form = impl_->FormOf(owner);
    const int index = form ? form->buttons : 0;
    // The first button becomes the default one with IDOK, the next gets 1001, then 1002. On a
    // window that is not a Form the index stays 0.
    const int id = index == 0 ? kFirstButtonId : kOtherButtonIds + index;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    style |= index == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    const HWND button = ::CreateWindowExW(
        0, L"BUTTON", Widen(text).c_str(), style, x, y, width, height, owner,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), impl_->instance, nullptr);
    GiveFont(form, button, MakeFont(font));
    // A failed creation is not counted, so the next button takes over its index and id.
    if (form && button) {
        form->hasControls = true;
        ++form->buttons;
    }
    return W(button);
}

void Win32Driver::SetFocus(forms::WindowHandle control) {
    const HWND hwnd = H(control);
    // The choice is also kept in the form, so that a later activation gives the focus back to this
    // control. The form itself is not recorded as its own focus.
    if (Form* form = impl_->FormOf(::GetAncestor(hwnd, GA_ROOT)); form && form->hwnd != hwnd)
        form->focus = hwnd;
    ::SetFocus(hwnd);
}

}  // namespace zorbelin::win32
