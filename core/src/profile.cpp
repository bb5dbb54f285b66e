#include "zorbelin/core/profile.h"

#include <algorithm>

// The rules below were measured against the Windows profile functions as Wine implements them
// (tests/wine/profile_reference_test.py compares the two on a table of awkward files).
namespace zorbelin::core {

namespace {

// Space, tab, LF, VT, FF, CR and ^Z (an old DOS end-of-file mark). Nothing outside ASCII.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Names and values are kept as C strings by the platform: a NUL byte ends them.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters match without regard to case.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 text (after its byte-order mark) as UTF-8; a lone surrogate becomes U+FFFD and an odd
// last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    const std::size_t count = bytes.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cp = unit(2 * i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = unit(2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

// What the platform copies into the caller's buffer of `size` characters: a value that begins
// and ends with the same quote (' or ") loses that pair; the text is cut to size - 1. A buffer
// with room for exactly the unquoted text (size = its length + 1) still loses one character:
// the platform cuts the closing quote off and then drops the last character as if it were the
// quote. We do the same.
std::string CopyEntry(std::string_view value, std::size_t size) {
    if (size == 0) return {};
    bool quoted = false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        quoted = true;
        value.remove_prefix(1);  // the closing quote stays until the cut below
    }
    std::string out(value.substr(0, std::min(value.size(), size - 1)));
    if (quoted && size >= value.size() && !out.empty()) out.pop_back();
    return out;
}

// Lexicographic order of names with ASCII letters folded; equal exactly when SameName is.
int CompareNames(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

Profile Profile::Parse(std::string_view text) { return ParseOwned(std::string(text)); }

Profile Profile::ParseOwned(std::string&& whole) {
    Profile profile;
    if (whole.size() > kMaxTextBytes) whole.clear();
    std::string_view text = whole;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        profile.text_ = std::move(whole);
        text = std::string_view(profile.text_).substr(3);
    } else if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        profile.text_ = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
        std::string().swap(whole);
        // Two bytes of UTF-16 never make more than three of UTF-8, so this only guards the
        // offsets.
        if (profile.text_.size() > kMaxTextBytes) profile.text_.clear();
        text = profile.text_;
    } else {
        profile.text_ = std::move(whole);
        text = profile.text_;
    }
    const char* const base = profile.text_.data();

    // Lines before the first section header belong to a section with an empty name.
    profile.sections_.push_back(Section{kNoHeader, 0, 0});
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) continue;
        const auto at = static_cast<std::uint32_t>(line.data() - base);

        if (line.front() == '[' && line.rfind(']') != std::string_view::npos) {
            // Whatever follows the last ']' is ignored. A section that comes again later is
            // kept but never searched: lookups stop at the first section of a name.
            profile.sections_.push_back(
                Section{at, static_cast<std::uint32_t>(profile.lines_.size()), 0});
            continue;
        }
        // A key line; a '[' line without ']' is one too. Comment lines (';') are no exception:
        // they are keys whose names begin with ';', harmless unless someone asks for them.
        profile.lines_.push_back(at);
        ++profile.sections_.back().count;
    }

    // Within a section the first key of a name wins: a stable sort keeps it first among equals.
    const auto byKey = [&profile](std::uint32_t a, std::uint32_t b) {
        return CompareNames(profile.KeyOf(a), profile.KeyOf(b)) < 0;
    };
    const auto byName = [&profile](std::uint32_t a, std::uint32_t b) {
        return CompareNames(profile.SectionName(profile.sections_[a]),
                            profile.SectionName(profile.sections_[b])) < 0;
    };
    profile.byName_.resize(profile.sections_.size());
    for (std::size_t i = 0; i < profile.sections_.size(); ++i) {
        profile.byName_[i] = static_cast<std::uint32_t>(i);
    }
    std::stable_sort(profile.byName_.begin(), profile.byName_.end(), byName);
    profile.byName_.erase(
        std::unique(profile.byName_.begin(), profile.byName_.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return !byName(a, b); }),
        profile.byName_.end());
    profile.byName_.shrink_to_fit();
    for (const std::uint32_t i : profile.byName_) {
        const Section& s = profile.sections_[i];
        const auto first = profile.lines_.begin() + s.first;
        std::stable_sort(first, first + s.count, byKey);
    }
    return profile;
}

std::string_view Profile::Line(std::uint32_t at) const {
    const std::string_view rest = std::string_view(text_).substr(at);
    return Trim(rest.substr(0, std::min(rest.find_first_of("\r\n"), rest.size())));
}

std::string_view Profile::KeyOf(std::uint32_t at) const {
    const std::string_view line = Line(at);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return UpToNul(line);
    return UpToNul(Trim(line.substr(0, equals)));
}

std::string_view Profile::SectionName(const Section& s) const {
    if (s.name == kNoHeader) return {};
    const std::string_view line = Line(s.name);
    return UpToNul(Trim(line.substr(1, line.rfind(']') - 1)));
}

bool Profile::Find(std::string_view section, std::string_view key, std::string_view& value) const {
    section = Trim(UpToNul(section));
    key = Trim(UpToNul(key));
    const auto s = std::lower_bound(byName_.begin(), byName_.end(), section,
                                    [this](std::uint32_t i, std::string_view name) {
                                        return CompareNames(SectionName(sections_[i]), name) < 0;
                                    });
    if (s == byName_.end() || !SameName(SectionName(sections_[*s]), section)) return false;
    const Section& found = sections_[*s];
    const auto first = lines_.begin() + found.first;
    const auto last = first + found.count;
    const auto k =
        std::lower_bound(first, last, key, [this](std::uint32_t at, std::string_view name) {
            return CompareNames(KeyOf(at), name) < 0;
        });
    if (k == last || !SameName(KeyOf(*k), key)) return false;
    // The first key of the name wins, a key without '=' too (which then reads as missing).
    const std::string_view line = Line(*k);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    value = UpToNul(Trim(line.substr(equals + 1)));
    return true;
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view def,
                               std::size_t bufferSize) const {
    std::string_view value;
    if (Find(section, key, value)) return CopyEntry(value, bufferSize);
    // The default loses its trailing spaces, all but a first character, and its quotes.
    def = UpToNul(def);
    while (def.size() > 1 && def.back() == ' ') def.remove_suffix(1);
    return CopyEntry(def, bufferSize);
}

std::int32_t Profile::GetInt(std::string_view section, std::string_view key,
                             std::int32_t def) const {
    // The platform reads the number through a 30-character string buffer, so only its first
    // 29 characters count, and an empty value gives the default.
    const std::string text = GetString(section, key, "", 30);
    if (text.empty()) return def;

    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        // Lower-case prefixes only; "0X1F" is the number 0 followed by text.
        if (text[i + 1] == 'b') base = 2;
        if (text[i + 1] == 'o') base = 8;
        if (text[i + 1] == 'x') base = 16;
        if (base != 10) i += 2;
    }
    // Digits until the first character that is not one; the total wraps at 32 bits.
    std::uint32_t total = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'Z') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'z') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            break;
        }
        if (digit >= base) break;
        total = total * base + digit;
    }
    if (negative) total = 0u - total;
    return static_cast<std::int32_t>(total);
}

}  // namespace zorbelin::core
