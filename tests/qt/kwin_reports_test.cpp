/*
 * Plays the reports of KWin into a KWinReports by hand and checks the snapshot that Live returns
 * after them. Windows gives the list of windows, Active the focused one or none, and Frame a new
 * place for one; they return true when something the tick reads has changed. An X11 client goes by
 * its X id, while a native window gets a number of its own with a marking bit, which InternalIdOf
 * leads back to KWin's id. State builds up from report to report, so the order of the calls is
 * part of each test.
 */
#include "kwin_reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zorbelin::qt {
namespace {

// Takes a place and a size but stores edges: 10, 20, 300, 200 becomes the frame 10, 20, 310, 220.
KWinWindow Native(const std::string& id, int x, int y, int w, int h, bool desktop = false) {
    KWinWindow window;
    window.internalId = id;
    window.desktop = desktop;
    window.hasFrame = true;
    window.frame = DesktopRect{x, y, x + w, y + h};
    return window;
}

KWinWindow X11(std::uint32_t xid, const std::string& id, int x, int y, int w, int h) {
    KWinWindow window = Native(id, x, y, w, h);
    // An X11 client has an internal id as well; the X id, when set, is the one that counts.
    window.x11 = xid;
    return window;
}

bool Is(const DesktopRect& r, int left, int top, int right, int bottom) {
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

// One report after another, each with whether it changed an answer and what the snapshot holds
// afterwards.
TEST(KWinReports, TheForegroundAndItsFrameThroughSwitchesMovesAndNone) {
    KWinReports r;
    const KWinWindow a = Native("{a}", 10, 20, 300, 200);
    const KWinWindow x = X11(0x400001, "{x}", 500, 40, 200, 100);
    // The marking bit with nothing added is the desktop's own id, and it is there before any
    // report.
    EXPECT_EQ(r.Live().desktop, kNativeWindowBit);
    EXPECT_EQ(r.Live().foreground, 0u);
    EXPECT_FALSE(r.Windows({a, x})) << "no desktop window: nothing the tick reads";
    ASSERT_TRUE(r.Active(&a));
    // The number of a native window is given out at run time, so it is read here, before the table
    // that compares with it is built.
    const DesktopWindowId idA = r.Live().foreground;
    EXPECT_EQ(idA & kNativeWindowBit, kNativeWindowBit);
    EXPECT_NE(idA, kNativeWindowBit) << "a native window is not the desktop";

    // The steps share one KWinReports and run in order, each starting from what the last one left.
    // So changes is a running total: 1 from the report above, 2 at the X11 client, 3 back at the
    // native window, 4 at none.
    struct Step {
        const char* what;
        std::function<bool()> report;
        bool changed;
        DesktopWindowId foreground;
        DesktopRect frame;  // when there is a foreground
        std::uint64_t changes;
    };
    const KWinWindow aMoved = Native("{a}", 40, 60, 300, 200);
    const KWinWindow xMoved = X11(0x400001, "{x}", 0, 0, 20, 20);
    // The reports are wrapped in lambdas so that they run in the loop below and not while the
    // table is built.
    const std::vector<Step> steps = {
        {"the same window told again",
         [&] { return r.Active(&a); },
         false,
         idA,
         {10, 20, 310, 220},
         1},
        {"the active window moved",
         [&] { return r.Frame(aMoved); },
         true,
         idA,
         {40, 60, 340, 260},
         1},
        {"the same frame again",
         [&] { return r.Frame(aMoved); },
         false,
         idA,
         {40, 60, 340, 260},
         1},
        {"a frame of a window no longer active",
         [&] { return r.Frame(xMoved); },
         false,
         idA,
         {40, 60, 340, 260},
         1},
        {"an X11 client active: its X id",
         [&] { return r.Active(&x); },
         true,
         0x400001,
         {500, 40, 700, 140},
         2},
        {"back to the native window: the same id",
         [&] { return r.Active(&aMoved); },
         true,
         idA,
         {40, 60, 340, 260},
         3},
        {"none active", [&] { return r.Active(nullptr); }, true, 0, {}, 4},
        {"none again", [&] { return r.Active(nullptr); }, false, 0, {}, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Runs the report, so it must come before the snapshot is read.
        EXPECT_EQ(step.report(), step.changed);
        const DesktopSnapshot& s = r.Live();
        EXPECT_EQ(s.foreground, step.foreground);
        EXPECT_EQ(s.hasFrame, step.foreground != 0);
        if (step.foreground != 0) {
            EXPECT_TRUE(
                Is(s.frame, step.frame.left, step.frame.top, step.frame.right, step.frame.bottom));
        }
        EXPECT_EQ(s.foregroundChanges, step.changes);
        EXPECT_FALSE(s.foregroundIsDesktop);
    }
}

TEST(KWinReports, TheDesktopWindowIsTheBottomAndHides) {
    KWinReports r;
    const KWinWindow desk = Native("{desk}", 0, 0, 1280, 800, true);
    const KWinWindow a = Native("{a}", 10, 20, 300, 200);
    // The desktop window comes last in this list, so it is found by its mark and not by its place.
    EXPECT_TRUE(r.Windows({a, desk}));
    const DesktopWindowId bottom = r.Live().bottom;
    EXPECT_NE(bottom, 0u);
    ASSERT_TRUE(r.Active(&desk));
    EXPECT_EQ(r.Live().foreground, bottom);
    EXPECT_TRUE(r.Live().foregroundIsDesktop);
    ASSERT_TRUE(r.Active(&a));
    EXPECT_FALSE(r.Live().foregroundIsDesktop);
    EXPECT_EQ(r.Live().bottom, bottom);
    // The desktop program ends: no window lies behind the others.
    EXPECT_TRUE(r.Windows({a}));
    EXPECT_EQ(r.Live().bottom, 0u);
    EXPECT_FALSE(r.Knows(bottom));
}

TEST(KWinReports, WindowsComeAndGo) {
    KWinReports r;
    const KWinWindow a = Native("{a}", 10, 20, 300, 200);
    const KWinWindow b = Native("{b}", 400, 20, 300, 200);
    const KWinWindow x = X11(0x600003, "{x}", 50, 300, 100, 100);
    // The list alone tells no ids of native windows; the test makes a and b active in turn to
    // learn theirs.
    r.Windows({a, b, x});
    r.Active(&a);
    const DesktopWindowId idA = r.Live().foreground;
    r.Active(&b);
    const DesktopWindowId idB = r.Live().foreground;
    EXPECT_NE(idA, idB);
    EXPECT_TRUE(r.Knows(idA));
    EXPECT_TRUE(r.Knows(0x600003));
    EXPECT_FALSE(r.Knows(0x600004));
    // InternalIdOf gives null for an id it cannot lead back, so the pointer is checked before it
    // is read.
    ASSERT_NE(r.InternalIdOf(idA), nullptr);
    EXPECT_EQ(*r.InternalIdOf(idA), "{a}");
    EXPECT_EQ(r.InternalIdOf(0x600003), nullptr) << "an X11 client is activated by its X id";
    DesktopRect frame;
    ASSERT_TRUE(r.FrameOf(0x600003, frame)) << "a window not active: its frame as listed";
    EXPECT_TRUE(Is(frame, 50, 300, 150, 400));

    // The active window closes: none is active until KWin names one.
    const std::uint64_t changes = r.Live().foregroundChanges;
    // The new list lacks the active b, which both clears the foreground and counts as one change,
    // with no call of Active.
    EXPECT_TRUE(r.Windows({a, x}));
    EXPECT_EQ(r.Live().foreground, 0u);
    EXPECT_EQ(r.Live().foregroundChanges, changes + 1);
    EXPECT_FALSE(r.Knows(idB));
    EXPECT_EQ(r.InternalIdOf(idB), nullptr);
    // A window that comes later is a new one, also under the id KWin gave the closed one.
    r.Active(&b);
    // Whoever still keeps the id of the closed window must not reach the new one through it, so
    // numbers are not used twice.
    EXPECT_NE(r.Live().foreground, idB);
    EXPECT_NE(r.Live().foreground, idA);

    // Named active before it is listed: kept, under one id, until a list it was in drops it.
    KWinReports late;
    late.Windows({a});
    const KWinWindow c = Native("{c}", 1, 2, 3, 4);
    late.Active(&c);
    const DesktopWindowId idC = late.Live().foreground;
    // This list has never held c, so its absence does not mean that c was closed.
    EXPECT_FALSE(late.Windows({a}));
    EXPECT_EQ(late.Live().foreground, idC);
    EXPECT_TRUE(late.Knows(idC));
    // Nothing the tick reads changes, but c is now a listed window, so the next list without it
    // ends it and clears the foreground.
    EXPECT_FALSE(late.Windows({a, c}));
    EXPECT_EQ(late.Live().foreground, idC);
    EXPECT_TRUE(late.Windows({a}));
    EXPECT_EQ(late.Live().foreground, 0u);
}

}  // namespace
}  // namespace zorbelin::qt
