#include "sim_driver.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "zorbelin/core/profile.h"

namespace zorbelin::sim {

namespace {

// Handles of each kind come from their own range, so one kind passed for another shows up.
constexpr WindowHandle kWindowBase = 0x10000;
constexpr RegionHandle kRegionBase = 0x200000;
constexpr BitmapHandle kBitmapBase = 0x300000;
constexpr TimerHandle kTimerBase = 0x400000;

constexpr std::size_t kLogReserve = std::size_t{1} << 17;

int Small(std::uintptr_t h) { return static_cast<int>(h & 0x7FFFFFFF); }

unsigned ButtonBit(MouseButton b) {
    switch (b) {
        case MouseButton::Left:
            return forms::ssLeft;
        case MouseButton::Right:
            return forms::ssRight;
        case MouseButton::Middle:
            return forms::ssMiddle;
    }
    return 0;
}

bool Contains(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool EmptyRect(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (EmptyRect(r)) return Rect{};
    return r;
}

// The parts of a outside b, as up to four disjoint rectangles.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
    const Rect i = Intersect(a, b);
    if (EmptyRect(i)) {
        out.push_back(a);
        return;
    }
    if (a.top < i.top) out.push_back(Rect{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(Rect{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(Rect{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(Rect{i.right, i.top, a.right, i.bottom});
}

// Adds r to a set of disjoint rectangles, keeping them disjoint.
void AddRect(std::vector<Rect>& set, const Rect& r) {
    if (EmptyRect(r)) return;
    std::vector<Rect> pieces{r};
    std::vector<Rect> next;
    for (const Rect& existing : set) {
        next.clear();
        for (const Rect& p : pieces) Subtract(p, existing, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    set.insert(set.end(), pieces.begin(), pieces.end());
}

// Width of a label's text: half the font's height for ASCII, its full height for other
// characters, as a fixed-pitch CJK font sets them.
int TextWidth(const std::string& text, int height) {
    int width = 0;
    for (unsigned char c : text) {
        if (c < 0x80) {
            width += (height + 1) / 2;
        } else if ((c & 0xC0) != 0x80) {
            width += height;
        }
    }
    return width;
}

}  // namespace

// ============================================================================================
// Regions

bool SimRegion::Contains(int x, int y) const {
    for (const Rect& r : rects) {
        if (zorbelin::sim::Contains(r, x, y)) return true;
    }
    return false;
}

std::int64_t SimRegion::Area() const {
    std::int64_t area = 0;
    for (const Rect& r : rects) area += std::int64_t{r.Width()} * r.Height();
    return area;
}

Rect SimRegion::Bounds() const {
    if (rects.empty()) return Rect{};
    Rect b = rects.front();
    for (const Rect& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool SimRegion::SameAs(const std::vector<Rect>& other) const {
    SimRegion o;
    for (const Rect& r : other) AddRect(o.rects, r);
    if (o.Area() != Area()) return false;
    // Equal areas and every rectangle of one covered by the other: the same pixels.
    for (const Rect& r : rects) {
        std::vector<Rect> left{r}, next;
        for (const Rect& x : o.rects) {
            next.clear();
            for (const Rect& p : left) Subtract(p, x, next);
            left.swap(next);
        }
        if (!left.empty()) return false;
    }
    return true;
}

std::string ToString(const SimMove& m) {
    std::ostringstream s;
    s << m.x << ',' << m.y << ' ' << m.cx << 'x' << m.cy << " flags 0x" << std::hex << m.flags;
    return s.str();
}

// ============================================================================================
// Construction

SimDriver::SimDriver() {
    log_.reserve(kLogReserve);
    windows_.reserve(256);
    zorder_.reserve(256);
    timers_.reserve(64);
    painting_.reserve(16);
    regions_.reserve(1024);
    desktop_ = NewWindow(SimKind::Desktop);
    WindowData& d = windows_.back();
    d.title = "Desktop";
    d.rect = screen_;
    d.visible = true;
    foreground_ = desktop_;
}

SimDriver::~SimDriver() = default;

// ============================================================================================
// Log

std::size_t SimDriver::Record(SimOp op, WindowHandle w, int a, int b, int c, int d, unsigned flags,
                              std::int64_t ret) {
    log_.push_back(SimCall{op, w, a, b, c, d, flags, ret});
    return log_.size() - 1;
}

void SimDriver::SetRet(std::size_t index, SimOp op, std::int64_t ret) {
    if (index < log_.size() && log_[index].op == op) log_[index].ret = ret;
}

void SimDriver::Fault(std::string what) { faults_.push_back(std::move(what)); }

std::size_t SimDriver::CountOf(SimOp op) const {
    return static_cast<std::size_t>(
        std::count_if(log_.begin(), log_.end(), [op](const SimCall& c) { return c.op == op; }));
}

std::vector<SimCall> SimDriver::CallsOf(SimOp op) const {
    std::vector<SimCall> out;
    for (const SimCall& c : log_) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

std::vector<SimMove> SimDriver::Moves(WindowHandle w) const {
    std::vector<SimMove> out;
    for (const SimCall& c : log_) {
        if (c.op == SimOp::SetWindowPos && (w == 0 || c.w == w))
            out.push_back(SimMove{c.a, c.b, c.c, c.d, c.flags});
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const SimMove& m) { return os << ToString(m); }

std::string SimDriver::MovesText(WindowHandle w) const {
    std::string out;
    for (const SimMove& m : Moves(w)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(m.x) + ',' + std::to_string(m.y);
    }
    return out;
}

const char* SimOpName(SimOp op) {
    switch (op) {
        case SimOp::SetEvents:
            return "SetEvents";
        case SimOp::ProgramTitle:
            return "ProgramTitle";
        case SimOp::ScreenDpi:
            return "ScreenDpi";
        case SimOp::VirtualScreen:
            return "VirtualScreen";
        case SimOp::RunMessageLoop:
            return "RunMessageLoop";
        case SimOp::QuitMessageLoop:
            return "QuitMessageLoop";
        case SimOp::RunModalLoop:
            return "RunModalLoop";
        case SimOp::MessageBox:
            return "MessageBox";
        case SimOp::CreateForm:
            return "CreateForm";
        case SimOp::DestroyForm:
            return "DestroyForm";
        case SimOp::ShowForm:
            return "ShowForm";
        case SimOp::EnableForm:
            return "EnableForm";
        case SimOp::SetWindowPos:
            return "SetWindowPos";
        case SimOp::GetWindowRect:
            return "GetWindowRect";
        case SimOp::GetForegroundWindow:
            return "GetForegroundWindow";
        case SimOp::GetLastSibling:
            return "GetLastSibling";
        case SimOp::GetDesktopWindow:
            return "GetDesktopWindow";
        case SimOp::SetForegroundWindow:
            return "SetForegroundWindow";
        case SimOp::GetActiveWindow:
            return "GetActiveWindow";
        case SimOp::SetActiveWindow:
            return "SetActiveWindow";
        case SimOp::SetCapture:
            return "SetCapture";
        case SimOp::ReleaseCapture:
            return "ReleaseCapture";
        case SimOp::GetCapture:
            return "GetCapture";
        case SimOp::GetCursorPos:
            return "GetCursorPos";
        case SimOp::Invalidate:
            return "Invalidate";
        case SimOp::CreateRectRgn:
            return "CreateRectRgn";
        case SimOp::CombineRgnOr:
            return "CombineRgnOr";
        case SimOp::DeleteRgn:
            return "DeleteRgn";
        case SimOp::SetWindowRgn:
            return "SetWindowRgn";
        case SimOp::CreateBitmap:
            return "CreateBitmap";
        case SimOp::DestroyBitmap:
            return "DestroyBitmap";
        case SimOp::DrawBitmap:
            return "DrawBitmap";
        case SimOp::CreateLabel:
            return "CreateLabel";
        case SimOp::CreateButton:
            return "CreateButton";
        case SimOp::SetFocus:
            return "SetFocus";
        case SimOp::TrackPopupMenu:
            return "TrackPopupMenu";
        case SimOp::CreateTimer:
            return "CreateTimer";
        case SimOp::KillTimer:
            return "KillTimer";
        case SimOp::CurrentDirectory:
            return "CurrentDirectory";
        case SimOp::FileCanOpen:
            return "FileCanOpen";
        case SimOp::ReadFileExclusive:
            return "ReadFileExclusive";
        case SimOp::ProfileInt:
            return "ProfileInt";
        case SimOp::ProfileString:
            return "ProfileString";
        case SimOp::OnPaint:
            return "OnPaint";
        case SimOp::OnActivated:
            return "OnActivated";
        case SimOp::OnMouseDown:
            return "OnMouseDown";
        case SimOp::OnMouseUp:
            return "OnMouseUp";
        case SimOp::OnMouseMove:
            return "OnMouseMove";
        case SimOp::OnCancelMode:
            return "OnCancelMode";
        case SimOp::OnCloseRequested:
            return "OnCloseRequested";
        case SimOp::OnTimer:
            return "OnTimer";
        case SimOp::OnClicked:
            return "OnClicked";
    }
    return "?";
}

std::string SimDriver::Describe(const SimCall& c) {
    std::ostringstream s;
    s << SimOpName(c.op) << " w=0x" << std::hex << c.w << std::dec << " a=" << c.a << " b=" << c.b
      << " c=" << c.c << " d=" << c.d << " flags=0x" << std::hex << c.flags << std::dec
      << " ret=" << c.ret;
    return s.str();
}

std::string SimDriver::LogText() const {
    std::string out;
    for (const SimCall& c : log_) out += Describe(c) + '\n';
    return out;
}

// ============================================================================================
// Window bookkeeping

WindowHandle SimDriver::NewWindow(SimKind kind) {
    WindowData w;
    w.handle = kWindowBase + windows_.size();
    w.kind = kind;
    windows_.push_back(std::move(w));
    return windows_.back().handle;
}

SimDriver::WindowData* SimDriver::Find(WindowHandle w) {
    if (w < kWindowBase || w - kWindowBase >= windows_.size()) return nullptr;
    WindowData& d = windows_[w - kWindowBase];
    return d.alive ? &d : nullptr;
}

const SimDriver::WindowData* SimDriver::Find(WindowHandle w) const {
    return const_cast<SimDriver*>(this)->Find(w);
}

SimDriver::WindowData* SimDriver::FindTopLevel(WindowHandle w) {
    WindowData* d = Find(w);
    return d && d->IsTopLevel() && d->kind != SimKind::Desktop ? d : nullptr;
}

const SimWindow* SimDriver::Window(WindowHandle w) const {
    if (w < kWindowBase || w - kWindowBase >= windows_.size()) return nullptr;
    return &windows_[w - kWindowBase];
}

bool SimDriver::InTopBand(const WindowData& w) const { return w.topmost; }

void SimDriver::Unlink(WindowHandle w) {
    auto it = std::find(zorder_.begin(), zorder_.end(), w);
    if (it != zorder_.end()) zorder_.erase(it);
}

// Top of its band; an owner's topmost place carries over to the windows it owns, and owned
// windows stay above their owner.
void SimDriver::PlaceOnTop(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w) return;
    if (const WindowData* o = Find(w->owner); o && o->topmost) w->topmost = true;
    Unlink(h);
    auto pos = zorder_.begin();
    if (!w->topmost) {
        pos = std::find_if(zorder_.begin(), zorder_.end(),
                           [this](WindowHandle x) { return !Find(x)->topmost; });
    }
    zorder_.insert(pos, h);
    BringOwnedAbove(h);
}

// Moves `owned` to just above `owner`.
void SimDriver::PlaceAbove(WindowHandle owned, WindowHandle owner) {
    Unlink(owned);
    auto pos = std::find(zorder_.begin(), zorder_.end(), owner);
    zorder_.insert(pos, owned);
}

void SimDriver::BringOwnedAbove(WindowHandle owner) {
    for (;;) {
        const WindowData* o = Find(owner);
        if (!o) return;
        // The highest owned window still below its owner goes just above it; taking them one
        // by one from the top keeps their order among themselves.
        const auto ownerPos = std::find(zorder_.begin(), zorder_.end(), owner);
        const auto below = std::find_if(ownerPos, zorder_.end(), [this, owner](WindowHandle x) {
            return Find(x)->owner == owner;
        });
        if (below == zorder_.end()) return;
        const WindowHandle moved = *below;
        if (o->topmost) Find(moved)->topmost = true;
        PlaceAbove(moved, owner);
        BringOwnedAbove(moved);
    }
}

// Only the program's windows keep a picture of what was drawn on them.
void SimDriver::Resized(WindowData& w) {
    const int width = std::max(w.rect.Width(), 0), height = std::max(w.rect.Height(), 0);
    if (w.maskWidth == width && w.maskHeight == height) return;
    w.maskWidth = width;
    w.maskHeight = height;
    RebuildMask(w);
    if (!w.IsProgram()) return;
    core::Image next;
    next.width = width;
    next.height = height;
    next.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                       core::kNoColor);
    for (int y = 0; y < std::min(height, w.surface.height); ++y) {
        for (int x = 0; x < std::min(width, w.surface.width); ++x) {
            next.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] = w.surface.pixel(x, y);
        }
    }
    w.surface = std::move(next);
}

void SimDriver::RebuildMask(WindowData& w) {
    w.mask.clear();
    const SimRegion* r = FindRegion(w.region);
    if (!r) return;
    const int width = w.maskWidth, height = w.maskHeight;
    w.mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const Rect& rc : r->rects) {
        const Rect c = Intersect(rc, Rect{0, 0, width, height});
        for (int y = c.top; y < c.bottom; ++y) {
            for (int x = c.left; x < c.right; ++x) {
                w.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] = 1;
            }
        }
    }
}

// (wx, wy) in window coordinates, inside the window's rectangle.
bool SimDriver::ShapeHit(const WindowData& w, int wx, int wy) const {
    if (w.region == 0) return true;
    if (wx < 0 || wy < 0 || wx >= w.maskWidth || wy >= w.maskHeight) return false;
    return w.mask[static_cast<std::size_t>(wy) * static_cast<std::size_t>(w.maskWidth) +
                  static_cast<std::size_t>(wx)] != 0;
}

Point SimDriver::ClientOrigin(WindowHandle h) const {
    const WindowData* w = Find(h);
    if (!w) return Point{};
    if (w->style == forms::WindowStyle::Borderless || w->kind == SimKind::Foreign)
        return Point{w->rect.left, w->rect.top};
    return Point{w->rect.left + kFrame, w->rect.top + kFrame + kCaption};
}

Point SimDriver::ToClient(const WindowData& w, Point screen) const {
    const Point o = ClientOrigin(w.handle);
    return Point{screen.x - o.x, screen.y - o.y};
}

bool SimDriver::InClient(const WindowData& w, Point screen) const {
    if (w.style == forms::WindowStyle::Borderless) return true;
    const Point o = ClientOrigin(w.handle);
    return screen.x >= o.x && screen.y >= o.y && screen.x < w.rect.right - kFrame &&
           screen.y < w.rect.bottom - kFrame;
}

WindowHandle SimDriver::ButtonAt(const WindowData& w, Point client) const {
    for (WindowHandle c : w.controls) {
        const WindowData* d = Find(c);
        if (d && d->kind == SimKind::Button && Contains(d->rect, client.x, client.y)) return c;
    }
    return 0;
}

WindowHandle SimDriver::WindowAt(Point p) const {
    for (WindowHandle h : zorder_) {
        const WindowData* w = Find(h);
        if (!w->visible || !Contains(w->rect, p.x, p.y)) continue;
        if (ShapeHit(*w, p.x - w->rect.left, p.y - w->rect.top)) return h;
    }
    return 0;
}

std::optional<Point> SimDriver::ShapePoint(WindowHandle h) const {
    const WindowData* w = Find(h);
    if (!w || !w->IsTopLevel() || !w->visible) return std::nullopt;
    const Point o = ClientOrigin(h);
    for (int y = std::max(o.y, w->rect.top); y < w->rect.bottom; ++y) {
        for (int x = std::max(o.x, w->rect.left); x < w->rect.right; ++x) {
            if (WindowAt(Point{x, y}) == h && InClient(*w, Point{x, y}) &&
                !ButtonAt(*w, ToClient(*w, Point{x, y})))
                return Point{x, y};
        }
    }
    return std::nullopt;
}

std::vector<WindowHandle> SimDriver::ZOrderList() const { return zorder_; }

std::vector<WindowHandle> SimDriver::ProgramWindows() const {
    std::vector<WindowHandle> out;
    for (const WindowData& w : windows_) {
        if (w.alive && w.IsProgram()) out.push_back(w.handle);
    }
    return out;
}

WindowHandle SimDriver::FindWindow(const std::string& title) const {
    for (const WindowData& w : windows_) {
        if (w.alive && w.IsTopLevel() && w.kind != SimKind::Desktop && w.title == title)
            return w.handle;
    }
    return 0;
}

// ============================================================================================
// Foreground and activation

// A window comes to the foreground: raised in its band; a program's window becomes the
// program's active window, which the program hears of when it changes.
void SimDriver::Foreground(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w || !w->IsTopLevel()) return;
    if (w->kind == SimKind::Desktop) {
        foreground_ = h;
        active_ = 0;
        return;
    }
    PlaceOnTop(h);
    foreground_ = h;
    if (w->IsProgram()) {
        if (active_ != h) {
            active_ = h;
            EmitActivated(h);
        }
    } else {
        active_ = 0;
    }
}

// h is hidden or going away. If it held the foreground, its owner takes over, or else the
// highest visible window that takes input; with none, the desktop.
void SimDriver::LoseForeground(WindowHandle h) {
    if (active_ == h) active_ = 0;
    if (foreground_ != h) return;
    const WindowData* w = Find(h);
    WindowHandle next = 0;
    if (w) {
        const WindowData* o = Find(w->owner);
        if (o && o->visible && o->enabled) next = o->handle;
    }
    if (!next) {
        for (WindowHandle x : zorder_) {
            const WindowData* d = Find(x);
            if (x != h && d->visible && d->enabled) {
                next = x;
                break;
            }
        }
    }
    Foreground(next ? next : desktop_);
}

void SimDriver::Destroy(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w || w->kind == SimKind::Desktop) return;
    if (!w->IsTopLevel()) {
        w->alive = false;
        return;
    }
    // Owned windows go with their owner.
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (windows_[i].alive && windows_[i].owner == h && windows_[i].IsTopLevel())
            Destroy(windows_[i].handle);
    }
    w = Find(h);
    w->visible = false;
    if (capture_ == h) capture_ = 0;
    LoseForeground(h);
    w = Find(h);
    Unlink(h);
    for (WindowHandle c : w->controls) {
        if (WindowData* d = Find(c)) d->alive = false;
        if (pressedButton_ == c) pressedButton_ = 0;
    }
    if (SimRegion* r = FindRegion(w->region)) r->alive = false;
    w->region = 0;
    w->alive = false;
}

// ============================================================================================
// Events to the program

void SimDriver::EmitPaint(WindowHandle h) {
    WindowData* w = Find(h);
    if (!w || !w->visible || quit_ || !w->IsProgram()) return;
    // A paint that asks for another paint of the same window gets none from inside it.
    if (std::find(painting_.begin(), painting_.end(), h) != painting_.end()) return;
    ++w->paints;
    Record(SimOp::OnPaint, h);
    if (!events_) return;
    painting_.push_back(h);
    try {
        events_->Paint(h);
    } catch (...) {
        painting_.erase(std::find(painting_.begin(), painting_.end(), h));
        throw;
    }
    painting_.erase(std::find(painting_.begin(), painting_.end(), h));
}

void SimDriver::EmitActivated(WindowHandle h) {
    Record(SimOp::OnActivated, h);
    if (events_) events_->Activated(h);
}

unsigned SimDriver::HeldButtons() const { return held_; }

void SimDriver::EmitMouse(SimOp op, WindowHandle h, MouseButton b, unsigned shift, Point screen) {
    const WindowData* w = Find(h);
    if (!w) return;
    const Point c = ToClient(*w, screen);
    Record(op, h, c.x, c.y, static_cast<int>(b), 0, shift);
    if (!events_) return;
    switch (op) {
        case SimOp::OnMouseDown:
            events_->MouseDown(h, b, shift, c.x, c.y);
            break;
        case SimOp::OnMouseUp:
            events_->MouseUp(h, b, shift, c.x, c.y);
            break;
        default:
            events_->MouseMove(h, shift, c.x, c.y);
            break;
    }
}

void SimDriver::EmitClicked(WindowHandle control) {
    Record(SimOp::OnClicked, control);
    if (events_) events_->Clicked(control);
}

void SimDriver::EmitClose(WindowHandle h) {
    Record(SimOp::OnCloseRequested, h);
    if (events_) events_->CloseRequested(h);
}

// ============================================================================================
// The script and the loops

SimDriver& SimDriver::Then(std::function<void(SimDriver&)> step) {
    steps_.push_back(std::move(step));
    return *this;
}

void SimDriver::RunNextStep() {
    std::function<void(SimDriver&)> step = std::move(steps_.front());
    steps_.pop_front();
    step(*this);
}

void SimDriver::Exhausted(const std::string& where) {
    nestedExhausted_ = true;
    throw SimScriptExhausted("the script ran out of steps inside " + where);
}

void SimDriver::RunMessageLoop() {
    Record(SimOp::RunMessageLoop);
    while (!quit_ && !nestedExhausted_) {
        if (steps_.empty()) {
            scriptExhausted_ = true;
            break;
        }
        RunNextStep();
    }
    // The quit message is taken by the loop that ends on it.
    quit_ = false;
}

void SimDriver::QuitMessageLoop() {
    Record(SimOp::QuitMessageLoop);
    quit_ = true;
}

// A nested loop also ends on the quit message, which it leaves for the main loop.
void SimDriver::RunModalLoop(WindowHandle box, const bool& done) {
    Record(SimOp::RunModalLoop, box);
    if (nestedExhausted_) Exhausted("a modal loop (entered after the script had run out)");
    while (!done && !quit_) {
        if (steps_.empty()) Exhausted("the modal loop of window " + std::to_string(box));
        RunNextStep();
    }
}

void SimDriver::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
    const std::size_t logIndex = Record(SimOp::MessageBox, 0, static_cast<int>(icon));
    if (nestedExhausted_)
        Exhausted("a message box \"" + text + "\" (after the script had run out)");
    // An ordinary window of the program, above the window that was active, and in front.
    const WindowHandle owner = active_;
    const WindowHandle h = NewWindow(SimKind::Box);
    {
        WindowData& w = windows_.back();
        w.title = caption;
        w.owner = owner;
        w.style = forms::WindowStyle::Framed;
        const int width = 320, height = 150;
        const int left = screen_.left + (screen_.Width() - width) / 2;
        const int top = screen_.top + (screen_.Height() - height) / 2;
        w.rect = Rect{left, top, left + width, top + height};
        w.visible = true;
        Resized(w);
    }
    const WindowHandle ok = NewWindow(SimKind::Button);
    {
        WindowData& b = windows_.back();
        b.parent = h;
        b.title = "OK";
        const int cw = 320 - 2 * kFrame, ch = 150 - 2 * kFrame - kCaption;
        b.rect = Rect{(cw - 75) / 2, ch - 37, (cw - 75) / 2 + 75, ch - 12};
        Find(h)->controls.push_back(ok);
        Find(h)->focus = ok;
    }
    SetRet(logIndex, SimOp::MessageBox, static_cast<std::int64_t>(h));
    // The box is modal to its owner, which takes no input meanwhile.
    bool disabledOwner = false;
    if (WindowData* o = Find(owner); o && o->enabled) {
        o->enabled = false;
        disabledOwner = true;
    }
    boxes_.push_back(SimBox{text, caption, icon, h, owner, true, disabledOwner});
    const std::size_t index = boxes_.size() - 1;
    Foreground(h);
    while (boxes_[index].open && !quit_) {
        if (steps_.empty()) Exhausted("the message box \"" + text + "\"");
        RunNextStep();
    }
    if (boxes_[index].open) DismissBox(index);
}

const SimBox* SimDriver::OpenBox() const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (it->open) return &*it;
    }
    return nullptr;
}

void SimDriver::AnswerBox() {
    for (std::size_t i = boxes_.size(); i-- > 0;) {
        if (boxes_[i].open) {
            DismissBox(i);
            return;
        }
    }
    Fault("AnswerBox with no message box open");
}

void SimDriver::DismissBox(std::size_t index) {
    boxes_[index].open = false;
    // The owner takes input again first, so that it takes the activation over from the box.
    if (boxes_[index].disabledOwner) {
        if (WindowData* o = Find(boxes_[index].owner)) o->enabled = true;
    }
    Destroy(boxes_[index].window);
}

int SimDriver::TrackPopupMenu(WindowHandle owner, const std::vector<forms::MenuEntry>& entries,
                              int x, int y) {
    const std::size_t logIndex =
        Record(SimOp::TrackPopupMenu, owner, x, y, static_cast<int>(entries.size()), 0, 0, -1);
    if (nestedExhausted_) Exhausted("a popup menu (after the script had run out)");
    SimMenu m;
    m.owner = owner;
    m.x = x;
    m.y = y;
    for (const forms::MenuEntry& e : entries) m.entries.push_back(e.caption);
    menus_.push_back(std::move(m));
    const std::size_t index = menus_.size() - 1;
    while (menus_[index].open && !quit_) {
        if (steps_.empty()) Exhausted("a popup menu");
        RunNextStep();
    }
    menus_[index].open = false;
    SetRet(logIndex, SimOp::TrackPopupMenu, menus_[index].chosen);
    return menus_[index].chosen;
}

const SimMenu* SimDriver::OpenMenu() const {
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        if (it->open) return &*it;
    }
    return nullptr;
}

void SimDriver::ChooseMenu(int index) {
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        if (!it->open) continue;
        if (index < 0 || static_cast<std::size_t>(index) >= it->entries.size() ||
            it->entries[static_cast<std::size_t>(index)] == "-") {
            Fault("ChooseMenu(" + std::to_string(index) + ") names no entry that can be chosen");
            return;
        }
        it->chosen = index;
        it->open = false;
        return;
    }
    Fault("ChooseMenu with no menu open");
}

void SimDriver::CloseMenu() {
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        if (it->open) {
            it->open = false;
            return;
        }
    }
    Fault("CloseMenu with no menu open");
}

// ============================================================================================
// The clock

void SimDriver::Advance(std::int64_t ms) {
    const std::int64_t until = now_ + std::max<std::int64_t>(ms, 0);
    // Ticks come in time order, the older timer first at the same moment. A quit message
    // pending ends the loop before any further tick.
    while (!quit_) {
        std::size_t due = timers_.size();
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_[i];
            if (t.alive && t.next <= until && (due == timers_.size() || t.next < timers_[due].next))
                due = i;
        }
        if (due == timers_.size()) break;
        now_ = std::max(now_, timers_[due].next);
        timers_[due].next += timers_[due].interval;
        const TimerHandle h = timers_[due].handle;
        Record(SimOp::OnTimer, h, static_cast<int>(now_ & 0x7FFFFFFF));
        if (events_) events_->Timer(h);
    }
    now_ = std::max(now_, until);
}

// ============================================================================================
// Other programs and the user

WindowHandle SimDriver::AddWindow(const std::string& title, Rect r, bool topmost) {
    const WindowHandle h = NewWindow(SimKind::Foreign);
    WindowData& w = windows_.back();
    w.title = title;
    w.rect = r;
    w.visible = true;
    w.topmost = topmost;
    w.style = forms::WindowStyle::Framed;
    Resized(w);
    PlaceOnTop(h);
    return h;
}

void SimDriver::Activate(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    if (!w || !w->visible) {
        Fault("Activate of a window that is not there or not visible");
        return;
    }
    if (!w->enabled) return;  // a disabled window takes no click
    Foreground(h);
}

void SimDriver::MoveWindow(WindowHandle h, Rect r) {
    WindowData* w = FindTopLevel(h);
    if (!w) {
        Fault("MoveWindow of a window that is not there");
        return;
    }
    w->rect = r;
    Resized(*w);
}

void SimDriver::CloseWindow(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    if (!w) {
        Fault("CloseWindow of a window that is not there");
        return;
    }
    switch (w->kind) {
        case SimKind::Program:
            if (w->visible && w->enabled) EmitClose(h);
            return;
        case SimKind::Box:
            for (std::size_t i = 0; i < boxes_.size(); ++i) {
                if (boxes_[i].open && boxes_[i].window == h) DismissBox(i);
            }
            return;
        default:
            Destroy(h);
            return;
    }
}

void SimDriver::ClickDesktop() {
    if (OpenMenu()) CloseMenu();
    Foreground(desktop_);
}

void SimDriver::SetForegroundNone() {
    foreground_ = 0;
    active_ = 0;
}

void SimDriver::SendToBottom(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    if (!w) {
        Fault("SendToBottom of a window that is not there");
        return;
    }
    Unlink(h);
    const bool topmost = w->topmost;
    auto pos = std::find_if(zorder_.begin(), zorder_.end(),
                            [this](WindowHandle x) { return !Find(x)->topmost; });
    zorder_.insert(topmost ? pos : zorder_.end(), h);
}

void SimDriver::Expose(WindowHandle h) { EmitPaint(h); }

// ============================================================================================
// Input

void SimDriver::MouseDown(MouseButton b, Point p, unsigned shift) {
    cursor_ = p;
    held_ |= ButtonBit(b);
    const unsigned s = shift | held_;
    // A press anywhere while a popup menu is open only closes the menu.
    if (OpenMenu()) {
        CloseMenu();
        return;
    }
    if (capture_) {
        EmitMouse(SimOp::OnMouseDown, capture_, b, s, p);
        return;
    }
    const WindowHandle h = WindowAt(p);
    if (!h) {
        Foreground(desktop_);
        return;
    }
    const WindowData* w = Find(h);
    if (!w->enabled) return;  // a disabled window swallows the press
    if (!w->IsProgram()) {
        Foreground(h);
        return;
    }
    if (foreground_ != h || active_ != h) Foreground(h);
    w = Find(h);
    if (!w || !w->visible || !InClient(*w, p)) return;  // gone, or on the frame and title
    if (const WindowHandle button = ButtonAt(*w, ToClient(*w, p))) {
        if (b == MouseButton::Left) {
            Find(h)->focus = button;
            pressedButton_ = button;
        }
        return;
    }
    if (w->kind == SimKind::Program) EmitMouse(SimOp::OnMouseDown, h, b, s, p);
}

void SimDriver::MouseUp(MouseButton b, Point p, unsigned shift) {
    cursor_ = p;
    held_ &= ~ButtonBit(b);
    const unsigned s = shift | held_;
    if (pressedButton_ && b == MouseButton::Left) {
        const WindowHandle button = pressedButton_;
        pressedButton_ = 0;
        const WindowData* c = Find(button);
        if (!c) return;
        const WindowData* parent = Find(c->parent);
        if (!parent || WindowAt(p) != parent->handle ||
            !Contains(c->rect, ToClient(*parent, p).x, ToClient(*parent, p).y))
            return;  // released off the button: no click
        if (parent->kind == SimKind::Box) {
            for (std::size_t i = 0; i < boxes_.size(); ++i) {
                if (boxes_[i].open && boxes_[i].window == parent->handle) DismissBox(i);
            }
        } else {
            EmitClicked(button);
        }
        return;
    }
    if (capture_) {
        EmitMouse(SimOp::OnMouseUp, capture_, b, s, p);
        return;
    }
    const WindowHandle h = WindowAt(p);
    const WindowData* w = Find(h);
    if (w && w->kind == SimKind::Program && w->enabled && InClient(*w, p) &&
        !ButtonAt(*w, ToClient(*w, p)))
        EmitMouse(SimOp::OnMouseUp, h, b, s, p);
}

void SimDriver::MouseMove(Point p, unsigned shift) {
    cursor_ = p;
    const unsigned s = shift | held_;
    if (capture_) {
        EmitMouse(SimOp::OnMouseMove, capture_, MouseButton::Left, s, p);
        return;
    }
    if (pressedButton_) return;
    const WindowHandle h = WindowAt(p);
    const WindowData* w = Find(h);
    if (w && w->kind == SimKind::Program && w->enabled && InClient(*w, p) &&
        !ButtonAt(*w, ToClient(*w, p)))
        EmitMouse(SimOp::OnMouseMove, h, MouseButton::Left, s, p);
}

void SimDriver::Click(MouseButton b, Point p, unsigned shift) {
    MouseDown(b, p, shift);
    MouseUp(b, p, shift);
}

void SimDriver::DoubleClick(MouseButton b, Point p, unsigned shift) {
    MouseDown(b, p, shift);
    MouseUp(b, p, shift);
    MouseDown(b, p, shift | forms::ssDouble);
    MouseUp(b, p, shift);
}

void SimDriver::CancelMode() {
    WindowHandle h = 0;
    if (const WindowData* c = Find(capture_); c && c->kind == SimKind::Program) {
        h = capture_;
    } else if (const WindowData* a = Find(active_); a && a->kind == SimKind::Program) {
        h = active_;
    }
    if (!h) return;
    Record(SimOp::OnCancelMode, h);
    if (events_) events_->CancelMode(h);
}

void SimDriver::Key(SimKey k) {
    const WindowData* w = Find(active_);
    if (!w || !w->enabled) return;  // the keys go to another program
    if (w->kind == SimKind::Box) {
        if (k != SimKey::Tab) {
            for (std::size_t i = 0; i < boxes_.size(); ++i) {
                if (boxes_[i].open && boxes_[i].window == w->handle) DismissBox(i);
            }
        }
        return;
    }
    const WindowHandle focus = w->focus;
    const WindowData* f = Find(focus);
    switch (k) {
        case SimKey::Enter:
        case SimKey::Space:
            if (f && f->kind == SimKind::Button && f->enabled) EmitClicked(focus);
            return;
        case SimKey::Escape:
            return;
        case SimKey::Tab: {
            // The next button after the focused one, round again from the first.
            const auto& cs = w->controls;
            auto it = std::find(cs.begin(), cs.end(), focus);
            const std::size_t start =
                it == cs.end() ? cs.size() : static_cast<std::size_t>(it - cs.begin());
            for (std::size_t n = 1; n <= cs.size(); ++n) {
                const WindowHandle c = cs[(start + n) % cs.size()];
                const WindowData* d = Find(c);
                if (d && d->kind == SimKind::Button) {
                    Find(active_)->focus = c;
                    return;
                }
            }
            return;
        }
    }
}

// ============================================================================================
// forms::Driver: application

void SimDriver::SetEvents(forms::DriverEvents* events) {
    Record(SimOp::SetEvents);
    events_ = events;
}

std::string SimDriver::ProgramTitle() {
    Record(SimOp::ProgramTitle);
    return title_;
}

int SimDriver::ScreenDpi() {
    Record(SimOp::ScreenDpi, 0, 0, 0, 0, 0, 0, dpi_);
    return dpi_;
}

Rect SimDriver::VirtualScreen() {
    const Rect& r = virtualScreen_;
    Record(SimOp::VirtualScreen, 0, r.left, r.top, r.right, r.bottom);
    return r;
}

// ============================================================================================
// forms::Driver: top-level windows

WindowHandle SimDriver::CreateForm(const forms::WindowDesc& desc) {
    const std::size_t logIndex = Record(
        SimOp::CreateForm, 0, desc.style == forms::WindowStyle::Framed ? 1 : 0, Small(desc.owner));
    const WindowHandle owner = FindTopLevel(desc.owner) ? desc.owner : 0;
    const WindowHandle h = NewWindow(SimKind::Program);
    WindowData& w = windows_.back();
    w.owner = owner;
    w.style = desc.style;
    w.title = desc.caption;
    w.font = desc.font;
    w.rect = Rect{desc.left, desc.top, desc.left + desc.width, desc.top + desc.height};
    Resized(w);
    PlaceOnTop(h);  // hidden, but in the stacking order like any new window
    SetRet(logIndex, SimOp::CreateForm, static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::DestroyForm(WindowHandle h) {
    Record(SimOp::DestroyForm, h);
    const WindowData* w = FindTopLevel(h);
    if (!w || w->kind != SimKind::Program) {
        // Destroying a window that is already gone (its owner took it along) is harmless.
        if (!Window(h) || Window(h)->alive)
            Fault("DestroyForm of a window that is not one of the program's forms");
        return;
    }
    Destroy(h);
}

void SimDriver::ShowForm(WindowHandle h, bool show) {
    Record(SimOp::ShowForm, h, show ? 1 : 0);
    WindowData* w = FindTopLevel(h);
    if (!w || w->kind != SimKind::Program) {
        if (!Window(h) || Window(h)->alive)
            Fault("ShowForm of a window that is not one of the program's forms");
        return;
    }
    if (!show) {
        if (!w->visible) return;
        w->visible = false;
        if (capture_ == h) capture_ = 0;
        LoseForeground(h);
        return;
    }
    const bool wasVisible = w->visible;
    w->visible = true;
    Foreground(h);
    if (!wasVisible) EmitPaint(h);
}

void SimDriver::EnableForm(WindowHandle h, bool enable) {
    Record(SimOp::EnableForm, h, enable ? 1 : 0);
    WindowData* w = FindTopLevel(h);
    if (!w) {
        if (!Window(h)) Fault("EnableForm of a window that was never made");
        return;
    }
    w->enabled = enable;
}

bool SimDriver::SetWindowPos(WindowHandle h, forms::ZOrder z, int x, int y, int cx, int cy,
                             unsigned flags) {
    Record(SimOp::SetWindowPos, h, x, y, cx, cy,
           flags | (z == forms::ZOrder::Topmost ? kSimTopmost : 0));
    WindowData* w = FindTopLevel(h);
    if (!w) return false;
    Rect r = w->rect;
    if (!(flags & forms::kSwpNoMove)) r = Rect{x, y, x + r.Width(), y + r.Height()};
    if (!(flags & forms::kSwpNoSize)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    w->rect = r;
    Resized(*w);
    if (!(flags & forms::kSwpNoZOrder) && z == forms::ZOrder::Topmost) {
        w->topmost = true;
        Unlink(h);
        zorder_.insert(zorder_.begin(), h);
        BringOwnedAbove(h);
    }
    w = Find(h);
    if (!(flags & forms::kSwpNoActivate) && w->visible) Foreground(h);
    return true;
}

bool SimDriver::GetWindowRect(WindowHandle h, Rect& r) {
    const WindowData* w = Find(h);
    const bool ok = w && w->IsTopLevel();
    if (ok) r = w->rect;
    Record(SimOp::GetWindowRect, h, ok ? r.left : 0, ok ? r.top : 0, ok ? r.right : 0,
           ok ? r.bottom : 0, 0, ok ? 1 : 0);
    return ok;
}

WindowHandle SimDriver::GetForegroundWindow() {
    Record(SimOp::GetForegroundWindow, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(foreground_));
    return foreground_;
}

// The lowest window of the same band, hidden ones included; a control's last sibling control.
WindowHandle SimDriver::GetLastSibling(WindowHandle h) {
    WindowHandle answer = 0;
    if (const WindowData* w = Find(h)) {
        if (w->kind == SimKind::Desktop) {
            answer = h;
        } else if (!w->IsTopLevel()) {
            if (const WindowData* p = Find(w->parent)) {
                for (WindowHandle c : p->controls) {
                    if (Find(c)) answer = c;
                }
            }
        } else {
            for (WindowHandle x : zorder_) {
                if (Find(x)->topmost == w->topmost) answer = x;
            }
        }
    }
    Record(SimOp::GetLastSibling, h, 0, 0, 0, 0, 0, static_cast<std::int64_t>(answer));
    return answer;
}

WindowHandle SimDriver::GetDesktopWindow() {
    Record(SimOp::GetDesktopWindow, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(desktop_));
    return desktop_;
}

bool SimDriver::SetForegroundWindow(WindowHandle h) {
    const std::size_t logIndex = Record(SimOp::SetForegroundWindow, h);
    const WindowData* w = Find(h);
    // Closed, never given out, a control, or hidden: refused.
    const bool ok = w && w->IsTopLevel() && w->visible;
    if (ok) Foreground(h);
    SetRet(logIndex, SimOp::SetForegroundWindow, ok ? 1 : 0);
    return ok;
}

WindowHandle SimDriver::GetActiveWindow() {
    Record(SimOp::GetActiveWindow, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(active_));
    return active_;
}

void SimDriver::SetActiveWindow(WindowHandle h) {
    const std::size_t logIndex = Record(SimOp::SetActiveWindow, h);
    const WindowData* w = FindTopLevel(h);
    const bool ok = w && w->IsProgram() && w->visible;
    if (ok) Foreground(h);
    SetRet(logIndex, SimOp::SetActiveWindow, ok ? 1 : 0);
}

void SimDriver::SetCapture(WindowHandle h) {
    const WindowData* w = FindTopLevel(h);
    const bool ok = w && w->IsProgram();
    Record(SimOp::SetCapture, h, 0, 0, 0, 0, 0, ok ? 1 : 0);
    if (ok) capture_ = h;
}

void SimDriver::ReleaseCapture() {
    Record(SimOp::ReleaseCapture, capture_);
    capture_ = 0;
}

WindowHandle SimDriver::GetCapture() {
    Record(SimOp::GetCapture, 0, 0, 0, 0, 0, 0, static_cast<std::int64_t>(capture_));
    return capture_;
}

bool SimDriver::GetCursorPos(Point& p) {
    p = cursor_;
    Record(SimOp::GetCursorPos, 0, p.x, p.y, 0, 0, 0, 1);
    return true;
}

void SimDriver::Invalidate(WindowHandle h) {
    Record(SimOp::Invalidate, h);
    EmitPaint(h);
}

// ============================================================================================
// forms::Driver: regions

SimRegion* SimDriver::FindRegion(RegionHandle r) {
    if (r < kRegionBase || r - kRegionBase >= regions_.size()) return nullptr;
    SimRegion& g = regions_[r - kRegionBase];
    return g.alive ? &g : nullptr;
}

const SimRegion* SimDriver::Region(RegionHandle r) const {
    if (r < kRegionBase || r - kRegionBase >= regions_.size()) return nullptr;
    return &regions_[r - kRegionBase];
}

const SimRegion* SimDriver::WindowRegion(WindowHandle h) const {
    const WindowData* w = Find(h);
    return w && w->region ? Region(w->region) : nullptr;
}

int SimDriver::LiveRegions() const {
    return static_cast<int>(std::count_if(regions_.begin(), regions_.end(), [](const SimRegion& r) {
        return r.alive && r.owner == 0;
    }));
}

// A region the program may still use: alive and not yet given to a window.
SimRegion* SimDriver::UsableRegion(RegionHandle r, const char* what) {
    SimRegion* g = FindRegion(r);
    if (!g) {
        Fault(std::string(what) + " of a region that is deleted or was never made");
        return nullptr;
    }
    if (g->owner) {
        Fault(std::string(what) + " of a region that a window owns");
        return nullptr;
    }
    return g;
}

RegionHandle SimDriver::CreateRectRgn(int left, int top, int right, int bottom) {
    SimRegion g;
    AddRect(g.rects, Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                          std::max(top, bottom)});
    regions_.push_back(std::move(g));
    const RegionHandle h = kRegionBase + regions_.size() - 1;
    Record(SimOp::CreateRectRgn, 0, left, top, right, bottom, 0, static_cast<std::int64_t>(h));
    return h;
}

int SimDriver::CombineRgnOr(RegionHandle dest, RegionHandle a, RegionHandle b) {
    const std::size_t logIndex = Record(SimOp::CombineRgnOr, 0, Small(dest), Small(a), Small(b));
    SimRegion* d = UsableRegion(dest, "CombineRgnOr into");
    if (!d) return 0;
    SimRegion* ra = UsableRegion(a, "CombineRgnOr");
    if (!ra) return 0;
    SimRegion* rb = UsableRegion(b, "CombineRgnOr");
    if (!rb) return 0;
    std::vector<Rect> result = ra->rects;
    for (const Rect& r : rb->rects) AddRect(result, r);
    d->rects = std::move(result);
    const int type = d->rects.empty() ? 1 : d->rects.size() == 1 ? 2 : 3;
    SetRet(logIndex, SimOp::CombineRgnOr, type);
    return type;
}

bool SimDriver::DeleteRgn(RegionHandle r) {
    const std::size_t logIndex = Record(SimOp::DeleteRgn, 0, Small(r));
    SimRegion* g = UsableRegion(r, "DeleteRgn");
    if (!g) return false;
    g->alive = false;
    g->rects.clear();
    SetRet(logIndex, SimOp::DeleteRgn, 1);
    return true;
}

bool SimDriver::SetWindowRgn(WindowHandle h, RegionHandle r, bool redraw) {
    const std::size_t logIndex = Record(SimOp::SetWindowRgn, h, Small(r), 0, 0, 0, redraw ? 1 : 0);
    WindowData* w = FindTopLevel(h);
    if (!w) return false;
    SimRegion* g = nullptr;
    if (r != 0) {
        g = UsableRegion(r, "SetWindowRgn");
        if (!g) return false;
    }
    // The window's old region is released by the system.
    if (SimRegion* old = FindRegion(w->region)) old->alive = false;
    w->region = r;
    if (g) g->owner = h;
    RebuildMask(*w);
    SetRet(logIndex, SimOp::SetWindowRgn, 1);
    if (redraw) EmitPaint(h);
    return true;
}

// ============================================================================================
// forms::Driver: pictures

BitmapHandle SimDriver::CreateBitmap(const core::Image& image) {
    bitmaps_.push_back(Bitmap{true, image});
    const BitmapHandle h = kBitmapBase + bitmaps_.size() - 1;
    Record(SimOp::CreateBitmap, 0, image.width, image.height, 0, 0, 0,
           static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::DestroyBitmap(BitmapHandle b) {
    Record(SimOp::DestroyBitmap, 0, Small(b));
    if (b < kBitmapBase || b - kBitmapBase >= bitmaps_.size() || !bitmaps_[b - kBitmapBase].alive) {
        Fault("DestroyBitmap of a bitmap that is destroyed or was never made");
        return;
    }
    Bitmap& bm = bitmaps_[b - kBitmapBase];
    bm.alive = false;
    bm.image = core::Image{};
}

int SimDriver::LiveBitmaps() const {
    return static_cast<int>(
        std::count_if(bitmaps_.begin(), bitmaps_.end(), [](const Bitmap& b) { return b.alive; }));
}

void SimDriver::DrawBitmap(WindowHandle h, BitmapHandle b, int x, int y) {
    Record(SimOp::DrawBitmap, h, x, y, Small(b));
    WindowData* w = FindTopLevel(h);
    if (!w) return;
    ++w->draws;
    ++drawCount_;
    if (b < kBitmapBase || b - kBitmapBase >= bitmaps_.size() || !bitmaps_[b - kBitmapBase].alive) {
        Fault("DrawBitmap of a bitmap that is destroyed or was never made");
        return;
    }
    const core::Image& img = bitmaps_[b - kBitmapBase].image;
    core::Image& s = w->surface;
    // Clipped to the window and its shape; nothing is cleared first.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(s.width, x + img.width), y1 = std::min(s.height, y + img.height);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            if (!ShapeHit(*w, px, py)) continue;
            s.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(s.width) +
                     static_cast<std::size_t>(px)] = img.pixel(px - x, py - y);
        }
    }
}

const core::Image& SimDriver::Surface(WindowHandle h) const {
    static const core::Image none;
    const SimWindow* w = Window(h);
    return w ? w->surface : none;
}

std::uint32_t SimDriver::SurfacePixel(WindowHandle h, int x, int y) const {
    return Surface(h).pixel(x, y);
}

// ============================================================================================
// forms::Driver: controls

WindowHandle SimDriver::CreateLabel(WindowHandle parent, const std::string& text, int x, int y,
                                    const forms::FontDesc& font, Rect& bounds) {
    const std::size_t logIndex = Record(SimOp::CreateLabel, parent, x, y);
    if (!FindTopLevel(parent)) {
        Fault("CreateLabel on a window that is not there");
        return 0;
    }
    const int height = font.height != 0 ? std::abs(font.height) : 13;
    bounds = Rect{x, y, x + TextWidth(text, height), y + height};
    const WindowHandle h = NewWindow(SimKind::Label);
    WindowData& c = windows_.back();
    c.parent = parent;
    c.title = text;
    c.font = font;
    c.rect = bounds;
    c.visible = true;
    Find(parent)->controls.push_back(h);
    SetRet(logIndex, SimOp::CreateLabel, static_cast<std::int64_t>(h));
    return h;
}

WindowHandle SimDriver::CreateButton(WindowHandle parent, const std::string& text, int x, int y,
                                     int width, int height, const forms::FontDesc& font) {
    const std::size_t logIndex = Record(SimOp::CreateButton, parent, x, y, width, height);
    if (!FindTopLevel(parent)) {
        Fault("CreateButton on a window that is not there");
        return 0;
    }
    const WindowHandle h = NewWindow(SimKind::Button);
    WindowData& c = windows_.back();
    c.parent = parent;
    c.title = text;
    c.font = font;
    c.rect = Rect{x, y, x + width, y + height};
    c.visible = true;
    Find(parent)->controls.push_back(h);
    SetRet(logIndex, SimOp::CreateButton, static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::SetFocus(WindowHandle control) {
    Record(SimOp::SetFocus, control);
    const WindowData* c = Find(control);
    if (!c || c->IsTopLevel()) {
        Fault("SetFocus on something that is not a control");
        return;
    }
    if (WindowData* p = Find(c->parent)) p->focus = control;
}

// ============================================================================================
// forms::Driver: timers

TimerHandle SimDriver::CreateTimer(unsigned intervalMs) {
    const unsigned interval = std::max(intervalMs, kMinTimerInterval);
    const TimerHandle h = kTimerBase + timers_.size();
    timers_.push_back(Timer{h, interval, now_ + interval, true});
    Record(SimOp::CreateTimer, 0, static_cast<int>(intervalMs), 0, 0, 0, 0,
           static_cast<std::int64_t>(h));
    return h;
}

void SimDriver::KillTimer(TimerHandle t) {
    Record(SimOp::KillTimer, t);
    if (t < kTimerBase || t - kTimerBase >= timers_.size() || !timers_[t - kTimerBase].alive) {
        Fault("KillTimer of a timer that is gone or was never made");
        return;
    }
    timers_[t - kTimerBase].alive = false;
}

int SimDriver::LiveTimers() const {
    return static_cast<int>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.alive; }));
}

// ============================================================================================
// forms::Driver: files

namespace {
// One spelling per file for the locks: '/' separators, no doubled ones.
std::string LockKey(const std::string& path) {
    std::string p = posix::PosixFiles::NativePath(path);
    std::string out;
    for (char c : p) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}
}  // namespace

void SimDriver::LockFile(const std::string& path, SimLock how) {
    UnlockFile(path);
    locks_.push_back(Lock{LockKey(path), how});
}

void SimDriver::UnlockFile(const std::string& path) {
    const std::string key = LockKey(path);
    locks_.erase(
        std::remove_if(locks_.begin(), locks_.end(), [&](const Lock& l) { return l.path == key; }),
        locks_.end());
}

const SimDriver::Lock* SimDriver::LockOf(const std::string& path) const {
    const std::string key = LockKey(path);
    for (const Lock& l : locks_) {
        if (l.path == key) return &l;
    }
    return nullptr;
}

std::size_t SimDriver::FileRequest(SimOp op, const std::string& path, const std::string& section,
                                   const std::string& key) {
    fileRequests_.push_back(SimFileRequest{op, path, section, key});
    return fileRequests_.size() - 1;
}

std::string SimDriver::CurrentDirectory() {
    std::string dir = cwd_ ? *cwd_ : files_.CurrentDirectory();
    Record(SimOp::CurrentDirectory, 0, static_cast<int>(dir.size()));
    return dir;
}

bool SimDriver::FileCanOpen(const std::string& path) {
    const std::size_t n = FileRequest(SimOp::FileCanOpen, path);
    const Lock* l = LockOf(path);
    const bool ok = (!l || l->how != SimLock::NoSharing) && files_.FileCanOpen(path);
    Record(SimOp::FileCanOpen, 0, static_cast<int>(n), 0, 0, 0, 0, ok ? 1 : 0);
    return ok;
}

FileReadResult SimDriver::ReadFileExclusive(const std::string& path,
                                            std::vector<std::uint8_t>& bytes) {
    const std::size_t n = FileRequest(SimOp::ReadFileExclusive, path);
    FileReadResult r;
    if (LockOf(path)) {
        bytes.clear();
        r = FileReadResult::OpenFailed;
    } else {
        r = files_.ReadFileExclusive(path, bytes);
    }
    Record(SimOp::ReadFileExclusive, 0, static_cast<int>(n), static_cast<int>(bytes.size()), 0, 0,
           0, static_cast<std::int64_t>(r));
    return r;
}

std::int32_t SimDriver::ProfileInt(const std::string& section, const std::string& key,
                                   std::int32_t def, const std::string& path) {
    const std::size_t n = FileRequest(SimOp::ProfileInt, path, section, key);
    const Lock* l = LockOf(path);
    const std::int32_t v = l && l->how == SimLock::NoSharing
                               ? core::Profile::Parse("").GetInt(section, key, def)
                               : files_.ProfileInt(section, key, def, path);
    Record(SimOp::ProfileInt, 0, static_cast<int>(n), def, 0, 0, 0, v);
    return v;
}

std::string SimDriver::ProfileString(const std::string& section, const std::string& key,
                                     const std::string& def, std::size_t bufferSize,
                                     const std::string& path) {
    const std::size_t n = FileRequest(SimOp::ProfileString, path, section, key);
    const Lock* l = LockOf(path);
    std::string v = l && l->how == SimLock::NoSharing
                        ? core::Profile::Parse("").GetString(section, key, def, bufferSize)
                        : files_.ProfileString(section, key, def, bufferSize, path);
    Record(SimOp::ProfileString, 0, static_cast<int>(n), static_cast<int>(bufferSize), 0, 0, 0,
           static_cast<std::int64_t>(v.size()));
    return v;
}

}  // namespace zorbelin::sim
