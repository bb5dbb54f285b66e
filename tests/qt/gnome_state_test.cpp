/*
 * Feeds hand-made states of the shell to a ShellSnapshot and reads back what the program sees of
 * the desktop. Take turns a state into the DesktopSnapshot that Snapshot returns, unless its
 * serial is older than the last one taken; Knows and ShellIdOf answer from the windows of that
 * state. X windows go by their X id and others by their shell id with a marking bit, so the two
 * kinds cannot be confused. Lose forgets the shell, after which serials may start low again.
 */
#include "gnome_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorbelin::qt {
namespace {

// kFoot stands for a native window and kXterm for one with an X id. kIcons is not in the list
// State builds, so a test that focuses it has to add it.
constexpr std::uint64_t kFoot = 7, kXterm = 9, kIcons = 3;
constexpr std::uint32_t kXtermXid = 0x600003;

// The two windows are listed whatever is focused, so a focused id outside the list makes a window
// that is already gone. A window of 0 means no focus and gives no frame.
ShellState State(std::uint64_t serial, std::uint64_t window, std::uint32_t xid) {
    ShellState s;
    s.serial = serial;
    s.window = window;
    s.xid = xid;
    s.hasFrame = window != 0;
    s.frame = DesktopRect{10, 20, 310, 220};
    s.windows = {{kFoot, 0, false}, {kXterm, kXtermXid, false}};
    return s;
}

TEST(ShellSnapshot, IdsAreXIdsForXWaylandAndMarkedShellIdsForTheRest) {
    EXPECT_EQ(ShellWindowId(kXterm, kXtermXid), DesktopWindowId{kXtermXid});
    // kFoot is 7, so its id is the bit with 7 added. The bit has to be free in the shell's id, or
    // the way back to 7 would be lost.
    EXPECT_EQ(ShellWindowId(kFoot, 0), kNativeWindowBit | kFoot);
    EXPECT_EQ(ShellWindowId(0, 0), DesktopWindowId{0});
    // A shell id as large as the bit itself names no window: it would pass for the desktop, or
    // for a smaller id.
    EXPECT_EQ(ShellWindowId(kNativeWindowBit, 0), DesktopWindowId{0});
    EXPECT_EQ(ShellWindowId(kNativeWindowBit | 5, 0), DesktopWindowId{0});

    ShellSnapshot shell;
    ASSERT_TRUE(shell.Take(State(1, kXterm, kXtermXid)));
    EXPECT_TRUE(shell.Knows(kXtermXid));
    EXPECT_TRUE(shell.Knows(kNativeWindowBit | kFoot));
    EXPECT_FALSE(shell.Knows(kFoot)) << "a bare shell id is no X id of a known window";
    EXPECT_TRUE(shell.Knows(kShellDesktop));
    EXPECT_EQ(shell.ShellIdOf(kXtermXid), kXterm);
    EXPECT_EQ(shell.ShellIdOf(kNativeWindowBit | kFoot), kFoot);
    // An id that is not in the list gives 0, which is no window's id.
    EXPECT_EQ(shell.ShellIdOf(0x1234), 0u);
}

TEST(ShellSnapshot, WhatTheTickReads) {
    struct Case {
        const char* what;
        ShellState state;
        DesktopWindowId foreground;
        bool isDesktop;
        bool hasFrame;
        DesktopWindowId bottom;
    };
    ShellState none = State(2, 0, 0);
    // The state still names kFoot and has a frame, but with desktop set the snapshot must report
    // the desktop in front and withhold the frame.
    ShellState overview = State(2, kFoot, 0);
    overview.desktop = true;
    ShellState icons = State(2, kIcons, 0);
    icons.desktop = true;
    // Put at the front because the list runs from the lowest window up; the third field marks it
    // as a desktop window, which makes it the bottom.
    icons.windows.insert(icons.windows.begin(), ShellWindow{kIcons, 0, true});
    ShellState gone = State(2, 42, 0);  // focused, but not among the windows any more
    ShellState noFrame = State(2, kFoot, 0);
    noFrame.hasFrame = false;
    const std::vector<Case> cases = {
        {"a native window", State(2, kFoot, 0), kNativeWindowBit | kFoot, false, true, 0},
        {"an XWayland window", State(2, kXterm, kXtermXid), kXtermXid, false, true, 0},
        {"nothing focused", none, 0, false, false, 0},
        {"the overview over a focused window", overview, kNativeWindowBit | kFoot, true, false, 0},
        {"a desktop window, lowest of all", icons, kNativeWindowBit | kIcons, true, false,
         kNativeWindowBit | kIcons},
        {"a window already gone", gone, 0, false, false, 0},
        {"a window whose frame is not known", noFrame, kNativeWindowBit | kFoot, false, false, 0},
    };
    for (const Case& c : cases) {
        // A new snapshot for each row: the states all carry serial 2, and none should be judged
        // against the one before.
        ShellSnapshot shell;
        ASSERT_TRUE(shell.Take(c.state)) << c.what;
        const DesktopSnapshot& s = shell.Snapshot();
        EXPECT_EQ(s.desktop, kShellDesktop) << c.what;
        EXPECT_EQ(s.foreground, c.foreground) << c.what;
        EXPECT_EQ(s.foregroundIsDesktop, c.isDesktop) << c.what;
        EXPECT_EQ(s.hasFrame, c.hasFrame) << c.what;
        if (c.hasFrame) {
            EXPECT_EQ(s.frame.left, 10) << c.what;
            EXPECT_EQ(s.frame.bottom, 220) << c.what;
        }
        EXPECT_EQ(s.bottom, c.bottom) << c.what;
    }
}

TEST(ShellSnapshot, CountsForegroundChangesAndLeavesOutOlderStates) {
    ShellSnapshot shell;
    ASSERT_TRUE(shell.Take(State(5, kFoot, 0)));
    // Later checks compare with this count, so they do not depend on what the first state added to
    // it.
    const std::uint64_t first = shell.Snapshot().foregroundChanges;
    // A move of the same window: no change of the foreground.
    ShellState moved = State(6, kFoot, 0);
    moved.frame = DesktopRect{50, 60, 350, 260};
    ASSERT_TRUE(shell.Take(moved));
    EXPECT_EQ(shell.Snapshot().foregroundChanges, first);
    EXPECT_EQ(shell.Snapshot().frame.left, 50);
    // A reply that crossed a newer signal is left out.
    EXPECT_FALSE(shell.Take(State(5, kXterm, kXtermXid)));
    EXPECT_EQ(shell.Snapshot().foreground, kNativeWindowBit | kFoot);
    EXPECT_EQ(shell.Snapshot().frame.left, 50);
    // A switch counts once, so does losing the shell; a new shell counts from 0 again.
    ASSERT_TRUE(shell.Take(State(7, kXterm, kXtermXid)));
    EXPECT_EQ(shell.Snapshot().foregroundChanges, first + 1);
    shell.Lose();
    EXPECT_EQ(shell.Snapshot().foreground, 0u);
    EXPECT_FALSE(shell.Snapshot().hasFrame);
    EXPECT_FALSE(shell.Knows(kXtermXid));
    // Going from the X window to none is a change like any other, the second since first.
    EXPECT_EQ(shell.Snapshot().foregroundChanges, first + 2);
    // Serial 1 is below the 7 taken before and would be refused, had Lose not forgotten the last
    // serial. Going from none to kFoot is the third change.
    ASSERT_TRUE(shell.Take(State(1, kFoot, 0)));
    EXPECT_EQ(shell.Snapshot().foreground, kNativeWindowBit | kFoot);
    EXPECT_EQ(shell.Snapshot().foregroundChanges, first + 3);
}

}  // namespace
}  // namespace zorbelin::qt
