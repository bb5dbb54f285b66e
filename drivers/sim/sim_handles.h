#pragma once
// Handles of one kind (windows, bitmaps, timers) as indices into a table from a base of their
// own, so that a handle of one kind passed for another finds nothing. Entries are never reused:
// a stale handle stays recognisable as one that was given out and has gone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorbelin::sim {

// T has a `bool alive`.
template <typename T>
class HandleTable {
  public:
    explicit HandleTable(std::uintptr_t base) : base_(base) {}

    void Reserve(std::size_t n) { items_.reserve(n); }
    std::uintptr_t NextHandle() const { return base_ + items_.size(); }
    std::uintptr_t Add(T item) {
        items_.push_back(std::move(item));
        return base_ + items_.size() - 1;
    }
    T& Last() { return items_.back(); }

    // The entry while it is alive, else null.
    T* Live(std::uintptr_t h) {
        T* t = Any(h);
        return t && t->alive ? t : nullptr;
    }
    const T* Live(std::uintptr_t h) const { return const_cast<HandleTable*>(this)->Live(h); }
    // The entry of any handle ever given out, alive or gone; null for the others.
    T* Any(std::uintptr_t h) {
        if (h < base_ || h - base_ >= items_.size()) return nullptr;
        return &items_[h - base_];
    }
    const T* Any(std::uintptr_t h) const { return const_cast<HandleTable*>(this)->Any(h); }

    int LiveCount() const {
        return static_cast<int>(
            std::count_if(items_.begin(), items_.end(), [](const T& t) { return t.alive; }));
    }
    std::vector<T>& Items() { return items_; }
    const std::vector<T>& Items() const { return items_; }

  private:
    std::uintptr_t base_;
    std::vector<T> items_;
};

}  // namespace zorbelin::sim
