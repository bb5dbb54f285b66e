// i3-ipc as sway speaks it: messages cut from a stream however the reads split it, and what the
// desktop source reads from trees recorded from a headless sway 1.7 (tests/qt/sway/*.json).

#include "sway_ipc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zorbelin::qt::sway {
namespace {

// A file that is missing or empty fails the test by name but does not stop it: the caller goes on
// with an empty string, and its own checks on the parsed tree then fail too.
std::string Recorded(const std::string& name) {
    std::ifstream in(std::string(ZORBELIN_SOURCE_DIR) + "/tests/qt/sway/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// Sway's container ids and X window ids share one id type, and the extra bit keeps them apart:
// Native(5) is container 5, while a plain 0x400000 is an X window.
DesktopWindowId Native(std::uintptr_t con) { return kNativeWindowBit | con; }

// Feeds the stream in pieces of the given sizes, which together must not exceed its length. The
// caller owns the decoder, so that it can look at what is left buffered afterwards.
std::vector<Message> Cut(const std::string& stream, const std::vector<std::size_t>& reads,
                         Decoder& d) {
    std::vector<Message> out;
    std::size_t at = 0;
    // The decoder is drained after each piece, until Next says no, because one read can complete
    // several messages at once or none at all.
    for (std::size_t n : reads) {
        d.Feed(stream.data() + at, n);
        at += n;
        Message m;
        while (d.Next(m)) out.push_back(m);
    }
    return out;
}

TEST(SwayIpc, EncodesTheHeaderInTheMachinesOrder) {
    const std::string m = Encode(kGetTree, "ab");
    // Six bytes of magic, four of length, four of type, then the payload: 16 bytes for "ab".
    ASSERT_EQ(m.size(), 6u + 8u + 2u);
    EXPECT_EQ(m.substr(0, 6), "i3-ipc");
    std::uint32_t length = 0, type = 0;
    // Copied out rather than read through a pointer, since offsets 6 and 10 need not be aligned
    // for a 32-bit value. The copy also reads the machine's own byte order, which is what the
    // header uses.
    std::memcpy(&length, m.data() + 6, 4);
    std::memcpy(&type, m.data() + 10, 4);
    EXPECT_EQ(length, 2u);
    // Compared with the bare number and not with kGetTree, so that a changed constant would fail
    // here instead of agreeing with itself.
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(m.substr(14), "ab");
}

TEST(SwayIpc, MessagesComeWholeHoweverTheReadsSplitThem) {
    const std::string stream = Encode(kWindowEvent, R"({"change":"focus"})") +
                               Encode(kRunCommand, R"([{"success":true}])") + Encode(kGetTree, "") +
                               Encode(kWorkspaceEvent, R"({"change":"init"})");
    const std::size_t total = stream.size();
    // The header ends at byte 14, with the length in bytes 6 to 9, so cuts at 3, 8 and 14 fall in
    // the magic, in the length and just before the payload. The first payload is 18 bytes long, so
    // a cut at 20 leaves 6 of them in the first read.
    const struct {
        const char* what;
        std::vector<std::size_t> reads;
    } cases[] = {
        {"all at once", {total}},
        {"a byte at a time", std::vector<std::size_t>(total, 1)},
        {"cut inside the magic", {3, total - 3}},
        {"cut inside the length", {8, total - 8}},
        {"cut right after the header", {14, total - 14}},
        {"cut inside a payload, then the rest with the next messages", {20, total - 20}},
    };
    for (const auto& c : cases) {
        Decoder d;
        const std::vector<Message> got = Cut(stream, c.reads, d);
        ASSERT_EQ(got.size(), 4u) << c.what;
        EXPECT_EQ(got[0].type, kWindowEvent) << c.what;
        EXPECT_EQ(got[0].payload, R"({"change":"focus"})") << c.what;
        EXPECT_EQ(got[1].type, kRunCommand) << c.what;
        EXPECT_EQ(got[2].type, kGetTree) << c.what;
        EXPECT_EQ(got[2].payload, "") << c.what;
        EXPECT_EQ(got[3].payload, R"({"change":"init"})") << c.what;
        // Nothing may stay behind: the last message ends exactly where the stream does.
        EXPECT_EQ(d.Buffered(), 0u) << c.what;
        EXPECT_FALSE(d.Broken()) << c.what;
    }
}

TEST(SwayIpc, AStreamThatIsNoIpcStaysBroken) {
    std::string longer = Encode(kGetTree, "");
    // One byte past the limit, written over the length field. No payload follows, so the decoder
    // has to refuse on the header alone instead of waiting for bytes that may never come.
    const std::uint32_t huge = kMaxPayload + 1;
    std::memcpy(&longer[6], &huge, 4);
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"a wrong magic", "i3-ipx" + Encode(kGetTree, "").substr(6)},
        {"a length past the limit", longer},
    };
    for (const auto& c : cases) {
        Decoder d;
        d.Feed(c.stream.data(), c.stream.size());
        Message m;
        EXPECT_FALSE(d.Next(m)) << c.what;
        EXPECT_TRUE(d.Broken()) << c.what;
        // A good message after it is not trusted either.
        const std::string good = Encode(kGetTree, "{}");
        // Fed to the same decoder: once the framing is lost there is no telling where a message
        // starts, so it stays broken.
        d.Feed(good.data(), good.size());
        EXPECT_FALSE(d.Next(m)) << c.what;
    }
}

TEST(SwayIpc, TheFocusedWindowAndItsFrameTitleBarIncluded) {
    // The X id of the XWayland window and the con ids, as sway gave them in these recordings.
    constexpr DesktopWindowId kXterm = 0x400000;
    // Frames are given as edges, not as a position and a size: {100, 150, 700, 550} is 600 wide
    // and 400 high.
    const struct {
        const char* file;
        DesktopWindowId focused;
        DesktopRect frame;
        std::vector<DesktopWindowId> views;
    } cases[] = {
        {"tiled_titled.json", Native(5), {0, 0, 1280, 800}, {Native(5)}},
        {"tiled_two_borderless_focused.json",
         Native(6),
         {640, 0, 1280, 800},
         {Native(5), Native(6)}},
        {"floating_native_titled_focused.json",
         Native(5),
         {100, 150, 700, 550},
         {Native(5), kXterm}},
        {"floating_xwayland_borderless_focused.json",
         kXterm,
         {702, 325, 1098, 598},
         {Native(5), kXterm}},
        {"fullscreen.json", Native(5), {0, 0, 1280, 800}, {Native(5), kXterm}},
        // The tab bar above the focused tab is its title bar.
        {"tabbed.json", Native(5), {0, 0, 1280, 800}, {Native(5), kXterm}},
    };
    for (const auto& c : cases) {
        const TreeFacts facts = ReadTree(Recorded(c.file));
        // Fatal, because the facts of a tree that was not read would only add misleading failures
        // below.
        ASSERT_TRUE(facts.valid) << c.file;
        EXPECT_EQ(facts.focused, c.focused) << c.file;
        ASSERT_TRUE(facts.hasFrame) << c.file;
        EXPECT_EQ(facts.frame.left, c.frame.left) << c.file;
        EXPECT_EQ(facts.frame.top, c.frame.top) << c.file;
        EXPECT_EQ(facts.frame.right, c.frame.right) << c.file;
        EXPECT_EQ(facts.frame.bottom, c.frame.bottom) << c.file;
        // The binary search needs ReadTree to return the ids in ascending order; an unsorted list
        // could fail here even with the window in it.
        for (DesktopWindowId v : c.views)
            EXPECT_TRUE(std::binary_search(facts.windows.begin(), facts.windows.end(), v))
                << c.file << " knows " << std::hex << v;
        // Outputs, workspaces and the root are no windows.
        for (DesktopWindowId other : {Native(1), Native(3), Native(4), Native(2147483647)})
            EXPECT_FALSE(std::binary_search(facts.windows.begin(), facts.windows.end(), other))
                << c.file << " " << std::hex << other;
    }
}

TEST(SwayIpc, AnEmptyWorkspaceFocusedIsNoForegroundButTheWindowsAreStillKnown) {
    const TreeFacts facts = ReadTree(Recorded("empty_workspace.json"));
    ASSERT_TRUE(facts.valid);
    // Zero stands for no focused window, and hasFrame is then false, so the frame must not be
    // read.
    EXPECT_EQ(facts.focused, 0u);
    EXPECT_FALSE(facts.hasFrame);
    EXPECT_TRUE(std::binary_search(facts.windows.begin(), facts.windows.end(), Native(5)));
}

TEST(SwayIpc, FrameOfAnyWindowInTheTree) {
    const std::string tree = Recorded("floating_native_titled_focused.json");
    DesktopRect r;
    // The X window is looked up by its X id and the native one by its marked container id, both in
    // the same tree, whether or not they have the focus.
    ASSERT_TRUE(FrameIn(tree, 0x400000, r));
    EXPECT_EQ(r.left, 702);
    EXPECT_EQ(r.top, 325);
    ASSERT_TRUE(FrameIn(tree, Native(5), r));
    EXPECT_EQ(r.top, 150);
    // A workspace is no window; an id the tree lacks has no frame.
    EXPECT_FALSE(FrameIn(tree, Native(4), r));
    EXPECT_FALSE(FrameIn(tree, Native(99), r));
    EXPECT_FALSE(FrameIn(tree, 0, r));
}

TEST(SwayIpc, TextThatIsNoTreeGivesNothing) {
    for (const char* text : {"", "[", "[]", "null", R"({"nodes": 3})", R"({"focused": "yes"})"}) {
        const TreeFacts facts = ReadTree(text);
        EXPECT_EQ(facts.focused, 0u) << text;
        EXPECT_FALSE(facts.hasFrame) << text;
        EXPECT_TRUE(facts.windows.empty()) << text;
    }
    // Fields of the wrong types are passed over, not thrown at.
    const TreeFacts odd = ReadTree(
        R"({"type":"root","nodes":[{"type":"con","id":"7","focused":true,"rect":[1,2]},
            {"type":"con","id":8,"focused":true,"rect":{"x":1,"y":2,"width":3,"height":4},
             "deco_rect":null}]})");
    // The first focused node decides. Its id is a string and its rectangle a list, so the result
    // is no window, and the well-formed node 8 after it is not taken instead.
    EXPECT_EQ(odd.focused, 0u) << "the first focused node has no usable id";
}

TEST(SwayIpc, WhatEventsMean) {
    constexpr EventMeaning kNothing = EventMeaning::kNothing;
    constexpr EventMeaning kChange = EventMeaning::kChange;
    constexpr EventMeaning kFocus = EventMeaning::kFocus;
    // Only changes that can alter the focus or a window's place or presence matter. A window event
    // that cannot be parsed counts as a change, while an ordinary command reply means nothing.
    const struct {
        std::uint32_t type;
        const char* payload;
        EventMeaning meaning;
    } cases[] = {
        {kWindowEvent, R"({"change":"focus","container":{}})", kFocus},
        {kWindowEvent, R"({"change":"new"})", kChange},
        {kWindowEvent, R"({"change":"close"})", kChange},
        {kWindowEvent, R"({"change":"floating"})", kChange},
        {kWindowEvent, R"({"change":"fullscreen_mode"})", kChange},
        {kWindowEvent, R"({"change":"move"})", kChange},
        {kWindowEvent, R"({"change":"title"})", kNothing},
        {kWindowEvent, R"({"change":"mark"})", kNothing},
        {kWindowEvent, R"({"change":"urgent"})", kNothing},
        {kWorkspaceEvent, R"({"change":"focus"})", kFocus},
        {kWorkspaceEvent, R"({"change":"empty"})", kChange},
        {kWorkspaceEvent, R"({"change":"init"})", kChange},
        {kWorkspaceEvent, R"({"change":"rename"})", kNothing},
        {kWindowEvent, "not json", kChange},
        {kRunCommand, R"([{"success":true}])", kNothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeaningOf(c.type, c.payload), c.meaning) << std::hex << c.type << c.payload;
}

TEST(SwayIpc, FocusCommandsAndAnswers) {
    // The marker bit is taken off again before the id goes into the command. An X id is written in
    // decimal, so 0x400001 becomes 4194305.
    EXPECT_EQ(FocusCommand(Native(12)), "[con_id=12] focus");
    EXPECT_EQ(FocusCommand(0x400001), "[id=4194305] focus");
    EXPECT_TRUE(Succeeded(R"({"success":true})"));
    EXPECT_TRUE(Succeeded(R"([{"success":true},{"success":true}])"));
    // One failed command in the list fails the whole answer, and so does a list with no answers in
    // it.
    EXPECT_FALSE(Succeeded(R"([{"success":true},{"success":false,"error":"x"}])"));
    EXPECT_FALSE(Succeeded("[]"));
    EXPECT_FALSE(Succeeded(""));
}

}  // namespace
}  // namespace zorbelin::qt::sway
