// Files that are not plain files, as a frame and as the settings file: the whole program on the
// simulated desktop (whose files are the POSIX file layer's) gives the missing-file message at
// once, and the checker, run on the same folder, reports the same outcome.

#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "checker_run.h"
#include "wholerun_fixture.h"
#include "zorbelin/core/texts.h"

namespace wholerun {
namespace {

namespace fs = std::filesystem;

// What stands where the file should be.
struct NotAFile {
    const char* name;
    std::function<void(const fs::path&)> make;
};

void LinkTo(const char* target, const fs::path& p) { fs::create_symlink(target, p); }

const NotAFile kNotFiles[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"a link to /dev/zero", [](const fs::path& p) { LinkTo("/dev/zero", p); }},
    {"a link to /proc/self/mem", [](const fs::path& p) { LinkTo("/proc/self/mem", p); }},
    {"a loop of links",
     [](const fs::path& p) {
         fs::create_symlink(p.filename().string() + ".other", p);
         fs::create_symlink(p.filename(), p.string() + ".other");
     }},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    {"nothing", [](const fs::path&) {}},
};

// Which file it stands for, the message the program gives, the checker's outcome.
struct Role {
    const char* name;
    bool settings;  // ZORBELIN.INI, else frame 1
    const char* message;
    const char* outcome;
};

const Role kRoles[] = {
    {"as frame 1", false, zorbelin::core::kPictureMissingMessage, "picture-missing"},
    {"as the settings file", true, zorbelin::core::kSettingsMissingMessage, "settings-missing"},
};

using Param = std::tuple<NotAFile, Role>;

class PlainFilesTest : public WholeRun, public ::testing::WithParamInterface<Param> {};

TEST_P(PlainFilesTest, TheProgramAndTheCheckerBothCallItMissingAtOnce) {
    const NotAFile& what = std::get<0>(GetParam());
    const Role& role = std::get<1>(GetParam());
    const fs::path ini = fs::path(dir.Path()) / "ZORBELIN.INI";
    const fs::path frame = fs::path(dir.Path()) / "GRP" / "f1.bmp";
    if (role.settings) {
        dir.Frame("f1.bmp", Figure(8, 8, {0, 2, 8, 8}));
        what.make(ini);
    } else {
        dir.Ini(Settings().Anime(1).Frames({"f1.bmp", "f2.bmp"}));
        what.make(frame);
        dir.Frame("f2.bmp", Figure(8, 8, {0, 2, 8, 8}));
    }
    const std::string probed =
        role.settings ? dir.Path() + "\\ZORBELIN.INI" : dir.Path() + "\\GRP\\f1.bmp";

    // The message is the first thing the user sees: the script's first step finds it open.
    std::size_t requestsAtTheBox = 0;
    sim.Then([&](SimDriver& s) {
        const SimBox* box = s.OpenBox();
        ASSERT_NE(box, nullptr) << "the program started";
        EXPECT_EQ(box->text, role.message);
        EXPECT_EQ(box->icon, zorbelin::forms::BoxIcon::None);
        requestsAtTheBox = s.FileRequests().size();
        s.AnswerBox();
    });
    AfterTheEnd();
    Run();

    EXPECT_EQ(sim.Boxes().size(), 1u);
    EXPECT_FALSE(MainShown());
    // The file was only probed, once, and the probe said no; nothing read it.
    std::size_t probes = 0, reads = 0;
    for (const SimFileRequest& r : sim.FileRequests()) {
        if (r.path != probed) continue;
        if (r.op == SimOp::CanOpenShared) {
            ++probes;
        } else {
            ++reads;
        }
    }
    EXPECT_EQ(probes, 1u);
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(sim.FileRequests().size(), requestsAtTheBox);
    EXPECT_EQ(sim.CountOf(SimOp::CreateBitmap), 0u);
    EXPECT_EQ(sim.CountOf(SimOp::ReadExclusive), 0u);
    ExpectEachBitmapReleasedOnce();
    ExpectNothingAfterTheEnd();

    int status = 0;
    const nlohmann::json report = zorbelin::testing::RunChecker(dir.Path(), status);
    ASSERT_FALSE(report.is_discarded()) << "no JSON report, exit status " << status;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report["settingsFound"], !role.settings);
    EXPECT_EQ(report["stop"]["outcome"], role.outcome);
}

std::string Identifier(const std::string& text) {
    std::string n;
    for (char c : text) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(NotPlainFiles, PlainFilesTest,
                         ::testing::Combine(::testing::ValuesIn(kNotFiles),
                                            ::testing::ValuesIn(kRoles)),
                         [](const ::testing::TestParamInfo<Param>& i) {
                             return Identifier(std::string(std::get<0>(i.param).name) + " " +
                                               std::get<1>(i.param).name);
                         });

}  // namespace
}  // namespace wholerun
