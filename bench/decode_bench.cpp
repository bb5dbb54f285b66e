// The BMP decoder against stb_image on the same files: 24 bits, 8 bits with a palette, and a
// large 4096 x 4096 picture. Both decode into memory from a buffer already read.

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ratio.h"
#include "zorbelin/core/bmp.h"

namespace {

// Low byte first, the order of a BMP header, whatever the host's own order; the casts drop the
// bits above the sixteenth.
void Put16(std::vector<std::uint8_t>& f, std::uint32_t v) {
    f.push_back(static_cast<std::uint8_t>(v));
    f.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& f, std::uint32_t v) {
    Put16(f, v & 0xFFFF);
    Put16(f, v >> 16);
}

// A bottom-up file with a 40-byte header; pixels from a fixed pseudo-random sequence.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bits) {
    // Rows are padded to a multiple of four bytes, so the division must come before the
    // multiplication: 392 pixels at 24 bits give (9408 + 31) / 32 * 4 = 1176 bytes.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
    const std::uint32_t palette = bits == 8 ? 256 * 4 : 0;
    // 54 without a palette, 1078 with its 256 four-byte entries.
    const std::uint32_t offset = 14 + 40 + palette;
    const std::uint32_t data = stride * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> f = {'B', 'M'};
    Put32(f, offset + data);
    Put32(f, 0);
    Put32(f, offset);
    Put32(f, 40);
    Put32(f, static_cast<std::uint32_t>(width));
    Put32(f, static_cast<std::uint32_t>(height));
    Put16(f, 1);
    Put16(f, static_cast<std::uint32_t>(bits));
    Put32(f, 0);
    Put32(f, data);
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, bits == 8 ? 256 : 0);
    Put32(f, 0);
    // The product is taken before the mask, which keeps each entry's fourth byte zero: from i =
    // 254 on the product needs more than 24 bits.
    for (std::uint32_t i = 0; i < palette / 4; ++i) Put32(f, i * 0x010305u & 0xFFFFFFu);
    std::uint32_t x = 12345;
    for (std::uint32_t i = 0; i < data; ++i) {
        // Unsigned overflow wraps, so each run gets the same bytes. They are taken from bits 16 to
        // 23 because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        f.push_back(static_cast<std::uint8_t>(x >> 16));
    }
    return f;
}

struct File {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int pixels;
};

// Built on the first call and not resized afterwards, so the element addresses that main hands to
// the benchmarks stay valid while they run.
const std::vector<File>& Files() {
    static const std::vector<File> files = {
        {"24bit", MakeBmp(392, 373, 24), 392 * 373},
        {"8bit", MakeBmp(392, 373, 8), 392 * 373},
        {"4096x4096", MakeBmp(4096, 4096, 24), 4096 * 4096},
    };
    return files;
}

void Ours(benchmark::State& state, const File* file) {
    for (auto _ : state) {
        zorbelin::core::BmpResult r =
            zorbelin::core::DecodeBmp(file->bytes.data(), file->bytes.size());
        if (r.error != zorbelin::core::BmpError::None) state.SkipWithError(r.detail.c_str());
        benchmark::DoNotOptimize(r.image.pixels.data());
    }
    // Counting pixels gives the report an items_per_second figure, from which the ratio takes its
    // time per pixel.
    state.SetItemsProcessed(state.iterations() * file->pixels);
}

void Stb(benchmark::State& state, const File* file) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The final 4 asks for four channels whatever the file holds; n receives the file's own
        // count.
        stbi_uc* p = stbi_load_from_memory(file->bytes.data(), static_cast<int>(file->bytes.size()),
                                           &w, &h, &n, 4);
        if (!p) state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    state.SetItemsProcessed(state.iterations() * file->pixels);
}

}  // namespace

int main(int argc, char** argv) {
    for (const File& f : Files()) {
        const std::string ours = std::string("decode/") + f.name + "/ours";
        const std::string stb = std::string("decode/") + f.name + "/stb_image";
        benchmark::RegisterBenchmark(ours.c_str(), Ours, &f)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(stb.c_str(), Stb, &f)->Unit(benchmark::kMicrosecond);
        zbench::RegisterRatio(ours, stb);
    }
    return zbench::RunWithRatios(argc, argv);
}
