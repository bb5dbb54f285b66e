// The POSIX file layer and the simulated desktop's files: the probe, the exclusive read, the
// profile reads, backslashes as separators, and files that another program holds open.

#include "posix_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim_driver.h"

namespace fs = std::filesystem;
using zorbelin::forms::FileReadResult;
using zorbelin::posix::PosixFiles;
using zorbelin::sim::SimDriver;
using zorbelin::sim::SimLock;

namespace {

constexpr std::size_t kLimit = std::size_t{1} << 20;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zorbelin-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir / "secret.ini", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    void Write(const fs::path& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
    // The path as the program builds it: the directory, then '\' and the names.
    std::string Win(const std::string& rel) const { return dir.string() + "\\" + rel; }

    fs::path dir;
    PosixFiles files;
};

TEST_F(FilesTest, TheProbeOpensExistingReadableFilesOnly) {
    Write("ZORBELIN.INI", "[GRP_INFO]\r\nWIDTH=120\r\n");
    Write("empty.ini", "");
    Write("GRP/anim/a1.bmp", "BM");
    Write("readonly.ini", "x");
    fs::permissions(dir / "readonly.ini", fs::perms::owner_read);
    Write("secret.ini", "x");
    fs::permissions(dir / "secret.ini", fs::perms::none);
    const bool root = ::geteuid() == 0;  // root reads everything

    struct Case {
        std::string path;
        bool ok;
    };
    for (const Case& c :
         {Case{Win("ZORBELIN.INI"), true}, Case{Win("empty.ini"), true},
          Case{Win("readonly.ini"), true}, Case{Win("GRP\\anim\\a1.bmp"), true},
          Case{dir.string() + "\\\\ZORBELIN.INI", true}, Case{Win("missing.ini"), false},
          Case{Win("GRP"), false}, Case{Win("secret.ini"), root}}) {
        EXPECT_EQ(files.CanOpenShared(c.path), c.ok) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.ini"));  // never created
}

TEST_F(FilesTest, TheExclusiveReadGivesTheWholeFileOrSaysWhyNot) {
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Write("GRP/big.bmp", big);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    ASSERT_EQ(files.ReadExclusive(Win("GRP\\big.bmp"), big.size(), bytes), FileReadResult::Ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
    // One byte over the limit: nothing read.
    EXPECT_EQ(files.ReadExclusive(Win("GRP\\big.bmp"), big.size() - 1, bytes),
              FileReadResult::TooLarge);

    EXPECT_EQ(files.ReadExclusive(Win("GRP"), kLimit, bytes), FileReadResult::OpenFailed);
    EXPECT_EQ(files.ReadExclusive(Win("nothing.bmp"), kLimit, bytes), FileReadResult::OpenFailed);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FilesTest, ProfileReadsTakeTheFileAsItIsNowAndDefaultsWithoutIt) {
    const std::string ini = Win("ZORBELIN.INI");
    EXPECT_EQ(files.ProfileInt("WND_POSI", "XPOSI", 7, ini), 7);
    EXPECT_EQ(files.ProfileString("ANI_INFO", "PAT01", "none", 255, ini), "none");
    Write("ZORBELIN.INI", "[WND_POSI]\nYPOSI=60\nXPOSI=150\n[ANI_INFO]\nPAT01=walk1.bmp\n");
    EXPECT_EQ(files.ProfileInt("WND_POSI", "XPOSI", 0, ini), 150);
    EXPECT_EQ(files.ProfileInt("GRP_INFO", "XPOSI", 0, ini), 0);
    EXPECT_EQ(files.ProfileString("ANI_INFO", "PAT01", "", 255, ini), "walk1.bmp");
    Write("ZORBELIN.INI", "[WND_POSI]\nXPOSI=-5\n");
    EXPECT_EQ(files.ProfileInt("WND_POSI", "XPOSI", 0, ini), -5);
}

TEST_F(FilesTest, ASettingsFilePastTheLargestReadIsRefusedAndReadsAsEmpty) {
    const std::string ini = Win("ZORBELIN.INI");
    EXPECT_EQ(files.ProfileRefusal(ini), "");  // missing: the probe says so, not this
    Write("ZORBELIN.INI", "[WND_POSI]\nXPOSI=150\n");
    // Grown with NUL bytes: at the limit it reads, one byte more and it is refused.
    fs::resize_file(dir / "ZORBELIN.INI", PosixFiles::kMaxProfileBytes);
    EXPECT_EQ(files.ProfileRefusal(ini), "");
    EXPECT_EQ(files.ProfileInt("WND_POSI", "XPOSI", 0, ini), 150);
    EXPECT_EQ(files.ProfileParses(), 2u);  // the missing file and this one, each once

    fs::resize_file(dir / "ZORBELIN.INI", PosixFiles::kMaxProfileBytes + 1);
    EXPECT_EQ(files.ProfileRefusal(ini),
              "Settings file is too large: \"" + (dir / "ZORBELIN.INI").string() +
                  "\" holds more than the 33554432 bytes (32 MiB) a settings file may hold");
    EXPECT_EQ(files.ProfileInt("WND_POSI", "XPOSI", 7, ini), 7);  // and reads as empty
    EXPECT_EQ(files.ProfileParses(), 3u);
}

TEST_F(FilesTest, TheSimulatorReadsFromItsOwnCurrentDirectoryAndHonoursLocks) {
    Write("ZORBELIN.INI", "[ANI_INFO]\nPATCNT=3\n");
    SimDriver sim;
    sim.SetCurrentDirectory(dir.string());
    EXPECT_EQ(sim.CurrentDirectory(), dir.string());
    const std::string ini = sim.CurrentDirectory() + "\\ZORBELIN.INI";
    std::vector<std::uint8_t> bytes;

    // Open in an editor that shares it: the probe and the profile pass, only an exclusive
    // open fails.
    sim.LockFile(dir.string() + "//ZORBELIN.INI");
    EXPECT_TRUE(sim.CanOpenShared(ini));
    EXPECT_EQ(sim.ProfileInt("ANI_INFO", "PATCNT", 0, ini), 3);
    EXPECT_EQ(sim.ReadExclusive(ini, kLimit, bytes), FileReadResult::OpenFailed);

    // Held without sharing: nothing opens it.
    sim.LockFile(ini, SimLock::NoSharing);
    EXPECT_FALSE(sim.CanOpenShared(ini));
    EXPECT_EQ(sim.ProfileInt("ANI_INFO", "PATCNT", 0, ini), 0);

    sim.UnlockFile(ini);
    EXPECT_EQ(sim.ReadExclusive(ini, kLimit, bytes), FileReadResult::Ok);
    // The caller's limit reaches the file layer.
    EXPECT_EQ(sim.ReadExclusive(ini, bytes.size() - 1, bytes), FileReadResult::TooLarge);

    // The requests are kept in order, with the keys of the profile reads.
    ASSERT_GE(sim.FileRequests().size(), 3u);
    EXPECT_EQ(sim.FileRequests()[0].path, ini);
    EXPECT_EQ(sim.FileRequests()[1].key, "PATCNT");
}

}  // namespace
