/*
 * Runs the whole program on the sample folder against a simulated desktop and prints what it
 * observes. The steps are queued first and run in order once ZorbelinMain starts, so they can use
 * ZorbelinF, which the test itself never creates. Apart from one check that a menu is open, the
 * results are printed for reading, not asserted.
 */
#include <gtest/gtest.h>
#include "sim_driver.h"
#include "Zorbelin.h"
#include "Zorbelin01.h"
using namespace zorbelin;
TEST(Smoke, Sample) {
    sim::SimDriver s;
    s.SetCurrentDirectory(std::string(ZORBELIN_SOURCE_DIR) + "/sample");
    forms::UseDriver(s);
    auto np = s.AddWindow("Notepad", {100, 200, 700, 600});
    s.Then([&](sim::SimDriver& d) {
        auto self = ZorbelinF->SelfWnd;
        forms::Rect r; d.GetWindowRect(self, r);
        printf("main at %d,%d %dx%d fg=%lu self=%lu\n", r.left, r.top, r.Width(), r.Height(), (unsigned long)d.Foreground(), (unsigned long)self);
        d.Advance(350);
        d.Activate(np);
        d.Advance(35);
        // Read again after the other window is activated, so the two printed places can be
        // compared.
        d.GetWindowRect(self, r);
        printf("main at %d,%d\n", r.left, r.top);
        printf("%s\n", d.MovesText().c_str());
        d.Advance(3500);
        printf("draws %d\n", d.DrawCount());
        auto p = d.ShapePoint(self);
        d.Click(forms::MouseButton::Right, *p);
    });
    // A failed ASSERT_TRUE returns from this lambda alone, before m is dereferenced.
    s.Then([&](sim::SimDriver& d) { auto m = d.OpenMenu(); ASSERT_TRUE(m); for (auto& e : m->entries) printf("[%s]\n", e.c_str()); d.ChooseMenu(0); });
    s.Then([&](sim::SimDriver& d) { d.Advance(100); forms::Rect r; d.GetWindowRect(ZorbelinF->SelfWnd, r); printf("main at %d,%d\n", r.left, r.top); d.Key(sim::SimKey::Enter); });
    s.Then([&](sim::SimDriver& d) { auto p = d.ShapePoint(ZorbelinF->SelfWnd); d.Click(forms::MouseButton::Right, *p); });
    s.Then([&](sim::SimDriver& d) { d.ChooseMenu(2); });
    // The steps capture np by reference, which holds because this call returns before the test's
    // locals go.
    ZorbelinMain();
    for (auto& f : s.Faults()) printf("FAULT %s\n", f.c_str());
    printf("exhausted=%d quit=%d bitmaps=%d timers=%d regions=%d\n", s.ScriptExhausted(), s.QuitRequested(), s.LiveBitmaps(), s.LiveTimers(), s.LiveRegions());
}
