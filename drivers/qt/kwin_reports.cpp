#include "kwin_reports.h"

#include <set>
#include <utility>

namespace zorbelin::qt {

namespace {

bool Same(const DesktopRect& a, const DesktopRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

KWinReports::KWinReports() {
    // KWin's desktop, behind every window, is none of its windows: no X id nor a number of ours
    // has this one.
    live_.desktop = kNativeWindowBit;
}

DesktopWindowId KWinReports::IdOf(const KWinWindow& window) {
    if (window.x11 != 0) return window.x11;
    if (window.internalId.empty()) return 0;
    const auto found = ids_.find(window.internalId);
    if (found != ids_.end()) return found->second;
    const DesktopWindowId id = kNativeWindowBit | nextNumber_++;
    ids_.emplace(window.internalId, id);
    internalIds_.emplace(id, window.internalId);
    return id;
}

bool KWinReports::Active(const KWinWindow* window) {
    const DesktopWindowId id = window ? IdOf(*window) : 0;
    const bool hasFrame = id != 0 && window->hasFrame;
    const DesktopRect frame = hasFrame ? window->frame : DesktopRect{};
    const bool isDesktop = id != 0 && window->desktop;
    if (id != 0) windows_[id] = *window;
    if (id == live_.foreground && hasFrame == live_.hasFrame && Same(frame, live_.frame) &&
        isDesktop == live_.foregroundIsDesktop)
        return false;
    if (id != live_.foreground) ++live_.foregroundChanges;
    live_.foreground = id;
    live_.hasFrame = hasFrame;
    live_.frame = frame;
    live_.foregroundIsDesktop = isDesktop;
    return true;
}

bool KWinReports::Frame(const KWinWindow& window) {
    const DesktopWindowId id = IdOf(window);
    if (id == 0 || !window.hasFrame) return false;
    const auto known = windows_.find(id);
    if (known != windows_.end()) {
        known->second.hasFrame = true;
        known->second.frame = window.frame;
    }
    // A report that crossed a switch on its way names the window that was active.
    if (id != live_.foreground || (live_.hasFrame && Same(window.frame, live_.frame))) return false;
    live_.hasFrame = true;
    live_.frame = window.frame;
    return true;
}

bool KWinReports::Windows(const std::vector<KWinWindow>& windows) {
    std::map<DesktopWindowId, KWinWindow> now;
    std::set<DesktopWindowId> listed;
    DesktopWindowId bottom = 0;
    for (const KWinWindow& window : windows) {
        const DesktopWindowId id = IdOf(window);
        if (id == 0) continue;
        listed.insert(id);
        if (window.desktop && bottom == 0) bottom = id;
        now[id] = window;
    }
    bool changed = false;
    if (bottom != live_.bottom) {
        live_.bottom = bottom;
        changed = true;
    }
    const DesktopWindowId active = live_.foreground;
    if (active != 0 && !listed.count(active)) {
        if (listed_.count(active)) {
            // The active window closed: none is active until KWin says which is.
            live_.foreground = 0;
            live_.hasFrame = false;
            live_.frame = DesktopRect{};
            live_.foregroundIsDesktop = false;
            ++live_.foregroundChanges;
            changed = true;
        } else {
            // KWin may name a new window active before it lists it.
            now[active] = windows_[active];
        }
    }
    // A native window gone takes its number with it; the number is given to none again.
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (now.count(it->second)) {
            ++it;
            continue;
        }
        internalIds_.erase(it->second);
        it = ids_.erase(it);
    }
    listed_ = std::move(listed);
    windows_ = std::move(now);
    return changed;
}

bool KWinReports::Knows(DesktopWindowId w) const {
    return w != 0 && (w == live_.foreground || windows_.count(w) > 0);
}

bool KWinReports::FrameOf(DesktopWindowId w, DesktopRect& r) const {
    if (w != 0 && w == live_.foreground && live_.hasFrame) {
        r = live_.frame;
        return true;
    }
    const auto found = windows_.find(w);
    if (found == windows_.end() || !found->second.hasFrame) return false;
    r = found->second.frame;
    return true;
}

const std::string* KWinReports::InternalIdOf(DesktopWindowId w) const {
    const auto found = internalIds_.find(w);
    return found == internalIds_.end() ? nullptr : &found->second;
}

}  // namespace zorbelin::qt
