/*
 * Turns a finished Report into output on a stream: aligned lines for a person, or one JSON object
 * for scripts. Both printers only read the Report and hold no state between calls. PrintText
 * leaves out sections that do not apply, while PrintJson keeps its top-level keys and gives an
 * empty array or null instead. File names and paths reach the text byte for byte; on their way
 * into the JSON they pass through EscapeToUtf8, because JSON has to be valid UTF-8.
 */
#include "report.h"

#include <nlohmann/json.hpp>
#include <string>

#include "zorbelin/core/frames.h"
#include "zorbelin/core/limits.h"

namespace zcheck {

namespace core = zorbelin::core;

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

// The width counts bytes, not columns on the screen, and a longer string comes back whole: a long
// value pushes its line out of step but loses nothing.
std::string Padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string RightAligned(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Ticks(std::int64_t ticks) {
    return Num(ticks) + (ticks == 1 ? " tick" : " ticks") + " (" + Num(ticks * kTickMs) + " ms)";
}

// "Windows (40 bytes) header, 8 bits per pixel, RLE8, bottom-up, 96 x 96", as far as known.
std::string FormText(const Frame& f) {
    // FrameLine takes the empty string as "no header was read" and then leaves the description
    // out.
    if (!f.hasInfo) return "";
    const core::BmpInfo& i = f.info;
    std::string s = std::string(core::BmpHeaderFormName(i.headerSize)) + " header";
    // Zero stands for a field that was not read, so the text stops at the last part that is known.
    // PrintJson leaves out its keys on the same tests.
    if (i.bitsPerPixel == 0) return s;
    s += ", " + Num(i.bitsPerPixel) + (i.bitsPerPixel == 1 ? " bit" : " bits") + " per pixel";
    // The decoder fills the compression in just before the size; without a size it may be unread.
    if (i.width == 0) return s;
    s += ", compression " + std::string(core::BmpCompressionName(i.compression));
    s += std::string(", ") + (i.topDown ? "top-down" : "bottom-up");
    s += ", " + Num(i.width) + " x " + Num(i.height);
    return s;
}

std::string FrameLine(const Frame& f) {
    std::string s = "  " + Padded(f.key, 6) + " " + (f.fileName.empty() ? "(none)" : f.fileName);
    const std::string form = FormText(f);
    // There is no default: a status without a case here would print only the key and the file
    // name.
    switch (f.status) {
        case FrameStatus::Loaded:
            s += ": " + form;
            // One mark covers both kinds of clipping; the JSON also gives them separately.
            if (f.largerThanWindow || f.largerThanFrame1) s += "  [clipped]";
            if (f.differsFromSettings) s += "  [not WIDTH x HEIGHT]";
            break;
        case FrameStatus::NoPicture:
            s += ": empty file, a bitmap with no picture";
            break;
        case FrameStatus::NotFound:
            s += ": NOT FOUND";
            break;
        case FrameStatus::IsFolder:
            s += ": NOT FOUND (the path names a folder)";
            break;
        case FrameStatus::CannotOpen:
            s += ": CANNOT BE OPENED";
            break;
        case FrameStatus::OpenError:
            s += ": CANNOT BE READ";
            break;
        case FrameStatus::NotPlainFile:
            s += ": NOT A PLAIN FILE";
            break;
        case FrameStatus::LinkLoop:
            s += ": LOOP OF SYMBOLIC LINKS";
            break;
        case FrameStatus::TooLarge:
            // A picture can be refused before or after its header is understood. The colon belongs
            // to the description, so the reason starts with two spaces and reads well with or
            // without it.
            if (!form.empty()) s += ": " + form;
            s += "  TOO LARGE: " + f.detail;
            break;
        case FrameStatus::OutOfMemory:
            s += ": OUT OF MEMORY";
            break;
        case FrameStatus::ReadError:
        case FrameStatus::InvalidPicture:
            if (!form.empty()) s += ": " + form;
            s += std::string(f.status == FrameStatus::ReadError ? "  READ ERROR: "
                                                                : "  INVALID PICTURE: ") +
                 f.detail;
            break;
    }
    return s;
}

std::string SourceText(const Setting& s) {
    switch (s.source) {
        case SettingSource::File:
            // The raw text is shown only when it differs from the number as printed: "8" with the
            // value 8 needs no remark, while "08" with the same value is quoted.
            return s.text == Num(s.value) ? "set by the file"
                                          : "set by the file (written \"" + s.text + "\")";
        case SettingSource::Empty:
            return "no value in the file: 0";
        case SettingSource::Missing:
            break;
    }
    // Missing leaves the switch and lands here, so the function returns a text for a value outside
    // the enum too.
    return "not in the file: 0";
}

void PrintAnimation(const Report& r, std::ostream& out) {
    const std::int32_t anime = r.Get("ANIME").value;
    const Animation& a = r.animation;
    out << "\nAnimation:\n";
    // This comes before the test of `on`, so that a program that does not start is not reported as
    // having its animation off.
    if (!r.Starts()) {
        out << "  not run: the program does not start\n";
        return;
    }
    if (!a.on) {
        out << "  ANIME is " << anime << ": animation OFF. Only frame 1 is ever shown.\n";
        return;
    }
    // The 1 is fixed text, not the value read above, so it relies on `on` being set only for an
    // ANIME of 1.
    out << "  ANIME is 1: animation on; STARTWAIT " << r.Get("STARTWAIT").value << ", DISPTIME "
        << r.Get("DISPTIME").value << " (ticks of " << kTickMs << " ms)\n";
    out << "  one cycle lasts " << Ticks(a.cycleTicks) << ":\n";
    for (const Segment& s : a.cycle) {
        // The space after "tick" makes it as long as "ticks", which keeps the ms column in line
        // for a segment of a single tick.
        out << "    frame " << RightAligned(Num(s.frame), 3) << "  "
            << RightAligned(Num(s.ticks), 6) << (s.ticks == 1 ? " tick " : " ticks") << "  "
            << RightAligned(Num(s.ticks * kTickMs), 8) << " ms";
        if (s.drawsNothing) out << "  (draws nothing: the frame before stays)";
        out << "\n";
    }
    if (a.staticPicture) {
        out << "  with one frame nothing changes on the screen\n";
    } else {
        out << "  after start-up frame 1 shows for " << Ticks(a.firstFrame1Ticks)
            << " before frame 2 is drawn\n";
    }
}

void PrintStop(const Report& r, std::ostream& out) {
    out << "\n";
    if (r.Starts()) {
        out << "Result: the program starts.\n";
        return;
    }
    const Stop& s = r.stop;
    out << "Result: the program does NOT start.\n";
    // Frames count from 1, so a frame of 0 marks a stop that belongs to no single frame and gets
    // no "at" part.
    out << "  " << (s.frame > 0 ? "at " + core::FrameKey(s.frame) + ": " : std::string()) << s.why
        << "\n";
    if (s.errorBox) {
        out << "  it shows its error box (" << kApplicationTitle << "): \"" << s.message
            << "\", then ends\n";
    } else {
        out << "  it shows the message \"" << s.message << "\" and ends\n";
    }
}

// The length of the valid UTF-8 sequence at s[i], or 0: no overlong forms, no surrogates,
// nothing beyond U+10FFFF, and never F5 to FF.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    // Plain char may be signed: byte E9 would then compare as a negative number and pass for ASCII
    // in the test against 0x80. The index must be below s.size(); the callers' loop and the length
    // test further down see to that.
    const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms. They fall through to 0,
    // as do the continuation bytes 80 to BF when they stand first.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) low = 0xA0;   // overlong
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) low = 0x90;   // overlong
        if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, which keeps at(i + 1) and the loop below inside the string. A
    // text that ends in E3 81 needs three bytes from E3 but has two, so it gives 0. Only the
    // second byte has a narrowed range.
    if (i + len > s.size() || at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        // Bytes three and four may be anything from 80 to BF, which is what the top two bits 10
        // say.
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    }
    return len;
}

const char* const kMark = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string EscapeToUtf8(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string o;
    // Only a first guess: a byte that has to be escaped grows to five, three for the mark and two
    // for the digits.
    o.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = Utf8Length(s, i);
        // Only one byte is consumed, and the scan tries again at the next. A cut-off E3 81
        // therefore gives two escapes, E3 and 81, and a valid character right after a bad byte is
        // still kept.
        if (len == 0) {
            const auto c = static_cast<unsigned char>(s[i]);
            o += kMark;
            o += kHex[c >> 4];
            o += kHex[c & 0xF];
            ++i;
        } else if (len == 3 && s.compare(i, 3, kMark) == 0) {
            o += kMark;
            o += kMark;
            i += 3;
        } else {
            o.append(s, i, len);
            i += len;
        }
    }
    return o;
}

namespace {

// These words, like those of OutcomeWord, are values in the JSON, so changing one breaks scripts
// that compare it.
const char* SourceWord(SettingSource s) {
    switch (s) {
        case SettingSource::File:
            return "file";
        case SettingSource::Empty:
            return "empty";
        case SettingSource::Missing:
            break;
    }
    return "missing";
}

const char* OutcomeWord(Outcome o) {
    switch (o) {
        case Outcome::Starts:
            return "starts";
        case Outcome::SettingsMissing:
            return "settings-missing";
        case Outcome::SettingsTooLarge:
            return "settings-too-large";
        case Outcome::PictureMissing:
            return "picture-missing";
        case Outcome::LoadError:
            return "load-error";
    }
    return "?";
}

}  // namespace

void PrintText(const Report& r, std::ostream& out) {
    out << "Character folder: " << r.dir << "\n";
    out << "Settings file:    " << r.settingsAccessPath << (r.settingsFound ? "" : "  NOT FOUND")
        << "\n";

    // Settings, frames, outline and animation mean something only once the settings were read. The
    // warnings and the result below are printed in either case.
    if (r.SettingsRead()) {
        out << "\nSettings, in the order the program reads them:\n";
        for (const Setting& s : r.settings) {
            out << "  [" << s.section << "] " << Padded(s.key, 10) << " = "
                << RightAligned(Num(s.value), 6) << "  " << SourceText(s) << "\n";
        }

        out << "\nFrames";
        // The limit can be 0 or negative, as PATCNT comes from the file. A limit of 1 names one
        // key, a larger one a range.
        if (r.frameLimit >= 1) {
            out << " (" << core::FrameKey(1)
                << (r.frameLimit > 1 ? " to " + core::FrameKey(r.frameLimit) : "")
                << ", in GRP):\n";
        } else {
            out << ": none, PATCNT is " << r.patCount << "\n";
        }
        for (const Frame& f : r.frames) out << FrameLine(f) << "\n";
        // The cast keeps the comparison below signed; against an unsigned size a negative limit
        // would turn into a huge number and report unread frames. With a limit of 10 and 4
        // entries, the line names keys 5 to 10; with 9 entries, key 10 alone.
        const int reached = static_cast<int>(r.frames.size());
        if (reached < r.frameLimit) {
            out << "  " << core::FrameKey(reached + 1)
                << (reached + 1 < r.frameLimit ? " to " + core::FrameKey(r.frameLimit) : "")
                << ": not read, the program stops before\n";
        }

        if (r.hasShape) {
            out << "\nOutline (from frame 1):\n";
            out << "  key colour " << ColorText(r.keyColor)
                << (r.keyColor == core::kNoColor ? " (frame 1 has no pixel at column 1, row 1)\n"
                                                 : " (the pixel at column 1, row 1)\n");
            out << "  shape: " << r.shapePixels << " pixels in " << r.spanCount << " spans";
            // Mentioned only when part of the shape lies outside the window; otherwise both counts
            // are the same.
            if (r.shapePixelsInWindow < r.shapePixels) {
                out << ", " << r.shapePixelsInWindow << " of them inside the window";
            }
            out << (r.spanCount == 0 ? "  EMPTY" : "") << "\n";
            out << "  the window's shape: " << r.shapeRects
                << (r.shapeRects == 1 ? " rectangle" : " rectangles")
                << " (rows with the same spans merged)";
            // The limit applies to the merged rectangles, not to the spans, so an outline with
            // many spans may still fit.
            if (r.shapeRects > core::kMaxShapeRectsPerRequest) {
                out << "  TOO MANY for one X shape request under Wine ("
                    << core::kMaxShapeRectsPerRequest << ")";
            }
            out << "\n";
        }
        PrintAnimation(r, out);
    }

    if (!r.warnings.empty()) {
        out << "\nWarnings:\n";
        for (const std::string& w : r.warnings) out << "  warning: " << w << "\n";
    }
    PrintStop(r, out);
}

void PrintJson(const Report& r, std::ostream& out) {
    using Json = nlohmann::ordered_json;
    // A default dump throws on invalid UTF-8, so a new field that can hold bytes from a file or a
    // path has to go through this too.
    const auto text = [](const std::string& v) { return Json(EscapeToUtf8(v)); };
    Json j;
    // ordered_json keeps the order of insertion, so the order of these assignments is the order of
    // the keys in the output.
    j["dir"] = text(r.dir);
    j["settingsPath"] = text(r.settingsAccessPath);
    j["settingsFound"] = r.settingsFound;
    // Made an array at once, so that an empty list is written as [] and not as null; the same goes
    // for the other lists below.
    j["settings"] = Json::array();
    for (const Setting& s : r.settings) {
        if (!r.SettingsRead()) break;
        Json e;
        e["section"] = s.section;
        e["key"] = s.key;
        e["value"] = s.value;
        e["source"] = SourceWord(s.source);
        if (s.source == SettingSource::File) e["text"] = text(s.text);
        j["settings"].push_back(std::move(e));
    }
    j["patCount"] = r.patCount;
    // This is the frame limit with negative values raised to 0. When the start stops early,
    // "frames" holds fewer entries than this number.
    j["framesLoaded"] = r.frameLimit > 0 ? r.frameLimit : 0;
    j["frames"] = Json::array();
    for (const Frame& f : r.frames) {
        Json e;
        e["number"] = f.number;
        e["key"] = f.key;
        e["file"] = text(f.fileName);
        // The kept name is shorter than the one in the file, so it was cut. Both keys are absent
        // for a name that fits.
        if (f.fullNameLength > f.fileName.size()) {
            e["fileCut"] = true;
            e["fileLength"] = f.fullNameLength;
        }
        e["path"] = text(f.accessPath);
        e["status"] = StatusWord(f.status);
        if (f.hasInfo) {
            e["headerSize"] = f.info.headerSize;
            e["headerForm"] = core::BmpHeaderFormName(f.info.headerSize);
            if (f.info.bitsPerPixel) e["bitsPerPixel"] = f.info.bitsPerPixel;
            // The compression and row order depend on the width being known, for the reason given
            // in FormText.
            if (f.info.width) {
                e["compression"] = core::BmpCompressionName(f.info.compression);
                e["rowOrder"] = f.info.topDown ? "top-down" : "bottom-up";
                e["width"] = f.info.width;
                e["height"] = f.info.height;
            }
        }
        if (f.status == FrameStatus::Loaded) {
            e["clipped"] = f.largerThanWindow || f.largerThanFrame1;
            e["largerThanWindow"] = f.largerThanWindow;
            e["largerThanFrame1"] = f.largerThanFrame1;
            e["smallerThanFrame1"] = f.smallerThanFrame1;
            e["differsFromSettings"] = f.differsFromSettings;
        }
        if (!f.detail.empty()) e["detail"] = text(f.detail);
        j["frames"].push_back(std::move(e));
    }
    j["picturePixels"] = r.picturePixels;
    j["picturePixelBudget"] = core::kPictureBudgetPixels;
    if (r.hasShape) {
        Json shape;
        // Both branches are wrapped in Json because nullptr and a string have no common type for
        // the conditional.
        shape["keyColor"] =
            r.keyColor == core::kNoColor ? Json(nullptr) : Json(ColorText(r.keyColor));
        shape["pixels"] = r.shapePixels;
        shape["pixelsInWindow"] = r.shapePixelsInWindow;
        shape["spans"] = r.spanCount;
        shape["empty"] = r.spanCount == 0;
        shape["rectangles"] = r.shapeRects;
        shape["rectangleLimit"] = core::kMaxShapeRectsPerRequest;
        j["shape"] = std::move(shape);
    } else {
        j["shape"] = nullptr;
    }
    if (r.Starts()) {
        const Animation& a = r.animation;
        Json anim;
        anim["on"] = a.on;
        // With the animation off the object holds only "on": false; scripts have to test that
        // before reading the cycle.
        if (a.on) {
            anim["cycleTicks"] = a.cycleTicks;
            anim["cycleMs"] = a.cycleTicks * kTickMs;
            anim["firstFrame1Ticks"] = a.firstFrame1Ticks;
            anim["static"] = a.staticPicture;
            anim["cycle"] = Json::array();
            for (const Segment& s : a.cycle) {
                // A braced list whose elements are all pairs starting with a string becomes an
                // object, not an array; "stop" below is built the same way.
                anim["cycle"].push_back(Json{{"frame", s.frame},
                                             {"ticks", s.ticks},
                                             {"ms", s.ticks * kTickMs},
                                             {"drawsNothing", s.drawsNothing}});
            }
        }
        j["animation"] = std::move(anim);
    } else {
        j["animation"] = nullptr;
    }
    j["warnings"] = Json::array();
    for (const std::string& w : r.warnings) j["warnings"].push_back(text(w));
    j["starts"] = r.Starts();
    if (r.Starts()) {
        j["stop"] = nullptr;
    } else {
        const Stop& s = r.stop;
        // The frame is passed on as it is, including the 0 that the text report leaves out.
        j["stop"] = Json{{"outcome", OutcomeWord(s.outcome)},
                         {"frame", s.frame},
                         {"box", s.errorBox ? "error" : "message"},
                         {"message", text(s.message)},
                         {"why", text(s.why)}};
    }
    // Every text went through EscapeToUtf8, so a strict dump cannot meet invalid UTF-8.
    out << j.dump(2) << "\n";
}

}  // namespace zcheck
