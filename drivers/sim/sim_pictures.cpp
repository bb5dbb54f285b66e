// Pictures: the bitmaps the window system holds, the pixel read, and drawing onto a window
// through its shape.

#include <algorithm>

#include "sim_driver.h"
#include "sim_internal.h"

namespace zorbelin::sim {

using detail::Small;

// Holds bitmaps under handles and copies their pixels onto window surfaces. Destroying, reading
// and drawing all check the handle here, and a dead or unknown one adds a fault and gives null
// instead of stopping the run. Each of them records its call first, so a failed call is still in
// the log.
const SimDriver::Bitmap* SimDriver::UsableBitmap(BitmapHandle b, const char* call) {
    const Bitmap* bm = bitmaps_.Live(b);
    if (!bm) Fault(std::string(call) + " of a bitmap that is destroyed or was never made");
    return bm;
}

BitmapHandle SimDriver::CreateBitmap(core::Image&& image) {
    // Read before the image is moved away, since the log needs them afterwards.
    const int width = image.width, height = image.height;
    const BitmapHandle h = bitmaps_.Add(Bitmap{true, std::move(image)});
    Record(SimOp::CreateBitmap, 0, width, height, 0, 0, 0, static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::DestroyBitmap(BitmapHandle b) {
    Record(SimOp::DestroyBitmap, 0, Small(b));
    if (!UsableBitmap(b, "DestroyBitmap")) return;
    Bitmap& bm = *bitmaps_.Live(b);
    // The entry stays in the table and only its pixels are dropped, so later use of the handle is
    // a fault.
    bm.alive = false;
    bm.image = core::Image{};
}

std::uint32_t SimDriver::BitmapPixel(BitmapHandle b, int x, int y) {
    const std::size_t logIndex = Record(SimOp::BitmapPixel, 0, Small(b), x, y);
    const Bitmap* bm = UsableBitmap(b, "BitmapPixel");
    const std::uint32_t pixel = bm ? bm->image.pixel(x, y) : core::kNoColor;
    SetRet(logIndex, SimOp::BitmapPixel, pixel);
    return pixel;
}

void SimDriver::DrawBitmap(WindowHandle h, BitmapHandle b, int x, int y) {
    Record(SimOp::DrawBitmap, h, x, y, Small(b));
    WindowData* w = FindTopLevel(h);
    if (!w) return;
    // Counted before the bitmap is checked, so a draw with a bad handle counts too.
    ++w->draws;
    ++drawCount_;
    const Bitmap* bm = UsableBitmap(b, "DrawBitmap");
    if (!bm) return;
    const core::Image& img = bm->image;
    core::Image& s = w->surface;
    // Clipped to the window and its shape; nothing is cleared first.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // A bitmap 20 wide drawn at x = -5 on a surface 100 wide gives x0 = 0 and x1 = 15, which
    // copies its columns 5 to 19.
    const int x1 = std::min(s.width, x + img.width), y1 = std::min(s.height, y + img.height);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            if (!ShapeHit(*w, px, py)) continue;
            s.pixels[detail::PixelIndex(px, py, s.width)] = img.pixel(px - x, py - y);
        }
    }
}

const core::Image& SimDriver::Surface(WindowHandle h) const {
    // Static, so the reference returned for an unknown window stays valid.
    static const core::Image none;
    const SimWindow* w = Window(h);
    return w ? w->surface : none;
}

std::uint32_t SimDriver::SurfacePixel(WindowHandle h, int x, int y) const {
    return Surface(h).pixel(x, y);
}

}  // namespace zorbelin::sim
