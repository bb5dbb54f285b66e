// The translation layer: regions behind handles and who owns them, the placement call, and the
// profile calls' buffers, carried out on the simulated desktop.

#include "zorbelin/forms/winapi.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim_driver.h"
#include "zorbelin/forms/forms.h"

namespace {

namespace forms = zorbelin::forms;
using namespace zorbelin::forms::winapi;
using forms::Rect;
using forms::ShapeRects;
using zorbelin::sim::SimDriver;
using zorbelin::sim::SimOp;

// A borderless 100 x 80 form at (10, 20).
class TTestForm : public forms::TForm {
  public:
    // The design values are set in the constructor, so the form already has its place and size
    // when the window is made; later tests compare against 100 x 80.
    explicit TTestForm(forms::TComponent* owner) : TForm(owner) {
        BorderStyle = forms::bsNone;
        DesignLeft = 10;
        DesignTop = 20;
        DesignWidth = 100;
        DesignHeight = 80;
    }
};

// Gives each test a fresh simulated desktop with one form on it, and a baseline count of regions
// to compare with at the end.
class WinApiTest : public ::testing::Test {
  protected:
    // The simulator serves as both driver and file system and must be installed before the form is
    // created. The baseline is taken last, so regions left by creating the form are not charged to
    // the test.
    void SetUp() override {
        forms::UseDriver(sim, sim);
        forms::Application->CreateForm(form);
        held = RegionsHeld();
    }
    // Runs before the fixture's members are destroyed, so the simulator still exists while the
    // application shuts down and frees the form.
    void TearDown() override { forms::EndApplication(); }

    SimDriver sim;
    TTestForm* form = nullptr;  // the application frees it
    std::size_t held = 0;       // regions held before the test's own
};

TEST_F(WinApiTest, CombineRgnUnitesIntoAnyOfItsThreeAndSaysWhatCameOut) {
    const HRGN a = CreateRectRgn(0, 0, 2, 1);
    const HRGN b = CreateRectRgn(2, 0, 4, 1);
    const HRGN c = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(RegionsHeld(), held + 3);
    EXPECT_EQ(CombineRgn(c, a, a, RGN_OR), SIMPLEREGION);
    // Destination and both sources are the same handle here, so the union must not clear its
    // target before reading it.
    EXPECT_EQ(CombineRgn(c, c, c, RGN_OR), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);  // touching: one rectangle
    EXPECT_EQ(RegionOf(a)->Rects(), (ShapeRects{{0, 0, 4, 1}}));
    const HRGN far = CreateRectRgn(10, 5, 12, 6);
    // The destination is also the second source. The result is ordered by position, not by
    // argument, so the rectangle in row 0 comes before the one in row 5.
    EXPECT_EQ(CombineRgn(b, far, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(RegionOf(b)->Rects(), (ShapeRects{{2, 0, 4, 1}, {10, 5, 12, 6}}));
    EXPECT_EQ(RegionOf(far)->Rects(), (ShapeRects{{10, 5, 12, 6}}));  // a source stays as it was
    const HRGN empty = CreateRectRgn(5, 5, 5, 5);
    // The destination's old content is replaced, not added to: c held a rectangle until now and
    // comes out empty.
    EXPECT_EQ(CombineRgn(c, empty, empty, RGN_OR), NULLREGION);
    EXPECT_TRUE(RegionOf(c)->Empty());

    // Unknown handles and other modes are errors that change nothing.
    EXPECT_EQ(CombineRgn(c, a, 0x7777, RGN_OR), RGN_ERROR);
    // The sources in these failing calls are not both empty, so a call that wrote before checking
    // would leave pixels in c or return something other than RGN_ERROR.
    EXPECT_EQ(CombineRgn(0x7777, a, b, RGN_OR), RGN_ERROR);
    EXPECT_EQ(CombineRgn(c, a, b, RGN_OR + 1), RGN_ERROR);
    EXPECT_TRUE(RegionOf(c)->Empty());

    // An empty region still occupies a handle and has to be deleted like the others for the count
    // to return to the baseline.
    for (HRGN r : {a, b, c, far, empty}) EXPECT_TRUE(DeleteObject(r));
    EXPECT_EQ(RegionsHeld(), held);
}

TEST_F(WinApiTest, ARegionIsDeletedOnceAndNeverAfter) {
    const HRGN r = CreateRectRgn(0, 0, 10, 10);
    EXPECT_TRUE(DeleteObject(r));
    EXPECT_FALSE(DeleteObject(r));
    EXPECT_EQ(RegionOf(r), nullptr);
    EXPECT_EQ(CombineRgn(r, r, r, RGN_OR), RGN_ERROR);
    EXPECT_EQ(SetWindowRgn(form->Handle(), r, true), 0);
    // The second delete must not lower the count again.
    EXPECT_EQ(RegionsHeld(), held);
}

TEST_F(WinApiTest, ARegionGivenToAWindowIsTheWindowsAndARefusedOneStaysTheProgramsOwn) {
    const HRGN shape = CreateRectRgn(0, 1, 5, 3);
    const HRGN more = CreateRectRgn(7, 1, 9, 3);
    // Columns 5 and 6 separate the two rectangles, so they cannot join and the shape is complex.
    ASSERT_EQ(CombineRgn(shape, shape, more, RGN_OR), COMPLEXREGION);
    ASSERT_TRUE(DeleteObject(more));

    // A return of 1 passes ownership to the window; a return of 0 leaves it with the caller, who
    // must then delete the region.
    ASSERT_EQ(SetWindowRgn(form->Handle(), shape, true), 1);
    // The window has it; the program holds it no longer and cannot delete or change it.
    EXPECT_EQ(RegionsHeld(), held);
    EXPECT_FALSE(DeleteObject(shape));
    EXPECT_EQ(CombineRgn(shape, shape, shape, RGN_OR), RGN_ERROR);
    ASSERT_NE(sim.WindowShape(form->Handle()), nullptr);
    EXPECT_EQ(sim.WindowShape(form->Handle())->rects, (ShapeRects{{0, 1, 5, 3}, {7, 1, 9, 3}}));
    ASSERT_NE(form->Shape(), nullptr);
    // The form's own record and the desktop's must agree, both after a success and after a
    // refusal.
    EXPECT_EQ(form->Shape()->Rects(), sim.WindowShape(form->Handle())->rects);

    // Refused: the program still holds the region and must delete it; the window keeps its shape.
    sim.RefuseShapes(true);
    const HRGN refused = CreateRectRgn(0, 0, 50, 50);
    EXPECT_EQ(SetWindowRgn(form->Handle(), refused, true), 0);
    EXPECT_EQ(RegionsHeld(), held + 1);
    EXPECT_EQ(form->Shape()->Rects(), (ShapeRects{{0, 1, 5, 3}, {7, 1, 9, 3}}));
    EXPECT_EQ(sim.WindowShape(form->Handle())->rects, (ShapeRects{{0, 1, 5, 3}, {7, 1, 9, 3}}));
    EXPECT_TRUE(DeleteObject(refused));

    // No such window: nothing given, the region still the program's.
    sim.RefuseShapes(false);
    // Refusal is switched off first, so the unknown window handle is the only reason for this call
    // to fail.
    const HRGN orphan = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(SetWindowRgn(0x5555, orphan, true), 0);
    EXPECT_TRUE(DeleteObject(orphan));
    EXPECT_EQ(RegionsHeld(), held);
    EXPECT_TRUE(sim.Faults().empty());
}

TEST_F(WinApiTest, SetWindowPosMovesAndMakesTopmostAsItsFlagsSayAndReadsThePlaceBack) {
    struct Case {
        const char* name;
        InsertAfter after;
        UINT flags;
        bool topmost, moved;
    };
    // SWP_NOZORDER suppresses the topmost change and SWP_NOMOVE the move, independently of each
    // other; InsertAfter::Top moves without making topmost.
    const Case cases[] = {
        {"topmost and moved", HWND_TOPMOST, SWP_NOACTIVATE, true, true},
        {"no z-order: moved only", HWND_TOPMOST, SWP_NOZORDER | SWP_NOACTIVATE, false, true},
        {"no move: topmost only", HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE, true, false},
        {"neither", HWND_TOPMOST, SWP_NOMOVE | SWP_NOZORDER, false, false},
        {"top, not topmost: moved only", InsertAfter::Top, 0, false, true},
    };
    int x = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearLog();
        // A new x for each case (110, 120 and so on) keeps a position left by an earlier case from
        // passing as this one's.
        x += 10;
        EXPECT_TRUE(SetWindowPos(form->Handle(), c.after, x, -7, 999, 999, c.flags));
        EXPECT_EQ(sim.CountOf(SimOp::MakeTopmost), c.topmost ? 1u : 0u);
        EXPECT_EQ(sim.CountOf(SimOp::MoveForm), c.moved ? 1u : 0u);
        if (c.moved) {
            EXPECT_EQ(form->Left(), x);
            EXPECT_EQ(form->Top(), -7);
        }
        // The size is the window's own, whatever cx and cy say.
        EXPECT_EQ(form->Width(), 100);
        EXPECT_EQ(form->Height(), 80);
    }
    EXPECT_FALSE(SetWindowPos(0x5555, HWND_TOPMOST, 0, 0, 0, 0, 0));
}

TEST_F(WinApiTest, TheDesktopQuestionsAreTheDriversAndGetWindowKnowsOnlyTheLastOne) {
    const forms::WindowHandle a = sim.AddWindow("A", {10, 20, 110, 220});
    const forms::WindowHandle b = sim.AddWindow("B", {0, 0, 50, 50});
    sim.Activate(a);
    EXPECT_EQ(GetForegroundWindow(), a);
    // The form, made first and hidden, is the lowest.
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), form->Handle());
    // Other relations are answered with the zero handle.
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST + 1), 0u);
    EXPECT_EQ(GetDesktopWindow(), sim.Desktop());
    RECT r{};
    EXPECT_TRUE(GetWindowRect(a, &r));
    EXPECT_EQ(r, (Rect{10, 20, 110, 220}));
    EXPECT_FALSE(GetWindowRect(a, nullptr));
    EXPECT_TRUE(SetForegroundWindow(b));
    EXPECT_EQ(sim.Foreground(), b);
    sim.MouseMove({33, 44});
    POINT p{};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 33);
    EXPECT_EQ(p.y, 44);
}

class ProfileTest : public WinApiTest {
  protected:
    // The base set-up comes first because the profile calls go through the driver it installs.
    void SetUp() override {
        WinApiTest::SetUp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zorbelin-winapi-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so pattern holds the real
        // directory only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test reads it; binary mode keeps the line endings as written.
        std::ofstream(dir + "/Z.INI", std::ios::binary)
            << "[ANI_INFO]\r\nPAT01=walk1.bmp\r\nXPOSI=-5\r\n";
        // The file was created with a forward slash but is named here with a backslash, so reads
        // succeed only if the path is translated.
        ini = dir + "\\Z.INI";
    }
    // The error code overload keeps a failed clean-up from throwing, so the base tear-down still
    // runs.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        WinApiTest::TearDown();
    }
    std::string dir, ini;
};

TEST_F(ProfileTest, TheStringIsCutToTheBufferWithItsZeroAndItsLengthReturned) {
    struct Case {
        DWORD size;
        const char* text;
    };
    // The value has 9 characters: size 10 just holds it with its zero, size 9 leaves room for 8,
    // and size 1 holds the zero alone.
    for (const Case& c : {Case{255, "walk1.bmp"}, Case{10, "walk1.bmp"}, Case{9, "walk1.bm"},
                          Case{5, "walk"}, Case{1, ""}}) {
        char buf[256];
        // The filler makes untouched bytes recognisable. With 256 bytes, buf[c.size] is a valid
        // index even for the largest size, 255.
        std::fill(std::begin(buf), std::end(buf), 'x');
        const DWORD n = GetPrivateProfileStringA("ANI_INFO", "PAT01", "", buf, c.size, ini.c_str());
        EXPECT_STREQ(buf, c.text) << c.size;
        EXPECT_EQ(n, std::string(c.text).size()) << c.size;
        EXPECT_EQ(buf[c.size], 'x') << "written past the buffer of " << c.size;
    }
    char buf[8] = "unset";
    // With size 0 there is no room even for the terminating zero, so the buffer must stay
    // untouched.
    EXPECT_EQ(GetPrivateProfileStringA("ANI_INFO", "PAT01", "", buf, 0, ini.c_str()), 0u);
    EXPECT_STREQ(buf, "unset");
    EXPECT_EQ(GetPrivateProfileStringA("ANI_INFO", "NONE", "dflt", buf, sizeof buf, ini.c_str()),
              4u);
    EXPECT_STREQ(buf, "dflt");
}

TEST_F(ProfileTest, TheNumberComesBackAsTheUnsignedValueOfTheSignedOne) {
    // The call returns an unsigned type, so -5 arrives as 4294967291 with a 32-bit UINT; a caller
    // casts it back to int to recover the sign.
    EXPECT_EQ(GetPrivateProfileIntA("ANI_INFO", "XPOSI", 0, ini.c_str()), static_cast<UINT>(-5));
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("ANI_INFO", "NONE", 7, ini.c_str())), 7);
}

}  // namespace
