// The whole program's start on the simulated desktop, for 255 frames of the window's size
// against the 4-frame sample: the settings and every frame through the POSIX file layer, each
// frame into the simulator's bitmaps (the one copy kept), frame 1's outline scanned and handed
// to the window, the window shown and painted; then the window is closed and the frames
// released. Time is per start; peak memory is the most heap held at once during it, counted
// by this binary's operator new. Both are printed as ratios against the sample.
//
// The simulator logs every driver call, the pixel reads of the outline's scan among them. Its
// log is made room for before the start, outside the memory measured, so that the peak is the
// program's and its bitmaps'; the time of logging is in both folders' figures alike.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Zorbelin.h"
#include "Zorbelin01.h"
#include "Zorbelin02.h"
#include "memory_cap.h"
#include "ratio.h"
#include "sim_driver.h"
#include "zorbelin/core/bmp_writer.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/settings.h"
#include "zorbelin/forms/forms.h"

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

// One start of the program in the folder, ended by closing its window as soon as it runs.
// False if it did not start (a message box came instead).
bool StartOnce(const fs::path& dir, std::size_t& frames, std::size_t& peak) {
    sim::SimDriver driver;
    driver.ReserveLog(std::size_t{1} << 19);
    driver.SetCurrentDirectory(dir.string());
    bool started = false;
    driver.Then([&started](sim::SimDriver& s) {
        started = s.OpenBox() == nullptr;
        if (!started) {
            s.AnswerBox();
            return;
        }
        for (const sim::SimCall& c : s.Log()) {
            if (c.op == sim::SimOp::CreateForm) {
                s.CloseWindow(static_cast<forms::WindowHandle>(c.ret));
                return;
            }
        }
    });
    forms::UseDriver(driver, driver);
    testing::ResetHeapRecord();
    const std::size_t before = testing::HeapHeld();
    ZorbelinMain();
    peak = std::max(peak, testing::HeapPeak() - before);
    frames = driver.CountOf(sim::SimOp::CreateBitmap);
    return started && driver.LiveBitmaps() == 0;
}

void Startup(benchmark::State& state, const fs::path* dir) {
    std::size_t peak = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        if (!StartOnce(*dir, frames, peak)) {
            state.SkipWithError("the program did not start");
            return;
        }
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
    zbench::RegisterCounterRatio("startup/255x392x373", "startup/sample", "peak_MB");
    const int status = zbench::RunWithRatios(argc, argv);
    std::error_code ec;
    fs::remove_all(full, ec);
    return status;
}
