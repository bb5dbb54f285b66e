/*
 * Turns a shape's pixels into horizontal runs and counts the rectangles left when identical
 * consecutive rows merge. Add needs each row's runs together, since a new row number closes the
 * previous row. HidingPlace separately picks a position beyond the screen's left and top edges.
 */
#include "zorbelin/core/shape.h"

#include <algorithm>

#include "zorbelin/core/coords.h"

namespace zorbelin::core {

std::vector<Span> ShapeSpans(const Image& frame) {
    std::vector<Span> spans;
    ScanShape(
        frame.width, frame.height, [&frame](int x, int y) { return frame.pixel(x, y); },
        [&spans](int left, int right, int row) {
            spans.push_back(Span{left, right, row});
        });
    return spans;
}

namespace {

// The same runs, one row further down.
bool ContinuesRow(const std::vector<Span>& above, const std::vector<Span>& row) {
    // Equal sizes and a non-empty above make both [0] reads valid; a skipped row ends the match.
    if (above.size() != row.size() || above.empty() || above[0].row + 1 != row[0].row) {
        return false;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (above[i].left != row[i].left || above[i].right != row[i].right) return false;
    }
    return true;
}

}  // namespace

void ShapeRectCounter::FinishRow() {
    // One changed edge recounts the whole row: rows of 2, the same 2, then 3 runs give 2 + 0 + 3 =
    // 5.
    if (!ContinuesRow(above_, row_)) count_ += row_.size();
    above_.swap(row_);
    row_.clear();
}

void ShapeRectCounter::Add(int left, int right, int row) {
    if (!row_.empty() && row_[0].row != row) FinishRow();
    row_.push_back(Span{left, right, row});
}

std::size_t ShapeRectCounter::Count() const {
    // The last row is still pending, so it is judged here without closing it.
    return count_ + (ContinuesRow(above_, row_) ? 0 : row_.size());
}

HidePlace HidingPlace(int shapeRight, int shapeBottom, int screenLeft, int screenTop) {
    if (shapeRight <= kHideFitSize && shapeBottom <= kHideFitSize) {
        return HidePlace{kHideOffset, kHideOffset};
    }
    // With screenLeft -1920 and shapeRight 300, x is at most -2220.
    return HidePlace{std::min(kHideOffset, SaturatingSub(screenLeft, shapeRight)),
                     std::min(kHideOffset, SaturatingSub(screenTop, shapeBottom))};
}

}  // namespace zorbelin::core
