// The start-up's loading, as the main window does it, for 255 frames of the window's size
// against the 4-frame sample: the settings through the POSIX file layer, every frame through
// the class library's bitmap into a driver that keeps the pixels, and frame 1's outline made a
// region. Peak memory is the heap in use once everything is loaded (each frame once).
//
// The window system's own work (showing, shaping) is not in it: this runs on a driver that only
// keeps bitmaps.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "picture_driver.h"
#include "posix_files.h"
#include "ratio.h"
#include "zorbelin/core/bmp_writer.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/settings.h"
#include "zorbelin/core/shape.h"
#include "zorbelin/forms/forms.h"
#include "zorbelin/forms/region.h"

namespace {

namespace fs = std::filesystem;
using namespace zorbelin;

// 255 frames of 392 x 373, each a figure on the key colour, 24 bits.
fs::path MakeCharacter() {
    std::string pattern = (fs::temp_directory_path() / "zorbelin-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path dir = pattern;
    fs::create_directories(dir / "GRP");
    std::string ini = "[ANI_INFO]\r\nANIME=1\r\nSTARTWAIT=40\r\nDISPTIME=4\r\nPATCNT=255\r\n";
    for (int n = 1; n <= core::kMaxFrames; ++n) {
        core::Image img;
        img.width = core::kWindowWidth;
        img.height = core::kWindowHeight;
        img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0xFF00FF);
        for (int y = 20; y < 350; ++y) {
            for (int x = 30 + (y + n) % 40; x < 360; ++x)
                img.pixels[static_cast<std::size_t>(y) * img.width + x] = 0x204080u + n;
        }
        const std::string name = "f" + std::to_string(n) + ".bmp";
        const std::vector<std::uint8_t> bytes = core::EncodeBmp(img, core::BmpWriteForm::Rgb24);
        std::ofstream(dir / "GRP" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ini += core::FrameKey(n) + "=" + name + "\r\n";
    }
    std::ofstream(dir / core::kSettingsFileName, std::ios::binary) << ini;
    return dir;
}

std::size_t HeapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

void Startup(benchmark::State& state, const fs::path* dir) {
    testref::PictureDriver driver;
    std::size_t peak = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        posix::PosixFiles files;
        forms::UseDriver(driver, files);
        const std::string base = dir->string();
        const std::string ini = base + "\\" + core::kSettingsFileName;
        std::int32_t values[8];
        for (int i = 0; i < 8; ++i)
            values[i] =
                files.ProfileInt(core::kSettingKeys[i].section, core::kSettingKeys[i].key, 0, ini);
        const int count = std::min<std::int32_t>(values[7], core::kMaxFrames);
        std::vector<std::unique_ptr<forms::TBitmap>> loaded;
        for (int n = 1; n <= count; ++n) {
            const std::string name = files.ProfileString(core::kFrameSection, core::FrameKey(n), "",
                                                         core::kFrameNameBuffer, ini);
            loaded.push_back(std::make_unique<forms::TBitmap>());
            loaded.back()->LoadFromFile(base + "\\GRP\\" + name);
        }
        forms::Region shape;
        const forms::TBitmap& first = *loaded.front();
        core::ScanShapeWithin(
            first.Width(), first.Height(), core::kWindowWidth, core::kWindowHeight,
            [&first](int x, int y) { return first.Pixel(x, y); },
            [&shape](int l, int r, int row) {
                shape.Add(forms::Rect{l, row, r, row + 1});
            });
        benchmark::DoNotOptimize(shape.Count());
        peak = std::max(peak, HeapInUse() - before);
        frames = loaded.size();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["MB_per_frame"] = static_cast<double>(peak) / 1e6 / static_cast<double>(frames);
}

}  // namespace

int main(int argc, char** argv) {
    static const fs::path sample = fs::path(ZORBELIN_SOURCE_DIR) / "sample";
    static const fs::path full = MakeCharacter();
    benchmark::RegisterBenchmark("startup/sample", Startup, &sample)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/255x392x373", Startup, &full)
        ->Unit(benchmark::kMillisecond);
    zbench::RegisterRatio("startup/255x392x373", "startup/sample");
    const int status = zbench::RunWithRatios(argc, argv);
    std::error_code ec;
    fs::remove_all(full, ec);
    return status;
}
