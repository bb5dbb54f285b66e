// Buffers in shared memory: a sealed-size memory file mapped once, handed to the compositor.

#include "wl_shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace zorbelin::qt {

// Turns a drawn picture into what the compositor can show, in two steps: OutlinedPixels cuts it to
// the outline in a surface-sized array, then WlShmBuffer::Make copies that array into a shared
// memory file and wraps it in a wl_buffer. The array passed to Make must therefore hold width *
// height pixels with no padding between rows.
std::vector<std::uint32_t> OutlinedPixels(const std::uint32_t* picture, int pictureWidth,
                                          int pictureHeight, int x, int y, int width, int height,
                                          const std::vector<OutlineRect>& outline) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(std::max(width, 0)) *
                                       static_cast<std::size_t>(std::max(height, 0)),
                                   0u);
    if (!picture) return out;
    // What shows: the outline, within the surface and within the picture drawn on it.
    const int clipLeft = std::max(0, x), clipTop = std::max(0, y);
    // A 100 wide picture at x = -10 on an 80 wide surface gives columns 0 to 80, and column 0
    // reads picture column 10.
    const int clipRight = std::min(width, x + pictureWidth);
    const int clipBottom = std::min(height, y + pictureHeight);
    for (const OutlineRect& r : outline) {
        const int left = std::max(r.left, clipLeft), right = std::min(r.right, clipRight);
        const int top = std::max(r.top, clipTop), bottom = std::min(r.bottom, clipBottom);
        // An empty or fully clipped rectangle runs no iteration; overlapping ones write the same
        // pixels twice.
        for (int row = top; row < bottom; ++row) {
            const std::uint32_t* from = picture + static_cast<std::size_t>(row - y) *
                                                      static_cast<std::size_t>(pictureWidth);
            std::uint32_t* to =
                out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
            // With alpha at 255 the premultiplied colour equals the plain one, so no scaling is
            // needed.
            for (int col = left; col < right; ++col) to[col] = from[col - x] | 0xFF000000u;
        }
    }
    return out;
}

std::unique_ptr<WlShmBuffer> WlShmBuffer::Make(wl_shm* shm, const std::uint32_t* pixels, int width,
                                               int height) {
    if (!shm || width <= 0 || height <= 0) return nullptr;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The pool's size is a signed 32-bit number; with height at least 1, this bound also keeps the
    // stride, width * 4, in range.
    if (size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    const int fd = ::memfd_create("zorbelin-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    // The size must be set before the seals, which forbid any later change of it.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return nullptr;
    }
    // The compositor may rely on the size staying.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    std::memcpy(memory, pixels, size);
    // Written once: the compositor reads the memory through its own mapping.
    ::munmap(memory, size);
    // libwayland duplicates the descriptor for sending, so ours can be closed at once.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    ::close(fd);
    std::unique_ptr<WlShmBuffer> b(new WlShmBuffer);
    b->width_ = width;
    b->height_ = height;
    b->buffer_ =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory.
    wl_shm_pool_destroy(pool);
    return b;
}

WlShmBuffer::~WlShmBuffer() {
    // This sends a request, so the connection must outlive the buffer.
    if (buffer_) wl_buffer_destroy(buffer_);
}

}  // namespace zorbelin::qt
