#pragma once
// Shared by the whole-run tests: a character folder (ZORBELIN.INI and GRP/) in a fresh temporary
// directory, a scripted run of the program on the simulated desktop, readers of its call log,
// and expected call sequences as named tables.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Zorbelin.h"
#include "Zorbelin01.h"
#include "Zorbelin02.h"
#include "sim_driver.h"
#include "zorbelin/core/bmp_writer.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/image.h"
#include "zorbelin/forms/winapi.h"

namespace wholerun {

using zorbelin::core::BmpWriteForm;
using zorbelin::core::FrameKey;
using zorbelin::core::Image;
using zorbelin::core::kNoColor;
using zorbelin::forms::MouseButton;
using zorbelin::forms::Point;
using zorbelin::forms::Rect;
using zorbelin::forms::WindowHandle;
using zorbelin::sim::SimBox;
using zorbelin::sim::SimCall;
using zorbelin::sim::SimDriver;
using zorbelin::sim::SimFileRequest;
using zorbelin::sim::SimKey;
using zorbelin::sim::SimKind;
using zorbelin::sim::SimLock;
using zorbelin::sim::SimMenu;
using zorbelin::sim::SimMove;
using zorbelin::sim::SimOp;
using zorbelin::sim::SimOpName;
using zorbelin::sim::SimScriptExhausted;
using zorbelin::sim::SimShape;
using zorbelin::sim::SimWindow;
using Lines = std::vector<std::string>;

// The colours of the fixture pictures. The key colour sits at (1, 1) of every frame 1.
inline constexpr std::uint32_t kKey = 0x00FF00FF;
inline constexpr std::uint32_t kBody = 0x00204080;

inline Image Filled(int w, int h, std::uint32_t colour) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour);
    return img;
}

inline void Fill(Image& img, Rect r, std::uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                       static_cast<std::size_t>(x)] = colour;
        }
    }
}

// The worst outline of its size: every other pixel of the key colour, (1, 1) among them, so
// that every pixel of the body is a rectangle of its own.
inline Image Checkerboard(int w, int h) {
    Image img = Filled(w, h, kBody);
    for (int y = 0; y < h; ++y) {
        for (int x = y % 2; x < w; x += 2)
            img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)] = kKey;
    }
    return img;
}

// A w x h frame of the key colour with a body of one colour: the body is the outline.
inline Image Figure(int w, int h, Rect body, std::uint32_t colour = kBody) {
    Image img = Filled(w, h, kKey);
    Fill(img, body, colour);
    return img;
}

// What ZORBELIN.INI says. PATCNT is the number of frame names unless set, or left out.
struct Settings {
    int width = 0, height = 0;
    int posiX = 0, posiY = 0;
    int anime = 0, startWait = 0, dispTime = 0;
    std::optional<int> patCount;
    bool omitPatCount = false;
    std::vector<std::string> frames;  // PAT01, PAT02, ...

    Settings& Size(int w, int h) {
        width = w;
        height = h;
        return *this;
    }
    Settings& Offsets(int x, int y) {
        posiX = x;
        posiY = y;
        return *this;
    }
    Settings& Anime(int mode, int wait = 0, int disp = 0) {
        anime = mode;
        startWait = wait;
        dispTime = disp;
        return *this;
    }
    Settings& Count(int n) {
        patCount = n;
        return *this;
    }
    Settings& NoCount() {
        omitPatCount = true;
        return *this;
    }
    Settings& Frames(std::vector<std::string> names) {
        frames = std::move(names);
        return *this;
    }
};

inline std::string IniText(const Settings& s) {
    std::string t;
    t += "[GRP_INFO]\r\nWIDTH=" + std::to_string(s.width) +
         "\r\nHEIGHT=" + std::to_string(s.height) + "\r\n";
    t += "[WND_POSI]\r\nYPOSI=" + std::to_string(s.posiY) + "\r\nXPOSI=" + std::to_string(s.posiX) +
         "\r\n";
    t += "[ANI_INFO]\r\nANIME=" + std::to_string(s.anime) +
         "\r\nSTARTWAIT=" + std::to_string(s.startWait) +
         "\r\nDISPTIME=" + std::to_string(s.dispTime) + "\r\n";
    if (!s.omitPatCount) {
        const int n = s.patCount ? *s.patCount : static_cast<int>(s.frames.size());
        t += "PATCNT=" + std::to_string(n) + "\r\n";
    }
    for (std::size_t i = 0; i < s.frames.size(); ++i)
        t += FrameKey(static_cast<int>(i) + 1) + "=" + s.frames[i] + "\r\n";
    return t;
}

// A fresh directory that goes away with the test.
class CharacterDir {
  public:
    CharacterDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "zorbelin-run-XXXXXX").string();
        if (mkdtemp(templ.data())) path_ = templ;
        std::filesystem::create_directory(std::filesystem::path(path_) / "GRP");
    }
    ~CharacterDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    CharacterDir(const CharacterDir&) = delete;
    CharacterDir& operator=(const CharacterDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& relative) const { return path_ + "/" + relative; }

    void Raw(const std::string& relative, const std::string& bytes) const {
        std::ofstream f(File(relative), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    void Ini(const Settings& s) const { Raw("ZORBELIN.INI", IniText(s)); }
    void Frame(const std::string& name, const Image& img,
               BmpWriteForm form = BmpWriteForm::Rgb24) const {
        const std::vector<std::uint8_t> bytes = zorbelin::core::EncodeBmp(img, form);
        Raw("GRP/" + name, std::string(bytes.begin(), bytes.end()));
    }

  private:
    std::string path_;
};

// Ends the application object while the simulator is alive; safe to call twice.
inline void EndRun() {
    zorbelin::forms::EndApplication();
    ZorbelinF = nullptr;
    VersionFormF = nullptr;
}

// Runs the program in the folder on the simulated desktop until it ends. The script has to end
// it (Exit, a close, a failed start): a program left running when the steps run out never
// releases its frames. Every region the program made is deleted or given to a window by then.
inline void RunIn(SimDriver& sim, const CharacterDir& dir) {
    const std::size_t regionsBefore = zorbelin::forms::winapi::RegionsHeld();
    sim.SetCurrentDirectory(dir.Path());
    zorbelin::forms::UseDriver(sim, sim);
    try {
        ZorbelinMain();
    } catch (const SimScriptExhausted& e) {
        EndRun();
        ADD_FAILURE() << e.what();
    }
    EXPECT_FALSE(sim.ScriptExhausted()) << "the script ran out with the program running";
    EXPECT_EQ(zorbelin::forms::winapi::RegionsHeld(), regionsBefore) << "regions leaked";
    for (const std::string& f : sim.Faults()) ADD_FAILURE() << "simulator fault: " << f;
}

// The program's main window and About box: the first and second windows it made.
inline WindowHandle MadeWindow(const SimDriver& sim, int nth) {
    for (const SimCall& c : sim.Log()) {
        if (c.op == SimOp::CreateForm && nth-- == 0) return static_cast<WindowHandle>(c.ret);
    }
    return 0;
}

// ---- The call log ----

// Where the log stands now: calls from here on are what a step caused.
inline std::size_t Mark(const SimDriver& s) { return s.Log().size(); }

inline std::vector<SimCall> Since(const SimDriver& s, std::size_t from) {
    const auto& log = s.Log();
    return std::vector<SimCall>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
}

inline std::vector<SimCall> Slice(const SimDriver& s, std::size_t from, std::size_t to) {
    const auto& log = s.Log();
    return std::vector<SimCall>(log.begin() + static_cast<std::ptrdiff_t>(from),
                                log.begin() + static_cast<std::ptrdiff_t>(to));
}

// Only the calls of the given kinds, in order.
inline std::vector<SimCall> Only(const std::vector<SimCall>& calls,
                                 std::initializer_list<SimOp> ops) {
    std::vector<SimCall> out;
    for (const SimCall& c : calls) {
        for (SimOp op : ops) {
            if (c.op == op) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

// The moves among the calls as "x,y x,y ...".
inline std::string MovesIn(const std::vector<SimCall>& calls, WindowHandle w) {
    std::string out;
    for (const SimCall& c : calls) {
        if (c.op != SimOp::MoveForm || c.w != w) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(c.a) + ',' + std::to_string(c.b);
    }
    return out;
}

// The calls split by tick: each entry starts with an OnTimer and runs to the next.
inline std::vector<std::vector<SimCall>> ByTick(const std::vector<SimCall>& calls) {
    std::vector<std::vector<SimCall>> out;
    for (const SimCall& c : calls) {
        if (c.op == SimOp::OnTimer) out.emplace_back();
        if (!out.empty()) out.back().push_back(c);
    }
    return out;
}

// The calls as readable lines, windows by name: "MoveForm main 500,100",
// "ForegroundWindow -> A", "BottomWindow A -> Bottom", "WindowRect A", "WindowRect A refused".
struct Named {
    WindowHandle w;
    const char* name;
};
using WindowNames = std::initializer_list<Named>;
inline std::string NameOf(WindowHandle w, WindowNames names) {
    for (const Named& n : names) {
        if (n.w == w) return n.name;
    }
    return w ? "?" + std::to_string(w) : "0";
}
inline std::string Describe(const SimCall& c, WindowNames names) {
    std::string line = SimOpName(c.op);
    const WindowHandle ret = static_cast<WindowHandle>(c.ret);
    switch (c.op) {
        case SimOp::ForegroundWindow:
            return line + " -> " + NameOf(ret, names);
        case SimOp::BottomWindow:
            return line + " " + NameOf(c.w, names) + " -> " + NameOf(ret, names);
        case SimOp::MoveForm:
            return line + " " + NameOf(c.w, names) + " " + std::to_string(c.a) + "," +
                   std::to_string(c.b);
        case SimOp::WindowRect:
        case SimOp::BringToForeground:
            return line + " " + NameOf(c.w, names) + (c.ret ? "" : " refused");
        case SimOp::OnTimer:
        case SimOp::DrawBitmap:
        case SimOp::CursorPos:
            return line;
        default:
            return c.w ? line + " " + NameOf(c.w, names) : line;
    }
}
inline Lines Describe(const std::vector<SimCall>& calls, WindowNames names) {
    Lines out;
    for (const SimCall& c : calls) out.push_back(Describe(c, names));
    return out;
}

// ---- Expected call sequences ----
//
// An expected sequence is a named table of lines as Describe writes them. A line marked
// optional may be missing from the log: it names a read-back that the class library makes but
// that is not itself the behaviour under test (the place read back after a move, say).
enum class Need { Required, Optional };
struct Expect {
    const char* call;
    Need need = Need::Required;
};
using Sequence = std::vector<Expect>;
inline constexpr Need kOptional = Need::Optional;

// The log's calls in order against the table: each required line must come next, an optional
// one may come or not, and nothing else may come at all.
inline ::testing::AssertionResult FollowsSequence(const std::vector<SimCall>& calls,
                                                  WindowNames names, const Sequence& expected) {
    const Lines actual = Describe(calls, names);
    std::size_t i = 0, j = 0;
    std::string problem;
    while (i < expected.size() && problem.empty()) {
        if (j < actual.size() && actual[j] == expected[i].call) {
            ++i;
            ++j;
        } else if (expected[i].need == Need::Optional) {
            ++i;
        } else {
            problem = "expected \"" + std::string(expected[i].call) + "\" at call " +
                      std::to_string(j) +
                      (j < actual.size() ? ", found \"" + actual[j] + "\"" : ", found the end");
        }
    }
    if (problem.empty() && j < actual.size())
        problem = "call " + std::to_string(j) + " \"" + actual[j] + "\" comes after the sequence";
    if (problem.empty()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& a : actual) all += "\n    " + a;
    return ::testing::AssertionFailure() << problem << "; the calls were:" << all;
}

// Whether every move of w among the calls is read back from the window system at once, before
// anything else: the form's recorded place is the window's real one.
inline ::testing::AssertionResult EveryMoveReadBack(const std::vector<SimCall>& calls,
                                                    WindowHandle w) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != SimOp::MoveForm || calls[i].w != w) continue;
        if (i + 1 >= calls.size() || calls[i + 1].op != SimOp::WindowRect || calls[i + 1].w != w)
            return ::testing::AssertionFailure() << "the move at call " << i << " is not read back";
    }
    return ::testing::AssertionSuccess();
}

// Index of the first call of a kind at or after `from`, or the log's size.
inline std::size_t FindCall(const SimDriver& s, SimOp op, std::size_t from = 0) {
    const auto& log = s.Log();
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].op == op) return i;
    }
    return log.size();
}

// Events the program handled after the given point that it must not have: ticks and paints.
inline std::size_t TicksOrPaintsSince(const SimDriver& s, std::size_t from) {
    return Only(Since(s, from), {SimOp::OnTimer, SimOp::OnPaint}).size();
}

// The screen point of a client point of the main window.
inline Point At(const SimDriver& s, WindowHandle w, int x, int y) {
    const Point o = s.ClientOrigin(w);
    return Point{o.x + x, o.y + y};
}

// ---- A whole run ----

// A run of the program in the character folder, scripted through `sim`.
class WholeRun : public ::testing::Test {
  protected:
    void TearDown() override { EndRun(); }
    void Run() { RunIn(sim, dir); }

    WindowHandle Main() const { return MadeWindow(sim, 0); }
    WindowHandle AboutBox() const { return MadeWindow(sim, 1); }

    // The bitmaps the program made, in order: frame n is entry n - 1 on a clean load.
    std::vector<std::uintptr_t> Bitmaps() const {
        std::vector<std::uintptr_t> out;
        for (const SimCall& c : sim.CallsOf(SimOp::CreateBitmap))
            out.push_back(static_cast<std::uintptr_t>(c.ret));
        return out;
    }
    // The frame number of a drawn bitmap (its place among the bitmaps made, from 1), or 0.
    int FrameOf(int bitmap) const {
        const std::vector<std::uintptr_t> made = Bitmaps();
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (static_cast<int>(made[i] & 0x7FFFFFFF) == bitmap) return static_cast<int>(i + 1);
        }
        return 0;
    }

    // ---- How a run ended ----

    // Was the main window ever shown?
    bool MainShown() const {
        for (const SimCall& c : sim.CallsOf(SimOp::ShowForm)) {
            if (c.w == Main() && c.a == 1) return true;
        }
        return false;
    }
    // Every bitmap made was released exactly once, and nothing else was.
    void ExpectEachBitmapReleasedOnce() const {
        std::vector<int> made, released;
        for (std::uintptr_t b : Bitmaps()) made.push_back(static_cast<int>(b & 0x7FFFFFFF));
        for (const SimCall& c : sim.CallsOf(SimOp::DestroyBitmap)) released.push_back(c.a);
        std::sort(made.begin(), made.end());
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released, made);
        EXPECT_EQ(sim.LiveBitmaps(), 0);
    }
    // After the program asked its loop to quit, no tick and no paint was handled.
    void ExpectNothingAfterTheEnd() const {
        const std::size_t quit = FindCall(sim, SimOp::QuitMessageLoop);
        ASSERT_LT(quit, sim.Log().size()) << "the program never ended itself";
        EXPECT_EQ(TicksOrPaintsSince(sim, quit), 0u);
        EXPECT_EQ(sim.LiveTimers(), 0);
    }
    // A step that must never run: the program has ended before it.
    void AfterTheEnd() {
        sim.Then([](SimDriver& s) {
            s.Advance(350);
            ADD_FAILURE() << "the program went on after its end";
        });
    }

    // The profile keys read, in order, as "SECTION/KEY".
    Lines KeysRead() const {
        Lines out;
        for (const SimFileRequest& r : sim.FileRequests()) {
            if (r.op == SimOp::ProfileInt || r.op == SimOp::ProfileString)
                out.push_back(r.section + "/" + r.key);
        }
        return out;
    }

    SimDriver sim;
    CharacterDir dir;
};

}  // namespace wholerun
