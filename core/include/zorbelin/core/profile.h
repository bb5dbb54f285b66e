#pragma once
// INI text reading with the same rules as the Windows profile functions
// (GetPrivateProfileIntA / GetPrivateProfileStringA), for platforms that lack them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorbelin::core {

class Profile {
  public:
    // Parses the whole text of an INI file: bytes as stored, lines ended by CR, LF or both.
    // Text after a UTF-8 signature is kept as it is; UTF-16 text with a signature becomes UTF-8
    // (where Windows would give the ANSI code page instead).
    static Profile Parse(std::string_view text);
    // The same, taking the text over rather than copying it.
    static Profile ParseOwned(std::string&& text);

    // As GetPrivateProfileStringA with a buffer of `bufferSize` characters: the value, or `def`
    // when the section or key is missing, without one pair of surrounding quotes and cut to
    // bufferSize - 1 characters.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          std::size_t bufferSize = 255) const;

    // As GetPrivateProfileIntA: the value as a number (decimal, or 0x/0o/0b, wrapping at 32
    // bits, up to the first character that is no digit), `def` when missing or empty.
    std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t def) const;

    // The largest text Parse indexes: offsets into it are 32-bit. A longer text reads as empty.
    static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 30;

  private:
    // The text is kept once; everything else is offsets into it. For each section name only its
    // first section is searchable, and its key lines are sorted by name (ASCII letters folded,
    // file order among equals), so a lookup is two binary searches and memory stays a small
    // multiple of the text's size whatever the lines look like.
    struct Section {
        std::uint32_t name;   // offset of the header line, or kNoHeader for the nameless section
        std::uint32_t first;  // its key lines: lines_[first, first + count)
        std::uint32_t count;
    };
    static constexpr std::uint32_t kNoHeader = 0xFFFFFFFFu;

    std::string text_;
    std::vector<std::uint32_t> lines_;   // offsets of trimmed key lines, per section
    std::vector<Section> sections_;      // in file order
    std::vector<std::uint32_t> byName_;  // first section of each name, sorted by name

    std::string_view Line(std::uint32_t at) const;
    std::string_view KeyOf(std::uint32_t at) const;
    std::string_view SectionName(const Section& s) const;
    bool Find(std::string_view section, std::string_view key, std::string_view& value) const;
};

}  // namespace zorbelin::core
