// Window shapes: what SetFormShape hands over, kept per window as a pixel mask for drawing and
// for hit-testing, and the questions a test asks about them.

#include <algorithm>

#include "sim_driver.h"
#include "sim_internal.h"

namespace zorbelin::sim {

namespace detail {

void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
    const Rect i = Intersect(a, b);
    if (EmptyRect(i)) {
        out.push_back(a);
        return;
    }
    if (a.top < i.top) out.push_back(Rect{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(Rect{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(Rect{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(Rect{i.right, i.top, a.right, i.bottom});
}

void AddRect(std::vector<Rect>& set, const Rect& r) {
    if (EmptyRect(r)) return;
    std::vector<Rect> pieces{r};
    std::vector<Rect> next;
    for (const Rect& existing : set) {
        next.clear();
        for (const Rect& p : pieces) Subtract(p, existing, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    set.insert(set.end(), pieces.begin(), pieces.end());
}

}  // namespace detail

using detail::PixelIndex;

// ---------------------------------------------------------------------------------------------
// SimShape: a plain set of rectangles, compared without trusting any one way of banding them

bool SimShape::Contains(int x, int y) const {
    return std::any_of(rects.begin(), rects.end(),
                       [x, y](const Rect& r) { return detail::Contains(r, x, y); });
}

namespace {

std::int64_t AreaOf(const std::vector<Rect>& set) {
    std::int64_t area = 0;
    for (const Rect& r : set) area += std::int64_t{r.Width()} * r.Height();
    return area;
}

}  // namespace

std::int64_t SimShape::Area() const { return AreaOf(rects); }

bool SimShape::SameAs(const std::vector<Rect>& other) const {
    std::vector<Rect> o;
    for (const Rect& r : other) detail::AddRect(o, r);
    std::vector<Rect> mine;
    for (const Rect& r : rects) detail::AddRect(mine, r);
    if (AreaOf(o) != AreaOf(mine)) return false;
    // Equal areas and every rectangle of one covered by the other: the same pixels.
    for (const Rect& r : mine) {
        std::vector<Rect> left{r}, next;
        for (const Rect& x : o) {
            next.clear();
            for (const Rect& p : left) detail::Subtract(p, x, next);
            left.swap(next);
        }
        if (!left.empty()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The driver call

// The form the interface promises: non-empty rectangles, by top then left; one band shares its
// top and bottom, its rectangles do not overlap, and a band starts at or below the one before.
bool SimDriver::Banded(const ShapeRects& shape) const {
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const Rect& r = shape[i];
        if (detail::EmptyRect(r)) return false;
        if (i == 0) continue;
        const Rect& p = shape[i - 1];
        if (r.top == p.top) {
            if (r.bottom != p.bottom || r.left < p.right) return false;
        } else if (r.top < p.bottom) {
            return false;
        }
    }
    return true;
}

bool SimDriver::SetFormShape(WindowHandle h, const ShapeRects& shape) {
    const std::size_t logIndex = Record(
        SimOp::SetFormShape, h, static_cast<int>(std::min<std::size_t>(shape.size(), 0x7FFFFFFF)));
    WindowData* w = FindTopLevel(h);
    if (!w) return false;
    if (!Banded(shape)) {
        Fault("SetFormShape with rectangles that are not banded");
        return false;
    }
    if (refuseShapes_) return false;
    w->shape = SimShape{shape};
    RebuildMask(*w);
    SetRet(logIndex, SimOp::SetFormShape, 1);
    return true;
}

const SimShape* SimDriver::WindowShape(WindowHandle h) const {
    const SimWindow* w = Window(h);
    return w && w->shape ? &*w->shape : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The mask and hit-testing

void SimDriver::RebuildMask(WindowData& w) {
    w.mask.clear();
    if (!w.shape) return;
    const int width = w.maskWidth, height = w.maskHeight;
    w.mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const Rect& rc : w.shape->rects) {
        const Rect c = detail::Intersect(rc, Rect{0, 0, width, height});
        for (int y = c.top; y < c.bottom; ++y) {
            for (int x = c.left; x < c.right; ++x) w.mask[PixelIndex(x, y, width)] = 1;
        }
    }
}

// (wx, wy) in window coordinates, inside the window's rectangle.
bool SimDriver::ShapeHit(const WindowData& w, int wx, int wy) const {
    if (!w.shape) return true;
    if (wx < 0 || wy < 0 || wx >= w.maskWidth || wy >= w.maskHeight) return false;
    return w.mask[PixelIndex(wx, wy, w.maskWidth)] != 0;
}

WindowHandle SimDriver::WindowAt(Point p) const {
    for (WindowHandle h : zorder_) {
        const WindowData* w = Find(h);
        if (!w->visible || !detail::Contains(w->rect, p.x, p.y)) continue;
        if (ShapeHit(*w, p.x - w->rect.left, p.y - w->rect.top)) return h;
    }
    return 0;
}

std::optional<Point> SimDriver::ShapePoint(WindowHandle h) const {
    const WindowData* w = Find(h);
    if (!w || !w->IsTopLevel() || !w->visible) return std::nullopt;
    const Point o = ClientOrigin(h);
    for (int y = std::max(o.y, w->rect.top); y < w->rect.bottom; ++y) {
        for (int x = std::max(o.x, w->rect.left); x < w->rect.right; ++x) {
            if (WindowAt(Point{x, y}) == h && InClient(*w, Point{x, y}) &&
                !ButtonAt(*w, ToClient(*w, Point{x, y})))
                return Point{x, y};
        }
    }
    return std::nullopt;
}

}  // namespace zorbelin::sim
