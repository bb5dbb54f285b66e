// Building the window's shape from frame 1, for the worst frame there is: a one-pixel
// checkerboard of the key colour, where every shape pixel is a span of its own (392 x 373 gives
// 72,912 spans, 1024 x 1024 gives 523,776). The cost must grow linearly with the spans: the
// "vs_first" column (time per span against the smallest size) stays near 1.
//
//   ScanShape        the outline scan alone, the floor under the others
//   RegionAdd        the scan feeding the class library's Region directly
//   HandlerRegions   the scan feeding the program's own calls, as the main window's handler
//                    makes them: CreateRectRgn, CombineRgn(RGN_OR) and DeleteObject per span,
//                    through the class library's translation layer

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "ratio.h"
#include "zorbelin/core/image.h"
#include "zorbelin/core/shape.h"
#include "zorbelin/forms/region.h"
#include "zorbelin/forms/winapi.h"

namespace {

namespace winapi = zorbelin::forms::winapi;
using zorbelin::core::Image;

constexpr std::uint32_t kKey = 0xFF00FF;
constexpr std::uint32_t kInk = 0x3366CC;

// The key colour wherever x + y is even, so pixel (1, 1) is the key and every other pixel of a
// row below the top one is a span one pixel wide.
Image Checkerboard(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)] = (x + y) % 2 == 0 ? kKey : kInk;
    return image;
}

template <typename Add>
void Scan(const Image& frame, Add&& add) {
    zorbelin::core::ScanShape(
        frame.width, frame.height, [&frame](int x, int y) { return frame.pixel(x, y); },
        std::forward<Add>(add));
}

std::int64_t CountSpans(const Image& frame) {
    std::int64_t spans = 0;
    Scan(frame, [&spans](int, int, int) { ++spans; });
    return spans;
}

// No two spans of a checkerboard touch and no two touching rows are alike, so a region built
// right holds one rectangle per span; anything else is a wrong shape, not a figure to report.
void Report(benchmark::State& state, std::int64_t spans, std::size_t rects) {
    if (static_cast<std::int64_t>(rects) != spans)
        state.SkipWithError("the region is not the frame's shape");
    state.counters[zbench::kItemsCounter] = static_cast<double>(spans);
    state.counters["spans/s"] = benchmark::Counter(static_cast<double>(spans),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void ScanShape(benchmark::State& state) {
    const Image frame =
        Checkerboard(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::int64_t spans = 0;
    for (auto _ : state) {
        spans = 0;
        Scan(frame, [&spans](int left, int right, int row) {
            benchmark::DoNotOptimize(left + right + row);
            ++spans;
        });
    }
    Report(state, spans, static_cast<std::size_t>(spans));
}

void RegionAdd(benchmark::State& state) {
    const Image frame =
        Checkerboard(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t rects = 0;
    for (auto _ : state) {
        zorbelin::forms::Region shape;
        Scan(frame, [&shape](int left, int right, int row) {
            shape.Add(zorbelin::forms::Rect{left, row, right, row + 1});
        });
        // Reading the rectangles finishes the last band, as handing the shape to a window does.
        rects = shape.Rects().size();
    }
    Report(state, CountSpans(frame), rects);
}

void HandlerRegions(benchmark::State& state) {
    const Image frame =
        Checkerboard(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::size_t heldBefore = winapi::RegionsHeld();
    std::size_t rects = 0;
    for (auto _ : state) {
        const winapi::HRGN shape = winapi::CreateRectRgn(0, 0, 0, 0);
        Scan(frame, [shape](int left, int right, int row) {
            const winapi::HRGN span = winapi::CreateRectRgn(left, row, right, row + 1);
            winapi::CombineRgn(shape, shape, span, winapi::RGN_OR);
            winapi::DeleteObject(span);
        });
        rects = winapi::RegionOf(shape)->Rects().size();
        winapi::DeleteObject(shape);
    }
    if (winapi::RegionsHeld() != heldBefore) state.SkipWithError("regions leaked");
    Report(state, CountSpans(frame), rects);
}

// Smallest first: it is the reference of the "vs_first" column.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({200, 200})->Args({392, 373})->Args({1024, 1024})->Unit(benchmark::kMillisecond);
}

BENCHMARK(ScanShape)->Apply(Sizes);
BENCHMARK(RegionAdd)->Apply(Sizes);
BENCHMARK(HandlerRegions)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) { return zbench::RunWithRatios(argc, argv); }
