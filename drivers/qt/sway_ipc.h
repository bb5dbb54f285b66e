#pragma once
// The i3-ipc protocol as sway speaks it on $SWAYSOCK, and what the desktop source reads from its
// answers. A message is the magic "i3-ipc", the payload's length and the message's type (32 bits
// each, in the machine's byte order), then the payload, JSON text; an event's type has the
// highest bit set. Pure C++: no socket here, so that the framing and the reading of the tree are
// tested on recorded text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_source.h"

namespace zorbelin::qt::sway {

enum MessageType : std::uint32_t {
    kRunCommand = 0,
    kSubscribe = 2,
    kGetTree = 4,
};
constexpr std::uint32_t kEventBit = 0x80000000u;
enum EventType : std::uint32_t {
    kWorkspaceEvent = kEventBit | 0,
    kWindowEvent = kEventBit | 3,
};
// More than any tree a desktop has; a longer message is taken for a broken stream.
constexpr std::uint32_t kMaxPayload = 64u << 20;

std::string Encode(std::uint32_t type, std::string_view payload);

struct Message {
    std::uint32_t type = 0;
    std::string payload;
};

// Cuts the bytes of a stream into messages, however the reads split them.
class Decoder {
  public:
    void Feed(const char* data, std::size_t size);
    // The next whole message, if one is in; false until more bytes come (or for good once the
    // stream is broken).
    bool Next(Message& m);
    // Bytes that are no i3-ipc message (a wrong magic, a length past kMaxPayload): nothing
    // after them can be trusted.
    bool Broken() const { return broken_; }
    std::size_t Buffered() const { return buffer_.size() - start_; }

  private:
    std::string buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

// What one GET_TREE answer says about the windows.
struct TreeFacts {
    bool valid = false;  // the text was a tree
    // The focused window, as the desktop source names it (X id for an XWayland window, else
    // kNativeWindowBit | con id); 0 when the focus is on a workspace (an empty one is shown) or
    // on nothing.
    DesktopWindowId focused = 0;
    bool hasFrame = false;
    DesktopRect frame;  // the focused con's rect widened by its title bar above
    // Every window in the tree, sorted: the views and the containers that hold them.
    std::vector<DesktopWindowId> windows;
};

TreeFacts ReadTree(std::string_view json);
// The outer rectangle of the window named w in the tree, title bar included; false when the
// tree has none such.
bool FrameIn(std::string_view json, DesktopWindowId w, DesktopRect& r);
// What an event means to the desktop source.
enum class EventMeaning {
    kNothing,  // a title, a mark or an urgency hint: no answer changes
    kChange,   // a window opened, closed, moved between containers, floated, made fullscreen; a
               // workspace emptied: the tree may say something else
    kFocus,    // the focus moved to a window or a workspace: the foreground changed, even if
               // it is back where it was by the time the tree is read
};
EventMeaning MeaningOf(std::uint32_t type, std::string_view payload);
// The command that focuses w: by con id for a native window, by X id for an XWayland one.
std::string FocusCommand(DesktopWindowId w);
// Whether a RUN_COMMAND or SUBSCRIBE answer says success for every command.
bool Succeeded(std::string_view json);

}  // namespace zorbelin::qt::sway
