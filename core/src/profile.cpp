#include "zorbelin/core/profile.h"

#include <algorithm>

#include "zorbelin/core/limits.h"

// The rules below were measured against the Windows profile functions as Wine implements them
// (tests/wine/profile_reference_test.py compares the two on a table of awkward files).
namespace zorbelin::core {

static_assert(kMaxSettingsBytes / 2 * 3 <= Profile::kMaxTextBytes,
              "a settings file of the largest size, UTF-16 made UTF-8, must still be indexed");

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

// Only ASCII letters match without regard to case.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

constexpr unsigned kTagBits = 6;
constexpr std::uint32_t kTagMask = (1u << kTagBits) - 1;

// A hint that memory at p will be read soon; nothing where the compiler has no such hint.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The index of the lowest bit set in a word that is not 0.
inline unsigned LowestBit(std::uint64_t bits) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctzll(bits));
#else
    unsigned n = 0;
    while ((bits & 1) == 0) {
        bits >>= 1;
        ++n;
    }
    return n;
#endif
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// FNV-1a over the name with ASCII letters folded, then a final mix, so that the table's low
// bits and the tag's top bits both depend on every byte. The seed keeps the keys of different
// sections apart.
std::uint64_t NameHash(std::string_view name, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (const char c : name) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

std::uint32_t TagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> (64 - kTagBits));
}

std::uint32_t Slot(std::size_t value, std::uint64_t hash) {
    return static_cast<std::uint32_t>((value + 1) << kTagBits) | TagOf(hash);
}
std::size_t SlotValue(std::uint32_t slot) { return (slot >> kTagBits) - 1; }

// Puts a slot into a table that has room (a quarter of it at least is empty).
void Place(std::vector<std::uint32_t>& slots, std::uint32_t slot, std::uint64_t hash) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
}

bool Full(std::size_t count, const std::vector<std::uint32_t>& slots) {
    return 4 * (count + 1) > 3 * slots.size();
}

// Does the text at `at` begin with `name`, ASCII letters folded?
bool StartsWithName(std::string_view text, std::size_t at, std::string_view name) {
    if (at + name.size() > text.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(text[at + i]) != AsciiLower(name[i])) return false;
    }
    return true;
}

// Is the indexed key at `at` (ended by a NUL, '=', a line end or the text's end, as the parse
// leaves it) `key`? The key holds none of those, so the comparison stops at the stored key's
// end at the latest.
bool KeyAt(std::string_view text, std::size_t at, std::string_view key) {
    if (!StartsWithName(text, at, key)) return false;
    const std::size_t next = at + key.size();
    return next == text.size() || text[next] == '\0' || text[next] == '=' || IsLineEnd(text[next]);
}

// Is the indexed section name at `at` (always ended by a NUL) `name`?
bool SectionAt(std::string_view text, std::size_t at, std::string_view name) {
    return StartsWithName(text, at, name) && text[at + name.size()] == '\0';
}

// A name never holds a NUL, and a stored one no line end; a key holds no '=' either.
bool CanBeSectionName(std::string_view name) {
    return name.find_first_of("\r\n") == std::string_view::npos;
}
bool CanBeKey(std::string_view name) {
    return name.find_first_of("\r\n=") == std::string_view::npos;
}

}  // namespace

Profile Profile::Parse(std::string_view text) { return ParseOwned(std::string(text)); }

Profile Profile::ParseOwned(std::string&& whole) {
    Profile profile;
    if (whole.size() > kMaxTextBytes) std::string().swap(whole);
    std::size_t start = 0;
    if (std::string_view(whole).substr(0, 3) == "\xEF\xBB\xBF") {
        profile.text_ = std::move(whole);
        start = 3;
    } else if (std::string_view(whole).substr(0, 2) == "\xFF\xFE" ||
               std::string_view(whole).substr(0, 2) == "\xFE\xFF") {
        profile.text_ = Utf16ToUtf8(std::string_view(whole).substr(2), whole[0] == '\xFE');
        std::string().swap(whole);
        // Two bytes of UTF-16 never make more than three of UTF-8, so this only guards the
        // offsets.
        if (profile.text_.size() > kMaxTextBytes) std::string().swap(profile.text_);
    } else {
        profile.text_ = std::move(whole);
    }

    // The parse marks the end of each indexed name with a NUL where a blank or the header's
    // ']' followed it. A NUL ends a name anyway, so the answers stay the same, and a name is
    // then always ended by a NUL, '=' or a line end: comparing with it never walks a run of
    // blanks or the rest of its line, however long they are.
    const std::string& text = profile.text_;
    const std::size_t size = text.size();

    // Lines before the first section header belong to a section with an empty name.
    profile.sections_.push_back(kNoHeader);
    profile.sectionSlots_.assign(16, 0);
    Place(profile.sectionSlots_, Slot(0, NameHash({}, 0)), NameHash({}, 0));
    profile.keySlots_.assign(16, 0);

    // Each name's place in its table is random memory: the parse asks for it when it finds the
    // line and indexes the line a few lines later, so that the waits overlap. Lines are still
    // indexed in file order. A key's hash takes its section's name, not the section itself,
    // so that it is known before the header line is indexed.
    constexpr std::size_t kAhead = 8;
    Pending pending[kAhead];
    std::size_t found = 0;
    IndexState state;
    std::uint64_t sectionHash = NameHash({}, 0);
    std::size_t p = start;
    while (p < size) {
        // Blanks before a line, and empty lines, are skipped together.
        while (p < size && IsSpace(text[p])) ++p;
        if (p == size) break;
        const std::size_t first = p;
        while (p < size && !IsLineEnd(text[p])) ++p;
        std::size_t last = p;  // the line is [first, last) once its trailing blanks go
        while (IsSpace(text[last - 1])) --last;
        const std::string_view line(text.data() + first, last - first);

        Pending next{};
        const std::size_t close = line.front() == '[' ? line.rfind(']') : std::string_view::npos;
        if (close != std::string_view::npos) {
            // Whatever follows the last ']' is ignored.
            std::size_t nameFirst = first + 1;
            std::size_t nameLast = first + close;
            while (nameFirst < nameLast && IsSpace(text[nameFirst])) ++nameFirst;
            while (nameLast > nameFirst && IsSpace(text[nameLast - 1])) --nameLast;
            const std::string_view name =
                UpToNul(std::string_view(text.data() + nameFirst, nameLast - nameFirst));
            next.header = true;
            next.name = static_cast<std::uint32_t>(nameFirst);
            next.size = static_cast<std::uint32_t>(name.size());
            next.hash = sectionHash = NameHash(name, 0);
            Prefetch(profile.sectionSlots_.data() +
                     (next.hash & (profile.sectionSlots_.size() - 1)));
        } else {
            // A key line; a '[' line without ']' is one too. Comment lines (';') are no
            // exception: they are keys whose names begin with ';', harmless unless someone
            // asks for them.
            std::size_t keyLast = first + std::min(line.find('='), line.size());
            while (keyLast > first && IsSpace(text[keyLast - 1])) --keyLast;
            const std::string_view key =
                UpToNul(std::string_view(text.data() + first, keyLast - first));
            next.header = false;
            next.name = static_cast<std::uint32_t>(first);
            next.size = static_cast<std::uint32_t>(key.size());
            next.hash = NameHash(key, sectionHash);
            Prefetch(profile.keySlots_.data() + (next.hash & (profile.keySlots_.size() - 1)));
        }
        Pending& slot = pending[found % kAhead];
        if (found >= kAhead) profile.Index(slot, state);
        slot = next;
        ++found;
    }
    for (std::size_t i = found > kAhead ? found - kAhead : 0; i < found; ++i)
        profile.Index(pending[i % kAhead], state);
    profile.sections_.shrink_to_fit();
    return profile;
}

void Profile::Index(const Pending& line, IndexState& state) {
    if (line.header) {
        // A section that comes again later is kept but never searched: lookups stop at the
        // first section of a name.
        const std::string_view name(text_.data() + line.name, line.size);
        std::size_t known;
        state.indexing = !FindSection(name, line.hash, known);
        if (!state.indexing) return;
        text_[line.name + line.size] = '\0';
        if (Full(sections_.size(), sectionSlots_)) {
            std::vector<std::uint32_t> bigger(sectionSlots_.size() * 2, 0);
            std::vector<std::uint32_t>().swap(sectionSlots_);
            for (std::size_t i = 0; i < sections_.size(); ++i) {
                const std::uint64_t h = NameHash(SectionName(i), 0);
                Place(bigger, Slot(i, h), h);
            }
            sectionSlots_ = std::move(bigger);
        }
        state.section = sections_.size();
        sections_.push_back(line.name);
        Place(sectionSlots_, Slot(state.section, line.hash), line.hash);
        return;
    }
    if (!state.indexing) return;
    const std::string_view key(text_.data() + line.name, line.size);
    std::uint32_t known;
    if (FindKey(state.section, key, line.hash, known)) return;  // the first one wins
    const std::size_t end = line.name + line.size;
    if (end < text_.size() && IsSpace(text_[end]) && !IsLineEnd(text_[end])) text_[end] = '\0';
    if (Full(keyCount_, keySlots_)) GrowKeys();
    Place(keySlots_, Slot(line.name, line.hash), line.hash);
    ++keyCount_;
}

void Profile::GrowKeys() {
    // The keys are taken in text order, through one bit per byte of the text: then the text
    // and the sections are read front to back, and the old table can go before the new one
    // comes.
    std::vector<std::uint64_t> marks(text_.size() / 64 + 1, 0);
    for (const std::uint32_t slot : keySlots_) {
        if (slot == 0) continue;
        const std::size_t at = SlotValue(slot);
        marks[at / 64] |= std::uint64_t{1} << (at % 64);
    }
    const std::size_t size = keySlots_.size() * 2;
    std::vector<std::uint32_t>().swap(keySlots_);
    std::vector<std::uint32_t> bigger(size, 0);
    const std::size_t mask = size - 1;

    // Each key goes to a random place of the new table: asking for the place a few keys ahead
    // lets the waits for memory overlap.
    constexpr std::size_t kAhead = 8;
    struct Placing {
        std::uint32_t slot;
        std::uint64_t hash;
    };
    Placing pending[kAhead];
    std::size_t count = 0;
    std::size_t section = 0;
    std::uint64_t seed = NameHash({}, 0);
    for (std::size_t word = 0; word < marks.size(); ++word) {
        for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1) {
            const auto at = static_cast<std::uint32_t>(word * 64 + LowestBit(bits));
            if (section + 1 < sections_.size() && sections_[section + 1] < at) {
                while (section + 1 < sections_.size() && sections_[section + 1] < at) ++section;
                seed = NameHash(SectionName(section), 0);
            }
            const std::uint64_t hash = NameHash(KeyOf(at), seed);
            Prefetch(bigger.data() + (hash & mask));
            Placing& p = pending[count % kAhead];
            if (count >= kAhead) Place(bigger, p.slot, p.hash);
            p = Placing{Slot(at, hash), hash};
            ++count;
        }
    }
    for (std::size_t i = count > kAhead ? count - kAhead : 0; i < count; ++i)
        Place(bigger, pending[i % kAhead].slot, pending[i % kAhead].hash);
    keySlots_ = std::move(bigger);
}

// An indexed name ends at its first NUL, '=' or line end (see ParseOwned).
std::string_view Profile::KeyOf(std::uint32_t at) const {
    std::size_t end = at;
    while (end < text_.size() && text_[end] != '\0' && text_[end] != '=' && !IsLineEnd(text_[end]))
        ++end;
    return std::string_view(text_).substr(at, end - at);
}

std::string_view Profile::SectionName(std::size_t section) const {
    if (sections_[section] == kNoHeader) return {};
    return std::string_view(text_.data() +
                            sections_[section]);  // up to the NUL the parse put there
}

bool Profile::FindSection(std::string_view name, std::uint64_t hash, std::size_t& index) const {
    const std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = sectionSlots_[i];
        if (slot == 0) return false;
        if ((slot & kTagMask) != TagOf(hash)) continue;
        const std::uint32_t at = sections_[SlotValue(slot)];
        if (at == kNoHeader ? name.empty() : SectionAt(text_, at, name)) {
            index = SlotValue(slot);
            return true;
        }
    }
}

bool Profile::FindKey(std::size_t section, std::string_view key, std::uint64_t hash,
                      std::uint32_t& at) const {
    const std::uint32_t first = sections_[section] == kNoHeader ? 0 : sections_[section];
    const std::size_t end = section + 1 < sections_.size() ? sections_[section + 1] : text_.size();
    const std::size_t mask = keySlots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = keySlots_[i];
        if (slot == 0) return false;
        if ((slot & kTagMask) != TagOf(hash)) continue;
        const auto o = static_cast<std::uint32_t>(SlotValue(slot));
        if (o >= first && o < end && KeyAt(text_, o, key)) {
            at = o;
            return true;
        }
    }
}

bool Profile::Find(std::string_view section, std::string_view key, std::string_view& value) const {
    section = Trim(UpToNul(section));
    key = Trim(UpToNul(key));
    if (!CanBeSectionName(section) || !CanBeKey(key)) return false;
    std::size_t s;
    if (!FindSection(section, NameHash(section, 0), s)) return false;
    std::uint32_t at;
    if (!FindKey(s, key, NameHash(key, NameHash(section, 0)), at)) return false;
    // The first key of the name wins, a key without '=' too (which then reads as missing).
    std::size_t end = at;
    while (end < text_.size() && !IsLineEnd(text_[end])) ++end;
    const std::string_view line = Trim(std::string_view(text_).substr(at, end - at));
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
    return ProfileNumber(GetString(section, key, "", 30), def);
}

std::int32_t ProfileNumber(std::string_view text, std::int32_t def) {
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
