// Whole runs of the program's start: the settings and frames it reads, the main window it
// leaves behind, the ways a start fails and ends the program, and the ways a running program
// ends.

#include <algorithm>
#include <cctype>

#include "wholerun_fixture.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/texts.h"

namespace wholerun {
namespace {

using zorbelin::forms::BoxIcon;
using zorbelin::forms::ShapeRects;

const char* const kSettingsMessage = "設定ファイルが見つかりませんでした";
const char* const kPictureMessage = "画像ファイルが見つかりませんでした";

const Lines kNumberKeys = {"GRP_INFO/WIDTH",    "GRP_INFO/HEIGHT", "WND_POSI/YPOSI",
                           "WND_POSI/XPOSI",    "ANI_INFO/ANIME",  "ANI_INFO/STARTWAIT",
                           "ANI_INFO/DISPTIME", "ANI_INFO/PATCNT"};

Lines FrameKeys(int from, int to) {
    Lines out;
    for (int n = from; n <= to; ++n) out.push_back("ANI_INFO/" + FrameKey(n));
    return out;
}

Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a good start does to the main window, among the calls of these kinds.
const std::initializer_list<SimOp> kStartOps = {
    SimOp::DesktopWindow,     SimOp::SetFormShape, SimOp::MakeTopmost,
    SimOp::MoveForm,          SimOp::ShowForm,     SimOp::OnActivated,
    SimOp::BringToForeground, SimOp::OnPaint,      SimOp::RunMessageLoop};
const Sequence kGoodStart = {
    {"DesktopWindow"},
    {"SetFormShape main"},
    {"MakeTopmost main"},
    // The class library places the window where it already is; a window system may skip it.
    {"MoveForm main 344,161", kOptional},
    {"MoveForm main 344,-90"},
    {"MoveForm main -120,-90"},
    {"ShowForm main"},
    {"OnActivated main"},
    // The first activation hands the foreground to a ridden window that is not there yet.
    {"BringToForeground 0 refused"},
    {"OnPaint main"},
    {"RunMessageLoop"},
};

class StartTest : public WholeRun {};

// ---------------------------------------------------------------------------------------------
// A good start

TEST_F(StartTest, AGoodStartLeavesTheWindowShapedTopmostShownAndParkedOffTheCorner) {
    dir.Ini(Settings().Size(120, 90).Offsets(50, 40).Anime(0, 7).Frames({"f1.bmp", "f2.bmp"}));
    dir.Frame("f1.bmp", Figure(120, 90, {10, 20, 110, 80}));
    dir.Frame("f2.bmp", Figure(120, 90, {0, 0, 120, 90}, 0x00123456), BmpWriteForm::Rle8);

    sim.Then([&](SimDriver& s) {
        const WindowHandle main = Main();
        const SimWindow* w = s.Window(main);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->visible);
        EXPECT_TRUE(w->topmost);
        EXPECT_EQ(w->rect.left, -120);
        EXPECT_EQ(w->rect.top, -90);
        EXPECT_EQ(w->rect.Width(), 392);
        EXPECT_EQ(w->rect.Height(), 373);
        ASSERT_NE(s.WindowShape(main), nullptr);
        EXPECT_TRUE(s.WindowShape(main)->SameAs({Rect{10, 20, 110, 80}}));
        EXPECT_EQ(s.Foreground(), main);
        // The first paint showed frame 1 through the outline.
        EXPECT_EQ(s.SurfacePixel(main, 10, 20), kBody);
        EXPECT_EQ(s.SurfacePixel(main, 9, 20), kNoColor);

        EXPECT_EQ(ZorbelinF->SelfWnd, main);
        EXPECT_EQ(ZorbelinF->DesktopWnd, s.Desktop());
        EXPECT_EQ(ZorbelinF->TargetWnd, 0u);
        EXPECT_EQ(ZorbelinF->FrameNo, 1);
        EXPECT_EQ(ZorbelinF->WaitCount, 7);
        EXPECT_EQ(ZorbelinF->GrpWidth, 120);
        EXPECT_EQ(ZorbelinF->GrpHeight, 90);
        EXPECT_EQ(ZorbelinF->PosiX, 50);
        EXPECT_EQ(ZorbelinF->PosiY, 40);
        EXPECT_EQ(ZorbelinF->PatCount, 2);
        s.CloseWindow(main);
    });
    Run();

    // The shape, topmost in place, then parked: top, then left; shown, activated, handed back.
    EXPECT_TRUE(FollowsSequence(Only(sim.Log(), kStartOps), {{Main(), "main"}}, kGoodStart));
    EXPECT_EQ(sim.CallsOf(SimOp::SetFormShape).at(0).a, 1);  // one rectangle

    // The settings file is probed, then the eight numbers are read in their order, then the
    // frames one by one: key, probe, load.
    const auto& files = sim.FileRequests();
    ASSERT_GE(files.size(), 1u);
    EXPECT_EQ(files[0].op, SimOp::CanOpenShared);
    EXPECT_EQ(files[0].path, dir.Path() + "\\ZORBELIN.INI");
    EXPECT_EQ(KeysRead(), Concat(kNumberKeys, FrameKeys(1, 2)));
    std::vector<std::string> frameFiles;
    for (const SimFileRequest& r : files) {
        if (r.op == SimOp::CanOpenShared || r.op == SimOp::ReadExclusive)
            frameFiles.push_back(std::string(SimOpName(r.op)) + " " + r.path);
    }
    const std::string grp = dir.Path() + "\\GRP\\";
    EXPECT_EQ(frameFiles,
              (Lines{"CanOpenShared " + dir.Path() + "\\ZORBELIN.INI",
                     "CanOpenShared " + grp + "f1.bmp", "ReadExclusive " + grp + "f1.bmp",
                     "CanOpenShared " + grp + "f2.bmp", "ReadExclusive " + grp + "f2.bmp"}));
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 2u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
}

// A hundred frames named, and how many of their files are there.
struct FrameFiles {
    const char* name;
    int files;
    int keysRead;  // frame keys read before the loop ends
    bool starts;
};

void PrintTo(const FrameFiles& f, std::ostream* os) { *os << f.name; }

class FrameKeyTest : public StartTest, public ::testing::WithParamInterface<FrameFiles> {};

TEST_P(FrameKeyTest, KeysHaveTwoDigitsAtLeastAndTheLoopStopsAtTheFirstMissingFile) {
    const FrameFiles& c = GetParam();
    Settings set;
    for (int n = 1; n <= 100; ++n) set.frames.push_back(std::to_string(n) + ".bmp");
    dir.Ini(set);
    for (int n = 1; n <= c.files; ++n)
        dir.Frame(std::to_string(n) + ".bmp", Figure(4, 4, {0, 2, 4, 4}));
    sim.Then([&](SimDriver& x) {
        if (x.OpenBox()) {
            x.AnswerBox();
        } else {
            x.CloseWindow(Main());
        }
    });
    Run();

    Lines keys;
    for (const SimFileRequest& r : sim.FileRequests()) {
        if (r.op == SimOp::ProfileString) keys.push_back(r.section + "/" + r.key);
    }
    EXPECT_EQ(keys, FrameKeys(1, c.keysRead));
    EXPECT_EQ(sim.Boxes().size(), c.starts ? 0u : 1u);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), static_cast<std::size_t>(c.files));
    ExpectEachBitmapReleasedOnce();
}

const FrameFiles kFrameFiles[] = {
    {"all_hundred_there", 100, 100, true},
    {"the_thirteenth_missing", 12, 13, false},
};
INSTANTIATE_TEST_SUITE_P(HundredFrames, FrameKeyTest, ::testing::ValuesIn(kFrameFiles),
                         [](const ::testing::TestParamInfo<FrameFiles>& i) {
                             return i.param.name;
                         });

TEST_F(StartTest, APatcntPastTheTableUsesTheFirst255FramesAndReadsNoKeyBeyond) {
    Settings set = Settings().Anime(1).Count(300);
    for (int n = 1; n <= 300; ++n) set.frames.push_back("p" + std::to_string(n) + ".bmp");
    dir.Ini(set);
    for (int n = 1; n <= 255; ++n)
        dir.Frame("p" + std::to_string(n) + ".bmp", Figure(2, 2, {0, 1, 2, 2}));

    // The animation cycles through the table's frames, never past it.
    sim.Then([&](SimDriver& s) { s.Advance(35 * 600); }).Then([&](SimDriver& s) {
        s.CloseWindow(Main());
    });
    Run();

    EXPECT_EQ(KeysRead(), Concat(kNumberKeys, FrameKeys(1, 255)));
    EXPECT_TRUE(sim.Boxes().empty());
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 255u);
    EXPECT_GT(sim.CountOf(SimOp::DrawBitmap), 255u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
}

TEST_F(StartTest, ASettingsFileOfTheLargestSizeReadStartsParsedOnce) {
    dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "f2.bmp"}));
    dir.Frame("f1.bmp", Figure(8, 8, {0, 2, 8, 8}));
    dir.Frame("f2.bmp", Figure(8, 8, {0, 2, 8, 8}));
    // NUL bytes up to the limit: one more line, a key without a name.
    std::filesystem::resize_file(dir.File("ZORBELIN.INI"), zorbelin::core::kMaxSettingsBytes);
    sim.Then([&](SimDriver& s) { s.CloseWindow(Main()); });
    Run();

    EXPECT_TRUE(sim.Boxes().empty());
    EXPECT_EQ(KeysRead(), Concat(kNumberKeys, FrameKeys(1, 2)));
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 2u);
    EXPECT_EQ(sim.ProfileParses(), 1u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
}

// ---------------------------------------------------------------------------------------------
// Failed starts: a message, the window never seen, and the end

TEST_F(StartTest, WithoutTheSettingsFileTheMessageShowsAndTheProgramEndsOnceAnswered) {
    sim.SetProgramTitle("ZorbelinRun");
    sim.Then([&](SimDriver& s) {
        const SimBox* box = s.OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, kSettingsMessage);
        EXPECT_EQ(box->caption, "ZorbelinRun");
        EXPECT_EQ(box->icon, BoxIcon::None);
        // Ticks while the box is open find nothing set up and do no harm.
        s.Advance(35 * 5);
        EXPECT_EQ(ZorbelinF->PatCount, 0);
        s.AnswerBox();
    });
    AfterTheEnd();
    Run();

    EXPECT_EQ(sim.Boxes().size(), 1u);
    EXPECT_EQ(sim.CountOf(SimOp::ProfileInt), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::ProfileString), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::DestroyBitmap), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::OnTimer), 5u);
    EXPECT_FALSE(MainShown());
    EXPECT_EQ(sim.StepsLeft(), 1u);
    ExpectNothingAfterTheEnd();
}

// How a folder is spoiled, and what the start says about it.
struct Failure {
    const char* name;
    void (*spoil)(const CharacterDir& d, SimDriver& s);
    int patCount;      // PATCNT written; -1000 leaves it out
    std::string text;  // the box's text, or its beginning; {dir} stands for the folder
    BoxIcon icon;
    std::size_t bitmaps;  // frames made before the start gave up
    int notRead;          // the first frame whose key the loop must never reach
};

void FiveFrames(const CharacterDir& d) {
    for (int n = 1; n <= 5; ++n)
        d.Frame("f" + std::to_string(n) + ".bmp", Figure(8, 8, {0, 2, 8, 8}));
}

const Failure kFailures[] = {
    {"third of five missing",
     [](const CharacterDir& d, SimDriver&) {
         FiveFrames(d);
         std::filesystem::remove(d.File("GRP/f3.bmp"));
     },
     5, kPictureMessage, BoxIcon::None, 2, 4},
    {"no GRP folder",
     [](const CharacterDir& d, SimDriver&) { std::filesystem::remove_all(d.File("GRP")); }, 5,
     kPictureMessage, BoxIcon::None, 0, 2},
    {"a text file saved as a bitmap",
     [](const CharacterDir& d, SimDriver&) {
         FiveFrames(d);
         d.Raw("GRP/f2.bmp", "This is a letter, not a picture.\r\n");
     },
     5, "Bitmap image is not valid", BoxIcon::Stop, 1, 3},
    {"a file shorter than its header",
     [](const CharacterDir& d, SimDriver&) {
         FiveFrames(d);
         d.Raw("GRP/f2.bmp", "BM\x10\x00");
     },
     5, "Stream read error", BoxIcon::Stop, 1, 3},
    {"a file another program writes, sharing it",
     [](const CharacterDir& d, SimDriver& s) {
         FiveFrames(d);
         s.LockFile(d.File("GRP/f2.bmp"), SimLock::Writing);
     },
     // The path as the user reads it on this system: the program opened DIR\GRP\f2.bmp.
     5, "Cannot open file \"{dir}/GRP/f2.bmp\".", BoxIcon::Stop, 1, 3},
    {"a file another program holds without sharing",
     [](const CharacterDir& d, SimDriver& s) {
         FiveFrames(d);
         s.LockFile(d.File("GRP/f2.bmp"), SimLock::NoSharing);
     },
     5, kPictureMessage, BoxIcon::None, 1, 3},
    {"a settings file one byte past the largest read",
     [](const CharacterDir& d, SimDriver&) {
         FiveFrames(d);
         std::filesystem::resize_file(d.File("ZORBELIN.INI"),
                                      zorbelin::core::kMaxSettingsBytes + 1);
     },
     5, zorbelin::core::SettingsTooLargeMessage("{dir}/ZORBELIN.INI"), BoxIcon::None, 0, 1},
    {"PATCNT 0", [](const CharacterDir& d, SimDriver&) { FiveFrames(d); }, 0, kPictureMessage,
     BoxIcon::None, 0, 1},
    {"PATCNT absent", [](const CharacterDir& d, SimDriver&) { FiveFrames(d); }, -1000,
     kPictureMessage, BoxIcon::None, 0, 1},
    {"PATCNT negative", [](const CharacterDir& d, SimDriver&) { FiveFrames(d); }, -3,
     kPictureMessage, BoxIcon::None, 0, 1},
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class FailedStartTest : public StartTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedStartTest, TheStartSaysWhyAndEndsWithoutEverShowingTheWindow) {
    const Failure& f = GetParam();
    sim.SetProgramTitle("ZorbelinRun");
    // Animated, so that the ticks inside the box draw whatever the table holds by then.
    Settings set = Settings().Anime(1).Frames({"f1.bmp", "f2.bmp", "f3.bmp", "f4.bmp", "f5.bmp"});
    if (f.patCount == -1000) {
        set.omitPatCount = true;
    } else {
        set.patCount = f.patCount;
    }
    dir.Ini(set);
    f.spoil(dir, sim);

    std::string text = f.text;
    if (const std::size_t at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, dir.Path());
    sim.Then([&](SimDriver& s) {
        const SimBox* box = s.OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text.substr(0, text.size()), text) << box->text;
        EXPECT_EQ(box->caption, "ZorbelinRun");
        EXPECT_EQ(box->icon, f.icon);
        // Ticks while the box is open run on the half-made state without fault.
        s.Advance(35 * 8);
        s.AnswerBox();
    });
    AfterTheEnd();
    Run();

    EXPECT_EQ(sim.Boxes().size(), 1u);  // and no error box from a tick
    EXPECT_EQ(sim.CountOf(SimOp::OnTimer), 8u);
    EXPECT_FALSE(MainShown());
    EXPECT_EQ(sim.CountOf(SimOp::SetFormShape), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), f.bitmaps);
    const Lines keys = KeysRead();
    const std::string notRead = "ANI_INFO/" + FrameKey(f.notRead);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), notRead), 0) << notRead;
    EXPECT_EQ(sim.StepsLeft(), 1u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Folders, FailedStartTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

TEST_F(StartTest, TicksWhileTheMissingPictureMessageIsOpenDrawOnlyWhatIsLoaded) {
    dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "f2.bmp", "f3.bmp", "f4.bmp", "f5.bmp"}));
    FiveFrames(dir);
    std::filesystem::remove(dir.File("GRP/f3.bmp"));

    std::size_t before = 0, after = 0;
    sim.Then([&](SimDriver& s) {
        ASSERT_NE(s.OpenBox(), nullptr);
        before = Mark(s);
        s.Advance(35 * 10);
        after = Mark(s);
        s.AnswerBox();
    });
    AfterTheEnd();
    Run();

    // The counters start at 0: slot 0 and the slots never loaded draw nothing.
    std::vector<int> drawn;
    for (const auto& tick : ByTick(Since(sim, before))) {
        for (const SimCall& c : Only(tick, {SimOp::DrawBitmap})) drawn.push_back(FrameOf(c.c));
    }
    EXPECT_EQ(sim.CountOf(SimOp::OnTimer), 10u);
    EXPECT_LT(before, after);
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 1, 1, 2}));
    EXPECT_EQ(sim.Boxes().size(), 1u);  // no error box
    EXPECT_FALSE(MainShown());
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
}

// ---------------------------------------------------------------------------------------------
// Frames without a picture

TEST_F(StartTest, AFrameOfLengthZeroLoadsAndDrawsNothing) {
    dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "empty.bmp", "f3.bmp"}));
    dir.Frame("f1.bmp", Figure(8, 8, {0, 2, 8, 8}));
    dir.Raw("GRP/empty.bmp", "");
    dir.Frame("f3.bmp", Figure(8, 8, {0, 2, 8, 8}, 0x00333333));

    std::size_t from = 0;
    sim.Then([&](SimDriver& s) {
        from = Mark(s);
        s.Advance(35 * 6);
        s.CloseWindow(Main());
    });
    Run();

    EXPECT_TRUE(sim.Boxes().empty());
    const std::vector<std::uintptr_t> made = Bitmaps();
    ASSERT_EQ(made.size(), 2u);  // the empty file makes a bitmap with no picture
    const int f1 = static_cast<int>(made[0]), f3 = static_cast<int>(made[1]);
    std::vector<std::vector<int>> perTick;
    for (const auto& tick : ByTick(Since(sim, from))) {
        perTick.emplace_back();
        for (const SimCall& c : Only(tick, {SimOp::DrawBitmap})) perTick.back().push_back(c.c);
    }
    EXPECT_EQ(perTick, (std::vector<std::vector<int>>{{f1}, {}, {f3}, {f1}, {f1}, {}}));
    ExpectEachBitmapReleasedOnce();
}

TEST_F(StartTest, AFrameOneOfLengthZeroGivesAnEmptyOutlineAndNothingOnTheScreen) {
    dir.Ini(Settings().Anime(1).Frames({"empty.bmp", "f2.bmp"}));
    dir.Raw("GRP/empty.bmp", "");
    dir.Frame("f2.bmp", Figure(8, 8, {0, 0, 8, 8}));
    sim.Then([&](SimDriver& s) {
        s.Advance(35 * 6);
        ASSERT_NE(s.WindowShape(Main()), nullptr);
        EXPECT_TRUE(s.WindowShape(Main())->Empty());
        EXPECT_FALSE(s.ShapePoint(Main()).has_value());
        EXPECT_EQ(s.SurfacePixel(Main(), 0, 1), kNoColor);
        s.CloseWindow(Main());
    });
    Run();
    EXPECT_TRUE(sim.Boxes().empty());
    ExpectEachBitmapReleasedOnce();
}

// ---------------------------------------------------------------------------------------------
// Paint, and the end of a running program

TEST_F(StartTest, APaintAlwaysDrawsFrameOneWhateverTheAnimationShows) {
    dir.Ini(Settings().Anime(1, 0, 5).Frames({"f1.bmp", "f2.bmp", "f3.bmp"}));
    const Rect body{2, 2, 14, 14};
    dir.Frame("f1.bmp", Figure(16, 16, body));
    dir.Frame("f2.bmp", Figure(16, 16, body, 0x00222222));
    dir.Frame("f3.bmp", Figure(16, 16, body, 0x00333333));

    std::size_t exposed = 0;
    sim.Then([&](SimDriver& s) {
        // Frames 1, 2, 3 are drawn at ticks 1, 7 and 13.
        s.Advance(35 * 13);
        EXPECT_EQ(s.SurfacePixel(Main(), 5, 5), 0x00333333u);
        exposed = Mark(s);
        s.Expose(Main());
        EXPECT_EQ(s.SurfacePixel(Main(), 5, 5), kBody);
        s.CloseWindow(Main());
    });
    Run();

    const std::vector<SimCall> paint =
        Only(Since(sim, exposed), {SimOp::OnPaint, SimOp::DrawBitmap});
    ASSERT_EQ(paint.size(), 2u);
    EXPECT_EQ(paint[0].op, SimOp::OnPaint);
    EXPECT_EQ(paint[1].op, SimOp::DrawBitmap);
    EXPECT_EQ(FrameOf(paint[1].c), 1);
    EXPECT_EQ(paint[1].a, 0);
    EXPECT_EQ(paint[1].b, 0);
}

TEST_F(StartTest, TheCloseRequestEndsTheProgramReleasingEachFrameOnceWithNothingAfter) {
    const WindowHandle bottom = sim.AddWindow("Bottom", {0, 0, 50, 50});
    const WindowHandle editor = sim.AddWindow("Editor", {100, 200, 700, 600});
    (void)bottom;
    dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "f2.bmp", "f3.bmp"}));
    FiveFrames(dir);
    sim.Then([&](SimDriver& s) {
           s.Activate(editor);
           s.Advance(35 * 4);
       })
        .Then([&](SimDriver& s) {
            // The taskbar button's Close reaches the main window as a close request.
            s.CloseWindow(Main());
            // Whatever comes after the close in the same moment is not handled.
            s.Advance(35 * 3);
            s.Expose(Main());
        });
    AfterTheEnd();
    Run();

    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 3u);
    EXPECT_EQ(sim.StepsLeft(), 1u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
    // The release happened in the close handler, before the loop was asked to quit.
    const std::size_t quit = FindCall(sim, SimOp::QuitMessageLoop);
    EXPECT_EQ(Only(Since(sim, quit), {SimOp::DestroyBitmap}).size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// A shape the window system refuses

TEST_F(StartTest, ARefusedShapeIsAnErrorThatEndsTheStartWithNothingLeaked) {
    sim.SetProgramTitle("ZorbelinRun");
    sim.RefuseShapes(true);
    // Frame 1's outline: two bodies side by side over rows 2..5, then one across rows 6..7;
    // three rectangles.
    Image f1 = Figure(12, 8, {0, 2, 4, 6});
    Fill(f1, {8, 2, 12, 6}, kBody);
    Fill(f1, {0, 6, 12, 8}, kBody);
    dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "f2.bmp"}));
    dir.Frame("f1.bmp", f1);
    dir.Frame("f2.bmp", Figure(12, 8, {0, 2, 12, 8}, 0x00222222));

    sim.Then([&](SimDriver& s) {
        const SimBox* box = s.OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "Window shape is too complex: 3 rectangles");
        EXPECT_EQ(box->caption, "ZorbelinRun");
        EXPECT_EQ(box->icon, BoxIcon::Stop);
        // The window kept the shape it had: none.
        EXPECT_EQ(s.WindowShape(Main()), nullptr);
        EXPECT_FALSE(s.Window(Main())->visible);
        s.AnswerBox();
    });
    AfterTheEnd();
    Run();

    const std::vector<SimCall> shapes = sim.CallsOf(SimOp::SetFormShape);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].a, 3);
    EXPECT_EQ(shapes[0].ret, 0);
    EXPECT_EQ(sim.Boxes().size(), 1u);
    EXPECT_FALSE(MainShown());
    EXPECT_EQ(sim.CountOf(SimOp::MoveForm), 0u);  // never placed
    EXPECT_EQ(sim.StepsLeft(), 1u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();
}

TEST_F(StartTest, AOnePixelCheckerboardOutlineReachesTheWindowWholeAsOneRectanglePerPixel) {
    const Image f1 = Checkerboard(392, 373);
    dir.Ini(Settings().Frames({"f1.bmp"}));
    dir.Frame("f1.bmp", f1);
    // Below the top row, the pixels off the key colour, row by row, left to right.
    ShapeRects expected;
    for (int y = 1; y < 373; ++y) {
        for (int x = 1 - (y % 2); x < 392; x += 2) expected.push_back(Rect{x, y, x + 1, y + 1});
    }
    ASSERT_EQ(expected.size(), 72912u);
    sim.Then([&](SimDriver& s) {
        const SimShape* shape = s.WindowShape(Main());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->rects.size(), expected.size());
        EXPECT_TRUE(shape->rects == expected);
        s.CloseWindow(Main());
    });
    Run();
    EXPECT_EQ(sim.CallsOf(SimOp::SetFormShape).at(0).a, 72912);
    ExpectEachBitmapReleasedOnce();
}

}  // namespace
}  // namespace wholerun
