#pragma once
// A picture's pixels for the compositor: one buffer in shared memory, 32-bit premultiplied
// ARGB, written once; the surface attaches the same buffer whenever the picture is shown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct wl_shm;
struct wl_buffer;

namespace zorbelin::qt {

struct OutlineRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The pixels of a width x height surface on which a picture (0x??RRGGBB, rows of pictureWidth)
// is drawn at (x, y): opaque inside the outline, where the picture covers the surface; fully
// transparent everywhere else. Rectangles are clipped to the surface.
std::vector<std::uint32_t> OutlinedPixels(const std::uint32_t* picture, int pictureWidth,
                                          int pictureHeight, int x, int y, int width, int height,
                                          const std::vector<OutlineRect>& outline);

class WlShmBuffer {
  public:
    // A buffer holding the pixels (rows of `width`); null when the memory cannot be had.
    static std::unique_ptr<WlShmBuffer> Make(wl_shm* shm, const std::uint32_t* pixels, int width,
                                             int height);
    ~WlShmBuffer();
    WlShmBuffer(const WlShmBuffer&) = delete;
    WlShmBuffer& operator=(const WlShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    WlShmBuffer() = default;
    wl_buffer* buffer_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace zorbelin::qt
