// Labels, buttons and fonts of the framed windows.

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "qt_internal.h"

namespace zorbelin::qt {

using forms::WindowHandle;

namespace {

constexpr int kDefaultPixels = 12;

// Installed faces with the glyphs of each script, best first. The project installs IPAGothic and
// Noto Sans CJK; whichever is there, the choice does not depend on the font configuration's
// per-glyph fallback.
QStringList FacesFor(forms::FontScript script) {
    switch (script) {
        case forms::FontScript::Japanese:
            return {"IPAGothic", "Noto Sans CJK JP", "Noto Sans CJK SC"};
        case forms::FontScript::SimplifiedChinese:
            return {"Noto Sans CJK SC", "Noto Sans CJK JP", "IPAGothic"};
        case forms::FontScript::Default:
            break;
    }
    return {"Noto Sans CJK JP", "IPAGothic"};
}

}  // namespace

void InstallFontSubstitutions() {
    // The Windows faces the forms name do not exist here.
    for (const char* face : {"ＭＳ ゴシック", "MS Gothic", "ＭＳ Ｐゴシック", "MS Shell Dlg"})
        QFont::insertSubstitutions(QString::fromUtf8(face), FacesFor(forms::FontScript::Japanese));
}

QFont MakeFont(const forms::FontDesc& desc) {
    QFont font;
    QStringList families;
    if (!desc.name.empty()) families << QString::fromStdString(desc.name);
    families << FacesFor(desc.script);
    font.setFamilies(families);
    // Negative: the height of the characters; positive: of the whole cell, near enough. None:
    // the size of Windows' menu and box texts at 96 dpi. In pixels either way, as the forms are
    // laid out in pixels, whatever the screen's dots per inch.
    font.setPixelSize(desc.height == 0 ? kDefaultPixels
                                       : (desc.height < 0 ? -desc.height : desc.height));
    font.setBold(desc.bold);
    font.setItalic(desc.italic);
    return font;
}

QWidget* QtDriver::ControlOf(WindowHandle c) const {
    const auto it = controls_.find(c);
    return it == controls_.end() ? nullptr : it->second;
}

WindowHandle QtDriver::CreateLabel(WindowHandle parent, const std::string& text, int x, int y,
                                   const forms::FontDesc& font, forms::Rect& bounds) {
    FormWidget* form = FormOf(parent);
    if (!form) return 0;
    const QString caption = QString::fromStdString(text);
    auto* label = new QLabel(caption, form);
    label->setTextFormat(Qt::PlainText);
    label->setFont(MakeFont(font));
    label->setContentsMargins(0, 0, 0, 0);
    // A label sizes itself to its text; an empty one keeps the height of a line.
    const QFontMetrics metrics(label->font());
    const int width = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
    const int height = metrics.height();
    label->setGeometry(x, y, width, height);
    label->show();
    bounds = forms::Rect{x, y, x + width, y + height};
    const auto handle = reinterpret_cast<WindowHandle>(label);
    controls_[handle] = label;
    return handle;
}

WindowHandle QtDriver::CreateButton(WindowHandle parent, const std::string& text, int x, int y,
                                    int width, int height, const forms::FontDesc& font) {
    FormWidget* form = FormOf(parent);
    if (!form) return 0;
    auto* button = new QPushButton(QString::fromStdString(text), form);
    button->setFont(MakeFont(font));
    button->setGeometry(x, y, width, height);
    button->setAutoDefault(true);
    if (form->ButtonCount() == 0) button->setDefault(true);
    form->AddButton();
    const auto handle = reinterpret_cast<WindowHandle>(button);
    QObject::connect(button, &QPushButton::clicked, [this, handle] {
        if (events_) events_->Clicked(handle);
    });
    button->show();
    controls_[handle] = button;
    return handle;
}

void QtDriver::SetFocus(WindowHandle control) {
    if (QWidget* w = ControlOf(control)) w->setFocus(Qt::OtherFocusReason);
}

}  // namespace zorbelin::qt
