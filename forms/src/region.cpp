#include "zorbelin/forms/region.h"

#include <algorithm>
#include <limits>

namespace zorbelin::forms {

namespace {

struct Band {
    int top, bottom;
    std::size_t begin, end;  // its rectangles in the source list
};

std::vector<Band> BandsOf(const ShapeRects& rects) {
    std::vector<Band> bands;
    for (std::size_t i = 0; i < rects.size();) {
        std::size_t j = i;
        while (j < rects.size() && rects[j].top == rects[i].top) ++j;
        bands.push_back(Band{rects[i].top, rects[i].bottom, i, j});
        i = j;
    }
    return bands;
}

bool SameSpans(const ShapeRects& r, std::size_t a0, std::size_t a1, std::size_t b0,
               std::size_t b1) {
    if (a1 - a0 != b1 - b0) return false;
    for (std::size_t i = 0; i < a1 - a0; ++i) {
        if (r[a0 + i].left != r[b0 + i].left || r[a0 + i].right != r[b0 + i].right) return false;
    }
    return true;
}

// Appends one band's spans, the union of two sorted span lists, joined where they touch.
void AppendUnionBand(ShapeRects& out, int top, int bottom, const ShapeRects& a, const Band* ba,
                     const ShapeRects& b, const Band* bb) {
    std::size_t i = ba ? ba->begin : 0, ie = ba ? ba->end : 0;
    std::size_t j = bb ? bb->begin : 0, je = bb ? bb->end : 0;
    const std::size_t first = out.size();
    while (i < ie || j < je) {
        const Rect* next;
        if (j >= je || (i < ie && a[i].left <= b[j].left))
            next = &a[i++];
        else
            next = &b[j++];
        if (out.size() > first && next->left <= out.back().right) {
            out.back().right = std::max(out.back().right, next->right);
        } else {
            out.push_back(Rect{next->left, top, next->right, bottom});
        }
    }
}

// Whether r comes after every rectangle of the banded list in banded order, so that appending it
// keeps the list banded: below the last band, or in the last band right of its last rectangle.
bool FollowsInBandOrder(const ShapeRects& rects, const Rect& r) {
    if (rects.empty()) return true;
    const Rect& last = rects.back();
    return r.top >= last.bottom ||
           (r.top == last.top && r.bottom == last.bottom && r.left >= last.right);
}

}  // namespace

Region::Region(const Rect& r) { Add(r); }

void Region::Add(const Rect& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    dirty_ = true;
    if (rects_.empty()) {
        rects_.push_back(r);
        bandStart_ = prevBandStart_ = 0;
        return;
    }
    const Rect& last = rects_.back();
    if (r.top == last.top && r.bottom == last.bottom && r.left >= last.right) {
        if (r.left == last.right)
            rects_.back().right = r.right;
        else
            rects_.push_back(r);
        return;
    }
    if (r.top >= last.bottom) {
        CloseBand();
        prevBandStart_ = bandStart_;
        bandStart_ = rects_.size();
        rects_.push_back(r);
        return;
    }
    Unite(Region(r));
}

// Folds the last band into the one above it when they touch and have the same spans.
void Region::CloseBand() const {
    if (bandStart_ == 0 || prevBandStart_ >= bandStart_) return;
    const Rect& prev = rects_[prevBandStart_];
    const Rect& cur = rects_[bandStart_];
    if (prev.bottom != cur.top) return;
    if (!SameSpans(rects_, prevBandStart_, bandStart_, bandStart_, rects_.size())) return;
    for (std::size_t i = prevBandStart_; i < bandStart_; ++i) rects_[i].bottom = cur.bottom;
    rects_.resize(bandStart_);
    bandStart_ = prevBandStart_;
    // The band above the merged one, if any.
    std::size_t p = bandStart_;
    if (p > 0) {
        const int top = rects_[p - 1].top;
        while (p > 0 && rects_[p - 1].top == top) --p;
    }
    prevBandStart_ = p;
}

void Region::Unite(const Region& other) {
    const ShapeRects& b = other.Rects();
    if (b.empty()) return;
    // A region that lies wholly after this one (a row-by-row scan uniting one span at a time)
    // is appended, at constant cost per rectangle. The open last band is looked at as it
    // stands: reading Rects() here would merge a half-built row into the band above it.
    if (&other != this && FollowsInBandOrder(rects_, b.front())) {
        for (const Rect& r : b) Add(r);
        return;
    }
    const ShapeRects& a = Rects();
    if (a.empty()) {
        Normalize(b);
        return;
    }
    const std::vector<Band> ba = BandsOf(a), bb = BandsOf(b);
    ShapeRects out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    int y = std::min(ba[0].top, bb[0].top);
    while (i < ba.size() || j < bb.size()) {
        // Skip bands wholly above y.
        while (i < ba.size() && ba[i].bottom <= y) ++i;
        while (j < bb.size() && bb[j].bottom <= y) ++j;
        if (i >= ba.size() && j >= bb.size()) break;
        const Band* pa = (i < ba.size() && ba[i].top <= y) ? &ba[i] : nullptr;
        const Band* pb = (j < bb.size() && bb[j].top <= y) ? &bb[j] : nullptr;
        if (!pa && !pb) {
            // A gap: on to the next band's top.
            int next = std::numeric_limits<int>::max();
            if (i < ba.size()) next = std::min(next, ba[i].top);
            if (j < bb.size()) next = std::min(next, bb[j].top);
            y = next;
            continue;
        }
        int bottom = pa ? pa->bottom : pb->bottom;
        if (pb) bottom = std::min(bottom, pb->bottom);
        if (!pa && i < ba.size()) bottom = std::min(bottom, ba[i].top);
        if (!pb && j < bb.size()) bottom = std::min(bottom, bb[j].top);
        AppendUnionBand(out, y, bottom, a, pa, b, pb);
        y = bottom;
    }
    Normalize(std::move(out));
}

// Takes banded rectangles and merges adjacent bands that have the same spans.
void Region::Normalize(ShapeRects rects) {
    rects_.clear();
    bandStart_ = prevBandStart_ = 0;
    dirty_ = true;
    for (std::size_t i = 0; i < rects.size();) {
        std::size_t j = i;
        while (j < rects.size() && rects[j].top == rects[i].top) ++j;
        if (!rects_.empty()) {
            CloseBand();
            prevBandStart_ = bandStart_;
        }
        bandStart_ = rects_.size();
        rects_.insert(rects_.end(), rects.begin() + static_cast<std::ptrdiff_t>(i),
                      rects.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
}

const ShapeRects& Region::Rects() const {
    if (dirty_) {
        CloseBand();
        dirty_ = false;
    }
    return rects_;
}

std::int64_t Region::Area() const {
    std::int64_t area = 0;
    for (const Rect& r : Rects())
        area += static_cast<std::int64_t>(r.Width()) * static_cast<std::int64_t>(r.Height());
    return area;
}

Rect Region::Bounds() const {
    const ShapeRects& rs = Rects();
    if (rs.empty()) return Rect{};
    Rect b = rs.front();
    for (const Rect& r : rs) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::Contains(int x, int y) const {
    for (const Rect& r : Rects()) {
        if (r.top > y) break;
        if (y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
}

}  // namespace zorbelin::forms
