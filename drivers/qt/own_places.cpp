#include "own_places.h"

#include <algorithm>

namespace zorbelin::qt {

void OwnPlaces::Sent(Window w, int x, int y) {
    Entry& e = windows_[w];
    e.coming.push_back(Place{x, y});
    if (e.coming.size() > kMaxComing) e.coming.pop_front();
    e.last = Place{x, y};
}

void OwnPlaces::Noticed(Window w, int x, int y) {
    const auto it = windows_.find(w);
    if (it == windows_.end()) return;
    Entry& e = it->second;
    const Place at{x, y};
    // The server reports the program's moves in the order they were sent.
    const auto mine = std::find(e.coming.begin(), e.coming.end(), at);
    if (mine != e.coming.end()) {
        e.coming.erase(e.coming.begin(), mine + 1);
        return;
    }
    if (at == e.last) return;
    // Moves of the program's still on their way come after this one and are told by the last
    // place alone.
    e.coming.clear();
    if (std::find(strays_.begin(), strays_.end(), w) == strays_.end()) strays_.push_back(w);
}

void OwnPlaces::Forget(Window w) {
    windows_.erase(w);
    strays_.erase(std::remove(strays_.begin(), strays_.end(), w), strays_.end());
}

std::vector<OwnPlaces::Stray> OwnPlaces::TakeStrays() {
    std::vector<Stray> out;
    out.reserve(strays_.size());
    for (Window w : strays_) {
        const Entry& e = windows_.at(w);
        out.push_back(Stray{w, e.last.x, e.last.y});
    }
    strays_.clear();
    return out;
}

}  // namespace zorbelin::qt
