// shapetool SEED CASES
// Builds window shapes both ways, with the driver's balanced merge and with one CombineRgn per
// rectangle, and answers with a JSON line naming every case where the regions differ, or where
// the system's region has another number of rectangles than the class library's banded set.
// The shapes: random rectangles, overlapping freely, united by the class library's Region, plus
// checkerboards and an empty shape.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "win32_internal.h"
#include "zorbelin/forms/region.h"

namespace {

using zorbelin::forms::Rect;
using zorbelin::forms::Region;

Region RandomShape(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(1, 400), pos(0, 300), size(1, 40);
    Region region;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const int left = pos(rng), top = pos(rng);
        region.Unite(Region(Rect{left, top, left + size(rng), top + size(rng)}));
    }
    return region;
}

Region Checkerboard(int width, int height) {
    Region region;
    for (int y = 0; y < height; ++y)
        for (int x = y % 2; x < width; x += 2) region.Add(Rect{x, y, x + 1, y + 1});
    return region;
}

HRGN OneByOne(const zorbelin::forms::ShapeRects& rects) {
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    for (const Rect& r : rects) {
        HRGN one = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(all, all, one, RGN_OR);
        DeleteObject(one);
    }
    return all;
}

std::size_t RectsIn(HRGN rgn) {
    const std::size_t bytes = GetRegionData(rgn, 0, nullptr);
    return bytes < sizeof(RGNDATAHEADER) ? 0 : (bytes - sizeof(RGNDATAHEADER)) / sizeof(RECT);
}

}  // namespace

// The driver's library brings the wide-character entry.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shapetool SEED CASES\n");
        return 2;
    }
    std::mt19937 rng(static_cast<unsigned>(std::wcstoul(argv[1], nullptr, 10)));
    const long cases = std::wcstol(argv[2], nullptr, 10);
    std::string unequal, counts;
    long built = 0;
    auto check = [&](const std::string& name, const Region& shape) {
        const HRGN merged = zorbelin::win32::BuildShapeRegion(shape.Rects());
        const HRGN reference = OneByOne(shape.Rects());
        if (!merged || !EqualRgn(merged, reference))
            unequal += (unequal.empty() ? "\"" : ", \"") + name + "\"";
        if (merged && RectsIn(merged) != shape.Count())
            counts += (counts.empty() ? "\"" : ", \"") + name + "\"";
        if (merged) DeleteObject(merged);
        DeleteObject(reference);
        ++built;
    };
    check("empty", Region());
    check("checkerboard 1x1", Checkerboard(1, 1));
    check("checkerboard 97x61", Checkerboard(97, 61));
    check("checkerboard 392x40", Checkerboard(392, 40));
    for (long i = 0; i < cases; ++i) check("random " + std::to_string(i), RandomShape(rng));
    std::printf("{\"built\": %ld, \"unequal\": [%s], \"counts_differ\": [%s]}\n", built,
                unequal.c_str(), counts.c_str());
    return 0;
}
