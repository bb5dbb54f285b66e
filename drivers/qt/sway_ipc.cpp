/*
 * Builds and reads i3-ipc messages, and turns the JSON inside them into window ids, rectangles and
 * event meanings. Encode makes an outgoing message; Decoder collects incoming bytes and hands back
 * whole messages, whose type and payload then go to the readers below it. ReadTree and FrameIn
 * share one recursive walk and one way of naming a window, so an id from the first can be given to
 * the second or to FocusCommand. The readers keep no state between calls, while Decoder holds the
 * unread bytes of one stream.
 */
#include "sway_ipc.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zorbelin::qt::sway {

namespace {

using nlohmann::json;

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof kMagic + 8;
// Deeper than any layout of nested splits a user makes; past it the tree is not read further.
constexpr int kMaxDepth = 64;

// With exceptions turned off, bad text gives a discarded value, which is neither object nor array;
// callers detect failure by testing the type.
json Parse(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

std::int64_t IntOf(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The view points into the string held by `object`, so it must not outlive that JSON value. A
// missing key or another type gives an empty view.
std::string_view StringOf(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

bool IsWindowNode(const json& node) {
    const std::string_view type = StringOf(node, "type");
    return type == "con" || type == "floating_con";
}

DesktopWindowId IdOf(const json& node) {
    // XWayland's windows carry their X id: the program's own boxes are known by it.
    const std::int64_t x = IntOf(node, "window");
    if (x > 0) return static_cast<DesktopWindowId>(x);
    // The con id gets kNativeWindowBit so that it cannot be confused with an X id of the same
    // number; FocusCommand tells the two apart by that bit.
    const std::int64_t id = IntOf(node, "id");
    return id > 0 ? kNativeWindowBit | static_cast<DesktopWindowId>(id) : 0;
}

bool FrameOf(const json& node, DesktopRect& r) {
    const auto rect = node.find("rect");
    if (rect == node.end() || !rect->is_object()) return false;
    const std::int64_t x = IntOf(*rect, "x"), y = IntOf(*rect, "y");
    const std::int64_t w = IntOf(*rect, "width"), h = IntOf(*rect, "height");
    if (w <= 0 || h <= 0) return false;
    // The title bar lies above the rect (deco_rect's place is its parent's, for tabs and
    // stacks; its height is what counts).
    std::int64_t title = 0;
    if (const auto deco = node.find("deco_rect"); deco != node.end() && deco->is_object())
        title = std::max<std::int64_t>(0, IntOf(*deco, "height"));
    // Only the top edge moves: a rect at y 30 with height 500 and a title of 24 gives top 6 and
    // bottom 530. Right and bottom are edges, not sizes.
    r = DesktopRect{static_cast<int>(x), static_cast<int>(y - title), static_cast<int>(x + w),
                    static_cast<int>(y + h)};
    return true;
}

// Visits a node before its children, tiled ones before floating ones. A false from `visit` skips
// only that node's children; its siblings are still visited.
template <typename Visit>
void Walk(const json& node, int depth, const Visit& visit) {
    if (!node.is_object() || depth > kMaxDepth) return;
    if (!visit(node)) return;
    for (const char* key : {"nodes", "floating_nodes"}) {
        const auto children = node.find(key);
        if (children == node.end() || !children->is_array()) continue;
        for (const json& child : *children) Walk(child, depth + 1, visit);
    }
}

}  // namespace

std::string Encode(std::uint32_t type, std::string_view payload) {
    std::string out(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    // The integers are copied as they lie in memory, which gives the machine's byte order the
    // protocol wants. An empty payload still makes a full header of 14 bytes.
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(reinterpret_cast<const char*>(&type), sizeof type);
    out.append(payload);
    return out;
}

void Decoder::Feed(const char* data, std::size_t size) {
    if (broken_) return;
    // What was taken already goes before the buffer grows.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(data, size);
}

bool Decoder::Next(Message& m) {
    if (broken_ || Buffered() < kHeader) return false;
    const char* head = buffer_.data() + start_;
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) {
        broken_ = true;
        return false;
    }
    std::uint32_t length = 0, type = 0;
    // Copied rather than read through a pointer, since a message may start at an unaligned place
    // in the buffer.
    std::memcpy(&length, head + sizeof kMagic, sizeof length);
    std::memcpy(&type, head + sizeof kMagic + 4, sizeof type);
    // Checked before waiting for the payload, or a nonsense length would have the buffer grow
    // towards it.
    if (length > kMaxPayload) {
        broken_ = true;
        return false;
    }
    // `start_` has not moved yet, so the same header is read again after the next Feed.
    if (Buffered() < kHeader + length) return false;
    m.type = type;
    m.payload.assign(head + kHeader, length);
    start_ += kHeader + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

TreeFacts ReadTree(std::string_view text) {
    TreeFacts facts;
    const json tree = Parse(text);
    if (!tree.is_object()) return facts;
    facts.valid = true;
    bool found = false;
    Walk(tree, 0, [&](const json& node) {
        const bool window = IsWindowNode(node);
        if (window) facts.windows.push_back(IdOf(node));
        // The first focused node in walk order decides, even if it is no window; the walk goes on
        // because the window list needs the whole tree.
        if (!found) {
            const auto focused = node.find("focused");
            if (focused != node.end() && focused->is_boolean() && focused->get<bool>()) {
                found = true;
                // A workspace (an empty one shown), an output or the root: no window.
                if (window) {
                    facts.focused = IdOf(node);
                    facts.hasFrame = FrameOf(node, facts.frame);
                }
            }
        }
        return true;
    });
    std::sort(facts.windows.begin(), facts.windows.end());
    facts.windows.erase(std::unique(facts.windows.begin(), facts.windows.end()),
                        facts.windows.end());
    return facts;
}

bool FrameIn(std::string_view text, DesktopWindowId w, DesktopRect& r) {
    if (w == 0) return false;
    const json tree = Parse(text);
    bool found = false;
    Walk(tree, 0, [&](const json& node) {
        // Returning false does not stop the siblings' visits, so this test keeps a later node from
        // overwriting `r`.
        if (found) return false;
        if (IsWindowNode(node) && IdOf(node) == w) found = FrameOf(node, r);
        return !found;
    });
    return found;
}

EventMeaning MeaningOf(std::uint32_t type, std::string_view payload) {
    if (type != kWindowEvent && type != kWorkspaceEvent) return EventMeaning::kNothing;
    const json event = Parse(payload);
    // An event that cannot be read may be anything.
    if (!event.is_object()) return EventMeaning::kChange;
    const std::string_view change = StringOf(event, "change");
    // Tested before the types part, because window and workspace events both report it.
    if (change == "focus") return EventMeaning::kFocus;
    // Only changes known to be harmless are ignored; an unfamiliar word counts as a change and
    // costs at most another look at the tree.
    if (type == kWindowEvent)
        return change == "title" || change == "mark" || change == "urgent" ? EventMeaning::kNothing
                                                                           : EventMeaning::kChange;
    return change == "rename" || change == "urgent" ? EventMeaning::kNothing
                                                    : EventMeaning::kChange;
}

std::string FocusCommand(DesktopWindowId w) {
    // The marker bit is taken off first: kNativeWindowBit | 42 gives "[con_id=42] focus", and
    // plain 42 gives "[id=42] focus".
    if (w & kNativeWindowBit) return "[con_id=" + std::to_string(w & ~kNativeWindowBit) + "] focus";
    return "[id=" + std::to_string(w) + "] focus";
}

bool Succeeded(std::string_view text) {
    const json reply = Parse(text);
    // A single object answers a subscription, an array holds one result per command. An empty
    // array is refused beforehand, since all_of would accept it.
    if (reply.is_object()) return reply.value("success", false);
    if (!reply.is_array() || reply.empty()) return false;
    return std::all_of(reply.begin(), reply.end(),
                       [](const json& r) { return r.is_object() && r.value("success", false); });
}

}  // namespace zorbelin::qt::sway
