// A window's shape: the class library's banded rectangles become one region for SetWindowRgn.

#include "win32_internal.h"
#include "zorbelin/core/limits.h"

namespace zorbelin::win32 {

namespace {

// Under Wine the X11 driver hands a window's region to the X server in a single shape request
// of 8 bytes per rectangle after a 16-byte head. Without the big-requests form the request's
// length field counts 4-byte units in 16 bits, so one request holds at most (65535 - 4) / 2
// rectangles. One more and the length wraps: the server misreads the stream, and the program
// either hangs or dies of the X error (both seen with Wine 8; 32,765 rectangles still showed).
// A larger shape is refused here instead. What counts is the region as the system keeps it, so
// it is read back from the finished region (core::kMaxShapeRectsPerRequest).

std::size_t RectsIn(HRGN rgn) {
    const DWORD bytes = ::GetRegionData(rgn, 0, nullptr);
    if (bytes < sizeof(RGNDATAHEADER)) return 0;
    return (bytes - sizeof(RGNDATAHEADER)) / sizeof(RECT);
}

}  // namespace

// Joins the rectangles into one region by merging neighbours pairwise in a balanced tree: every
// rectangle takes part in about log2(n) unions of regions that grow together, so the work grows
// as n log n, where adding them one by one to a growing region (as the system's own
// ExtCreateRegion does under Wine) grows as n squared. Only about log2(n) regions are alive at
// any time, well inside a process's GDI object quota.
HRGN BuildShapeRegion(const forms::ShapeRects& rects) {
    struct Part {
        HRGN rgn;
        std::size_t size;  // rectangles merged into it; equal sizes merge
    };
    std::vector<Part> stack;
    auto release = [&stack] {
        for (const Part& p : stack) ::DeleteObject(p.rgn);
        stack.clear();
    };
    auto mergeTop = [&stack] {
        Part top = stack.back();
        stack.pop_back();
        Part& below = stack.back();
        const bool ok = ::CombineRgn(below.rgn, below.rgn, top.rgn, RGN_OR) != ERROR;
        ::DeleteObject(top.rgn);
        below.size += top.size;
        return ok;
    };
    for (const forms::Rect& r : rects) {
        const HRGN leaf = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
        if (!leaf) {
            release();
            return nullptr;
        }
        stack.push_back(Part{leaf, 1});
        while (stack.size() >= 2 && stack[stack.size() - 2].size == stack.back().size) {
            if (!mergeTop()) {
                release();
                return nullptr;
            }
        }
    }
    if (stack.empty()) return ::CreateRectRgn(0, 0, 0, 0);
    while (stack.size() >= 2) {
        if (!mergeTop()) {
            release();
            return nullptr;
        }
    }
    return stack.back().rgn;
}

bool Win32Driver::SetFormShape(forms::WindowHandle w, const forms::ShapeRects& shape) {
    const HRGN rgn = BuildShapeRegion(shape);
    if (!rgn) return false;
    if (impl_->underWine && RectsIn(rgn) > core::kMaxShapeRectsPerRequest) {
        ::DeleteObject(rgn);
        return false;
    }
    // On success the window owns the region; on refusal it is still ours.
    if (::SetWindowRgn(H(w), rgn, TRUE) == 0) {
        ::DeleteObject(rgn);
        return false;
    }
    return true;
}

}  // namespace zorbelin::win32
