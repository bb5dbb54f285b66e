#pragma once
// Where the program sent its own top-level windows, matched against the server's notices of
// where they are. The program reads its picture's place back from what it sent, so a move made
// by anyone else (another client, the toolkit going back to a place it remembers) would go
// unnoticed and leave the picture astray for good: a notice of a place it never sent marks the
// window as astray, to be sent back. Pure C++.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace zorbelin::qt {

class OwnPlaces {
  public:
    using Window = std::uint32_t;
    struct Stray {
        Window window;
        int x, y;  // where it was sent last
    };

    // w was sent to (x, y); its notices are matched from now on.
    void Sent(Window w, int x, int y);
    // The server says w is at (x, y): one of the program's own moves arriving, a notice that
    // changes no place (a restack, a size), or someone else's move.
    void Noticed(Window w, int x, int y);
    // w is gone.
    void Forget(Window w);
    bool HasStrays() const { return !strays_.empty(); }
    // The windows found astray since the last call, each once.
    std::vector<Stray> TakeStrays();

  private:
    struct Place {
        int x, y;
        bool operator==(const Place& o) const { return x == o.x && y == o.y; }
    };
    struct Entry {
        std::deque<Place> coming;  // sent, their notices not seen yet, oldest first
        Place last;
    };
    // Notices of a window whose moves are never reported (unwatched) must not pile up.
    static constexpr std::size_t kMaxComing = 64;

    std::unordered_map<Window, Entry> windows_;
    std::vector<Window> strays_;
};

}  // namespace zorbelin::qt
