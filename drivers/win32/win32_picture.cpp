// Pictures: DIB sections that hold the program's only copy of the pixels, and drawing them.

#include <cstring>
#include <new>

#include "win32_internal.h"

namespace zorbelin::win32 {

forms::BitmapHandle Win32Driver::CreateBitmap(core::Image&& image) {
    const core::Image taken = std::move(image);  // its memory goes when this returns
    auto* bm = new Bitmap;
    if (taken.empty()) return reinterpret_cast<forms::BitmapHandle>(bm);  // a bitmap of nothing
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = taken.width;
    bi.bmiHeader.biHeight = -taken.height;  // top-down, like the image's rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        // A valid 32-bit picture is refused only for want of memory (or of GDI objects): the
        // loader reports that, naming the file, rather than calling the picture invalid.
        if (dib) ::DeleteObject(dib);
        delete bm;
        throw std::bad_alloc();
    }
    // 0x00RRGGBB in memory is B, G, R, 0: the section's own order.
    std::memcpy(bits, taken.pixels.data(), taken.pixels.size() * sizeof(std::uint32_t));
    bm->dib = dib;
    bm->bits = static_cast<const std::uint32_t*>(bits);
    bm->width = taken.width;
    bm->height = taken.height;
    return reinterpret_cast<forms::BitmapHandle>(bm);
}

void Win32Driver::DestroyBitmap(forms::BitmapHandle b) {
    Bitmap* bm = BitmapOf(b);
    if (!bm) return;
    if (bm->dib) ::DeleteObject(bm->dib);
    delete bm;
}

std::uint32_t Win32Driver::BitmapPixel(forms::BitmapHandle b, int x, int y) {
    const Bitmap* bm = BitmapOf(b);
    if (!bm || !bm->bits || x < 0 || y < 0 || x >= bm->width || y >= bm->height) return 0xFFFFFFFFu;
    // Nothing draws into the section, so its memory is always the picture as created.
    return bm->bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(bm->width) +
                    static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

void Win32Driver::DrawBitmap(forms::WindowHandle w, forms::BitmapHandle b, int x, int y) {
    const Bitmap* bm = BitmapOf(b);
    if (!bm || !bm->dib || !impl_->memoryDc) return;
    const HWND hwnd = H(w);
    const bool inPaint = hwnd == impl_->paintWindow && impl_->paintDc;
    HDC dc = inPaint ? impl_->paintDc : ::GetDC(hwnd);
    if (!dc) return;
    const HGDIOBJ old = ::SelectObject(impl_->memoryDc, bm->dib);
    ::BitBlt(dc, x, y, bm->width, bm->height, impl_->memoryDc, 0, 0, SRCCOPY);
    ::SelectObject(impl_->memoryDc, old);
    if (!inPaint) ::ReleaseDC(hwnd, dc);
}

}  // namespace zorbelin::win32
