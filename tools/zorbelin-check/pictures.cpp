/*
 * Turns a finished report into PNG files, either one per loaded frame plus the outline, or a
 * single sheet with all frames side by side. Both ways rebuild frame 1's outline from the report's
 * spans as a mask of flags. The sheet also replays the drawing: the frames are painted in order
 * into one shared buffer, and each panel shows that buffer through the mask. A failure ends the
 * work with a message in the error argument, and files written before it stay on disk.
 */
#include "pictures.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "font.h"
#include "png.h"
#include "zorbelin/core/frames.h"

namespace zcheck {

namespace fs = std::filesystem;
namespace core = zorbelin::core;

namespace {

constexpr std::uint32_t kBackground = 0xF0F0F0;
constexpr std::uint32_t kInk = 0x202020;
constexpr std::uint32_t kFaint = 0x707070;
constexpr std::uint32_t kBorder = 0x909090;
constexpr std::uint32_t kCheckLight = 0xFFFFFF;
constexpr std::uint32_t kCheckDark = 0xCCCCCC;
constexpr int kCheckCell = 8;
constexpr int kMargin = 16;
constexpr int kGap = 24;
constexpr int kTextScale = 2;
constexpr int kLineHeight = (kGlyphHeight + 2) * kTextScale;
constexpr int kPerRow = 8;
constexpr int kPlaceholder = 48;  // panel size when frame 1 has no picture

// Index of a pixel stored row by row. The factors are widened before the multiplication so that a
// large picture does not overflow int. The caller must keep x below width, or the index lands in
// the next row.
std::size_t At(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// Frame 1's outline as one flag per pixel of a `width` x `height` area.
std::vector<bool> OutlineMask(const Report& r, int width, int height) {
    // All flags start false, so a report without spans gives an empty mask.
    std::vector<bool> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (const core::Span& s : r.spans) {
        if (s.row < 0 || s.row >= height) continue;
        // The right end is exclusive and both ends are clipped: a span from -3 to 5 in an area 4
        // wide sets columns 0 to 3.
        for (int x = std::max(0, s.left); x < std::min(s.right, width); ++x) {
            mask[At(x, s.row, width)] = true;
        }
    }
    return mask;
}

// Clips the rectangle to the picture, so a part outside it is left out and a size of zero draws
// nothing.
void Fill(core::Image& img, int x0, int y0, int w, int h, std::uint32_t color) {
    for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) {
            img.pixels[At(x, y, img.width)] = color;
        }
    }
}

// What the label under a frame says about its time on the screen.
std::string TimeLabel(const Report& r, const Frame& f) {
    // The order of the tests matters: the animation's figures are used only once the program is
    // known to start and the frame to have a picture.
    if (!r.Starts()) return "not run";
    if (f.status != FrameStatus::Loaded) return "no picture";
    const Animation& a = r.animation;
    if (!a.on) return f.number == 1 ? "always" : "never";
    if (a.staticPicture) return "always";
    // A frame can come up in several segments of the cycle, so their ticks are added: 4 and 6
    // ticks give 10 * 35 = "350 ms". A frame in no segment gets "0 ms".
    std::int64_t ticks = 0;
    for (const Segment& s : a.cycle) {
        if (s.frame == f.number) ticks += s.ticks;
    }
    return std::to_string(ticks * kTickMs) + " ms";
}

}  // namespace

bool ExportPictures(const Report& r, const std::string& folder, std::string& error) {
    std::error_code ec;
    // A folder that already exists is no error here, and missing parent folders are made too.
    fs::create_directories(fs::path(folder), ec);
    if (ec) {
        error = "cannot make the folder " + folder + ": " + ec.message();
        return false;
    }
    for (const Frame& f : r.frames) {
        // Files keep the frame's own number, so a skipped frame leaves a gap in the names.
        if (f.status != FrameStatus::Loaded) continue;
        const std::string name = "frame" + core::PadLeft(std::to_string(f.number), "0", 2) + ".png";
        const std::string path = (fs::path(folder) / name).string();
        std::string why;
        if (!WritePngRgb(path, f.image, why)) {
            error = "cannot write " + path + ": " + why;
            return false;
        }
    }
    const Frame* first = r.FrameAt(1);
    // The shape flag is also set when frame 1 has no picture, so the status is tested as well.
    if (r.hasShape && first && first->status == FrameStatus::Loaded) {
        // The outline as the window has it: nothing beyond the window's edges is scanned.
        const int w = std::min(first->image.width, kWindowWidth);
        const int h = std::min(first->image.height, kWindowHeight);
        const std::vector<bool> mask = OutlineMask(r, w, h);
        // A vector<bool> packs its flags and has no bytes to hand over, so each one becomes a grey
        // level: 255 inside the outline, 0 outside.
        std::vector<std::uint8_t> levels(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i) levels[i] = mask[i] ? 255 : 0;
        const std::string path = (fs::path(folder) / "shape.png").string();
        std::string why;
        if (!WritePngGray(path, w, h, levels, why)) {
            error = "cannot write " + path + ": " + why;
            return false;
        }
    }
    return true;
}

bool WritePreview(const Report& r, const std::string& file, std::string& error) {
    const Frame* first = r.FrameAt(1);
    if (!first ||
        (first->status != FrameStatus::Loaded && first->status != FrameStatus::NoPicture)) {
        error = "no preview: frame 1 does not load";
        return false;
    }
    // These pointers refer into the report's own frames, which stay unchanged during the call.
    std::vector<const Frame*> shown;
    for (const Frame& f : r.frames) {
        if (f.status == FrameStatus::Loaded || f.status == FrameStatus::NoPicture) {
            shown.push_back(&f);
        }
    }

    // The window shows at most frame 1's rectangle, and no more than the window itself.
    const bool blank = first->status != FrameStatus::Loaded;
    const int pw = blank ? kPlaceholder : std::min(first->image.width, kWindowWidth);
    const int ph = blank ? kPlaceholder : std::min(first->image.height, kWindowHeight);
    const std::vector<bool> mask = OutlineMask(r, pw, ph);

    std::vector<std::string> numbers;
    std::vector<std::string> times;
    // Starts at the panel's width and grows to the widest label, so that text under a narrow
    // picture does not run into the next column.
    int column = pw;
    for (const Frame* f : shown) {
        numbers.push_back(std::to_string(f->number));
        times.push_back(TimeLabel(r, *f));
        column = std::max(
            {column, TextWidth(numbers.back(), kTextScale), TextWidth(times.back(), kTextScale)});
    }
    const int count = static_cast<int>(shown.size());
    const int columns = std::min(count, kPerRow);
    // Rounds up: 9 frames give (9 + 7) / 8 = 2 rows.
    const int rows = (count + kPerRow - 1) / kPerRow;
    // The panel, its border of one pixel above and below, a space of 8 and two lines of text. A
    // panel 48 high needs 48 + 2 + 8 + 36 = 94.
    const int cellHeight = ph + 2 + 8 + 2 * kLineHeight;

    core::Image canvas;
    // Gaps lie only between cells. Frame 1 is among those shown, so neither count of gaps is
    // negative.
    canvas.width = 2 * kMargin + columns * column + (columns - 1) * kGap;
    canvas.height = 2 * kMargin + rows * cellHeight + (rows - 1) * kGap;
    canvas.pixels.assign(
        static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height),
        kBackground);

    // What the window holds: every frame is drawn over what the one before it left.
    std::vector<std::uint32_t> window(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph),
                                      0u);
    for (int i = 0; i < count; ++i) {
        const Frame& f = *shown[static_cast<std::size_t>(i)];
        // The buffer is not cleared between frames: one smaller than frame 1 replaces just its own
        // area and leaves the earlier pixels around it.
        for (int y = 0; y < std::min(ph, f.image.height); ++y) {
            for (int x = 0; x < std::min(pw, f.image.width); ++x) {
                window[At(x, y, pw)] = f.image.pixel(x, y);
            }
        }

        // With eight cells to a row, index 9 lands in the second column of the second row.
        const int cx = kMargin + (i % kPerRow) * (column + kGap);
        const int cy = kMargin + (i / kPerRow) * (cellHeight + kGap);
        const int px = cx + (column - pw) / 2;
        const int py = cy + 1;
        // The block is one pixel larger on each side, and the panel painted over it next leaves
        // just that rim as a border.
        Fill(canvas, px - 1, py - 1, pw + 2, ph + 2, kBorder);
        for (int y = 0; y < ph; ++y) {
            for (int x = 0; x < pw; ++x) {
                // Adjacent cells differ in parity: x = 8, y = 0 sums to 1 and is dark, while x =
                // 8, y = 8 sums to 2 and is light.
                const bool dark = ((x / kCheckCell) + (y / kCheckCell)) % 2 == 1;
                const std::uint32_t c = mask[At(x, y, pw)] ? window[At(x, y, pw)]
                                        : dark             ? kCheckDark
                                                           : kCheckLight;
                canvas.pixels[At(px + x, py + y, canvas.width)] = c;
            }
        }
        const std::string& number = numbers[static_cast<std::size_t>(i)];
        const std::string& time = times[static_cast<std::size_t>(i)];
        // Skips the lower border and the space of 8. The two lines below then end exactly at the
        // cell's height, ph + 46 under cy.
        const int ty = py + ph + 1 + 8;
        DrawText(canvas, cx + (column - TextWidth(number, kTextScale)) / 2, ty, number, kTextScale,
                 kInk);
        DrawText(canvas, cx + (column - TextWidth(time, kTextScale)) / 2, ty + kLineHeight, time,
                 kTextScale, kFaint);
    }

    std::string why;
    if (!WritePngRgb(file, canvas, why)) {
        error = "cannot write " + file + ": " + why;
        return false;
    }
    return true;
}

}  // namespace zcheck
