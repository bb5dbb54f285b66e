/*
 * Keeps 32-bit pixel pictures on the X server and moves them between client memory, pixmaps and
 * windows. The constructor looks for a depth whose layout matches the client's words and makes one
 * GC for it; the drawing calls test that GC's id, so when no depth fits they return without
 * sending anything. Upload makes a pixmap and fills it through Put, Copy draws from it, and Read
 * fetches it back. The caller owns each pixmap and hands it to Free. The connection must outlive
 * the object, whose destructor still sends on it.
 */
#include "x11_pictures.h"

#include <algorithm>
#include <cstddef>

#include "x11_reply.h"

namespace zorbelin::qt {

namespace {

const xcb_screen_t* ScreenOf(const xcb_setup_t* setup, xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
        if (it.data->root == root) return it.data;
    return nullptr;
}

// Whether the screen has a TrueColor visual of the depth with 8-bit red, green and blue at the
// places of 0x00RRGGBB.
bool HasRgbVisual(const xcb_screen_t* screen, int depth) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != depth) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu)
                return true;
    }
    return false;
}

// Depth and storage size are separate in X: a server may store depth 24 in 24 or in 32 bits. Put
// and Read count four bytes to a pixel, so only the 32-bit layout will do.
bool Is32BitsPerPixel(const xcb_setup_t* setup, int depth) {
    const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
    for (int i = 0, n = xcb_setup_pixmap_formats_length(setup); i < n; ++i)
        if (f[i].depth == depth && f[i].bits_per_pixel == 32) return true;
    return false;
}

}  // namespace

X11Pictures::X11Pictures(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = ScreenOf(setup, root);
    if (!screen || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return;
    // The order is the preference: depth 32 first, then the root's. A root of depth 16 fails the
    // test below, and depth_ stays 0 unless 32 was accepted.
    for (int depth : {32, static_cast<int>(screen->root_depth)}) {
        if ((depth == 24 || depth == 32) && HasRgbVisual(screen, depth) &&
            Is32BitsPerPixel(setup, depth)) {
            depth_ = depth;
            break;
        }
    }
    if (!depth_) return;
    // A GC is bound to a depth: made on a pixmap of that depth, which it does not need after.
    const xcb_pixmap_t drawable = xcb_generate_id(c);
    xcb_create_pixmap(c, static_cast<std::uint8_t>(depth_), drawable, root, 1, 1);
    gc_ = xcb_generate_id(c);
    const std::uint32_t values[] = {0};  // no GraphicsExpose events for the copies
    xcb_create_gc(c, gc_, drawable, XCB_GC_GRAPHICS_EXPOSURES, values);
    xcb_free_pixmap(c, drawable);
}

X11Pictures::~X11Pictures() {
    if (gc_) {
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }
}

int X11Pictures::DepthOf(xcb_window_t window) {
    const Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    return g ? g->depth : 0;
}

xcb_pixmap_t X11Pictures::Upload(const std::uint32_t* pixels, int width, int height) {
    // Checked before an id is made, so a 0 result leaves nothing on the server. The limit of 32767
    // keeps the row positions that Put sends as signed 16-bit values from wrapping.
    if (!gc_ || !pixels || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return 0;
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, static_cast<std::uint8_t>(depth_), pixmap, root_,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    Put(pixmap, pixels, width, 0, 0, 0, 0, width, height);
    return pixmap;
}

void X11Pictures::Put(xcb_drawable_t drawable, const std::uint32_t* pixels, int stride, int srcX,
                      int srcY, int dstX, int dstY, int width, int height) {
    if (!gc_ || width <= 0 || height <= 0) return;
    // In bands of rows that each fit in one request.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // The 64 bytes leave room for the request's own header. With a limit of 262140 bytes and a
    // width of 1000, a row is 4000 bytes and 262076 / 4000 gives bands of 65 rows. A row too long
    // for the limit still gives 1, so the loop always advances.
    const int band = static_cast<int>(
        std::max<std::size_t>(1, (maxBytes > 64 + rowBytes ? maxBytes - 64 : rowBytes) / rowBytes));
    std::vector<std::uint32_t> rows;
    for (int top = 0; top < height; top += band) {
        const int n = std::min(band, height - top);
        const std::uint32_t* first =
            pixels + static_cast<std::size_t>(srcY + top) * static_cast<std::size_t>(stride) + srcX;
        // When the width equals the stride, the rows already lie end to end and go out straight
        // from the caller's memory; srcX has to be 0 then, as srcX + width must not pass the
        // stride.
        if (width != stride) {
            // A part of each row: gathered, since a request carries whole rows.
            rows.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(n));
            for (int r = 0; r < n; ++r)
                std::copy_n(first + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride),
                            width, rows.begin() + static_cast<std::ptrdiff_t>(r) * width);
            first = rows.data();
        }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc_,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(n),
                      static_cast<std::int16_t>(dstX), static_cast<std::int16_t>(dstY + top), 0,
                      static_cast<std::uint8_t>(depth_),
                      static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(n)),
                      reinterpret_cast<const std::uint8_t*>(first));
    }
    xcb_flush(c_);
}

void X11Pictures::Free(xcb_pixmap_t pixmap) {
    if (!pixmap) return;
    xcb_free_pixmap(c_, pixmap);
    xcb_flush(c_);
}

void X11Pictures::Copy(xcb_pixmap_t pixmap, xcb_window_t window, int srcX, int srcY, int dstX,
                       int dstY, int width, int height) {
    if (!gc_ || width <= 0 || height <= 0) return;
    xcb_copy_area(c_, pixmap, window, gc_, static_cast<std::int16_t>(srcX),
                  static_cast<std::int16_t>(srcY), static_cast<std::int16_t>(dstX),
                  static_cast<std::int16_t>(dstY), static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(height));
    xcb_flush(c_);
}

std::vector<std::uint32_t> X11Pictures::Read(xcb_pixmap_t pixmap, int width, int height) {
    std::vector<std::uint32_t> pixels;
    if (!gc_ || !pixmap || width <= 0 || height <= 0) return pixels;
    const Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c_,
                            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                          static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height), 0xFFFFFFFFu),
                            nullptr));
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The length is checked before the loop, which reads count * 4 bytes. An error from the
    // server, as for an area larger than the pixmap, gives no reply and so the empty vector.
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < count * 4)
        return pixels;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    pixels.resize(count);
    // The bytes come low first and the fourth is dropped: 33 22 11 80 in hex becomes 0x00112233.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = (static_cast<std::uint32_t>(data[4 * i]) |
                     static_cast<std::uint32_t>(data[4 * i + 1]) << 8 |
                     static_cast<std::uint32_t>(data[4 * i + 2]) << 16);
    return pixels;
}

}  // namespace zorbelin::qt
