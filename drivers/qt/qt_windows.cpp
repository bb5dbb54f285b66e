// The program's top-level windows: creation, placement, stacking, shape, mouse input and
// capture, pictures and drawing.

#include <QtGui/qguiapplication_platform.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qt_internal.h"
#include "x11_desktop.h"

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
    if (borderless_) {
        // Override-redirect: measured to be the one kind of window that every window manager
        // leaves where the program puts it, above the others, and out of the focus.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        surface_ = QImage(std::max(desc.width, 1), std::max(desc.height, 1), QImage::Format_RGB32);
        surface_.fill(Qt::black);
    } else {
        setWindowFlags(Qt::Window);
    }
    resize(std::max(desc.width, 1), std::max(desc.height, 1));
    move(desc.left, desc.top);
    handle_ = static_cast<WindowHandle>(winId());
}

void FormWidget::DrawPicture(const Picture& picture, int x, int y) {
    if (!borderless_) return;
    const QImage& image = picture.image;
    const QRect area = QRect(x, y, image.width(), image.height()).intersected(surface_.rect());
    if (area.isEmpty()) return;
    // Both are RGB32: a copy of rows keeps the image current for the paints the window system
    // asks for.
    for (int row = area.top(); row <= area.bottom(); ++row)
        std::memcpy(surface_.scanLine(row) + area.left() * 4,
                    image.constScanLine(row - y) + (area.left() - x) * 4,
                    static_cast<std::size_t>(area.width()) * 4);
    if (painting_) return;
    xcb_connection_t* c = QtConnection();
    if (picture.pixmap && c && driver_.PictureGc()) {
        if (directDraw_ < 0) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(
                c, xcb_get_geometry(c, static_cast<xcb_window_t>(handle_)), nullptr);
            directDraw_ = g && g->depth == driver_.PictureDepth() ? 1 : 0;
            std::free(g);
        }
        if (directDraw_ == 1) {
            // One request for the frame, no repaint: the toolkit's own drawing of the window
            // would upload the whole image every time.
            xcb_copy_area(
                c, picture.pixmap, static_cast<xcb_window_t>(handle_), driver_.PictureGc(),
                static_cast<std::int16_t>(area.left() - x),
                static_cast<std::int16_t>(area.top() - y), static_cast<std::int16_t>(area.left()),
                static_cast<std::int16_t>(area.top()), static_cast<std::uint16_t>(area.width()),
                static_cast<std::uint16_t>(area.height()));
            xcb_flush(c);
            return;
        }
    }
    ownUpdate_ = true;
    update(area);
}

void FormWidget::Exposed() {
    // The toolkit shows what it drew last, which is not what was drawn straight onto the
    // window since: the program paints, as the window system asked, once the toolkit is done.
    if (directDraw_ != 1 || exposePending_) return;
    exposePending_ = true;
    QTimer::singleShot(0, this, [this] {
        exposePending_ = false;
        if (driver_.Events()) driver_.Events()->Paint(handle_);
    });
}

void FormWidget::paintEvent(QPaintEvent* e) {
    if (!borderless_) {
        QWidget::paintEvent(e);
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
    return form->Handle();
}

void QtDriver::DestroyForm(WindowHandle w) {
    FormWidget* form = FormOf(w);
    if (!form) return;
    if (capture_ == w) capture_ = 0;
    if (claim_.Holder() == w) DropClaim();
    forms_.erase(w);
    formOrder_.erase(std::remove(formOrder_.begin(), formOrder_.end(), form), formOrder_.end());
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), static_cast<QWidget*>(form)),
                 boxes_.end());
    delete form;
}

void QtDriver::ShowForm(WindowHandle w, bool show) {
    FormWidget* form = FormOf(w);
    if (!form) return;
    if (!show) {
        if (capture_ == w) capture_ = 0;
        form->hide();
        return;
    }
    if (form->Borderless()) {
        form->show();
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
    form->move(x, y);
    // Qt holds back the moves of a hidden window until it is shown, and the place is read
    // back from the server right after: the picture's moves go to the server at once.
    xcb_connection_t* c = QtConnection();
    if (form->Borderless() && c) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x),
                                        static_cast<std::uint32_t>(y)};
        xcb_configure_window(c, static_cast<xcb_window_t>(w),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    return true;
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
    if (!form) return false;
    // What lies beyond the window is never seen: the window's size bounds the request.
    const QRect bounds(0, 0, form->width(), form->height());
    std::vector<QRect> rects;
    rects.reserve(shape.size());
    for (const forms::Rect& r : shape) {
        const QRect q = QRect(r.left, r.top, r.Width(), r.Height()).intersected(bounds);
        if (!q.isEmpty()) rects.push_back(q);
    }
    if (rects.empty()) {
        // Qt reads an empty mask as none; an empty shape shows nothing.
        xcb_connection_t* c = QtConnection();
        if (!c) return false;
        const auto win = static_cast<xcb_window_t>(w);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             win, 0, 0, 0, nullptr);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             win, 0, 0, 0, nullptr);
        xcb_flush(c);
        return true;
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    form->setMask(region);
    return true;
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
    xcb_connection_t* c = QtConnection();
    if (!c || !desktop_ || !box || !box->isVisible()) return;
    const xcb_window_t frame = desktop_->QueryFrame(static_cast<xcb_window_t>(box->winId()));
    if (frame == XCB_NONE) return;
    // Restack only what is not right below the box already: each restack is an event of its own,
    // which would call for another.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, desktop_->Root()), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    const xcb_window_t* at = std::find(children, children + n, frame);
    const xcb_window_t below = at != children + n && at != children ? *(at - 1) : XCB_NONE;
    std::free(tree);
    for (FormWidget* f : formOrder_) {
        if (!f->Borderless() || !f->isVisible()) continue;
        if (static_cast<xcb_window_t>(f->Handle()) == below) continue;
        const std::uint32_t values[] = {frame, XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, static_cast<xcb_window_t>(f->Handle()),
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c);
}

// --- Where the program's windows are (the desktop's: qt_desktop.cpp) ---

bool QtDriver::WindowRect(WindowHandle w, forms::Rect& r) {
    if (w == 0 || !source_) return false;
    if (FormWidget* form = FormOf(w)) {
        // A hidden framed window has no frame to ask about: the rectangle the toolkit keeps.
        if (!form->Borderless() && !form->isVisible()) {
            const QRect g = form->geometry();
            r = forms::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
            return true;
        }
        // The picture is where the server says, not where the toolkit thinks it put it; asked on
        // the connection that moved it, so that the answer comes after the move.
        if (form->Borderless()) {
            xcb_connection_t* c = QtConnection();
            if (!c) return false;
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(
                c, xcb_get_geometry(c, static_cast<xcb_window_t>(w)), nullptr);
            if (!g) return false;
            r = forms::Rect{g->x, g->y, g->x + g->width + 2 * g->border_width,
                            g->y + g->height + 2 * g->border_width};
            std::free(g);
            return true;
        }
    }
    return DesktopRectOf(w, r);
}

// --- Mouse ---

void QtDriver::SetCapture(WindowHandle w) { capture_ = w; }

void QtDriver::ReleaseCapture() { capture_ = 0; }

WindowHandle QtDriver::Capture() { return capture_; }

bool QtDriver::CursorPos(forms::Point& p) {
    const QPoint at = QCursor::pos();
    p = forms::Point{at.x(), at.y()};
    return true;
}

// --- Pictures ---

BitmapHandle QtDriver::CreateBitmap(core::Image&& image) {
    auto* picture = new Picture;
    if (!image.empty() && image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                     static_cast<std::size_t>(image.height)) {
        // The image wraps the decoded pixels themselves: one copy, which the image frees.
        auto* pixels = new std::vector<std::uint32_t>(std::move(image.pixels));
        for (std::uint32_t& px : *pixels) px |= 0xFF000000u;  // what RGB32 expects up there
        picture->image = QImage(
            reinterpret_cast<uchar*>(pixels->data()), image.width, image.height,
            static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32,
            [](void* p) { delete static_cast<std::vector<std::uint32_t>*>(p); }, pixels);
        picture->pixmap = UploadPicture(picture->image);
    }
    return reinterpret_cast<BitmapHandle>(picture);
}

void QtDriver::DestroyBitmap(BitmapHandle b) {
    auto* picture = reinterpret_cast<Picture*>(b);
    if (!picture) return;
    if (picture->pixmap) {
        if (xcb_connection_t* c = QtConnection()) {
            xcb_free_pixmap(c, picture->pixmap);
            xcb_flush(c);
        }
    }
    delete picture;
}

bool QtDriver::PreparePictures() {
    if (pictureGc_) return true;
    if (picturesUnsupported_) return false;
    picturesUnsupported_ = true;
    xcb_connection_t* c = QtConnection();
    if (!c || !desktop_) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
        if (it.data->root == desktop_->Root()) screen = it.data;
    if (!screen || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    // The server's pixels must be laid out as an RGB32 image's: 32 bits each, low byte first.
    bool rgb32 = false;
    const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
    for (int i = 0, n = xcb_setup_pixmap_formats_length(setup); i < n; ++i)
        if (f[i].depth == screen->root_depth && f[i].bits_per_pixel == 32) rgb32 = true;
    if (!rgb32 || (screen->root_depth != 24 && screen->root_depth != 32)) return false;
    pictureRoot_ = screen->root;
    pictureDepth_ = screen->root_depth;
    pictureGc_ = xcb_generate_id(c);
    const std::uint32_t values[] = {0};  // no GraphicsExpose events for the copies
    xcb_create_gc(c, pictureGc_, screen->root, XCB_GC_GRAPHICS_EXPOSURES, values);
    picturesUnsupported_ = false;
    return true;
}

std::uint32_t QtDriver::UploadPicture(const QImage& image) {
    if (image.isNull() || image.width() > 0x7FFF || image.height() > 0x7FFF || !PreparePictures())
        return 0;
    xcb_connection_t* c = QtConnection();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, static_cast<std::uint8_t>(pictureDepth_), pixmap, pictureRoot_,
                      static_cast<std::uint16_t>(image.width()),
                      static_cast<std::uint16_t>(image.height()));
    // In bands of rows that each fit in one request.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    const int band = static_cast<int>(
        std::max<std::size_t>(1, (maxBytes > 64 + rowBytes ? maxBytes - 64 : rowBytes) / rowBytes));
    for (int top = 0; top < image.height(); top += band) {
        const int rows = std::min(band, image.height() - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, pictureGc_,
                      static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows),
                      0, static_cast<std::int16_t>(top), 0,
                      static_cast<std::uint8_t>(pictureDepth_),
                      static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                      image.constScanLine(top));
    }
    xcb_flush(c);
    return pixmap;
}

std::uint32_t QtDriver::BitmapPixel(BitmapHandle b, int x, int y) {
    const auto* picture = reinterpret_cast<const Picture*>(b);
    if (!picture || !picture->image.valid(x, y)) return core::kNoColor;
    return static_cast<std::uint32_t>(picture->image.pixel(x, y)) & 0x00FFFFFFu;
}

void QtDriver::DrawBitmap(WindowHandle w, BitmapHandle b, int x, int y) {
    const auto* picture = reinterpret_cast<const Picture*>(b);
    FormWidget* form = FormOf(w);
    if (!picture || !form || picture->image.isNull()) return;
    form->DrawPicture(*picture, x, y);
}

}  // namespace zorbelin::qt
