// Built without libwayland: the picture is an X window in every session.

#include "qt_internal.h"

namespace zorbelin::qt {

// Without a surface the methods answer as the Wayland build does for a window that has none: false
// or null, with nothing changed. Only ConnectPictureSurface sets state, the picture's kind.
struct PictureSurface {};
// Deleting needs the complete type, so this follows the empty definition above.
void PictureSurfaceDeleter::operator()(PictureSurface* s) const { delete s; }

void QtDriver::ConnectPictureSurface() { pictureKind_ = PictureKind::X11Window; }
void QtDriver::ReceiveSurfaceEvents() {}
void QtDriver::DeliverSurfaceMouse(const SurfaceMouse&) {}
WlPicture* QtDriver::SurfaceOf(forms::WindowHandle) const { return nullptr; }
void QtDriver::MakeSurfaceFor(FormWidget&) {}
void QtDriver::DropSurfaceOf(forms::WindowHandle) {}
bool QtDriver::ShowSurface(forms::WindowHandle, bool) { return false; }
bool QtDriver::MoveSurface(forms::WindowHandle, int, int) { return false; }
bool QtDriver::ShapeSurface(forms::WindowHandle, const forms::ShapeRects&) { return false; }
bool QtDriver::DrawOnSurface(forms::WindowHandle, Picture*, int, int) { return false; }
void QtDriver::ForgetOnSurface(Picture*) {}
// Leaves the rectangle unwritten, so a caller must not read it after false.
bool QtDriver::SurfaceRect(WlPicture&, forms::Rect&) const { return false; }
bool QtDriver::SurfaceCursor(forms::Point&) const { return false; }
void QtDriver::PlaceOnDesktop(WlPicture&) {}
// TrackPopupMenu calls this around its menu and ignores the result.
bool QtDriver::SurfaceMakesRoom() { return false; }

}  // namespace zorbelin::qt
