/*
 * Goes through an animation folder in the order the program would at start-up and gathers in one
 * Report what loaded, what would stop the program and what would look wrong. Check probes and
 * reads the settings, then LoadFrames, CheckSizes and ScanOutline add to that same Report, and
 * PlanAnimation comes last because it needs the full frame list of a folder that starts. Failures
 * are recorded as a Stop rather than thrown, and oddities that do not stop the program become
 * warnings. Paths travel in two forms: the program's own with '\', and an access path that is used
 * to open files.
 */
#include "check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "files.h"
#include "zorbelin/core/anime.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/profile.h"
#include "zorbelin/core/settings.h"
#include "zorbelin/core/shape.h"
#include "zorbelin/forms/forms.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zcheck {

namespace fs = std::filesystem;
namespace core = zorbelin::core;

namespace {

// The program joins its paths with '\'; Windows reads that as a folder separator, and so do we
// elsewhere.
std::string AccessPath(const std::string& programPath) {
#ifdef _WIN32
    return programPath;
#else
    // For example dir\GRP\a.bmp is opened as dir/GRP/a.bmp. Callers keep the unconverted path
    // beside it, because messages must show the path as the program writes it.
    std::string p = programPath;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
#endif
}

// The folder as the program's current directory would give it: absolute, and ending in a
// separator only at the root.
std::string ProgramDirectory(const std::string& dir) {
#ifdef _WIN32
    // The program's own ANSI calls, so that a folder name outside ASCII reads as it does there.
    char buffer[MAX_PATH * 4];
    // Both calls return 0 on failure, and the size they would need when the buffer is too small,
    // so only a result from 1 up to below the buffer's size means the text is there.
    const DWORD n = dir.empty() ? GetCurrentDirectoryA(sizeof buffer, buffer)
                                : GetFullPathNameA(dir.c_str(), sizeof buffer, buffer, nullptr);
    if (n > 0 && n < sizeof buffer) {
        // The length of 3 is that of a drive root such as C:\, whose separator has to stay: C:
        // alone would mean the current folder of that drive.
        std::string p(buffer, n);
        // Like the current directory: a trailing '\' only at the root of a drive.
        while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
        return p;
    }
    // Without a usable answer from the system the name is kept as given, so the later probe
    // reports the problem instead of this function.
    return dir.empty() ? "." : dir;
#else
    // The error_code forms keep a vanished or unreadable current folder from throwing; the name as
    // given is used then.
    std::error_code ec;
    fs::path p = dir.empty() ? fs::current_path(ec) : fs::absolute(fs::path(dir), ec);
    if (ec) p = fs::path(dir.empty() ? "." : dir);
    // This works on the text alone: a/b/../c/ becomes a/c/ without a look at the disk. A path that
    // ends in a separator has an empty file name, so the loop takes the parent until a name is
    // last. At / there is no relative part left, which ends the loop and keeps the root.
    p = p.lexically_normal();
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p.string();
#endif
}

// The program's probe, through the program's file layer; the refusal is then explained.
bool FileCanOpen(zorbelin::forms::FileSystem& files, const std::string& path, FrameStatus& why,
                 std::string& kind) {
    // On success neither why nor kind is touched, so callers may read them only after a false
    // result.
    if (files.CanOpenShared(path)) return true;
    // There is no default case: a Refusal not listed here would leave why at the value the caller
    // gave it, which both callers set to NotFound.
    switch (ExplainRefusal(path, kind)) {
        case Refusal::Missing:
            why = FrameStatus::NotFound;
            break;
        case Refusal::Folder:
            why = FrameStatus::IsFolder;
            break;
        case Refusal::NotPlainFile:
            why = FrameStatus::NotPlainFile;
            break;
        case Refusal::LinkLoop:
            why = FrameStatus::LinkLoop;
            break;
        case Refusal::NoAccess:
            why = FrameStatus::CannotOpen;
            break;
    }
    return false;
}

std::string Num(std::int64_t v) { return std::to_string(v); }

std::string SizeText(int w, int h) { return Num(w) + " x " + Num(h); }

// Room for any frame name a settings file can hold, to see what the program's buffer cuts.
constexpr std::size_t kFullNameBuffer = std::size_t{1} << 20;

// Why the probe failed, for a person.
std::string ProbeWhy(const Frame& f, const std::string& kind) {
    // Needs f.status to be set already, since the text is chosen by it. The default case serves
    // NotFound.
    switch (f.status) {
        case FrameStatus::NotPlainFile:
            return f.key + "=" + f.fileName + " is " + kind +
                   ", not a plain file: the program opens plain files only";
        case FrameStatus::LinkLoop:
            return f.key + "=" + f.fileName +
                   " is a loop of symbolic links that never reaches a file";
        case FrameStatus::IsFolder:
            // With an empty name the path ends right after GRP\, so the probe meets the folder
            // itself. The same empty name reaches the default case where GRP does not exist, hence
            // the second test there.
            if (f.fileName.empty()) {
                return f.key +
                       " is missing or empty in the settings file, so its path names "
                       "the GRP folder itself";
            }
            return f.key + "=" + f.fileName + " names a folder, not a file";
        case FrameStatus::CannotOpen:
            return f.key + "=" + f.fileName + ": the file exists but cannot be opened for reading";
        default:
            if (f.fileName.empty()) {
                return f.key +
                       " is missing or empty in the settings file, and there is no GRP "
                       "folder";
            }
            return f.key + "=" + f.fileName + ": no such file in the GRP folder";
    }
}

void LoadFrames(zorbelin::forms::FileSystem& files, const std::string& grpPath, Report& r) {
    // Loading ends at the first frame that fails. That frame is still appended, so r.frames holds
    // frames 1 to k without gaps and only the last can be a failed one; the frames after it are
    // not looked at.
    for (int n = 1; n <= r.frameLimit; ++n) {
        Frame f;
        f.number = n;
        f.key = core::FrameKey(n);
        // Read with the program's own buffer size, so a name that is too long is cut here just as
        // it is there, and the cut name is the one looked for.
        f.fileName = files.ProfileString(core::kFrameSection, f.key, "", core::kFrameNameBuffer,
                                         r.settingsAccessPath);
        // Asked again with room for any name, to tell whether the program's buffer cut it.
        const std::string full = files.ProfileString(core::kFrameSection, f.key, "",
                                                     kFullNameBuffer, r.settingsAccessPath);
        // Taking the larger length means the reported length can't fall below that of the name in
        // use.
        f.fullNameLength = std::max(full.size(), f.fileName.size());
        if (full != f.fileName) {
            r.warnings.push_back(f.key + "'s value is " + Num(f.fullNameLength) +
                                 " characters long; the program reads only its first " +
                                 Num(f.fileName.size()) + ", so it looks for " + f.fileName);
        }
        f.path = grpPath + "\\" + f.fileName;
        f.accessPath = AccessPath(f.path);

        FrameStatus why = FrameStatus::NotFound;
        std::string kind;
        if (!FileCanOpen(files, f.accessPath, why, kind)) {
            // The order counts: ProbeWhy reads the status, and the Stop needs the key and name, so
            // both come before f is moved into the list.
            f.status = why;
            r.stop =
                Stop{Outcome::PictureMissing, n, kPictureMissingMessage, false, ProbeWhy(f, kind)};
            r.frames.push_back(std::move(f));
            return;
        }

        // Used for each failure after the probe. It moves f away as its last act, so the caller
        // must return at once and not touch f again; that is why each call stands in a return
        // statement.
        const auto fail = [&](FrameStatus status, const std::string& message, std::string detail) {
            f.status = status;
            f.detail = std::move(detail);
            r.stop = Stop{Outcome::LoadError, n, message, true,
                          f.key + "=" + f.fileName + ": " + f.detail};
            r.frames.push_back(std::move(f));
        };
        // Covers the file's bytes as well as the decoded picture, as either can be too big for the
        // memory there is.
        try {
            std::vector<std::uint8_t> bytes;
            // A second open, separate from the probe, so it can fail even where the probe has just
            // passed.
            const zorbelin::forms::FileReadResult got =
                files.ReadExclusive(f.accessPath, zorbelin::forms::TBitmap::kMaxFileBytes, bytes);
            if (got == zorbelin::forms::FileReadResult::OpenFailed) {
                return fail(FrameStatus::OpenError, OpenErrorMessage(files.DisplayPath(f.path)),
                            "the file passed the check that it opens, but then did not open");
            }
            // The shift by 20 in the message turns bytes into MiB.
            if (got == zorbelin::forms::FileReadResult::TooLarge) {
                return fail(FrameStatus::OpenError, OpenErrorMessage(files.DisplayPath(f.path)),
                            "the file is larger than the " +
                                Num(static_cast<std::int64_t>(
                                    zorbelin::forms::TBitmap::kMaxFileBytes >> 20)) +
                                " MiB the program reads");
            }
            if (got == zorbelin::forms::FileReadResult::ReadFailed) {
                return fail(FrameStatus::ReadError, kReadErrorMessage,
                            "reading the file broke off");
            }
            // An empty file is no failure: the frame stays in the list without an image, uses
            // nothing of the pixel budget, and loading goes on.
            if (bytes.empty()) {
                f.status = FrameStatus::NoPicture;
                r.frames.push_back(std::move(f));
                continue;
            }

            // The budget is shared by all frames. If it were 1000 pixels and frame 1 had taken
            // 600, frame 2 could have at most 400. The subtraction can't wrap as long as the
            // decoder refuses a picture larger than what is left.
            const std::size_t left = core::kPictureBudgetPixels - r.picturePixels;
            core::BmpResult decoded = core::DecodeBmp(bytes.data(), bytes.size(), left);
            // Swapping with an empty temporary gives the file's memory back at once; clear() would
            // keep the capacity.
            std::vector<std::uint8_t>().swap(bytes);
            // Stored before the errors are looked at, so that a frame that is refused still shows
            // what its header said.
            f.info = decoded.info;
            f.hasInfo = decoded.info.headerSize != 0;
            // Handled apart from the other decode errors because its message needs the width and
            // height from the header.
            if (decoded.error == core::BmpError::TooLarge) {
                return fail(FrameStatus::TooLarge,
                            core::PictureTooLargeMessage(files.DisplayPath(f.path),
                                                         decoded.info.width, decoded.info.height),
                            "the picture is " + SizeText(decoded.info.width, decoded.info.height) +
                                " pixels, and only " + Num(static_cast<std::int64_t>(left)) +
                                " of the " +
                                Num(static_cast<std::int64_t>(core::kPictureBudgetPixels)) +
                                " pixels all frames together may use are left");
            }
            if (decoded.error != core::BmpError::None) {
                const bool read = decoded.error == core::BmpError::ReadError;
                return fail(read ? FrameStatus::ReadError : FrameStatus::InvalidPicture,
                            read ? kReadErrorMessage : kInvalidGraphicMessage, decoded.detail);
            }
            // The pixels are counted while f still owns the image; after the move into the list
            // the count would be lost.
            f.status = FrameStatus::Loaded;
            f.image = std::move(decoded.image);
            r.picturePixels += f.image.pixels.size();
            r.frames.push_back(std::move(f));
        } catch (const std::bad_alloc&) {
            // Lets go of any partly stored image before the messages below ask for memory
            // themselves.
            f.image = core::Image{};
            return fail(FrameStatus::OutOfMemory,
                        core::OutOfMemoryMessage(files.DisplayPath(f.path)),
                        "the system had no memory for the picture");
        }
    }
    // The loop above has not run at all in this case. A missing PATCNT reads as 0 and ends here,
    // as does a negative one. Frame number 0 in the Stop means that no single frame is to blame.
    if (r.frameLimit < 1) {
        r.stop = Stop{Outcome::PictureMissing, 0, kPictureMissingMessage, false,
                      "PATCNT is " + Num(r.patCount) +
                          ", so no frame is loaded, and the program needs frame 1"};
    }
}

void CheckSizes(Report& r) {
    // Points into r.frames and stays valid because nothing here adds or removes frames. It is null
    // when no frame was reached.
    const Frame* first = r.FrameAt(1);
    const Setting& width = r.Get("WIDTH");
    const Setting& height = r.Get("HEIGHT");
    // One of the two is enough. With WIDTH=96 and no HEIGHT, the missing value counts as 0, so a
    // 96 x 96 picture is compared with 96 x 0 and gets the warning.
    const bool sizeGiven =
        width.source == SettingSource::File || height.source == SettingSource::File;
    for (Frame& f : r.frames) {
        if (f.status == FrameStatus::NoPicture) {
            r.warnings.push_back(f.key + "=" + f.fileName +
                                 " is an empty file: it loads as a bitmap with no picture and "
                                 "draws nothing");
            continue;
        }
        if (f.status != FrameStatus::Loaded) continue;
        const int w = f.image.width;
        const int h = f.image.height;
        // One side over the limit is enough, and the checks that follow still run, so one frame
        // can collect several warnings.
        if (w > kWindowWidth || h > kWindowHeight) {
            f.largerThanWindow = true;
            r.warnings.push_back(f.key + " is " + SizeText(w, h) + ", larger than the window (" +
                                 SizeText(kWindowWidth, kWindowHeight) +
                                 "): it is clipped to the window");
        }
        if (f.number > 1 && first && first->status == FrameStatus::Loaded) {
            const int fw = first->image.width;
            const int fh = first->image.height;
            // Larger wins when the sides disagree: a 50 x 120 frame against a 96 x 96 frame 1 is
            // reported as larger only, although it is also narrower.
            if (w > fw || h > fh) {
                f.largerThanFrame1 = true;
                r.warnings.push_back(f.key + " is " + SizeText(w, h) + ", larger than frame 1 (" +
                                     SizeText(fw, fh) + "): it is clipped to frame 1's outline");
            } else if (w < fw || h < fh) {
                f.smallerThanFrame1 = true;
                r.warnings.push_back(f.key + " is " + SizeText(w, h) + ", smaller than frame 1 (" +
                                     SizeText(fw, fh) +
                                     "): outside its rectangle the frame drawn before it stays "
                                     "visible");
            }
        }
        if (sizeGiven && (w != width.value || h != height.value)) {
            f.differsFromSettings = true;
            r.warnings.push_back(f.key + " is " + SizeText(w, h) + " but WIDTH and HEIGHT say " +
                                 SizeText(width.value, height.value) +
                                 " (the program goes by the picture, not by these)");
        }
    }
}

void ScanOutline(Report& r) {
    const Frame* first = r.FrameAt(1);
    // A frame 1 from an empty file goes on with its default image, which leads to the warning
    // about an empty outline. Any other failure leaves hasShape unset.
    if (!first || (first->status != FrameStatus::Loaded && first->status != FrameStatus::NoPicture))
        return;
    const core::Image& img = first->image;
    r.hasShape = true;
    // Counted from 0, so this is the second pixel of the second row and not the corner.
    r.keyColor = img.pixel(1, 1);
    // The whole frame is counted, but only what the window shows is kept and made a shape.
    core::ScanShape(
        img.width, img.height, [&img](int x, int y) { return img.pixel(x, y); },
        [&r](int left, int right, int /*row*/) {
            // Spans are half open: one from 3 to 7 covers columns 3 to 6, which makes 4 pixels.
            ++r.spanCount;
            r.shapePixels += right - left;
        });
    // Fed only with the spans inside the window, and read after the scan has handed over the last
    // of them.
    core::ShapeRectCounter rects;
    core::ScanShapeWithin(
        img.width, img.height, kWindowWidth, kWindowHeight,
        [&img](int x, int y) { return img.pixel(x, y); },
        [&r, &rects](int left, int right, int row) {
            r.spans.push_back(core::Span{left, right, row});
            r.shapePixelsInWindow += right - left;
            rects.Add(left, right, row);
        });
    r.shapeRects = rects.Count();
    if (r.shapeRects > core::kMaxShapeRectsPerRequest) {
        r.warnings.push_back(
            "the window's shape needs " + Num(static_cast<std::int64_t>(r.shapeRects)) +
            " rectangles, more than the " +
            Num(static_cast<std::int64_t>(core::kMaxShapeRectsPerRequest)) +
            " an X server takes in one request: under Wine the Windows program cannot shape "
            "its window and does not start (the native Linux program takes any outline)");
    }
    // Judged by the whole frame. An outline that lies wholly outside the window has spans, so it
    // gets the second warning, with 0 pixels inside.
    if (r.spanCount == 0) {
        r.warnings.push_back(
            "the outline is empty: the window shows nothing and every click goes through it");
    } else if (r.shapePixelsInWindow < r.shapePixels) {
        r.warnings.push_back("only " + Num(r.shapePixelsInWindow) + " of the outline's " +
                             Num(r.shapePixels) + " pixels lie inside the window");
    }
    // A picture of 1 x 40, for example, has no column 1 to take a key colour from. An image
    // without pixels is left out, as it has its own warning.
    if (!img.empty() && (img.width < 2 || img.height < 2)) {
        r.warnings.push_back(
            "frame 1 has no pixel at column 1, row 1, so no colour is cut "
            "away: every pixel below its top row shows");
    }
    // Counts the pixels of row 0 that differ from the key colour. The height test keeps an image
    // without rows from being read.
    int topRow = 0;
    for (int x = 0; x < img.width && img.height > 0; ++x) {
        if (img.pixel(x, 0) != r.keyColor) ++topRow;
    }
    if (topRow > 0) {
        r.warnings.push_back("the top row of frame 1 is never shown, yet " + Num(topRow) +
                             " of its pixels are not of the key colour");
    }
}

}  // namespace

// Compares the text, not the pointers. An unknown key gives a shared entry with value 0 and source
// Missing, so callers need no null test. The reference points into settings and is good only while
// that list is unchanged.
const Setting& Report::Get(const char* key) const {
    for (const Setting& s : settings) {
        if (std::string(s.key) == key) return s;
    }
    static const Setting none{"", "", 0, SettingSource::Missing, {}};
    return none;
}

// Null when loading stopped before that frame or PATCNT allowed none. The pointer is good only
// until frames changes.
const Frame* Report::FrameAt(int number) const {
    for (const Frame& f : frames) {
        if (f.number == number) return &f;
    }
    return nullptr;
}

// Runs the program's own stepper without a clock until two cycles have ended, then describes the
// stretch between the two ends. The first end alone would not do, because the time before it
// includes the start-up wait. With the animation off or no frames, the result keeps its default
// values.
Animation PlanAnimation(std::int32_t animeMode, int frameLimit, std::int32_t startWait,
                        std::int32_t dispTime, const std::vector<Frame>& frames) {
    Animation a;
    a.on = animeMode == 1;
    if (!a.on || frameLimit < 1) return a;

    const core::AnimeSettings settings{animeMode, frameLimit, startWait, dispTime};
    core::AnimeState state{1, startWait};  // as the start-up sequence sets them
    struct Draw {
        std::int64_t tick;
        int frame;
    };
    std::vector<Draw> draws;
    std::int64_t ends[2] = {0, 0};
    int endCount = 0;
    std::int64_t tick = 0;
    while (endCount < 2) {
        // Waiting ticks only count down: skip all but the last, which the stepper takes.
        if (state.waitCount > 1) {
            // With a wait of 40, the tick moves on by 39 and the stepper takes the 40th, so even a
            // huge wait costs one pass of the loop.
            tick += state.waitCount - 1;
            state.waitCount = 1;
        }
        // Must be worked out before AnimeStep, which changes the state it is given.
        const bool endOfCycle = state.waitCount <= 0 && state.frameNo > frameLimit;
        const std::int32_t drawn = core::AnimeStep(settings, state);
        // Counted after the step, so the first tick is number 1 and each draw carries the number
        // of the tick that made it.
        ++tick;
        if (drawn != core::kNoFrame) draws.push_back(Draw{tick, drawn});
        if (endOfCycle) ends[endCount++] = tick;
    }
    a.cycleTicks = ends[1] - ends[0];

    // A frame that is not in the list counts as drawing nothing, the same as one that has no
    // picture.
    const auto drawsNothing = [&frames](int n) {
        for (const Frame& f : frames) {
            if (f.number == n) return f.status != FrameStatus::Loaded;
        }
        return true;
    };
    // A frame stays until the next draw, so draws at ticks 100 and 104 give a segment of 4 ticks.
    // The last draw has no successor and therefore no length. A draw exactly at the second end
    // belongs to the next cycle and serves only to close the segment before it.
    for (std::size_t i = 0; i + 1 < draws.size(); ++i) {
        if (draws[i].tick < ends[0] || draws[i].tick >= ends[1]) continue;
        const std::int64_t ticks = draws[i + 1].tick - draws[i].tick;
        // Repeated draws of one frame look like a single longer one, so they are joined; with a
        // single frame the whole cycle shrinks to one segment.
        if (!a.cycle.empty() && a.cycle.back().frame == draws[i].frame) {
            a.cycle.back().ticks += ticks;
        } else {
            a.cycle.push_back(Segment{draws[i].frame, ticks, drawsNothing(draws[i].frame)});
        }
    }
    // Frame 1 is painted at start-up and stays until another frame is drawn.
    a.firstFrame1Ticks = ends[1];
    // If frame 2 is first drawn at tick 41, frame 1 was seen for 40 ticks. Without a draw of
    // another frame, the value set above stands.
    for (const Draw& d : draws) {
        if (d.frame != 1) {
            a.firstFrame1Ticks = d.tick - 1;
            break;
        }
    }
    // One segment after joining, or none, means the picture never changes.
    a.staticPicture = a.cycle.size() <= 1;
    return a;
}

// Returns early only when the settings file can't be used, and then with an empty frame list.
// After a frame has failed, the size and outline checks still run over the frames that were
// reached, so their warnings are in the report as well.
Report Check(const std::string& dir) {
    Report r;
    r.dir = ProgramDirectory(dir);
    r.settingsPath = r.dir + "\\" + core::kSettingsFileName;
    r.settingsAccessPath = AccessPath(r.settingsPath);
    const std::string grpPath = r.dir + "\\" + core::kPictureFolderName;

    // Filled in before the file is opened, so a report that ends early still lists each key, as
    // Missing.
    for (const core::SettingKey& k : core::kSettingKeys)
        r.settings.push_back(Setting{k.section, k.key, 0, SettingSource::Missing, {}});

    const std::unique_ptr<zorbelin::forms::FileSystem> files = PlatformFiles();
    FrameStatus why = FrameStatus::NotFound;
    std::string kind;
    if (!FileCanOpen(*files, r.settingsAccessPath, why, kind)) {
        r.stop = Stop{Outcome::SettingsMissing, 0, kSettingsMissingMessage, false,
                      why == FrameStatus::IsFolder ? "ZORBELIN.INI is a folder"
                      : why == FrameStatus::CannotOpen
                          ? "ZORBELIN.INI exists but cannot be opened for reading"
                      : why == FrameStatus::NotPlainFile
                          ? "ZORBELIN.INI is " + kind + ", not a plain file"
                      : why == FrameStatus::LinkLoop
                          ? "ZORBELIN.INI is a loop of symbolic links that never reaches a file"
                          : "there is no ZORBELIN.INI in the folder"};
        return r;
    }
    r.settingsFound = true;
    // Has to be asked before any value is read: a refused file would otherwise pass for an empty
    // one, and each key would seem to be missing.
    const std::string refusal = files->ProfileRefusal(r.settingsAccessPath);
    if (!refusal.empty()) {
        r.stop = Stop{Outcome::SettingsTooLarge, 0, refusal, false,
                      "ZORBELIN.INI is larger than the " +
                          Num(static_cast<std::int64_t>(core::kMaxSettingsBytes)) +
                          " bytes the program reads"};
        return r;
    }

    // The settings as the program reads them: through the file layer's profile functions, which
    // take a file they cannot read as an empty one. No value can hold a line break, so this
    // default tells a missing key from an empty one.
    const char* const kAbsent = "\n";
    // Two reads with different uses: the number is what the program works with, the raw text only
    // tells where it came from. WIDTH= gives Empty, no WIDTH line brings back the default and
    // gives Missing, and only a File setting keeps its text.
    for (Setting& s : r.settings) {
        s.value = files->ProfileInt(s.section, s.key, 0, r.settingsAccessPath);
        const std::string raw =
            files->ProfileString(s.section, s.key, kAbsent, 255, r.settingsAccessPath);
        if (raw == kAbsent) {
            s.source = SettingSource::Missing;
        } else if (raw.empty()) {
            s.source = SettingSource::Empty;
        } else {
            s.source = SettingSource::File;
            s.text = raw;
        }
    }
    r.patCount = r.Get("PATCNT").value;
    // The table holds frames 1 to 255: a larger PATCNT uses the first 255.
    r.frameLimit = std::min<std::int32_t>(r.patCount, core::kMaxFrames);
    if (r.patCount > core::kMaxFrames) {
        r.warnings.push_back("PATCNT is " + Num(r.patCount) + ", more than the " +
                             Num(core::kMaxFrames) + " frames the program holds: it uses " +
                             core::FrameKey(1) + " to " + core::FrameKey(core::kMaxFrames) +
                             " only");
    }

    // The frames must be loaded first, as the next two steps read their status and images.
    LoadFrames(*files, grpPath, r);
    CheckSizes(r);
    ScanOutline(r);

    const std::int32_t anime = r.Get("ANIME").value;
    // Without a start there is nothing to play, so the animation keeps its default values.
    if (r.Starts()) {
        r.animation = PlanAnimation(anime, r.frameLimit, r.Get("STARTWAIT").value,
                                    r.Get("DISPTIME").value, r.frames);
        // The count is tested too because the text names a range that begins with frame 2.
        if (anime != 1 && r.frameLimit > 1) {
            r.warnings.push_back("ANIME is " + Num(anime) +
                                 ", not 1: only frame 1 is ever shown; " + core::FrameKey(2) +
                                 " to " + core::FrameKey(r.frameLimit) +
                                 " are loaded but never seen");
        }
    }
    return r;
}

// No default case, so a compiler that checks enum switches can point out a status added without
// its word. The last return serves values outside the enum.
const char* StatusWord(FrameStatus s) {
    switch (s) {
        case FrameStatus::Loaded:
            return "loaded";
        case FrameStatus::NoPicture:
            return "no-picture";
        case FrameStatus::NotFound:
            return "not-found";
        case FrameStatus::IsFolder:
            return "folder";
        case FrameStatus::CannotOpen:
            return "cannot-open";
        case FrameStatus::OpenError:
            return "open-error";
        case FrameStatus::ReadError:
            return "read-error";
        case FrameStatus::InvalidPicture:
            return "invalid-picture";
        case FrameStatus::NotPlainFile:
            return "not-a-file";
        case FrameStatus::LinkLoop:
            return "link-loop";
        case FrameStatus::TooLarge:
            return "too-large";
        case FrameStatus::OutOfMemory:
            return "out-of-memory";
    }
    return "?";
}

// The marker for no colour is compared in full, before the mask drops the upper byte. The buffer
// fits exactly: '#', six digits and the closing zero. A value of 0xFF gives #0000ff.
std::string ColorText(std::uint32_t color) {
    if (color == core::kNoColor) return "none";
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(color & 0xFFFFFFu));
    return buf;
}

}  // namespace zcheck
