#pragma once
// What the simulated desktop holds and shows a test: its windows, boxes and menus, the moves and
// file requests it recorded, and the shapes it was given.

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim_log.h"
#include "zorbelin/core/image.h"
#include "zorbelin/forms/driver.h"
#include "zorbelin/forms/files.h"

namespace zorbelin::sim {

using forms::BitmapHandle;
using forms::BoxIcon;
using forms::FileReadResult;
using forms::MouseButton;
using forms::Point;
using forms::Rect;
using forms::ShapeRects;
using forms::TimerHandle;
using forms::WindowHandle;

// A nested message loop needed another step and the script had none left. Thrown again by every
// nested loop entered afterwards, so it escapes whatever error box the program tries to show.
class SimScriptExhausted : public std::exception {
  public:
    explicit SimScriptExhausted(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    std::string what_;
};

// One move of a window, as a test compares it.
struct SimMove {
    int x = 0, y = 0;
    bool operator==(const SimMove& o) const { return x == o.x && y == o.y; }
    bool operator!=(const SimMove& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& os, const SimMove& m);

// The files the program asked about, in order (the log's `a` field points here).
struct SimFileRequest {
    SimOp op{};
    std::string path;     // as the program gave it
    std::string section;  // profile reads only
    std::string key;
};

// A window's shape as the window system holds it: the rectangles it was given.
struct SimShape {
    ShapeRects rects;

    bool Contains(int x, int y) const;
    std::int64_t Area() const;
    bool Empty() const { return rects.empty(); }
    // The same pixels as the union of these rectangles (which may overlap).
    bool SameAs(const std::vector<Rect>& other) const;
};

enum class SimKind { Desktop, Program, Foreign, Box, Label, Button };

struct SimWindow {
    WindowHandle handle = 0;
    SimKind kind = SimKind::Program;
    WindowHandle owner = 0;   // top-level: its owner window; controls: 0
    WindowHandle parent = 0;  // controls: the window they sit on
    std::string title;        // caption, or a control's text
    Rect rect;                // top-level: screen; controls: client coordinates of the parent
    forms::WindowStyle style = forms::WindowStyle::Framed;
    forms::FontDesc font;
    bool alive = true;
    bool visible = false;
    bool enabled = true;
    bool topmost = false;
    std::optional<SimShape> shape;  // none: the whole rectangle
    std::vector<WindowHandle> controls;
    WindowHandle focus = 0;
    core::Image surface;  // what was drawn onto the window, kNoColor where nothing was
    int paints = 0;       // Paint events delivered
    int draws = 0;        // DrawBitmap calls on it
    bool IsTopLevel() const { return kind != SimKind::Label && kind != SimKind::Button; }
    bool IsProgram() const { return kind == SimKind::Program || kind == SimKind::Box; }
};

struct SimBox {
    std::string text, caption;
    BoxIcon icon = BoxIcon::None;
    WindowHandle window = 0;
    WindowHandle owner = 0;
    bool open = true;
    bool disabledOwner = false;  // the owner took no input while the box was open
};

struct SimMenu {
    WindowHandle owner = 0;
    std::vector<std::string> entries;
    int x = 0, y = 0;
    int chosen = -1;
    bool open = true;
};

enum class SimKey { Enter, Space, Escape, Tab };

// How another program holds a file open.
enum class SimLock {
    Writing,    // open for writing, sharing reading and writing: only an exclusive open fails
    NoSharing,  // open without sharing: every open fails
};

}  // namespace zorbelin::sim
