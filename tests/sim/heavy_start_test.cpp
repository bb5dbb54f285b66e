// Whole runs on heavy and hostile characters: folders whose pictures pass the budget all frames
// share, a start that finds no memory, a frame 1 far larger than the window, a settings file of
// ten megabytes. A start that fails ends as any failed start does, never half-started; a start
// that succeeds does work bounded by the window, counted in driver calls.
//
// The large cases run under a bounded heap (memory_cap.h), and the binary, natively, under an
// address-space limit, so that a loader that forgot its budget fails here instead of
// exhausting the machine.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include "checker_run.h"
#include "memory_cap.h"
#include "wholerun_fixture.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/texts.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZORBELIN_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORBELIN_SHADOW_MEMORY 1
#endif
#endif

namespace wholerun {
namespace {

using zorbelin::core::kPictureBudgetPixels;
using zorbelin::forms::BoxIcon;
using zorbelin::testing::HeapCap;

// Natively the whole binary may map at most 2 GiB: twice what the largest case needs.
class AddressSpaceLimit : public ::testing::Environment {
  public:
    void SetUp() override {
#ifndef ZORBELIN_SHADOW_MEMORY
        struct rlimit r {};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &r), 0);
        const rlim_t limit = rlim_t{2} << 30;
        if (r.rlim_max == RLIM_INFINITY || r.rlim_max > limit) r.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &r), 0);
#endif
    }
};
[[maybe_unused]] const auto* const kLimit =
    ::testing::AddGlobalTestEnvironment(new AddressSpaceLimit);

// A run-length file of 60 bytes for a width x height picture: one colour in the table and an
// end-of-picture mark at once, so every pixel stays black.
std::string TinyRle(int width, int height) {
    std::string f = "BM";
    const auto u32 = [&f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto u16 = [&f](std::uint32_t v) {
        f += static_cast<char>(v & 0xFF);
        f += static_cast<char>((v >> 8) & 0xFF);
    };
    u32(60);  // file size
    u32(0);
    u32(58);  // bits offset
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(8);
    u32(1);  // BI_RLE8
    u32(2);  // the data's size
    u32(2835);
    u32(2835);
    u32(1);  // one colour used
    u32(0);
    u32(0x00000000);  // the table
    f += '\0';
    f += '\1';  // end of picture
    return f;
}

// The frame names f1.bmp ... fN.bmp.
std::vector<std::string> Names(int count) {
    std::vector<std::string> out;
    for (int n = 1; n <= count; ++n) out.push_back("f" + std::to_string(n) + ".bmp");
    return out;
}

class LimitsTest : public WholeRun {
  protected:
    void SetUp() override { zorbelin::testing::ResetHeapRecord(); }
    // A frame's path as the messages name it on this platform: the program opens DIR\GRP\name,
    // the user reads DIR/GRP/name.
    std::string FramePath(const std::string& name) const { return dir.Path() + "/GRP/" + name; }
    // A failed start whose box the script reads, then answers; nothing may come after it.
    void AnswerTheOneBox(std::string& text, BoxIcon& icon) {
        sim.Then([&text, &icon](SimDriver& s) {
            const SimBox* box = s.OpenBox();
            ASSERT_NE(box, nullptr) << "the program started";
            text = box->text;
            icon = box->icon;
            // Ticks while the box is open run on the half-made table without fault.
            s.Advance(35 * 4);
            s.AnswerBox();
        });
        AfterTheEnd();
    }
    // Everything a failed start must leave: no window seen, every frame made released once,
    // nothing after the end (regions are checked by the run itself).
    void ExpectCleanFailedStart() const {
        EXPECT_EQ(sim.Boxes().size(), 1u);
        EXPECT_FALSE(MainShown());
        EXPECT_EQ(sim.CountOf(SimOp::SetFormShape), 0u);
        EXPECT_EQ(sim.StepsLeft(), 1u);
        ExpectEachBitmapReleasedOnce();
        ExpectNothingAfterTheEnd();
    }
};

// ---------------------------------------------------------------------------------------------
// The budget all frames share

// Frame 1 is always 392 x 15 with a body below its top row; the frames after it are 60-byte
// run-length files of the given size.
struct Budget {
    const char* name;
    int width, height;  // of frames 2 onwards
    int frames;         // in the folder, frame 1 included
    int failing;        // the frame the start stops at; 0: it starts
};

void PrintTo(const Budget& b, std::ostream* os) { *os << b.name; }

// 392 x 15 and 7840 x 4755 are the budget to the pixel.
const Budget kBudgets[] = {
    {"frame 2 fills the budget to the pixel", 7840, 4755, 2, 0},
    {"frame 2 one row past what frame 1 leaves", 7840, 4756, 2, 2},
    {"frames of 8 Mi pixels each, the fifth past what the others leave", 4096, 2048, 6, 6},
    {"frame 2 alone past the budget", 8192, 8192, 2, 2},
};

class BudgetTest : public LimitsTest, public ::testing::WithParamInterface<Budget> {};

TEST_P(BudgetTest, APictureBeyondTheBudgetStopsTheStartNamingItsFrame) {
    const Budget& b = GetParam();
    static_assert(392 * 15 + std::size_t{7840} * 4755 == kPictureBudgetPixels,
                  "the first two cases sit on the budget's edge");
    sim.SetProgramTitle("ZorbelinRun");
    dir.Ini(Settings().Anime(1).Frames(Names(b.frames)));
    dir.Frame("f1.bmp", Figure(392, 15, {0, 2, 392, 15}));
    for (int n = 2; n <= b.frames; ++n)
        dir.Raw("GRP/f" + std::to_string(n) + ".bmp", TinyRle(b.width, b.height));

    std::string text;
    BoxIcon icon = BoxIcon::None;
    if (b.failing) {
        AnswerTheOneBox(text, icon);
    } else {
        sim.Then([&](SimDriver& s) {
            EXPECT_EQ(s.OpenBox(), nullptr);
            s.CloseWindow(Main());
        });
    }
    {
        // The refusal comes before the picture's memory is asked for: with less room than
        // one such picture, the box still names the budget, not the lack of memory.
        HeapCap cap(std::size_t{200} << 20);
        Run();
    }

    // The checker, on the same folder, stops at the same frame with the same words.
    int status = 0;
    const nlohmann::json report = zorbelin::testing::RunChecker(dir.Path(), status);
    ASSERT_FALSE(report.is_discarded()) << "no JSON report, exit status " << status;
    EXPECT_EQ(status, b.failing ? 1 : 0);
    if (b.failing) {
        EXPECT_EQ(report["stop"]["outcome"], "load-error");
        EXPECT_EQ(report["stop"]["frame"], b.failing);
        EXPECT_EQ(report["stop"]["message"], text);
    } else {
        EXPECT_TRUE(report["stop"].is_null());
    }
    if (!b.failing) {
        EXPECT_TRUE(sim.Boxes().empty());
        EXPECT_TRUE(MainShown());
        EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), static_cast<std::size_t>(b.frames));
        ExpectEachBitmapReleasedOnce();
        return;
    }
    const std::string failing = "f" + std::to_string(b.failing) + ".bmp";
    EXPECT_EQ(text, zorbelin::core::PictureTooLargeMessage(FramePath(failing), b.width, b.height));
    EXPECT_EQ(icon, BoxIcon::Stop);
    EXPECT_EQ(zorbelin::testing::RefusedRequests(), 0);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), static_cast<std::size_t>(b.failing - 1));
    // Nothing past the failing frame is looked at.
    const Lines keys = KeysRead();
    EXPECT_EQ(keys.back(), "ANI_INFO/" + FrameKey(b.failing));
    EXPECT_EQ(sim.CountOf(SimOp::ReadExclusive), static_cast<std::size_t>(b.failing));
    ExpectCleanFailedStart();
}

INSTANTIATE_TEST_SUITE_P(Folders, BudgetTest, ::testing::ValuesIn(kBudgets),
                         [](const ::testing::TestParamInfo<Budget>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

TEST_F(LimitsTest, OneSixtyByteFileOfSixtyFourMiPixelsListed255TimesIsRefusedAtOnce) {
    sim.SetProgramTitle("ZorbelinRun");
    dir.Ini(Settings().Anime(1).Frames(std::vector<std::string>(255, "big.bmp")));
    const std::string big = TinyRle(8192, 8192);
    ASSERT_EQ(big.size(), 60u);
    dir.Raw("GRP/big.bmp", big);
    std::string text;
    BoxIcon icon = BoxIcon::None;
    AnswerTheOneBox(text, icon);
    {
        HeapCap cap(std::size_t{16} << 20);  // a sixteenth of one decoded picture
        Run();
    }

    EXPECT_EQ(text, zorbelin::core::PictureTooLargeMessage(FramePath("big.bmp"), 8192, 8192));
    EXPECT_EQ(icon, BoxIcon::Stop);
    EXPECT_EQ(zorbelin::testing::RefusedRequests(), 0);
    // Frame 1 is read once and refused; no frame key after it is read.
    EXPECT_EQ(KeysRead().back(), "ANI_INFO/" + FrameKey(1));
    EXPECT_EQ(sim.CountOf(SimOp::ReadExclusive), 1u);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::BitmapPixel), 0u);
    ExpectCleanFailedStart();
    int status = 0;
    const nlohmann::json report = zorbelin::testing::RunChecker(dir.Path(), status);
    ASSERT_FALSE(report.is_discarded()) << "no JSON report, exit status " << status;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report["frames"].size(), 1u);
    EXPECT_EQ(report["stop"]["frame"], 1);
    EXPECT_EQ(report["stop"]["message"], text);
}

// ---------------------------------------------------------------------------------------------
// No memory

TEST_F(LimitsTest, NoMemoryForAPictureWithinTheBudgetEndsTheStartAsAFailedOne) {
    // 8192 x 4096 is within the budget; its 128 MiB of pixels are not within the heap's room.
    sim.SetProgramTitle("ZorbelinRun");
    dir.Ini(Settings().Anime(1).Frames(Names(3)));
    dir.Frame("f1.bmp", Figure(16, 16, {0, 2, 16, 16}));
    dir.Raw("GRP/f2.bmp", TinyRle(8192, 4096));
    dir.Raw("GRP/f3.bmp", TinyRle(8, 8));
    std::string text;
    BoxIcon icon = BoxIcon::None;
    AnswerTheOneBox(text, icon);
    {
        HeapCap cap(std::size_t{64} << 20);
        Run();
    }

    EXPECT_EQ(text, zorbelin::core::OutOfMemoryMessage(FramePath("f2.bmp")));
    EXPECT_EQ(icon, BoxIcon::Stop);
    EXPECT_GE(zorbelin::testing::RefusedRequests(), 1);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 1u);
    EXPECT_EQ(KeysRead().back(), "ANI_INFO/" + FrameKey(2));
    ExpectCleanFailedStart();
}

// Frame 1 loads, then the outline finds no memory: the start ends as for a frame that found
// none, never with a window shown unshaped.
TEST_F(LimitsTest, NoMemoryForTheOutlineEndsTheStartAsAFailedOne) {
    dir.Ini(Settings().Frames({"f1.bmp"}));
    dir.Frame("f1.bmp", Checkerboard(392, 373));
    std::string text;
    BoxIcon icon = BoxIcon::None;
    AnswerTheOneBox(text, icon);
    // The call log's room is taken first, so that only the program runs short.
    sim.ReserveLog(std::size_t{392} * 373 + 1000);
    {
        // Room for the picture (about 1 MB read and decoded), not for its 72,912 rectangles.
        HeapCap cap(std::size_t{3} << 20);
        Run();
    }

    EXPECT_EQ(text, zorbelin::core::kOutOfMemoryText);
    EXPECT_EQ(icon, BoxIcon::Stop);
    EXPECT_GE(zorbelin::testing::RefusedRequests(), 1);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 1u);
    ExpectCleanFailedStart();
}

// The same start in a child process whose address space is too small for the picture: the
// allocation fails in the system itself, not in this binary's operator new.
TEST_F(LimitsTest, UnderAnAddressSpaceLimitTheStartSaysOutOfMemoryAndEndsCleanly) {
#ifdef ZORBELIN_SHADOW_MEMORY
    GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
#else
    dir.Ini(Settings().Anime(1).Frames(Names(3)));
    dir.Frame("f1.bmp", Figure(16, 16, {0, 2, 16, 16}));
    dir.Raw("GRP/f2.bmp", TinyRle(8192, 4096));
    dir.Raw("GRP/f3.bmp", TinyRle(8, 8));
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        // Room for the program's own work, not for 128 MiB of pixels.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
            (rlim_t{64} << 20);
        struct rlimit r {};
        ::getrlimit(RLIMIT_AS, &r);
        r.rlim_cur = room;
        if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(3);
        const std::size_t regionsBefore = zorbelin::forms::winapi::RegionsHeld();
        sim.Then([](SimDriver& s) {
               if (s.OpenBox()) s.AnswerBox();
           })
            .Then([](SimDriver&) { ::_exit(4); });  // the program went on after its end
        sim.SetCurrentDirectory(dir.Path());
        zorbelin::forms::UseDriver(sim, sim);
        ZorbelinMain();
        std::string report;
        for (const SimBox& b : sim.Boxes()) report += b.text + "\n";
        report += "bitmaps " + std::to_string(sim.CountOf(SimOp::CreateBitmap)) + " live " +
                  std::to_string(sim.LiveBitmaps()) + " timers " +
                  std::to_string(sim.LiveTimers()) + " shown " + (MainShown() ? "yes" : "no") +
                  " regions " +
                  std::to_string(zorbelin::forms::winapi::RegionsHeld() - regionsBefore) +
                  " faults " + std::to_string(sim.Faults().size()) + "\n";
        const ssize_t written = ::write(out[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 5);
    }
    ::close(out[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died, signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << report;
    EXPECT_EQ(report, zorbelin::core::OutOfMemoryMessage(FramePath("f2.bmp")) +
                          "\nbitmaps 1 live 0 timers 0 shown no regions 0 faults 0\n");
#endif
}

// ---------------------------------------------------------------------------------------------
// Frame 1 larger than the window

// The pixel reads of the shape's scan, and the rectangles handed to the window.
struct ScanCounts {
    std::size_t reads = 0;
    bool allInWindow = true;
    int rects = -1;
};

ScanCounts CountScan(const SimDriver& s) {
    ScanCounts out;
    for (const SimCall& c : s.CallsOf(SimOp::BitmapPixel)) {
        ++out.reads;
        if (c.b < 0 || c.b >= 392 || c.c < 0 || c.c >= 373) out.allInWindow = false;
    }
    const std::vector<SimCall> shapes = s.CallsOf(SimOp::SetFormShape);
    if (shapes.size() == 1) out.rects = shapes[0].a;
    return out;
}

TEST_F(LimitsTest, AFrameOneOfOneByManyThousandRowsStartsOnTheWindowsRowsAlone) {
    dir.Ini(Settings().Frames({"tall.bmp"}));
    dir.Raw("GRP/tall.bmp", TinyRle(1, 65536));
    sim.Then([&](SimDriver& s) {
        EXPECT_EQ(s.OpenBox(), nullptr);
        const SimShape* shape = s.WindowShape(Main());
        ASSERT_NE(shape, nullptr);
        // One column: (1, 1) lies outside it, so every pixel below the top row is the outline.
        EXPECT_TRUE(shape->SameAs({Rect{0, 1, 1, 373}}));
        s.CloseWindow(Main());
    });
    Run();

    const ScanCounts scan = CountScan(sim);
    EXPECT_EQ(scan.reads, 372u);  // one pixel in each of the window's rows below the top
    EXPECT_TRUE(scan.allInWindow);
    EXPECT_EQ(scan.rects, 1);  // the rows' equal spans are one rectangle
    EXPECT_TRUE(MainShown());
    ExpectEachBitmapReleasedOnce();
}

TEST_F(LimitsTest, AFrameOneLargerThanTheWindowIsScannedOnlyWhereTheWindowShowsIt) {
    // A body that runs past the window's right and bottom edges, with a hole inside the window.
    Image f1 = Figure(1200, 900, {40, 30, 1200, 900});
    Fill(f1, {100, 100, 200, 200}, kKey);
    dir.Ini(Settings().Frames({"wide.bmp"}));
    dir.Frame("wide.bmp", f1);
    sim.Then([&](SimDriver& s) {
        const SimShape* shape = s.WindowShape(Main());
        ASSERT_NE(shape, nullptr);
        // Cut at the window's edges.
        EXPECT_TRUE(shape->SameAs({Rect{40, 30, 392, 100}, Rect{40, 100, 100, 200},
                                   Rect{200, 100, 392, 200}, Rect{40, 200, 392, 373}}));
        s.CloseWindow(Main());
    });
    Run();

    const ScanCounts scan = CountScan(sim);
    // The key colour once, then each pixel of the window's rows below the top, once.
    EXPECT_EQ(scan.reads, 1u + 372u * 392u);
    EXPECT_TRUE(scan.allInWindow);
    EXPECT_EQ(scan.rects, 4);
    ExpectEachBitmapReleasedOnce();
}

// ---------------------------------------------------------------------------------------------
// A settings file of ten megabytes

TEST_F(LimitsTest, ASettingsFileOfTenMegabytesWith255FramesIsParsedOnce) {
    Settings set = Settings().Anime(1);
    set.frames = Names(255);
    std::string text = IniText(set);
    // Other programs' sections after ours: lines the reader has to pass over.
    const std::string filler =
        "[OTHER]\r\n" + std::string(90, 'k') + "=" + std::string(8, 'v') + "\r\n";
    while (text.size() < (std::size_t{10} << 20)) text += filler;
    dir.Raw("ZORBELIN.INI", text);
    for (const std::string& name : set.frames) dir.Frame(name, Figure(4, 4, {0, 2, 4, 4}));
    sim.Then([&](SimDriver& s) {
        EXPECT_EQ(s.OpenBox(), nullptr);
        s.CloseWindow(Main());
    });
    Run();

    EXPECT_EQ(sim.ProfileParses(), 1u);
    EXPECT_EQ(sim.CountOf(SimOp::ProfileString), 255u);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 255u);
    EXPECT_TRUE(MainShown());
    ExpectEachBitmapReleasedOnce();
}

}  // namespace
}  // namespace wholerun
