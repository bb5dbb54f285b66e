#pragma once
// The pictures' copies in the X server: pixmaps of the picture window's depth, uploaded once,
// drawn onto a window with one CopyArea each, and read back when their pixels are asked for.

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace zorbelin::qt {

class X11Pictures {
  public:
    explicit X11Pictures(xcb_connection_t* c, xcb_window_t root);
    ~X11Pictures();
    X11Pictures(const X11Pictures&) = delete;
    X11Pictures& operator=(const X11Pictures&) = delete;

    // False when the server's pixels cannot be laid out as 0xAARRGGBB words, low byte first.
    bool Usable() const { return gc_ != 0; }
    // The depth of the pixmaps: 32 where the screen has a visual with an alpha channel (so that
    // a compositor sees a window drawn from them as having cut-away parts of its own), else the
    // root's.
    int Depth() const { return depth_; }
    // The window's depth, asked of the server (0: gone).
    int DepthOf(xcb_window_t window);

    // A pixmap holding the pixels (0xAARRGGBB, rows of `width`), or 0.
    xcb_pixmap_t Upload(const std::uint32_t* pixels, int width, int height);
    void Free(xcb_pixmap_t pixmap);
    // Puts a part of the pixels (0xAARRGGBB, rows of `stride`) onto a drawable of the pictures'
    // depth, in as few requests as the server's request size allows.
    void Put(xcb_drawable_t drawable, const std::uint32_t* pixels, int stride, int srcX, int srcY,
             int dstX, int dstY, int width, int height);
    // Copies a part of the pixmap onto the window, as one request.
    void Copy(xcb_pixmap_t pixmap, xcb_window_t window, int srcX, int srcY, int dstX, int dstY,
              int width, int height);
    // The pixmap's pixels as 0x00RRGGBB, rows of `width`; empty when the server refused.
    std::vector<std::uint32_t> Read(xcb_pixmap_t pixmap, int width, int height);

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_gcontext_t gc_ = 0;
    int depth_ = 0;
};

}  // namespace zorbelin::qt
