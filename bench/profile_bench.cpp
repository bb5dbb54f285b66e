// The settings file read at start-up: the eight numbers and 255 frame names, from a 10 MB
// ZORBELIN.INI against a small one, through the POSIX file layer as the program reads it. Time
// per byte of the file should stay flat: the file is read and parsed once.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "posix_files.h"
#include "ratio.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/settings.h"

namespace {

namespace fs = std::filesystem;

// The sample's settings, 255 frames, then filler sections and keys up to `bytes`.
std::string SettingsText(std::size_t bytes) {
    std::string t =
        "[GRP_INFO]\r\nWIDTH=96\r\nHEIGHT=96\r\n[WND_POSI]\r\nYPOSI=88\r\nXPOSI=136\r\n"
        "[ANI_INFO]\r\nANIME=1\r\nSTARTWAIT=40\r\nDISPTIME=4\r\nPATCNT=255\r\n";
    for (int n = 1; n <= 255; ++n) t += zorbelin::core::FrameKey(n) + "=frame.bmp\r\n";
    for (int i = 0; t.size() < bytes; ++i) {
        t += (i % 50 == 0) ? "[FILLER" + std::to_string(i) + "]\r\n"
                           : "KEY" + std::to_string(i) + "=some value of a line\r\n";
    }
    return t;
}

struct Ini {
    fs::path path;
    std::size_t size;
};

Ini Write(const char* name, std::size_t bytes) {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "zorbelin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    const std::string text = SettingsText(bytes);
    std::ofstream(dir / name, std::ios::binary) << text;
    return Ini{dir / name, text.size()};
}

void StartupReads(benchmark::State& state, const Ini* ini) {
    for (auto _ : state) {
        // A fresh layer each time, as each start of the program has.
        zorbelin::posix::PosixFiles files;
        std::int64_t sum = 0;
        for (const auto& k : zorbelin::core::kSettingKeys) {
            sum += files.ProfileInt(k.section, k.key, 0, ini->path.string());
        }
        for (int n = 1; n <= zorbelin::core::kMaxFrames; ++n) {
            sum += static_cast<std::int64_t>(files
                                                 .ProfileString(zorbelin::core::kFrameSection,
                                                                zorbelin::core::FrameKey(n), "",
                                                                255, ini->path.string())
                                                 .size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ini->size));
    state.counters["bytes"] = static_cast<double>(ini->size);
}

}  // namespace

int main(int argc, char** argv) {
    static const Ini small = Write("small.ini", 0);
    static const Ini large = Write("large.ini", 10u << 20);
    benchmark::RegisterBenchmark("settings/small", StartupReads, &small)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("settings/10MB", StartupReads, &large)
        ->Unit(benchmark::kMillisecond);
    // Per byte: a reader that parsed the file once per key would be hundreds of times slower.
    zbench::RegisterRatio("settings/10MB", "settings/small");
    const int status = zbench::RunWithRatios(argc, argv);
    std::error_code ec;
    fs::remove_all(small.path.parent_path(), ec);
    return status;
}
