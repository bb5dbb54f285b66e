#pragma once
// The profile reader as it was before it indexed the text: every lookup walks the sections and
// keys in file order. The tests and the profile fuzzer hold the indexed reader to its answers.
// It checks the lookup only: a value becomes a number through the reader's own ProfileNumber,
// which the platform's rules (profile_test.cpp) check on their own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorbelin/core/profile.h"

namespace zorbelin::testref {

class LinearProfile {
  public:
    // Parses the whole text of an INI file: bytes as stored, lines ended by CR, LF or both.
    // Text after a UTF-8 signature is kept as it is; UTF-16 text with a signature becomes UTF-8
    // (where Windows would give the ANSI code page instead).
    static LinearProfile Parse(std::string_view text);

    // As GetPrivateProfileStringA with a buffer of `bufferSize` characters: the value, or `def`
    // when the section or key is missing, without one pair of surrounding quotes and cut to
    // bufferSize - 1 characters.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          std::size_t bufferSize = 255) const;

    // As GetPrivateProfileIntA: the value as a number (decimal, or 0x/0o/0b, wrapping at 32
    // bits, up to the first character that is no digit), `def` when missing or empty.
    std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t def) const;

  private:
    struct Entry {
        std::string key;
        std::string value;
        bool hasValue = false;  // false for a line without '=': it reads as missing
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> sections_;

    const std::string* Find(std::string_view section, std::string_view key) const;
};

// Space, tab, LF, VT, FF, CR and ^Z (an old DOS end-of-file mark). Nothing outside ASCII.
inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Names and values are kept as C strings by the platform: a NUL byte ends them.
inline std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters match without regard to case.
inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

inline void AppendUtf8(std::string& out, std::uint32_t cp) {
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
inline std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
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
inline std::string CopyEntry(std::string_view value, std::size_t size) {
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

inline LinearProfile LinearProfile::Parse(std::string_view text) {
    std::string decoded;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    } else if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        decoded = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
        text = decoded;
    }

    LinearProfile profile;
    // Lines before the first section header belong to a section with an empty name.
    profile.sections_.push_back(Section{});
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) continue;

        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos) {
            // Whatever follows the last ']' is ignored. A section that comes again later is
            // kept but never searched: lookups stop at the first section of a name.
            Section section;
            section.name = std::string(UpToNul(Trim(line.substr(1, close - 1))));
            profile.sections_.push_back(std::move(section));
            continue;
        }

        // A key line; a '[' line without ']' is one too. Comment lines (';') are no exception:
        // they are keys whose names begin with ';', harmless unless someone asks for them.
        Entry entry;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.key = std::string(UpToNul(line));
        } else {
            entry.key = std::string(UpToNul(Trim(line.substr(0, equals))));
            entry.value = std::string(UpToNul(Trim(line.substr(equals + 1))));
            entry.hasValue = true;
        }
        profile.sections_.back().entries.push_back(std::move(entry));
    }
    return profile;
}

inline const std::string* LinearProfile::Find(std::string_view section,
                                              std::string_view key) const {
    section = Trim(UpToNul(section));
    key = Trim(UpToNul(key));
    for (const Section& s : sections_) {
        if (!SameName(s.name, section)) continue;
        // The first key of the name wins, a key without '=' too (which then reads as missing).
        for (const Entry& e : s.entries) {
            if (SameName(e.key, key)) return e.hasValue ? &e.value : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

inline std::string LinearProfile::GetString(std::string_view section, std::string_view key,
                                            std::string_view def, std::size_t bufferSize) const {
    if (const std::string* value = Find(section, key)) return CopyEntry(*value, bufferSize);
    // The default loses its trailing spaces, all but a first character, and its quotes.
    def = UpToNul(def);
    while (def.size() > 1 && def.back() == ' ') def.remove_suffix(1);
    return CopyEntry(def, bufferSize);
}

inline std::int32_t LinearProfile::GetInt(std::string_view section, std::string_view key,
                                          std::int32_t def) const {
    // The platform reads the number through a 30-character string buffer.
    return core::ProfileNumber(GetString(section, key, "", 30), def);
}

}  // namespace zorbelin::testref
