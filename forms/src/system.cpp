// The class library's small system helpers: design scaling, fonts, paths and the screen.

#include <cmath>

#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

// Halves round away from zero: at scale 1.5, 5 becomes 8 and -5 becomes -8.
int ScaleDesign(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

FontDesc ToFontDesc(const TFont& font, double scale) {
    FontDesc d;
    d.name = font.Name;
    d.height = ScaleDesign(font.Height, scale);
    d.bold = (font.Style & fsBold) != 0;
    d.italic = (font.Style & fsItalic) != 0;
    // A charset not listed here leaves script at the value FontDesc starts with.
    switch (font.Charset) {
        case SHIFTJIS_CHARSET:
            d.script = FontScript::Japanese;
            break;
        case GB2312_CHARSET:
            d.script = FontScript::SimplifiedChinese;
            break;
        case DEFAULT_CHARSET:
            d.script = FontScript::Default;
            break;
    }
    return d;
}

std::string GetCurrentDir() { return CurrentFiles().CurrentDirectory(); }

// The separator is added in every case, so Folder is expected without one at its end.
std::string JoinPath(const std::string& Folder, const std::string& Name) {
    return Folder + "\\" + Name;
}

bool FileCanOpenShared(const std::string& Path) { return CurrentFiles().CanOpenShared(Path); }

std::string SettingsFileRefusal(const std::string& Path) {
    return CurrentFiles().ProfileRefusal(Path);
}

namespace {
// Needs no setup of its own, but its methods ask the current driver on every call, so UseDriver
// must have run before they are used.
TScreen g_screen;
}
TScreen* Screen = &g_screen;

int TScreen::DesktopLeft() const { return CurrentDriver().VirtualScreen().left; }
int TScreen::DesktopTop() const { return CurrentDriver().VirtualScreen().top; }

}  // namespace zorbelin::forms
