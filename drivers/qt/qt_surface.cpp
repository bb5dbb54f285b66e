// The picture as a Wayland surface of the program's own, in the Wayland sessions where the
// compositor offers one that lets clicks on its cut-away parts through to native windows: the
// borderless form keeps its X window (and so its handle, which the tick compares with the
// foreground) but never shows it; the surface shows the frames, takes the outline, the places
// and the mouse instead.

#include <linux/input-event-codes.h>

#include <QGuiApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "desktop_source.h"
#include "qt_internal.h"
#include "wl_connection.h"
#include "wl_picture.h"

namespace zorbelin::qt {

using forms::WindowHandle;

namespace {

constexpr char kPictureAppId[] = "org.zorbelin.Zorbelin.Picture";

unsigned ModifierShift() {
    // The keyboard's modifiers as the toolkit last saw them: the surface never has the keyboard.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    unsigned s = 0;
    if (mods & Qt::ShiftModifier) s |= forms::ssShift;
    if (mods & Qt::ControlModifier) s |= forms::ssCtrl;
    if (mods & Qt::AltModifier) s |= forms::ssAlt;
    return s;
}

bool ButtonOf(std::uint32_t code, forms::MouseButton& b, unsigned& bit) {
    switch (code) {
        case BTN_LEFT:
            b = forms::MouseButton::Left;
            bit = forms::ssLeft;
            return true;
        case BTN_RIGHT:
            b = forms::MouseButton::Right;
            bit = forms::ssRight;
            return true;
        case BTN_MIDDLE:
            b = forms::MouseButton::Middle;
            bit = forms::ssMiddle;
            return true;
        default:
            return false;
    }
}

}  // namespace

// What the pointer did on the surface.
struct SurfaceMouse {
    enum Kind { Down, Up, Move, Lost } kind;
    forms::MouseButton button;
    unsigned shift;
    int x, y;
};

struct PictureSurface {
    ~PictureSurface() {
        delete events;
        picture.reset();  // before the connection it lives on
    }
    std::unique_ptr<WlConnection> wl;
    QSocketNotifier* events = nullptr;
    std::unique_ptr<WlPicture> picture;
    WindowHandle form = 0;  // the borderless form it stands in for
    // The pointer's doings, delivered once the compositor's events are read.
    std::deque<SurfaceMouse> mouse;
    unsigned buttons = 0;
    // The frame shown, drawn again when the outline changes.
    Picture* shown = nullptr;
    int shownX = 0, shownY = 0;
};

void PictureSurfaceDeleter::operator()(PictureSurface* s) const { delete s; }

void QtDriver::ConnectPictureSurface() {
    PictureKind kind = PictureKindFor(session_);
    // A toplevel is placed by the desktop's own source; without one nobody would place it.
    if (kind == PictureKind::PlacedWindow && !sessionSource_) kind = PictureKind::X11Window;
    pictureKind_ = PictureKind::X11Window;
    if (kind == PictureKind::X11Window) return;
    std::string why;
    std::unique_ptr<WlConnection> wl = WlConnection::Connect(why);
    if (wl && kind == PictureKind::LayerOverlay && !wl->LayerShell())
        why = "the compositor offers no layer shell";
    if (wl && kind == PictureKind::PlacedWindow && !wl->WmBase())
        why = "the compositor offers no xdg shell";
    if (!why.empty()) {
        std::fprintf(stderr, "zorbelin: the picture is an X11 window on %s: %s\n",
                     SessionName(session_), why.c_str());
        return;
    }
    pictureKind_ = kind;
    surface_.reset(new PictureSurface);
    surface_->wl = std::move(wl);
    surface_->events = new QSocketNotifier(surface_->wl->FileDescriptor(), QSocketNotifier::Read);
    QObject::connect(surface_->events, &QSocketNotifier::activated,
                     [this] { ReceiveSurfaceEvents(); });
}

void QtDriver::ReceiveSurfaceEvents() {
    if (!surface_) return;
    if (!surface_->wl->Dispatch()) {
        // The compositor is gone, and the session with it: the program ends as it does when
        // its X server dies, with status 1 (the toolkit's own connection would soon break too).
        std::fprintf(stderr, "zorbelin: the connection to the Wayland compositor broke\n");
        std::fflush(stderr);
        std::exit(1);
    }
    // Delivered from here, after the compositor's events are read, one at a time from the
    // front: a handler that runs a loop of its own lets the events
    // after its own be delivered meanwhile, in order.
    while (surface_ && !surface_->mouse.empty()) {
        const SurfaceMouse m = surface_->mouse.front();
        surface_->mouse.pop_front();
        DeliverSurfaceMouse(m);
    }
}

void QtDriver::DeliverSurfaceMouse(const SurfaceMouse& m) {
    const WindowHandle form = surface_ ? surface_->form : 0;
    if (!events_ || form == 0) return;
    switch (m.kind) {
        case SurfaceMouse::Down:
            OnPress(form);
            events_->MouseDown(form, m.button, m.shift, m.x, m.y);
            break;
        case SurfaceMouse::Up:
            events_->MouseUp(form, m.button, m.shift, m.x, m.y);
            break;
        case SurfaceMouse::Move:
            events_->MouseMove(form, m.shift, m.x, m.y);
            break;
        case SurfaceMouse::Lost:
            if (capture_ == form) events_->CaptureLost(form);
            break;
    }
}

WlPicture* QtDriver::SurfaceOf(WindowHandle w) const {
    return surface_ && w != 0 && w == surface_->form ? surface_->picture.get() : nullptr;
}

void QtDriver::MakeSurfaceFor(FormWidget& form) {
    if (!surface_ || surface_->picture || !form.Borderless()) return;
    const WlPicture::Role role = pictureKind_ == PictureKind::PlacedWindow
                                     ? WlPicture::Role::Toplevel
                                     : WlPicture::Role::Overlay;
    surface_->picture = WlPicture::Make(*surface_->wl, role, kPictureAppId, ProgramTitle(),
                                        form.width(), form.height());
    if (!surface_->picture) return;
    surface_->form = form.Handle();
    surface_->picture->CountHeldFromPress(session_ != Session::KWin);
    const QPoint at = form.pos();
    surface_->picture->MoveTo(at.x(), at.y());
    PictureSurface* s = surface_.get();
    WlPicture::Events events;
    events.button = [s](std::uint32_t code, bool pressed, int x, int y) {
        forms::MouseButton b;
        unsigned bit = 0;
        if (!ButtonOf(code, b, bit)) return;
        // As the toolkit reports them: the buttons held after this one went down or up.
        s->buttons = pressed ? s->buttons | bit : s->buttons & ~bit;
        s->mouse.push_back(SurfaceMouse{pressed ? SurfaceMouse::Down : SurfaceMouse::Up, b,
                                        s->buttons | ModifierShift(), x, y});
    };
    events.motion = [s](int x, int y) {
        s->mouse.push_back(SurfaceMouse{SurfaceMouse::Move, forms::MouseButton::Left,
                                        s->buttons | ModifierShift(), x, y});
    };
    events.lost = [s] {
        s->buttons = 0;
        s->mouse.push_back(SurfaceMouse{SurfaceMouse::Lost, forms::MouseButton::Left, 0, -1, -1});
    };
    surface_->picture->SetEvents(std::move(events));
}

void QtDriver::DropSurfaceOf(WindowHandle w) {
    if (!SurfaceOf(w)) return;
    surface_->picture.reset();
    surface_->form = 0;
    surface_->mouse.clear();
    surface_->shown = nullptr;
}

bool QtDriver::ShowSurface(WindowHandle w, bool show) {
    WlPicture* surface = SurfaceOf(w);
    if (!surface) return false;
    if (!show) {
        if (capture_ == w) capture_ = 0;
        surface->Show(false);
        PlaceOnDesktop(*surface);
        return true;
    }
    surface->Show(true);
    PlaceOnDesktop(*surface);
    // The window system asks a window just mapped for its pixels; the surface's X window is
    // never mapped, so it is asked here, where nothing is drawn on the surface yet (a still
    // picture draws only when asked).
    if (!surface_->shown)
        QTimer::singleShot(0, [this, w] {
            if (SurfaceOf(w) && !surface_->shown && events_) events_->Paint(w);
        });
    // As the picture window does: it counts as the foreground until the user picks a window.
    ClaimForeground(w, true);
    if (events_) events_->Activated(w);
    return true;
}

bool QtDriver::MoveSurface(WindowHandle w, int x, int y) {
    WlPicture* surface = SurfaceOf(w);
    if (!surface) return false;
    surface->MoveTo(x, y);
    PlaceOnDesktop(*surface);
    return true;
}

void QtDriver::PlaceOnDesktop(WlPicture& surface) {
    if (pictureKind_ != PictureKind::PlacedWindow || !source_) return;
    forms::Rect r;
    SurfaceRect(surface, r);
    source_->PlacePicture(r.left, r.top, surface.Shown());
}

bool QtDriver::ShapeSurface(WindowHandle w, const forms::ShapeRects& shape) {
    WlPicture* surface = SurfaceOf(w);
    if (!surface) return false;
    std::vector<OutlineRect> outline;
    outline.reserve(shape.size());
    for (const forms::Rect& r : shape)
        outline.push_back(OutlineRect{r.left, r.top, r.right, r.bottom});
    surface->SetOutline(outline);
    // The frame shown takes the new outline's alpha at once.
    if (surface_->shown) DrawOnSurface(w, surface_->shown, surface_->shownX, surface_->shownY);
    return true;
}

bool QtDriver::DrawOnSurface(WindowHandle w, Picture* picture, int x, int y) {
    WlPicture* surface = SurfaceOf(w);
    if (!surface) return false;
    const QImage& image = PixelsOf(*picture);
    if (image.isNull() || image.format() != QImage::Format_RGB32) return true;
    surface_->shown = picture;
    surface_->shownX = x;
    surface_->shownY = y;
    // Rows of the image are its width long: RGB32 pads nothing.
    surface->Draw(picture, reinterpret_cast<const std::uint32_t*>(image.constBits()),
                  picture->width, picture->height, x, y);
    return true;
}

void QtDriver::ForgetOnSurface(Picture* picture) {
    if (!surface_) return;
    if (surface_->shown == picture) surface_->shown = nullptr;
    if (surface_->picture) surface_->picture->Forget(picture);
}

bool QtDriver::SurfaceRect(WlPicture& surface, forms::Rect& r) const {
    // Where it was last sent, as for the picture window: the handlers move it one axis at a
    // time from the place they read back. Only the pointer's coordinates count from the place
    // the compositor has taken in (SurfaceCursor).
    r = forms::Rect{surface.X(), surface.Y(), surface.X() + surface.Width(),
                    surface.Y() + surface.Height()};
    return true;
}

bool QtDriver::SurfaceMakesRoom() {
    if (!surface_ || !surface_->picture) return false;
    std::vector<OutlineRect> rooms;
    const auto add = [&rooms](const QRect& g) {
        rooms.push_back(OutlineRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    };
    if (openMenu_ && openMenu_->isVisible()) add(openMenu_->frameGeometry());
    for (QWidget* box : boxes_) {
        if (!box->isVisible()) continue;
        // As the desktop shows it, with the title bar the compositor draws outside the X
        // window; the toolkit's frame where the desktop does not know the box yet.
        DesktopRect r;
        if (source_ && source_->QueryRect(static_cast<DesktopWindowId>(box->winId()), r))
            rooms.push_back(OutlineRect{r.left, r.top, r.right, r.bottom});
        else
            add(box->frameGeometry());
    }
    surface_->picture->MakeRoom(rooms);
    return true;
}

bool QtDriver::SurfaceCursor(forms::Point& p) const {
    int x = 0, y = 0;
    if (!surface_ || !surface_->picture || !surface_->picture->PointerOnScreen(x, y)) return false;
    p = forms::Point{x, y};
    return true;
}

}  // namespace zorbelin::qt
