// Files that are not plain files, as frames and as the settings file: the program's file layer
// refuses them at once, and the checker, which reads through the same layer, says the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "checker_run.h"
#include "posix_files.h"
#include "zorbelin/core/frames.h"

namespace fs = std::filesystem;
using zorbelin::forms::FileReadResult;
using zorbelin::posix::PosixFiles;

namespace {

// A 2 x 2 24-bit picture: a plain frame that loads.
std::string TinyBmp() {
    // Fields go in by hand in the order of the BMP headers, so the calls below must keep their
    // order: swapping two shifts the picture's size or depth into the wrong place.
    std::string f = "BM";
    // Appends the lowest byte first, as BMP wants whatever the byte order of the machine: 70
    // becomes the bytes 46 00 00 00 in hex.
    const auto u32 = [&f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto u16 = [&f](std::uint16_t v) {
        f += static_cast<char>(v & 0xFF);
        f += static_cast<char>(v >> 8);
    };
    // The file size: 14 bytes of file header, 40 of info header and 16 of pixels make 70. The
    // pixels start at 14 + 40 = 54, given two fields further on.
    u32(14 + 40 + 16);
    u32(0);
    u32(54);
    u32(40);
    u32(2);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    u32(16);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // A row of two pixels takes 2 x 3 = 6 bytes and is padded to a multiple of four, so 8; two
    // rows make the 16 declared above. A change of the picture's size must change both places.
    f += std::string(16, '\x40');
    return f;
}

// A temporary folder with an empty GRP inside, owned by this object and deleted with all it holds
// when the object goes out of scope, also when an ASSERT leaves the test early.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "zorbelin-table-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so dir may be set from it only after
        // the call.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "GRP");
    }
    ~Folder() {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor. remove_all deletes links themselves and does not follow them, so the rows
        // that link into /dev and /proc leave their targets alone.
        fs::remove_all(dir, ec);
    }
    // Replaces what the file held. The stream is a temporary that closes at the end of the
    // statement, so the text is on the file before the next line reads it. It makes no folders:
    // the parent must exist.
    void Write(const fs::path& rel, const std::string& text) const {
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
    fs::path dir;
};

// PATCNT=1 is what lets the tests expect exactly one entry in the checker's frames.
std::string Settings(const std::string& frame) {
    return "[ANI_INFO]\r\nANIME=1\r\nPATCNT=1\r\nPAT01=" + frame + "\r\n";
}

// One row serves both table tests: the first makes the file at GRP/f.bmp, the second at
// ZORBELIN.INI. So make must work from the path it is given and must not assume a name or a
// folder.
struct Case {
    const char* what;
    std::function<void(const Folder&, const fs::path&)> make;  // makes the file at the path
    bool opens;                                                // the file layer's probe
    FileReadResult read;                                       // the file layer's whole read
    const char* status;                                        // the checker's word for the frame
    const char* outcome;  // the checker's outcome when the file is frame 1
};

// Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a layer
// that simply opened it would hang the test instead of failing it.
void Fifo(const Folder&, const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }
// The target need not exist, which the row with a link to nothing relies on. The path p must still
// be free, or create_symlink throws.
void LinkTo(const char* target, const fs::path& p) { fs::create_symlink(target, p); }

// Built on the first call and then shared by both tests, so the returned reference stays good for
// the whole run.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"a plain picture",
         [](const Folder&, const fs::path& p) { std::ofstream(p, std::ios::binary) << TinyBmp(); },
         true, FileReadResult::Ok, "loaded", "starts"},
        {"a FIFO", Fifo, false, FileReadResult::OpenFailed, "not-a-file", "picture-missing"},
        {"a link to /dev/zero", [](const Folder&, const fs::path& p) { LinkTo("/dev/zero", p); },
         false, FileReadResult::OpenFailed, "not-a-file", "picture-missing"},
        {"a link to /dev/null", [](const Folder&, const fs::path& p) { LinkTo("/dev/null", p); },
         false, FileReadResult::OpenFailed, "not-a-file", "picture-missing"},
        // A plain file by its mode, but a view of the process's memory.
        {"a link to /proc/self/mem",
         [](const Folder&, const fs::path& p) { LinkTo("/proc/self/mem", p); }, false,
         FileReadResult::OpenFailed, "not-a-file", "picture-missing"},
        {"a link to /proc/self/maps",
         [](const Folder&, const fs::path& p) { LinkTo("/proc/self/maps", p); }, false,
         FileReadResult::OpenFailed, "not-a-file", "picture-missing"},
        {"a loop of links",
         [](const Folder&, const fs::path& p) {
             // Two links that name each other: f.bmp leads to f.bmp.other and that back to f.bmp.
             // The targets are bare names, resolved in the link's own folder, so the loop closes
             // wherever p lies.
             fs::create_symlink(p.filename().string() + ".other", p);
             fs::create_symlink(p.filename(), p.string() + ".other");
         },
         false, FileReadResult::OpenFailed, "link-loop", "picture-missing"},
        {"a link to nothing", [](const Folder&, const fs::path& p) { LinkTo("no-such-target", p); },
         false, FileReadResult::OpenFailed, "not-found", "picture-missing"},
        {"a folder", [](const Folder&, const fs::path& p) { fs::create_directory(p); }, false,
         FileReadResult::OpenFailed, "folder", "picture-missing"},
        {"nothing", [](const Folder&, const fs::path&) {}, false, FileReadResult::OpenFailed,
         "not-found", "picture-missing"},
    };
    return cases;
}

TEST(FilesTable, FramesTheLayerRefusesTheCheckerRefusesTheSameWay) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Folder folder;
        folder.Write("ZORBELIN.INI", Settings("f.bmp"));
        c.make(folder, folder.dir / "GRP" / "f.bmp");
        PosixFiles files;
        // Paths go to the file layer with backslashes after the folder, in the Windows manner; the
        // plain picture's row shows that such a path is found.
        const std::string path = folder.dir.string() + "\\GRP\\f.bmp";
        EXPECT_EQ(files.CanOpenShared(path), c.opens);
        std::vector<std::uint8_t> bytes;
        // The limit of 1 MiB is far above the 70 bytes of the plain picture, so that row cannot
        // fail for its size, and a refusal in the others is not one of size.
        EXPECT_EQ(files.ReadExclusive(path, std::size_t{1} << 20, bytes), c.read);
        if (c.read != FileReadResult::Ok) {
            EXPECT_TRUE(bytes.empty());
        }

        int status = 0;
        const nlohmann::json j = zorbelin::testing::RunChecker(folder.dir, status);
        // An ASSERT, since without a report the lookups below have nothing to read; it ends the
        // whole test, not just this row.
        ASSERT_FALSE(j.is_discarded()) << "no JSON report, exit status " << status;
        // The checker exits with 0 when the program would start and with 1 when it would stop, and
        // its report must agree: stop is null in the first case and names the outcome in the
        // second.
        EXPECT_EQ(status, std::string(c.outcome) == "starts" ? 0 : 1);
        ASSERT_EQ(j["frames"].size(), 1u);
        EXPECT_EQ(j["frames"][0]["status"], c.status);
        if (std::string(c.outcome) == "starts") {
            EXPECT_TRUE(j["stop"].is_null());
        } else {
            EXPECT_EQ(j["stop"]["outcome"], c.outcome);
        }
    }
}

TEST(FilesTable, ASettingsFileTheLayerRefusesIsAMissingOne) {
    for (const Case& c : Cases()) {
        // The plain picture is left out: under the settings name it would be a file that opens,
        // and this test is about those that do not.
        if (std::string(c.status) == "loaded") continue;
        SCOPED_TRACE(c.what);
        Folder folder;
        // The picture is in place and good, so the settings file alone can be the reason for the
        // checker's stop.
        folder.Write("GRP/f.bmp", TinyBmp());
        c.make(folder, folder.dir / "ZORBELIN.INI");
        PosixFiles files;
        const std::string ini = folder.dir.string() + "\\ZORBELIN.INI";
        EXPECT_EQ(files.CanOpenShared(ini), c.opens);
        // What cannot be read gives every key its default, at once.
        EXPECT_EQ(files.ProfileInt("ANI_INFO", "PATCNT", -3, ini), -3);
        // The defaults -3 and "none" are values that no settings file here holds, so getting them
        // back shows that the default came through, not a 0 or an empty text from a failed read.
        EXPECT_EQ(files.ProfileString("ANI_INFO", "PAT01", "none", 255, ini), "none");

        int status = 0;
        const nlohmann::json j = zorbelin::testing::RunChecker(folder.dir, status);
        ASSERT_FALSE(j.is_discarded()) << "no JSON report, exit status " << status;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(j["settingsFound"], c.opens);
        // A settings file that opens but reads as empty has PATCNT 0: no frame 1.
        EXPECT_EQ(j["stop"]["outcome"], c.opens ? "picture-missing" : "settings-missing");
    }
}

TEST(FilesTable, AFileTheProcessMayNotReadIsRefusedByBoth) {
    // Root passes the permission check whatever the mode says, so the refusal could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Folder folder;
    folder.Write("ZORBELIN.INI", Settings("f.bmp"));
    folder.Write("GRP/f.bmp", TinyBmp());
    // Takes away all permissions of the file but not of its folder, so the checker still finds it
    // and says cannot-open rather than not-found, and Folder can still delete it.
    fs::permissions(folder.dir / "GRP" / "f.bmp", fs::perms::none);
    PosixFiles files;
    EXPECT_FALSE(files.CanOpenShared(folder.dir.string() + "\\GRP\\f.bmp"));
    int status = 0;
    const nlohmann::json j = zorbelin::testing::RunChecker(folder.dir, status);
    EXPECT_EQ(j["frames"][0]["status"], "cannot-open");
    EXPECT_EQ(j["stop"]["outcome"], "picture-missing");
}

TEST(FilesTable, ReadsStopAtTheLimit) {
    Folder folder;
    folder.Write("GRP/f.bmp", std::string(100, 'x'));
    const std::string path = folder.dir.string() + "\\GRP\\f.bmp";
    PosixFiles files;
    std::vector<std::uint8_t> bytes;
    // The limit counts as allowed: 100 bytes against 99 are too large, against 100 they are read
    // whole. A file over the limit gives no bytes at all, not the first 99.
    EXPECT_EQ(files.ReadExclusive(path, 99, bytes), FileReadResult::TooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(files.ReadExclusive(path, 100, bytes), FileReadResult::Ok);
    EXPECT_EQ(bytes.size(), 100u);
}

TEST(SettingsOnce, TheFileIsParsedOnceWhileItStaysTheSame) {
    Folder folder;
    std::string text = "[ANI_INFO]\r\nPATCNT=255\r\n";
    // Keys are built with FrameKey, as in the lookups below, so the test does not depend on how a
    // key is spelled.
    for (int n = 1; n <= 255; ++n) text += zorbelin::core::FrameKey(n) + "=f.bmp\r\n";
    folder.Write("ZORBELIN.INI", text);
    const std::string ini = folder.dir.string() + "\\ZORBELIN.INI";
    PosixFiles files;
    EXPECT_EQ(files.ProfileInt("ANI_INFO", "PATCNT", 0, ini), 255);
    for (int n = 1; n <= 255; ++n) {
        EXPECT_EQ(files.ProfileString("ANI_INFO", zorbelin::core::FrameKey(n), "", 255, ini),
                  "f.bmp");
    }
    // One ProfileInt and 255 ProfileString calls, 256 lookups in all, came from a single parse.
    EXPECT_EQ(files.ProfileParses(), 1u);

    // Another text is read again, and so is another file.
    folder.Write("ZORBELIN.INI", "[ANI_INFO]\r\nPATCNT=7\r\n");
    // This text is much shorter than the first, so the change shows in the file's size as well;
    // the next test takes that help away.
    EXPECT_EQ(files.ProfileInt("ANI_INFO", "PATCNT", 0, ini), 7);
    EXPECT_EQ(files.ProfileParses(), 2u);
    folder.Write("OTHER.INI", "[ANI_INFO]\r\nPATCNT=9\r\n");
    EXPECT_EQ(files.ProfileInt("ANI_INFO", "PATCNT", 0, folder.dir.string() + "\\OTHER.INI"), 9);
    EXPECT_EQ(files.ProfileParses(), 3u);
    // A file that goes away reads as empty.
    fs::remove(folder.dir / "OTHER.INI");
    // The last text read from this file held 9; getting -1 shows that it is not answered from
    // memory once the file is gone.
    EXPECT_EQ(files.ProfileInt("ANI_INFO", "PATCNT", -1, folder.dir.string() + "\\OTHER.INI"), -1);
}

TEST(SettingsOnce, ATextOfTheSameSizeWrittenLaterIsReadAgain) {
    Folder folder;
    const std::string ini = folder.dir.string() + "\\ZORBELIN.INI";
    folder.Write("ZORBELIN.INI", "[S]\nK=1\n");
    PosixFiles files;
    EXPECT_EQ(files.ProfileInt("S", "K", 0, ini), 1);
    folder.Write("ZORBELIN.INI", "[S]\nK=2\n");
    // The same size; the modification time tells them apart, so make sure it moves.
    const struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    // Two writes close together can get the same time stamp, so it is set by hand: the access time
    // is left as it is and the modification time becomes one second after the epoch. That is older
    // than the first write, so any different time must count as a change, not just a newer one.
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder.dir / "ZORBELIN.INI").c_str(), later, 0), 0);
    EXPECT_EQ(files.ProfileInt("S", "K", 0, ini), 2);
}

}  // namespace
