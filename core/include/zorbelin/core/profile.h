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

    // The largest text Parse indexes: an offset into it shares 32 bits with a 6-bit hash tag.
    // A longer text reads as empty. It holds a settings file of the largest size the file
    // layers read (kMaxSettingsBytes) even as UTF-16 made UTF-8.
    static constexpr std::size_t kMaxTextBytes = (std::size_t{1} << 26) - 2;

  private:
    // The text is kept once; everything else is 32-bit offsets into it: the indexed sections,
    // and the slots of two hash tables (open addressing, linear probing). Only the first
    // section of each name is indexed, and in it only the first key of each name, so a file
    // that repeats a line costs no memory per repetition. Reading is one pass over the text, a
    // lookup a probe or two, whatever the lines look like.
    //
    // The indexed keys between two indexed sections' names are the first one's: the keys of a
    // later section of a name already seen are never indexed.
    static constexpr std::uint32_t kNoHeader = 0xFFFFFFFFu;

    std::string text_;
    // Where the name of each indexed section begins, in file order; the nameless section of
    // the lines before the first header comes first, as kNoHeader.
    std::vector<std::uint32_t> sections_;
    std::vector<std::uint32_t> sectionSlots_;  // (index into sections_ + 1) << 6 | tag
    std::vector<std::uint32_t> keySlots_;      // (offset of the key line + 1) << 6 | tag
    std::size_t keyCount_ = 0;

    std::string_view KeyOf(std::uint32_t at) const;
    std::string_view SectionName(std::size_t section) const;
    bool FindSection(std::string_view name, std::uint64_t hash, std::size_t& index) const;
    bool FindKey(std::size_t section, std::string_view key, std::uint64_t hash,
                 std::uint32_t& at) const;
    // A line the parse has found but not yet indexed, and where the indexing stands.
    struct Pending {
        std::uint32_t name;  // where its section name or key begins
        std::uint32_t size;  // the name's length
        bool header;
        std::uint64_t hash;  // of the name; a key's is seeded with its section name's
    };
    struct IndexState {
        std::size_t section = 0;  // the section the key lines belong to
        bool indexing = true;     // false within a later section of a name already seen
    };
    void Index(const Pending& line, IndexState& state);
    void GrowKeys();
    bool Find(std::string_view section, std::string_view key, std::string_view& value) const;
};

// How the platform turns a value read through a 30-character buffer into a number: optional
// blanks and sign, then decimal, or 0x / 0o / 0b (lower case only), digits up to the first
// character that is none, wrapping at 32 bits; `def` for an empty text.
std::int32_t ProfileNumber(std::string_view text, std::int32_t def);

}  // namespace zorbelin::core
