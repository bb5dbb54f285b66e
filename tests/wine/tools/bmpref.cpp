// bmpref [--fill RRGGBB] FILE...
// The platform's answer for each BMP file: the file's own header and bits are drawn with
// StretchDIBits onto a 32-bit top-down DIB section of the picture's size, and every pixel is
// read back with GetPixel. Output in the form of tests/tools/bmpdump.h. --fill paints the
// section with a colour first, to show which pixels the drawing leaves alone.
//
// Only the file header's pixel offset and the sizes needed to keep reads inside the buffer are
// parsed here; everything else is the DIB engine's own reading of the header.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bmpdump.h"

namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

bool ReadWhole(const char* path, std::vector<std::uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

std::string Draw(const char* path, bool fill, std::uint32_t fillColor) {
    std::vector<std::uint8_t> file;
    if (!ReadWhole(path, file)) return bmpdump::Error("unreadable", "cannot open the file");
    const std::size_t size = file.size();
    if (size < 14 + 16) return bmpdump::Error("unreadable", "too short for the headers");

    const std::uint32_t headerSize = U32(file, 14);
    const bool core = headerSize == 12;
    long long width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, colors = 0, sizeImage = 0;
    if (core) {
        width = U16(file, 18);
        height = U16(file, 20);
        bits = U16(file, 24);
    } else {
        if (size < 14 + 40) return bmpdump::Error("unreadable", "too short for the header");
        width = static_cast<std::int32_t>(U32(file, 18));
        height = static_cast<std::int32_t>(U32(file, 22));
        bits = U16(file, 28);
        compression = U32(file, 30);
        sizeImage = U32(file, 34);
        colors = U32(file, 46);
    }
    const long long rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0 || width * rows > (1LL << 26)) {
        return bmpdump::Error("unsupported", "no size this tool draws");
    }

    // Where the pixels start: the file's offset, or right after the colour table when it is 0.
    std::uint64_t tableStart = 14ull + headerSize;
    if (compression == 3) tableStart = std::max<std::uint64_t>(tableStart, 14 + 40 + 12);
    std::uint64_t entries = 0;
    if (bits <= 8)
        entries = (!core && colors) ? std::min<std::uint64_t>(colors, 1u << bits) : (1u << bits);
    else if (!core)
        entries = std::min<std::uint32_t>(colors, 256);
    std::uint64_t offset = U32(file, 10);
    if (offset == 0) offset = tableStart + entries * (core ? 3 : 4);

    // Zeros past the end of the file keep every read the engine makes inside the buffer.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const bool runLength = compression == 1 || compression == 2;
    const std::uint64_t need =
        std::max<std::uint64_t>({size, offset + stride * static_cast<std::uint64_t>(rows),
                                 runLength ? offset + sizeImage : 0}) +
        4096;
    if (need > (1ull << 30)) return bmpdump::Error("unsupported", "too large for this tool");
    file.resize(static_cast<std::size_t>(need), 0);

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(rows);
    BITMAPINFO target{};
    target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    target.bmiHeader.biWidth = w;
    target.bmiHeader.biHeight = -h;
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 32;
    target.bmiHeader.biCompression = BI_RGB;

    HDC dc = CreateCompatibleDC(nullptr);
    void* surface = nullptr;
    HBITMAP section = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &surface, nullptr, 0);
    if (!dc || !section || !surface) {
        if (section) DeleteObject(section);
        if (dc) DeleteDC(dc);
        return bmpdump::Error("unsupported", "cannot make the drawing surface");
    }
    HGDIOBJ old = SelectObject(dc, section);
    if (fill) {
        auto* px = static_cast<std::uint32_t*>(surface);
        std::fill(px, px + static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fillColor);
    }

    const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + 14);
    const int drawn = StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, file.data() + offset, info,
                                    DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    std::string out;
    if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR)) {
        out = bmpdump::Error("refused", "StretchDIBits drew nothing");
    } else {
        out = bmpdump::Pixels(w, h, [&](int x, int y) {
            const COLORREF c = GetPixel(dc, x, y);
            return (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
                   (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
        });
    }
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool fill = false;
    std::uint32_t fillColor = 0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--fill") == 0) {
        fill = true;
        fillColor = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16)) & 0xFFFFFFu;
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bmpref [--fill RRGGBB] FILE...\n");
        return 2;
    }
    // Records are compared byte for byte with the native tool's, so no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    for (int a = first; a < argc; ++a) {
        const std::string out = bmpdump::Header(argv[a]) + Draw(argv[a], fill, fillColor);
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}
