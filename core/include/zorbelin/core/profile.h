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

}  // namespace zorbelin::core
