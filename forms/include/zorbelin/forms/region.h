#pragma once
// The class library's own region: a set of pixels kept as y-x banded rectangles (see
// ShapeRects), ready to hand to a driver as a window's shape.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorbelin/forms/driver.h"

namespace zorbelin::forms {

class Region {
  public:
    Region() = default;
    explicit Region(const Rect& r);

    // Adds the rectangle's pixels. Constant time (amortised) when the rectangle lies after
    // everything already held in banded order: at or below the last band, or right of the last
    // rectangle of that band with the same top and bottom; that is the order a row-by-row scan
    // adds its spans in. Anything else is a general union, linear in the region's size.
    void Add(const Rect& r);
    // Adds every pixel of the other region.
    void Unite(const Region& other);

    // The rectangles, banded; horizontally touching rectangles are joined, and a run of
    // adjacent bands with the same spans is one taller band.
    const ShapeRects& Rects() const;
    bool Empty() const { return Rects().empty(); }
    std::size_t Count() const { return Rects().size(); }
    std::int64_t Area() const;
    Rect Bounds() const;
    bool Contains(int x, int y) const;
    bool operator==(const Region& o) const { return Rects() == o.Rects(); }
    bool operator!=(const Region& o) const { return !(*this == o); }

  private:
    void CloseBand() const;
    void Normalize(ShapeRects rects);

    // rects_[bandStart_..] is the last band, still open to spans; the bands before it are
    // finished and merged. Merging the last band waits until Rects() is read or a band follows.
    mutable ShapeRects rects_;
    mutable std::size_t bandStart_ = 0;
    mutable std::size_t prevBandStart_ = 0;  // start of the finished band just above it
    mutable bool dirty_ = false;
};

}  // namespace zorbelin::forms
