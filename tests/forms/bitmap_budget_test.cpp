// The class library's bitmaps against the picture budget: each frame is kept once, by the
// driver; a picture that would pass the budget, or one the system has no memory for, fails
// its load with the library's error, naming the file, and leaves nothing held.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "picture_driver.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/texts.h"
#include "zorbelin/forms/driver.h"
#include "zorbelin/forms/files.h"
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {
namespace {

using testref::PictureDriver;

class MemoryFiles final : public FileSystem {
  public:
    std::string CurrentDirectory() override { return "C:\\char"; }
    bool CanOpenShared(const std::string& path) override { return files.count(path) != 0; }
    FileReadResult ReadExclusive(const std::string& path, std::size_t,
                                 std::vector<std::uint8_t>& bytes) override {
        const auto f = files.find(path);
        if (f == files.end()) return FileReadResult::OpenFailed;
        bytes = f->second;
        return FileReadResult::Ok;
    }
    std::int32_t ProfileInt(const std::string&, const std::string&, std::int32_t def,
                            const std::string&) override {
        return def;
    }
    std::string ProfileString(const std::string&, const std::string&, const std::string& def,
                              std::size_t, const std::string&) override {
        return def;
    }
    std::map<std::string, std::vector<std::uint8_t>> files;
};

// An RLE8 file of 64 bytes that describes a width x height picture of one colour.
std::vector<std::uint8_t> TinyRle(int width, int height) {
    std::vector<std::uint8_t> f = {'B', 'M'};
    const auto u32 = [&f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&f](std::uint32_t v) {
        f.push_back(static_cast<std::uint8_t>(v));
        f.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    u32(64);
    u32(0);
    u32(62);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(8);
    u32(1);
    u32(2);
    u32(2835);
    u32(2835);
    u32(2);
    u32(0);
    u32(0x123456);
    u32(0xFF00FF);
    f.push_back(0);
    f.push_back(1);
    return f;
}

class BitmapBudget : public ::testing::Test {
  protected:
    void SetUp() override {
        UseDriver(driver, files);
        for (int n = 1; n <= 6; ++n) files.files[Path(n)] = TinyRle(4096, 2048);
    }
    static std::string Path(int n) { return "C:\\char\\GRP\\big" + std::to_string(n) + ".bmp"; }
    PictureDriver driver;
    MemoryFiles files;
};

TEST_F(BitmapBudget, APictureThatWouldPassTheBudgetFailsNamingItsFile) {
    // 8 Mi pixels each: four fit in the 37285080 pixels, the fifth does not.
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (int n = 1; n <= 4; ++n) {
        frames.push_back(std::make_unique<TBitmap>());
        frames.back()->LoadFromFile(Path(n));
    }
    EXPECT_EQ(TBitmap::PixelsHeld(), std::size_t{4} * 4096 * 2048);
    // Each frame is kept once: by the driver, not by the bitmap.
    EXPECT_EQ(driver.PixelsKept(), TBitmap::PixelsHeld());

    TBitmap fifth;
    try {
        fifth.LoadFromFile(Path(5));
        FAIL() << "the fifth picture loaded";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(std::string(e.what()), core::PictureTooLargeMessage(Path(5), 4096, 2048));
    }
    EXPECT_TRUE(fifth.Empty());
    EXPECT_EQ(driver.bitmaps.size(), 4u);

    // A frame given back makes room again.
    frames.pop_back();
    EXPECT_EQ(driver.PixelsKept(), std::size_t{3} * 4096 * 2048);
    fifth.LoadFromFile(Path(5));
    EXPECT_EQ(fifth.Width(), 4096);
    EXPECT_EQ(TBitmap::PixelsHeld(), std::size_t{4} * 4096 * 2048);
}

TEST_F(BitmapBudget, ReloadingABitmapCountsOnlyItsNewPicture) {
    files.files["C:\\char\\GRP\\small.bmp"] = TinyRle(10, 10);
    TBitmap b;
    for (int i = 0; i < 8; ++i) b.LoadFromFile(Path(1));
    EXPECT_EQ(TBitmap::PixelsHeld(), std::size_t{4096} * 2048);
    b.LoadFromFile("C:\\char\\GRP\\small.bmp");
    EXPECT_EQ(TBitmap::PixelsHeld(), 100u);
    EXPECT_EQ(driver.bitmaps.size(), 1u);
}

TEST_F(BitmapBudget, NoMemoryForThePictureIsTheLoadsErrorAndHoldsNothing) {
    TBitmap b;
    driver.failNext = true;
    try {
        b.LoadFromFile(Path(1));
        FAIL() << "the picture loaded";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(std::string(e.what()), core::OutOfMemoryMessage(Path(1)));
    }
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(TBitmap::PixelsHeld(), 0u);
    EXPECT_TRUE(driver.bitmaps.empty());
}

}  // namespace
}  // namespace zorbelin::forms
