// Draws the sample character, a small round creature, and writes it as a ready-to-run folder:
// ZORBELIN.INI and GRP/zorb1.bmp .. GRP/zorb4.bmp.
//
//   mksample OUTDIR
//
// The output is fully determined by this program (integer drawing only), so the committed sample
// can be checked against a fresh run byte for byte.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zorbelin/core/bmp_writer.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/image.h"

namespace {

using zorbelin::core::BmpWriteForm;
using zorbelin::core::EncodeBmp;
using zorbelin::core::Image;

constexpr int kSize = 96;

// Flat colours only: anything close to the key colour would show as a fringe, because the
// window's outline keeps every pixel that is not exactly the key colour.
constexpr std::uint32_t kKey = 0xFF00FF;
constexpr std::uint32_t kInk = 0x1F2A36;
constexpr std::uint32_t kBody = 0x47B98A;
constexpr std::uint32_t kBodyShade = 0x35946C;
constexpr std::uint32_t kBelly = 0xBDEBD2;
constexpr std::uint32_t kFoot = 0x2F7F5C;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kPupil = 0x101418;
constexpr std::uint32_t kCheek = 0xF49AAE;
constexpr std::uint32_t kMouth = 0xB8324A;
constexpr std::uint32_t kLampOn = 0xFFD23F;
constexpr std::uint32_t kLampOff = 0xC7A23A;

class Canvas {
  public:
    Canvas() {
        img_.width = kSize;
        img_.height = kSize;
        img_.pixels.assign(static_cast<std::size_t>(kSize * kSize), kKey);
    }

    void Set(int x, int y, std::uint32_t c) {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
        img_.pixels[static_cast<std::size_t>(y * kSize + x)] = c;
    }
    std::uint32_t Get(int x, int y) const { return img_.pixel(x, y); }

    // Pixels whose centre lies inside the ellipse with radii rx + 1/2 and ry + 1/2: that keeps
    // single pixels from sticking out at the four extreme points. Integer test (all doubled), so
    // no rounding differences between compilers.
    static bool Inside(long long dx, long long dy, int rx, int ry) {
        const long long ax = 2LL * rx + 1, ay = 2LL * ry + 1;
        return 4 * dx * dx * ay * ay + 4 * dy * dy * ax * ax <= ax * ax * ay * ay;
    }

    void Ellipse(int cx, int cy, int rx, int ry, std::uint32_t c) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x)
                if (Inside(x - cx, y - cy, rx, ry)) Set(x, y, c);
    }

    // An ellipse with a border of `ink` two pixels wide.
    void Blob(int cx, int cy, int rx, int ry, std::uint32_t fill) {
        Ellipse(cx, cy, rx, ry, kInk);
        Ellipse(cx, cy, rx - 2, ry - 2, fill);
    }

    void Rect(int x0, int y0, int x1, int y1, std::uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }

    // The lower (smile) or upper half of an elliptic ring, `thick` pixels wide.
    void Arc(int cx, int cy, int rx, int ry, int thick, bool lower, std::uint32_t c) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const int dx = x - cx, dy = y - cy;
                if (lower ? dy < 0 : dy > 0) continue;
                if (Inside(dx, dy, rx, ry) && !Inside(dx, dy, rx - thick, ry - thick)) Set(x, y, c);
            }
    }

    const Image& image() const { return img_; }

  private:
    Image img_;
};

enum class Eyes { Forward, Left, Right, Closed };
enum class Mouth { Smile, Open };

struct Pose {
    Eyes eyes;
    Mouth mouth;
    bool lampOn;
};

// Every frame has the same outline as frame 1 (body, feet, antenna): later frames are only ever
// seen through frame 1's outline, so all changes stay inside it.
Image Draw(const Pose& pose) {
    Canvas c;

    // Antenna with its lamp.
    c.Rect(46, 10, 50, 26, kInk);
    c.Blob(48, 9, 6, 6, pose.lampOn ? kLampOn : kLampOff);
    if (pose.lampOn) c.Rect(45, 6, 47, 8, kWhite);

    // Feet, then the body over their upper half.
    c.Blob(33, 88, 10, 6, kFoot);
    c.Blob(63, 88, 10, 6, kFoot);
    c.Blob(48, 56, 38, 33, kBody);
    // A little shade along the lower edge, then the belly.
    c.Arc(48, 56, 36, 31, 3, true, kBodyShade);
    c.Ellipse(48, 68, 20, 15, kBelly);

    // Eyes.
    const int eyeY = 47;
    const int eyeX[2] = {35, 61};
    for (int ex : eyeX) {
        if (pose.eyes == Eyes::Closed) {
            c.Arc(ex, eyeY + 3, 8, 6, 2, true, kInk);
            continue;
        }
        c.Blob(ex, eyeY, 9, 11, kWhite);
        const int shift = pose.eyes == Eyes::Left ? -3 : pose.eyes == Eyes::Right ? 3 : 0;
        c.Ellipse(ex + shift, eyeY + 2, 4, 5, kPupil);
        c.Rect(ex + shift - 2, eyeY - 1, ex + shift, eyeY + 1, kWhite);
    }

    // Cheeks.
    c.Ellipse(22, 61, 5, 3, kCheek);
    c.Ellipse(74, 61, 5, 3, kCheek);

    // Mouth.
    if (pose.mouth == Mouth::Smile) {
        c.Arc(48, 60, 8, 6, 2, true, kInk);
    } else {
        c.Blob(48, 65, 5, 5, kMouth);
    }
    return c.image();
}

struct Frame {
    const char* file;
    Pose pose;
    BmpWriteForm form;
};

// Frame 1 shows longest (the start wait), then a quick look around and a blink.
const Frame kFrames[] = {
    {"zorb1.bmp", {Eyes::Forward, Mouth::Smile, true}, BmpWriteForm::Rle8},
    {"zorb2.bmp", {Eyes::Left, Mouth::Smile, false}, BmpWriteForm::Pal8},
    {"zorb3.bmp", {Eyes::Closed, Mouth::Smile, true}, BmpWriteForm::Rgb24},
    {"zorb4.bmp", {Eyes::Right, Mouth::Open, false}, BmpWriteForm::Pal8},
};

// The creature stands on the ridden window's title bar, a little left of its right edge: its
// top edge is YPOSI above the window's top, its left edge XPOSI left of the window's right edge.
std::string Settings() {
    std::string ini;
    const auto line = [&ini](const std::string& s) { ini += s + "\r\n"; };
    line("[GRP_INFO]");
    line("WIDTH=" + std::to_string(kSize));
    line("HEIGHT=" + std::to_string(kSize));
    line("");
    line("[WND_POSI]");
    line("YPOSI=" + std::to_string(kSize - 8));
    line("XPOSI=" + std::to_string(kSize + 40));
    line("");
    line("[ANI_INFO]");
    line("ANIME=1");
    line("STARTWAIT=40");
    line("DISPTIME=4");
    line("PATCNT=" + std::to_string(sizeof kFrames / sizeof kFrames[0]));
    int n = 1;
    for (const Frame& f : kFrames) {
        line(zorbelin::core::FrameKey(n++) + "=" + f.file);
    }
    return ini;
}

bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mksample: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mksample OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out / "GRP", ec);
    if (ec) {
        std::fprintf(stderr, "mksample: cannot create %s: %s\n", (out / "GRP").string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const Frame& f : kFrames) {
        const Image img = Draw(f.pose);
        const std::vector<std::uint8_t> bmp = EncodeBmp(img, f.form);
        if (bmp.empty()) {
            std::fprintf(stderr, "mksample: %s cannot be encoded in its form\n", f.file);
            return 1;
        }
        if (!WriteFile(out / "GRP" / f.file, bmp.data(), bmp.size())) return 1;
    }
    const std::string ini = Settings();
    return WriteFile(out / "ZORBELIN.INI", ini.data(), ini.size()) ? 0 : 1;
}
