// The settings file read at start-up: the refusal check, the eight numbers and 255 frame names,
// through the POSIX file layer as the program reads it, from files of 16 and 32 MiB (the
// largest read), 32 MiB and a byte and 64 MiB (refused), against the small sample-like file.
// Each size comes in the shapes that cost most: keys with values under a section header every
// fifty lines (an ordinary file grown large), numbered keys in one section, and a section of
// one key per line pair, the most names the bytes allow. Time is per start; peak memory is the
// most heap held at once during it, counted by this binary's operator new, text included.
// Both are printed as ratios against the small file.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "memory_cap.h"
#include "posix_files.h"
#include "ratio.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace zorbelin;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The sample's settings, 255 frames, then filler lines of the shape up to `bytes`.
std::string SettingsText(std::size_t bytes, std::string (*filler)(std::size_t i)) {
    std::string t =
        "[GRP_INFO]\r\nWIDTH=96\r\nHEIGHT=96\r\n[WND_POSI]\r\nYPOSI=88\r\nXPOSI=136\r\n"
        "[ANI_INFO]\r\nANIME=1\r\nSTARTWAIT=40\r\nDISPTIME=4\r\nPATCNT=255\r\n";
    for (int n = 1; n <= core::kMaxFrames; ++n) t += core::FrameKey(n) + "=frame.bmp\r\n";
    for (std::size_t i = 0; t.size() < bytes; ++i) t += filler(i);
    if (bytes > 0 && t.size() > bytes) t.resize(bytes);  // to the byte: 32 MiB is the limit
    return t;
}

std::string Ordinary(std::size_t i) {
    return (i % 50 == 0) ? "[FILLER" + std::to_string(i) + "]\r\n"
                         : "KEY" + std::to_string(i) + "=some value of a line\r\n";
}
std::string Keys(std::size_t i) { return "K" + std::to_string(10000000 + i) + "=1\n"; }
std::string Sections(std::size_t i) { return "[S" + std::to_string(i) + "]\nK=1\n"; }
// Distinct section names of three or four characters (no upper case: names fold it), nothing
// else: the most memory per byte.
std::string Names(std::size_t i) {
    static const std::string alphabet =
        "!#$%&()*+,-./0123456789:<>?@^_`abcdefghijklmnopqrstuvwxyz{|}~";
    const std::size_t n = alphabet.size();
    std::string name;
    for (std::size_t k = 0; k < 4 && (k < 3 || i > 0); ++k, i /= n) name += alphabet[i % n];
    return "[" + name + "]\n";
}

struct Ini {
    fs::path path;
    std::size_t size;
};

const fs::path& BenchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "zorbelin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

Ini Write(const std::string& name, std::size_t bytes, std::string (*filler)(std::size_t)) {
    const std::string text = SettingsText(bytes, filler);
    const fs::path path = BenchDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return Ini{path, text.size()};
}

// A file the layer refuses: its size is all that is looked at, so NUL bytes do.
Ini Sparse(const std::string& name, std::size_t bytes) {
    const fs::path path = BenchDir() / name;
    std::ofstream(path, std::ios::binary) << "[ANI_INFO]\r\nPATCNT=1\r\n";
    fs::resize_file(path, bytes);
    return Ini{path, bytes};
}

// One start's reads, as LoadSettings makes them; false when the file was refused.
bool StartupReads(const Ini& ini, std::int64_t& sum) {
    // A fresh layer each time, as each start of the program has.
    posix::PosixFiles files;
    const std::string path = ini.path.string();
    if (!files.ProfileRefusal(path).empty()) return false;
    for (const auto& k : core::kSettingKeys) sum += files.ProfileInt(k.section, k.key, 0, path);
    for (int n = 1; n <= core::kMaxFrames; ++n) {
        sum += static_cast<std::int64_t>(
            files.ProfileString(core::kFrameSection, core::FrameKey(n), "", 255, path).size());
    }
    return true;
}

void Reads(benchmark::State& state, const Ini* ini) {
    std::size_t peak = 0;
    bool refused = false;
    for (auto _ : state) {
        std::int64_t sum = 0;
        testing::ResetHeapRecord();
        const std::size_t before = testing::HeapHeld();
        refused = !StartupReads(*ini, sum);
        peak = std::max(peak, testing::HeapPeak() - before);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["MiB"] = static_cast<double>(ini->size) / kMiB;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(ini->size);
    state.counters["refused"] = refused ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<std::pair<std::string, Ini>> files;
    files.emplace_back("settings/small", Write("small.ini", 0, Ordinary));
    const std::pair<const char*, std::string (*)(std::size_t)> shapes[] = {
        {"ordinary", Ordinary}, {"keys", Keys}, {"sections", Sections}, {"names", Names}};
    for (const auto& [shape, filler] : shapes) {
        for (const std::size_t mib : {16, 32}) {
            const std::string name = std::string(shape) + "-" + std::to_string(mib) + "MiB";
            files.emplace_back("settings/" + name, Write(name + ".ini", mib * kMiB, filler));
        }
    }
    files.emplace_back("settings/refused-32MiB+1",
                       Sparse("refused-32.ini", core::kMaxSettingsBytes + 1));
    files.emplace_back("settings/refused-64MiB", Sparse("refused-64.ini", 64 * kMiB));

    for (const auto& [name, ini] : files) {
        benchmark::RegisterBenchmark(name.c_str(), Reads, &ini)
            ->Unit(name == "settings/small" ? benchmark::kMicrosecond : benchmark::kMillisecond);
        if (name == "settings/small") continue;
        // Time and memory against the small file's: the large ones grow with their size, the
        // refused ones cost no more than it.
        zbench::RegisterRatio(name, "settings/small");
        zbench::RegisterCounterRatio(name, "settings/small", "peak_MB");
    }
    // Twice the bytes, twice the time: the reading is linear in every shape.
    for (const auto& [shape, filler] : shapes) {
        (void)filler;
        zbench::RegisterRatio("settings/" + std::string(shape) + "-32MiB",
                              "settings/" + std::string(shape) + "-16MiB");
    }
    const int status = zbench::RunWithRatios(argc, argv);
    std::error_code ec;
    fs::remove_all(BenchDir(), ec);
    return status;
}
