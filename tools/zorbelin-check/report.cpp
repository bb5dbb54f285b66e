#include "report.h"

#include <cstdio>
#include <string>

#include "zorbelin/core/frames.h"

namespace zcheck {

namespace core = zorbelin::core;

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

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
    if (!f.hasInfo) return "";
    const core::BmpInfo& i = f.info;
    std::string s = std::string(core::BmpHeaderFormName(i.headerSize)) + " header";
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
    switch (f.status) {
        case FrameStatus::Loaded:
            s += ": " + form;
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
            return s.text == Num(s.value) ? "set by the file"
                                          : "set by the file (written \"" + s.text + "\")";
        case SettingSource::Empty:
            return "no value in the file: 0";
        case SettingSource::Missing:
            break;
    }
    return "not in the file: 0";
}

void PrintAnimation(const Report& r, std::ostream& out) {
    const std::int32_t anime = r.Get("ANIME").value;
    const Animation& a = r.animation;
    out << "\nAnimation:\n";
    if (!r.Starts()) {
        out << "  not run: the program does not start\n";
        return;
    }
    if (!a.on) {
        out << "  ANIME is " << anime << ": animation OFF. Only frame 1 is ever shown.\n";
        return;
    }
    out << "  ANIME is 1: animation on; STARTWAIT " << r.Get("STARTWAIT").value << ", DISPTIME "
        << r.Get("DISPTIME").value << " (ticks of " << kTickMs << " ms)\n";
    out << "  one cycle lasts " << Ticks(a.cycleTicks) << ":\n";
    for (const Segment& s : a.cycle) {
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
    out << "  " << (s.frame > 0 ? "at " + core::FrameKey(s.frame) + ": " : std::string()) << s.why
        << "\n";
    if (s.errorBox) {
        out << "  it shows its error box (" << kApplicationTitle << "): \"" << s.message
            << "\", then ends\n";
    } else {
        out << "  it shows the message \"" << s.message << "\" and ends\n";
    }
}

// JSON text of bytes that are mostly UTF-8; a byte that is not part of valid UTF-8 (a Shift-JIS
// file name, say) is given as the character of the same number.
std::string Quote(const std::string& s) {
    std::string o = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\r') {
            o += "\\r";
        } else if (c == '\t') {
            o += "\\t";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            o += buf;
        } else if (c < 0x80) {
            o += static_cast<char>(c);
        } else {
            std::size_t len = c >= 0xF0 && c < 0xF5   ? 4
                              : c >= 0xE0             ? 3
                              : c >= 0xC2 && c < 0xE0 ? 2
                                                      : 0;
            bool ok = len > 0 && i + len <= s.size();
            for (std::size_t k = 1; ok && k < len; ++k) {
                ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            }
            if (ok) {
                o.append(s, i, len);
                i += len - 1;
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                o += buf;
            }
        }
    }
    return o + "\"";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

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

    if (r.settingsFound) {
        out << "\nSettings, in the order the program reads them:\n";
        for (const Setting& s : r.settings) {
            out << "  [" << s.section << "] " << Padded(s.key, 10) << " = "
                << RightAligned(Num(s.value), 6) << "  " << SourceText(s) << "\n";
        }

        out << "\nFrames";
        if (r.frameLimit >= 1) {
            out << " (" << core::FrameKey(1)
                << (r.frameLimit > 1 ? " to " + core::FrameKey(r.frameLimit) : "")
                << ", in GRP):\n";
        } else {
            out << ": none, PATCNT is " << r.patCount << "\n";
        }
        for (const Frame& f : r.frames) out << FrameLine(f) << "\n";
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
            out << "  shape: " << r.shapePixels << " pixels in " << r.spans.size() << " spans";
            if (r.shapePixelsInWindow < r.shapePixels) {
                out << ", " << r.shapePixelsInWindow << " of them inside the window";
            }
            out << (r.spans.empty() ? "  EMPTY" : "") << "\n";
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
    out << "{\n";
    out << "  \"dir\": " << Quote(r.dir) << ",\n";
    out << "  \"settingsPath\": " << Quote(r.settingsAccessPath) << ",\n";
    out << "  \"settingsFound\": " << Bool(r.settingsFound) << ",\n";
    out << "  \"settings\": [";
    for (std::size_t i = 0; i < r.settings.size() && r.settingsFound; ++i) {
        const Setting& s = r.settings[i];
        out << (i ? ",\n" : "\n") << "    {\"section\": " << Quote(s.section)
            << ", \"key\": " << Quote(s.key) << ", \"value\": " << s.value << ", \"source\": \""
            << SourceWord(s.source) << "\"";
        if (s.source == SettingSource::File) out << ", \"text\": " << Quote(s.text);
        out << "}";
    }
    out << (r.settingsFound ? "\n  ],\n" : "],\n");
    out << "  \"patCount\": " << r.patCount << ",\n";
    out << "  \"framesLoaded\": " << (r.frameLimit > 0 ? r.frameLimit : 0) << ",\n";

    out << "  \"frames\": [";
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const Frame& f = r.frames[i];
        out << (i ? ",\n" : "\n") << "    {\"number\": " << f.number
            << ", \"key\": " << Quote(f.key) << ", \"file\": " << Quote(f.fileName)
            << ", \"path\": " << Quote(f.accessPath) << ", \"status\": \"" << StatusWord(f.status)
            << "\"";
        if (f.hasInfo) {
            out << ", \"headerSize\": " << f.info.headerSize
                << ", \"headerForm\": " << Quote(core::BmpHeaderFormName(f.info.headerSize));
            if (f.info.bitsPerPixel) out << ", \"bitsPerPixel\": " << f.info.bitsPerPixel;
            if (f.info.width) {
                out << ", \"compression\": " << Quote(core::BmpCompressionName(f.info.compression))
                    << ", \"rowOrder\": \"" << (f.info.topDown ? "top-down" : "bottom-up")
                    << "\", \"width\": " << f.info.width << ", \"height\": " << f.info.height;
            }
        }
        if (f.status == FrameStatus::Loaded) {
            out << ", \"clipped\": " << Bool(f.largerThanWindow || f.largerThanFrame1)
                << ", \"largerThanWindow\": " << Bool(f.largerThanWindow)
                << ", \"largerThanFrame1\": " << Bool(f.largerThanFrame1)
                << ", \"smallerThanFrame1\": " << Bool(f.smallerThanFrame1)
                << ", \"differsFromSettings\": " << Bool(f.differsFromSettings);
        }
        if (!f.detail.empty()) out << ", \"detail\": " << Quote(f.detail);
        out << "}";
    }
    out << (r.frames.empty() ? "],\n" : "\n  ],\n");

    out << "  \"shape\": ";
    if (r.hasShape) {
        out << "{\"keyColor\": "
            << (r.keyColor == core::kNoColor ? std::string("null") : Quote(ColorText(r.keyColor)))
            << ", \"pixels\": " << r.shapePixels
            << ", \"pixelsInWindow\": " << r.shapePixelsInWindow
            << ", \"spans\": " << r.spans.size() << ", \"empty\": " << Bool(r.spans.empty())
            << "},\n";
    } else {
        out << "null,\n";
    }

    out << "  \"animation\": ";
    if (r.Starts()) {
        const Animation& a = r.animation;
        out << "{\"on\": " << Bool(a.on);
        if (a.on) {
            out << ", \"cycleTicks\": " << a.cycleTicks
                << ", \"cycleMs\": " << a.cycleTicks * kTickMs
                << ", \"firstFrame1Ticks\": " << a.firstFrame1Ticks
                << ", \"static\": " << Bool(a.staticPicture) << ", \"cycle\": [";
            for (std::size_t i = 0; i < a.cycle.size(); ++i) {
                const Segment& s = a.cycle[i];
                out << (i ? ", " : "") << "{\"frame\": " << s.frame << ", \"ticks\": " << s.ticks
                    << ", \"ms\": " << s.ticks * kTickMs
                    << ", \"drawsNothing\": " << Bool(s.drawsNothing) << "}";
            }
            out << "]";
        }
        out << "},\n";
    } else {
        out << "null,\n";
    }

    out << "  \"warnings\": [";
    for (std::size_t i = 0; i < r.warnings.size(); ++i) {
        out << (i ? ",\n" : "\n") << "    " << Quote(r.warnings[i]);
    }
    out << (r.warnings.empty() ? "],\n" : "\n  ],\n");

    out << "  \"starts\": " << Bool(r.Starts()) << ",\n";
    out << "  \"stop\": ";
    if (r.Starts()) {
        out << "null\n";
    } else {
        const Stop& s = r.stop;
        out << "{\"outcome\": \"" << OutcomeWord(s.outcome) << "\", \"frame\": " << s.frame
            << ", \"box\": \"" << (s.errorBox ? "error" : "message")
            << "\", \"message\": " << Quote(s.message) << ", \"why\": " << Quote(s.why) << "}\n";
    }
    out << "}\n";
}

}  // namespace zcheck
