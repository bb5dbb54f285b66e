// The program's top-level windows: creation, placement, stacking, shape, mouse input and
// capture, pictures and drawing.

#include <QtGui/qguiapplication_platform.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "qt_internal.h"
#include "x11_desktop.h"
#include "x11_pictures.h"
#include "x11_shape.h"
#include "x11_window.h"

namespace zorbelin::qt {

using forms::BitmapHandle;
using forms::WindowHandle;

xcb_connection_t* QtConnection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

namespace {

forms::MouseButton ButtonOf(Qt::MouseButton b, bool& known) {
    known = true;
    switch (b) {
        case Qt::LeftButton:
            return forms::MouseButton::Left;
        case Qt::RightButton:
            return forms::MouseButton::Right;
        case Qt::MiddleButton:
            return forms::MouseButton::Middle;
        default:
            known = false;
            return forms::MouseButton::Left;
    }
}

unsigned ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons, bool dbl) {
    unsigned s = 0;
    if (mods & Qt::ShiftModifier) s |= forms::ssShift;
    if (mods & Qt::ControlModifier) s |= forms::ssCtrl;
    if (mods & Qt::AltModifier) s |= forms::ssAlt;
    if (buttons & Qt::LeftButton) s |= forms::ssLeft;
    if (buttons & Qt::RightButton) s |= forms::ssRight;
    if (buttons & Qt::MiddleButton) s |= forms::ssMiddle;
    if (dbl) s |= forms::ssDouble;
    return s;
}

}  // namespace

// --- FormWidget ---

FormWidget::FormWidget(QtDriver& driver, const forms::WindowDesc& desc)
    : QWidget(nullptr), driver_(driver), desc_(desc) {
    borderless_ = desc.style == forms::WindowStyle::Borderless;
    setWindowTitle(QString::fromStdString(desc.caption));
    setFont(MakeFont(desc.font));
    X11Pictures* pictures = borderless_ ? driver.Pictures() : nullptr;
    const bool serverPictures = pictures && pictures->Usable();
    if (borderless_) {
        // Override-redirect: measured to be the one kind of window that every window manager
        // leaves where the program puts it, above the others, and out of the focus.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // A visual with an alpha channel, as the pictures have: compositors that draw shadows
        // (xcompmgr, xfwm4) leave such a window without one, which for a shaped window would
        // cover its whole rectangle.
        if (serverPictures && pictures->Depth() == 32) setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
    } else {
        setWindowFlags(Qt::Window);
    }
    resize(std::max(desc.width, 1), std::max(desc.height, 1));
    move(desc.left, desc.top);
    ToolkitTold(width(), height());
    handle_ = static_cast<WindowHandle>(winId());
    if (!borderless_) return;
    const auto window = static_cast<std::uint32_t>(handle_);
    if (X11Windows* windows = driver.Windows()) windows->ForbidShadow(window);
    direct_ = serverPictures && pictures->DepthOf(window) == pictures->Depth();
    if (direct_) {
        // Every paint, the ones the window system asks for too, is the program's copy from the
        // server: the toolkit neither keeps an image of the window nor uploads one.
        setAttribute(Qt::WA_PaintOnScreen);
    } else {
        surface_ = QImage(width(), height(), QImage::Format_RGB32);
        surface_.fill(Qt::black);
    }
}

QPaintEngine* FormWidget::paintEngine() const { return direct_ ? nullptr : QWidget::paintEngine(); }

void FormWidget::DrawPicture(Picture& picture, int x, int y) {
    if (!borderless_) return;
    const QRect area = QRect(x, y, picture.width, picture.height).intersected(rect());
    if (area.isEmpty()) return;
    const auto window = static_cast<std::uint32_t>(handle_);
    X11Pictures* pictures = driver_.Pictures();
    if (direct_ && pictures) {
        if (picture.pixmap) {
            // One request for the frame, no repaint: the toolkit's own drawing of the window
            // would upload the whole image every time.
            pictures->Copy(picture.pixmap, window, area.left() - x, area.top() - y, area.left(),
                           area.top(), area.width(), area.height());
        } else if (!picture.image.isNull()) {
            // Too large for a pixmap of its own: the visible part goes up each time.
            pictures->Put(window, reinterpret_cast<const std::uint32_t*>(picture.image.constBits()),
                          picture.width, area.left() - x, area.top() - y, area.left(), area.top(),
                          area.width(), area.height());
        }
        return;
    }
    const QImage& image = driver_.PixelsOf(picture);
    if (image.isNull()) return;
    // Both are RGB32: a copy of rows keeps the image current for the paints the window system
    // asks for.
    for (int row = area.top(); row <= area.bottom(); ++row)
        std::memcpy(surface_.scanLine(row) + area.left() * 4,
                    image.constScanLine(row - y) + (area.left() - x) * 4,
                    static_cast<std::size_t>(area.width()) * 4);
    if (painting_) return;
    ownUpdate_ = true;
    update(area);
}

void FormWidget::paintEvent(QPaintEvent* e) {
    if (!borderless_) {
        QWidget::paintEvent(e);
        return;
    }
    if (direct_) {
        if (driver_.Events()) driver_.Events()->Paint(handle_);
        return;
    }
    // A paint the window system asks for goes to the program, which draws into the surface; a
    // paint that only shows what the program drew does not.
    if (!ownUpdate_ && driver_.Events()) {
        painting_ = true;
        driver_.Events()->Paint(handle_);
        painting_ = false;
    }
    ownUpdate_ = false;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(e->rect(), surface_, e->rect());
}

void FormWidget::Press(QMouseEvent* e, bool dbl) {
    bool known = false;
    const forms::MouseButton b = ButtonOf(e->button(), known);
    if (!known || !driver_.Events()) return;
    driver_.OnPress(handle_);
    const QPoint at = e->position().toPoint();
    driver_.Events()->MouseDown(handle_, b, ShiftOf(e->modifiers(), e->buttons(), dbl), at.x(),
                                at.y());
}

void FormWidget::mousePressEvent(QMouseEvent* e) { Press(e, false); }

void FormWidget::mouseDoubleClickEvent(QMouseEvent* e) { Press(e, true); }

void FormWidget::mouseReleaseEvent(QMouseEvent* e) {
    bool known = false;
    const forms::MouseButton b = ButtonOf(e->button(), known);
    if (!known || !driver_.Events()) return;
    const QPoint at = e->position().toPoint();
    driver_.Events()->MouseUp(handle_, b, ShiftOf(e->modifiers(), e->buttons(), false), at.x(),
                              at.y());
}

void FormWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!driver_.Events()) return;
    const QPoint at = e->position().toPoint();
    driver_.Events()->MouseMove(handle_, ShiftOf(e->modifiers(), e->buttons(), false), at.x(),
                                at.y());
}

void FormWidget::closeEvent(QCloseEvent* e) {
    // The class library decides: a box hides, the main window ends the program.
    e->ignore();
    if (driver_.Events()) driver_.Events()->CloseRequested(handle_);
}

void FormWidget::keyPressEvent(QKeyEvent* e) {
    // Enter presses the focused button; Escape closes nothing.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    if (e->key() == Qt::Key_Escape) return;
    QWidget::keyPressEvent(e);
}

void FormWidget::PlaceDesigned() {
    if (borderless_ || placed_ || !isVisible()) return;
    // The designed size is the outer one; the frame is known once the window manager framed
    // the window.
    const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (m.left() + m.top() + m.right() + m.bottom() == 0) return;
    placed_ = true;
    resize(std::max(desc_.width - m.left() - m.right(), 1),
           std::max(desc_.height - m.top() - m.bottom(), 1));
    move(desc_.left, desc_.top);
}

bool FormWidget::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowActivate:
            if (!borderless_ && driver_.Events()) driver_.Events()->Activated(handle_);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            if (!placed_ && !borderless_) PlaceDesigned();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

// --- Windows ---

FormWidget* QtDriver::FormOf(WindowHandle w) const {
    const auto it = forms_.find(w);
    return it == forms_.end() ? nullptr : it->second;
}

FormWidget* QtDriver::MainForm() const { return formOrder_.empty() ? nullptr : formOrder_[0]; }

bool QtDriver::OwnWindow(WindowHandle w) const {
    if (FormOf(w)) return true;
    for (QWidget* box : boxes_)
        if (static_cast<WindowHandle>(box->winId()) == w) return true;
    return false;
}

WindowHandle QtDriver::CreateForm(const forms::WindowDesc& desc) {
    auto* form = new FormWidget(*this, desc);
    forms_[form->Handle()] = form;
    formOrder_.push_back(form);
    MakeSurfaceFor(*form);
    return form->Handle();
}

void QtDriver::DestroyForm(WindowHandle w) {
    FormWidget* form = FormOf(w);
    if (!form) return;
    if (capture_ == w) capture_ = 0;
    if (claim_.Holder() == w) DropClaim();
    DropSurfaceOf(w);
    forms_.erase(w);
    formOrder_.erase(std::remove(formOrder_.begin(), formOrder_.end(), form), formOrder_.end());
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), static_cast<QWidget*>(form)),
                 boxes_.end());
    delete form;
}

void QtDriver::ShowForm(WindowHandle w, bool show) {
    FormWidget* form = FormOf(w);
    if (!form || ShowSurface(w, show)) return;
    if (!show) {
        if (capture_ == w) capture_ = 0;
        if (form->Borderless()) HearStructure(*form);
        form->hide();
        return;
    }
    if (form->Borderless()) {
        // The toolkit takes the window as shown from its map notice.
        HearStructure(*form);
        form->show();
        if (X11Windows* windows = Windows(); windows && form->Direct())
            windows->DropEarlyShadow(static_cast<std::uint32_t>(w), form->width());
        // Showing activates on Windows; the picture cannot take the focus here, so it counts as
        // the foreground until the user activates some window or clicks anywhere (a click on
        // the window that is active already changes nothing the window manager reports).
        ClaimForeground(w, true);
        if (events_) events_->Activated(w);
        return;
    }
    form->show();
    form->raise();
    form->activateWindow();
    form->PlaceDesigned();
}

void QtDriver::EnableForm(WindowHandle w, bool enable) {
    FormWidget* form = FormOf(w);
    if (!form) return;
    form->setEnabled(enable);
    if (!enable && capture_ == w && events_) events_->CaptureLost(w);
}

bool QtDriver::MoveForm(WindowHandle w, int x, int y) {
    FormWidget* form = FormOf(w);
    if (!form) return false;
    if (MoveSurface(w, x, y)) return true;
    const std::int16_t cx = ClampCoordinate(x), cy = ClampCoordinate(y);
    X11Windows* windows = form->Borderless() ? Windows() : nullptr;
    // A place beyond X's range is asked for again on every tick, since the window is never
    // there: once it stands at the nearest place X has, nothing more is sent.
    if (windows && (cx != x || cy != y) && form->SentTo(cx, cy)) return true;
    // The picture's moves go straight to the server, as one request each: the toolkit would
    // hold them back while the window is hidden, and with each move of a shown window write
    // its size hints again. It learns the place from the window's notice (BeforeToolkit). A
    // hidden window's place is the toolkit's too, for it to show the window there.
    if (!windows || !form->isVisible()) form->move(cx, cy);
    if (windows) {
        windows->Move(static_cast<std::uint32_t>(w), cx, cy);
        form->Sent(cx, cy);
        if (desktop_) desktop_->ExpectPlace(static_cast<std::uint32_t>(w), cx, cy);
    }
    return true;
}

void QtDriver::SendStraysBack() {
    if (!desktop_) return;
    X11Windows* windows = Windows();
    for (const OwnPlaces::Stray& s : desktop_->TakeStrays()) {
        FormWidget* form = FormOf(s.window);
        if (!windows || !form || !form->Borderless() || SurfaceOf(s.window)) continue;
        // The program reads its place back from what it sent: the window goes back there.
        const std::int16_t x = ClampCoordinate(s.x), y = ClampCoordinate(s.y);
        windows->Move(s.window, x, y);
        desktop_->ExpectPlace(s.window, x, y);
    }
}

bool QtDriver::MakeTopmost(WindowHandle w) {
    FormWidget* form = FormOf(w);
    if (!form) return false;
    form->raise();
    // The program's boxes stay above it, as owned windows stay above their owner.
    if (!boxes_.empty()) KeepPictureBelow(boxes_.back());
    return true;
}

bool QtDriver::SetFormShape(WindowHandle w, const forms::ShapeRects& shape) {
    FormWidget* form = FormOf(w);
    if (form && SurfaceOf(w)) return ShapeSurface(w, shape);
    xcb_connection_t* c = QtConnection();
    if (!form || !c) return false;
    std::vector<ShapeRect> rects;
    rects.reserve(shape.size());
    for (const forms::Rect& r : shape) rects.push_back(ShapeRect{r.left, r.top, r.right, r.bottom});
    // What lies beyond the window is never seen: the window's size bounds the mask.
    return SetWindowShape(c, static_cast<std::uint32_t>(w), form->width(), form->height(), rects);
}

WindowHandle QtDriver::ActiveForm() {
    QWidget* active = QApplication::activeWindow();
    for (FormWidget* f : formOrder_)
        if (f == active) return f->Handle();
    return 0;
}

void QtDriver::ActivateForm(WindowHandle w) {
    FormWidget* form = FormOf(w);
    if (form && !form->Borderless()) form->activateWindow();
}

void QtDriver::KeepPictureBelow(QWidget* box) {
    // Where a surface above XWayland's windows shows the picture, it leaves the boxes free.
    if (SurfaceMakesRoom()) return;
    X11Windows* windows = Windows();
    if (!windows || !desktop_ || !box || !box->isVisible()) return;
    const xcb_window_t frame = desktop_->QueryFrame(static_cast<xcb_window_t>(box->winId()));
    if (frame == XCB_NONE) return;
    std::vector<xcb_window_t> pictures;
    for (FormWidget* f : formOrder_)
        if (f->Borderless() && f->isVisible())
            pictures.push_back(static_cast<xcb_window_t>(f->Handle()));
    windows->KeepBelow(desktop_->Root(), frame, pictures);
}

// --- Where the program's windows are (the desktop's: qt_desktop.cpp) ---

bool QtDriver::WindowRect(WindowHandle w, forms::Rect& r) {
    if (w == 0 || !source_) return false;
    if (WlPicture* surface = SurfaceOf(w)) return SurfaceRect(*surface, r);
    if (FormWidget* form = FormOf(w)) {
        // A hidden framed window has no frame to ask about: the rectangle the toolkit keeps.
        if (!form->Borderless() && !form->isVisible()) {
            const QRect g = form->geometry();
            r = forms::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
            return true;
        }
        // The picture is where the server has it, not where the toolkit thinks it put it. Asked
        // once, on the connection that moves it; after that it is where it was last sent.
        if (form->Borderless()) {
            X11Windows* windows = Windows();
            if (!windows) return false;
            if (form->KnownPlace(r)) return true;
            WindowPlace p;
            if (!windows->Place(static_cast<std::uint32_t>(w), p)) return false;
            r = forms::Rect{p.x, p.y, p.x + p.width + 2 * p.border, p.y + p.height + 2 * p.border};
            form->KnowPlace(r);
            return true;
        }
    }
    return DesktopRectOf(w, r);
}

bool QtDriver::BeforeToolkit(void* xcbEvent) {
    if (const xcb_window_t mapped = X11Windows::OwnMap(xcbEvent); mapped != XCB_NONE) {
        if (FormWidget* form = FormOf(mapped); form && form->Borderless()) MuteStructure(*form);
        return false;
    }
    int width = 0, height = 0;
    const xcb_window_t window = X11Windows::OwnConfigure(xcbEvent, width, height);
    FormWidget* form = window != XCB_NONE ? FormOf(window) : nullptr;
    if (!form || !form->Borderless()) return false;
    // With every notice of a move the toolkit would ask the server four questions (where the
    // window is, and its frame's margins, which the picture has none of): a move is kept from
    // it, and it learns the place when a press on the picture may lead to its menu (OnPress).
    if (form->ToolkitHasSize(width, height)) return true;
    // A change of size it must see: told to take the place as it comes, it asks nothing.
    X11Windows::TrustPlace(xcbEvent);
    form->ToolkitTold(width, height);
    return false;
}

void QtDriver::HearStructure(FormWidget& form) {
    X11Windows* windows = Windows();
    if (!windows) return;
    const auto window = static_cast<std::uint32_t>(form.Handle());
    // Read once, before anything here changed it: the toolkit's own choice.
    if (form.ToolkitEvents() == 0) form.SetToolkitEvents(windows->SelectedEvents(window));
    if (!form.StructureMuted()) return;
    windows->SelectEvents(window, form.ToolkitEvents(), true);
    form.MuteStructure(false);
}

void QtDriver::MuteStructure(FormWidget& form) {
    X11Windows* windows = Windows();
    const std::uint32_t events = form.ToolkitEvents();
    if (!windows || form.StructureMuted() || !X11Windows::HasStructure(events)) return;
    // The notices already on their way still come, sizes among them (BeforeToolkit).
    windows->SelectEvents(static_cast<std::uint32_t>(form.Handle()), events, false);
    form.MuteStructure(true);
}

void QtDriver::TellToolkitPlace(FormWidget& form) {
    forms::Rect r;
    X11Windows* windows = Windows();
    if (!windows || !form.KnownPlace(r) || form.geometry().topLeft() == QPoint(r.left, r.top))
        return;
    windows->TellPlace(static_cast<std::uint32_t>(form.Handle()), r.left, r.top, r.Width(),
                       r.Height());
    form.ToolkitTold(r.Width(), r.Height());
}

// --- Mouse ---

void QtDriver::SetCapture(WindowHandle w) { capture_ = w; }

void QtDriver::ReleaseCapture() { capture_ = 0; }

WindowHandle QtDriver::Capture() { return capture_; }

bool QtDriver::CursorPos(forms::Point& p) {
    // The toolkit, on XWayland, does not see the pointer over the picture's own surface.
    if (SurfaceCursor(p)) return true;
    const QPoint at = QCursor::pos();
    p = forms::Point{at.x(), at.y()};
    return true;
}

// --- Pictures ---

X11Pictures* QtDriver::Pictures() {
    // A picture surface takes its pixels from the program.
    if (!pictures_ && !surface_)
        if (xcb_connection_t* c = QtConnection(); c && desktop_)
            pictures_ = std::make_unique<X11Pictures>(c, desktop_->Root());
    return pictures_.get();
}

X11Windows* QtDriver::Windows() {
    if (!windows_)
        if (xcb_connection_t* c = QtConnection()) windows_ = std::make_unique<X11Windows>(c);
    return windows_.get();
}

namespace {

// An image over the pixels themselves: one copy, which the image frees.
QImage WrapPixels(std::vector<std::uint32_t>&& from, int width, int height) {
    auto* pixels = new std::vector<std::uint32_t>(std::move(from));
    for (std::uint32_t& px : *pixels) px |= 0xFF000000u;  // what RGB32 expects up there
    return QImage(
        reinterpret_cast<uchar*>(pixels->data()), width, height, static_cast<qsizetype>(width) * 4,
        QImage::Format_RGB32, [](void* p) { delete static_cast<std::vector<std::uint32_t>*>(p); },
        pixels);
}

}  // namespace

BitmapHandle QtDriver::CreateBitmap(core::Image&& image) {
    auto* picture = new Picture;
    // Taken over here, so that the pixels go at the end of this call once the server has them.
    std::vector<std::uint32_t> pixels = std::move(image.pixels);
    if (image.empty() || pixels.size() != static_cast<std::size_t>(image.width) *
                                              static_cast<std::size_t>(image.height))
        return reinterpret_cast<BitmapHandle>(picture);
    picture->width = image.width;
    picture->height = image.height;
    // Opaque: the alpha channel of a 32-bit window is 0xFF wherever the picture shows.
    for (std::uint32_t& px : pixels) px |= 0xFF000000u;
    X11Pictures* pictures = Pictures();
    if (pictures && pictures->Usable())
        picture->pixmap = pictures->Upload(pixels.data(), image.width, image.height);
    if (!picture->pixmap) picture->image = WrapPixels(std::move(pixels), image.width, image.height);
    return reinterpret_cast<BitmapHandle>(picture);
}

void QtDriver::DestroyBitmap(BitmapHandle b) {
    auto* picture = reinterpret_cast<Picture*>(b);
    if (!picture) return;
    ForgetOnSurface(picture);
    if (picture->pixmap && pictures_) pictures_->Free(picture->pixmap);
    delete picture;
}

const QImage& QtDriver::PixelsOf(Picture& picture) {
    if (picture.image.isNull() && picture.pixmap && pictures_) {
        std::vector<std::uint32_t> pixels =
            pictures_->Read(picture.pixmap, picture.width, picture.height);
        if (!pixels.empty())
            picture.image = WrapPixels(std::move(pixels), picture.width, picture.height);
    }
    return picture.image;
}

std::uint32_t QtDriver::BitmapPixel(BitmapHandle b, int x, int y) {
    auto* picture = reinterpret_cast<Picture*>(b);
    if (!picture || x < 0 || y < 0 || x >= picture->width || y >= picture->height)
        return core::kNoColor;
    const QImage& image = PixelsOf(*picture);
    if (!image.valid(x, y)) return core::kNoColor;
    return static_cast<std::uint32_t>(image.pixel(x, y)) & 0x00FFFFFFu;
}

void QtDriver::DrawBitmap(WindowHandle w, BitmapHandle b, int x, int y) {
    auto* picture = reinterpret_cast<Picture*>(b);
    FormWidget* form = FormOf(w);
    if (!picture || !form || picture->width == 0 || DrawOnSurface(w, picture, x, y)) return;
    form->DrawPicture(*picture, x, y);
}

}  // namespace zorbelin::qt
