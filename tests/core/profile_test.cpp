/*
 * Pins down how settings text is parsed and queried. Each test parses a literal text with
 * Profile::Parse and then asks GetInt or GetString for a section and key, passing a default that
 * shows whether anything was found. A typical character file comes first, then a table of single
 * rules, and last the cases where the buffer size or the default itself shapes the answer. Parsing
 * takes the text as raw bytes, so the texts can hold NULs, signatures and any line end.
 */
#include "zorbelin/core/profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zorbelin/core/settings.h"

namespace zorbelin::core {
namespace {

using namespace std::string_literals;  // for texts that hold NUL bytes

// Shared by the tests for found and for missing entries. YPOSI stands before XPOSI, and their
// values differ, so mixing up the two shows.
const char kCharacterSettings[] =
    "[GRP_INFO]\r\n"
    "WIDTH=120\r\n"
    "HEIGHT=90\r\n"
    "[WND_POSI]\r\n"
    "YPOSI=60\r\n"
    "XPOSI=150\r\n"
    "[ANI_INFO]\r\n"
    "ANIME=1\r\n"
    "STARTWAIT=57\r\n"
    "DISPTIME=3\r\n"
    "PATCNT=3\r\n"
    "PAT01=walk1.bmp\r\n"
    "PAT02=walk2.bmp\r\n"
    "PAT03=walk3.bmp\r\n";

TEST(Profile, ACharacterFileGivesItsEightNumbersAndFrameNames) {
    const Profile p = Profile::Parse(kCharacterSettings);
    // In the order of kSettingKeys, which the loop walks by index; a change of order there needs
    // the same change here. No value is 0, so a key that is not found, which gives the default 0,
    // cannot pass.
    const std::int32_t expected[8] = {120, 90, 60, 150, 1, 57, 3, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.GetInt(kSettingKeys[i].section, kSettingKeys[i].key, 0), expected[i])
            << kSettingKeys[i].section << "/" << kSettingKeys[i].key;
    }
    EXPECT_EQ(p.GetString("ANI_INFO", "PAT01", ""), "walk1.bmp");
    EXPECT_EQ(p.GetString("ANI_INFO", "PAT02", ""), "walk2.bmp");
    EXPECT_EQ(p.GetString("ANI_INFO", "PAT03", ""), "walk3.bmp");
    EXPECT_EQ(p.GetString("ANI_INFO", "PAT04", ""), "");
    // A key counts only in its own section.
    EXPECT_EQ(p.GetInt("GRP_INFO", "XPOSI", 0), 0);
}

TEST(Profile, MissingGivesTheDefault) {
    const Profile empty = Profile::Parse("");
    EXPECT_EQ(empty.GetInt("GRP_INFO", "WIDTH", 0), 0);
    // The default comes back unchanged, negative or not.
    EXPECT_EQ(empty.GetInt("GRP_INFO", "WIDTH", -5), -5);
    EXPECT_EQ(empty.GetString("ANI_INFO", "PAT01", ""), "");
    // Asked again with a default that is not empty, since an empty answer alone could also come
    // from an entry without a value.
    EXPECT_EQ(empty.GetString("ANI_INFO", "PAT01", "none"), "none");

    // A file with entries must treat an unknown section and an unknown key alike: both give the
    // default.
    const Profile p = Profile::Parse(kCharacterSettings);
    EXPECT_EQ(p.GetInt("NO_SECTION", "WIDTH", 7), 7);
    EXPECT_EQ(p.GetInt("GRP_INFO", "NO_KEY", 7), 7);
    EXPECT_EQ(p.GetString("NO_SECTION", "PAT01", "none"), "none");
    EXPECT_EQ(p.GetString("ANI_INFO", "NO_KEY", "none"), "none");
}

// One rule of the platform's reader each: the file, the question, and both answers
// (GetInt with default 7, GetString with default "DEF" and a buffer of 255).
struct Rule {
    // Printed when either answer is wrong, so it should state the rule by itself.
    const char* what;
    // A std::string rather than a pointer, because some texts contain NUL bytes and would end at
    // the first one. Such literals need the s suffix to keep their full length.
    std::string text;
    const char* section;
    const char* key;
    // 7 means that the key is missing or its value is empty; 0 means that there was text but no
    // number in it.
    std::int32_t asInt;
    // Owns its text, since some expected values are built at run time from long300. DEF means
    // missing, while an empty string means that the key was found with nothing in it.
    std::string asString;
};

// Numbers keep their low 32 bits: 4294967297 is 2^32 + 1 and reads as 1, and -2147483649 wraps
// round to INT32_MAX. Only 29 characters are looked at, so 28 zeros followed by 12 end at the 1
// and give 1, though GetString returns all 30.
TEST(Profile, RulesOfThePlatformReader) {
    // Longer than the 254 bytes that a buffer of 255 can return, so it can be cut to lengths on
    // either side of that limit.
    const std::string long300(300, 'x');
    const Rule rules[] = {
        // Names
        {"section and key names ignore case", "[Grp_Info]\nWidth=5\n", "GRP_INFO", "width", 5, "5"},
        {"only ASCII letters fold", "[S]\n\xE9=5\n", "S", "\xC9", 7, "DEF"},
        {"spaces around names and values go", "[S]\n \t KEY \t = \t 12 \t \n", "S", "KEY", 12,
         "12"},
        {"spaces inside a value stay", "[S]\nK=a  b\n", "S", "K", 0, "a  b"},
        {"spaces inside a key name stay", "[S]\nMY KEY=1\n", "S", "MY  KEY", 7, "DEF"},
        {"the question's names are trimmed too", "[S]\nK=1\n", " S\t", "  K ", 1, "1"},
        {"VT, FF and ^Z count as space",
         "[S]\n\v\fK\x1a=\x1a"
         "5\x1a\n",
         "S", "K", 5, "5"},
        {"NBSP is no space", "[S]\n\xA0K=5\n", "S", "K", 7, "DEF"},
        {"section name is trimmed inside the brackets", "[ \tS ]\nK=1\n", "S", "K", 1, "1"},
        {"text after the last ']' is ignored", "[S] junk]tail\nK=1\n", "S] junk", "K", 1, "1"},
        {"a '[' line without ']' is a key", "[S]\n[W=5\n", "S", "[W", 5, "5"},
        {"a value may hold '='", "[S]\nK = = 5\n", "S", "K", 0, "= 5"},
        // Quotes
        {"one pair of double quotes goes", "[S]\nK=\"a b\"\n", "S", "K", 0, "a b"},
        {"one pair of single quotes goes", "[S]\nK='12'\n", "S", "K", 12, "12"},
        {"only one pair goes", "[S]\nK='\"x\"'\n", "S", "K", 0, "\"x\""},
        {"quotes that differ stay", "[S]\nK=\"abc'\n", "S", "K", 0, "\"abc'"},
        {"a lone quote stays", "[S]\nK=\"\n", "S", "K", 0, "\""},
        {"spaces inside quotes stay", "[S]\nK=\" 12 \"\n", "S", "K", 12, " 12 "},
        {"quotes around nothing read as empty", "[S]\nK=\"\"\n", "S", "K", 7, ""},
        // Comments and lines without '='
        {"a comment line does not hide a key", "[S]\n;K=5\nK=6\n", "S", "K", 6, "6"},
        {"a comment line is a key named with ';'", "[S]\n;K=5\n", "S", ";K", 5, "5"},
        {"no comment after a value", "[S]\nK=3 ; three\n", "S", "K", 3, "3 ; three"},
        {"a line without '=' reads as missing", "[S]\nK\n", "S", "K", 7, "DEF"},
        // Twice
        {"the first of two keys wins", "[S]\nK=1\nK=2\n", "S", "K", 1, "1"},
        {"the first key wins even without '='", "[S]\nK\nK=2\n", "S", "K", 7, "DEF"},
        {"only the first of two sections counts", "[S]\nK=1\n[T]\n[s]\nL=2\n", "S", "L", 7, "DEF"},
        {"keys before any section have the empty section", "K=1\n[S]\n", "", "K", 1, "1"},
        {"keys before any section are in no named one", "K=1\n[S]\n", "S", "K", 7, "DEF"},
        // Numbers
        {"plus sign", "[S]\nK=+5\n", "S", "K", 5, "+5"},
        {"minus sign", "[S]\nK=-5\n", "S", "K", -5, "-5"},
        {"two signs are no number", "[S]\nK=--5\n", "S", "K", 0, "--5"},
        {"no space after the sign", "[S]\nK=- 5\n", "S", "K", 0, "- 5"},
        {"leading zeros are decimal", "[S]\nK=0010\n", "S", "K", 10, "0010"},
        {"0x is hexadecimal", "[S]\nK=0x1F\n", "S", "K", 31, "0x1F"},
        {"0X is not", "[S]\nK=0X1F\n", "S", "K", 0, "0X1F"},
        {"0b is binary and 0o octal", "[S]\nK=-0b101\n", "S", "K", -5, "-0b101"},
        {"0o is octal", "[S]\nK=0o17\n", "S", "K", 15, "0o17"},
        {"trailing text ends the number", "[S]\nK=12abc\n", "S", "K", 12, "12abc"},
        {"a decimal point ends it", "[S]\nK=3.7\n", "S", "K", 3, "3.7"},
        {"text is 0", "[S]\nK=abc\n", "S", "K", 0, "abc"},
        {"past 31 bits wraps", "[S]\nK=2147483648\n", "S", "K", INT32_MIN, "2147483648"},
        {"past 32 bits wraps", "[S]\nK=4294967297\n", "S", "K", 1, "4294967297"},
        {"below -2^31 wraps", "[S]\nK=-2147483649\n", "S", "K", INT32_MAX, "-2147483649"},
        {"only the first 29 characters count", "[S]\nK=" + std::string(28, '0') + "12\n", "S", "K",
         1, std::string(28, '0') + "12"},
        {"control characters before a quoted number", "[S]\nK=\"\x01 12\"\n", "S", "K", 12,
         "\x01 12"},
        // Empty values
        {"an empty value gives the int default but an empty string", "[S]\nK=\n", "S", "K", 7, ""},
        {"a value of spaces is empty", "[S]\nK=   \n", "S", "K", 7, ""},
        // Length
        {"a long value is cut to 254", "[S]\nK=" + long300 + "\n", "S", "K", 0,
         long300.substr(0, 254)},
        {"a quoted value of 254 loses one more", "[S]\nK=\"" + long300.substr(0, 254) + "\"\n", "S",
         "K", 0, long300.substr(0, 253)},
        {"a quoted value of 253 keeps all", "[S]\nK=\"" + long300.substr(0, 253) + "\"\n", "S", "K",
         0, long300.substr(0, 253)},
        // Line ends and encodings
        {"LF", "[S]\nA=1\nK=2\n", "S", "K", 2, "2"},
        {"CR LF", "[S]\r\nA=1\r\nK=2\r\n", "S", "K", 2, "2"},
        {"CR alone", "[S]\rA=1\rK=2\r", "S", "K", 2, "2"},
        {"no final line end", "[S]\nK=22", "S", "K", 22, "22"},
        {"a final ^Z", "[S]\r\nK=2\r\n\x1a", "S", "K", 2, "2"},
        {"UTF-8 signature skipped", "\xEF\xBB\xBF[S]\r\nK=2\r\n", "S", "K", 2, "2"},
        {"UTF-8 text after the signature comes back as is", "\xEF\xBB\xBF[S]\nK=\xC3\xA9\n", "S",
         "K", 0, "\xC3\xA9"},
        {"UTF-16 LE with signature",
         "\xFF\xFE[\0S\0]\0\n\0K\0=\0"
         "2\0"s,
         "S", "K", 2, "2"},
        {"UTF-16 BE with signature",
         "\xFE\xFF\0[\0S\0]\0\n\0K\0=\0"
         "2"s,
         "S", "K", 2, "2"},
        {"UTF-16 without signature is nothing",
         "[\0S\0]\0\n\0K\0=\0"
         "2\0"s,
         "S", "K", 7, "DEF"},
        {"other bytes are kept as they are", "[S]\nK=\x83\x65\xE9\x81\n", "S", "K", 0,
         "\x83\x65\xE9\x81"},
        {"a NUL ends a value",
         "[S]\nK=1\0"
         "0\n"s,
         "S", "K", 1, "1"},
        {"a NUL ends a key name", "[S]\nK\0X=1\n"s, "S", "K", 1, "1"},
    };
    // Both questions go to one Profile, so each rule also shows where the two differ: for K= the
    // number is the default 7, but the string is empty, not DEF.
    for (const Rule& r : rules) {
        const Profile p = Profile::Parse(r.text);
        EXPECT_EQ(p.GetInt(r.section, r.key, 7), r.asInt) << r.what;
        EXPECT_EQ(p.GetString(r.section, r.key, "DEF"), r.asString) << r.what;
    }
}

// The size includes room for a terminating NUL, so at most size - 1 bytes come back; sizes 0 and 1
// both give an empty string.
TEST(Profile, BufferSizeCutsTheString) {
    // The same word with and without quotes, so that any difference between the two columns comes
    // from the quotes.
    const Profile p = Profile::Parse("[S]\nK=hello\nQ=\"hello\"\n");
    const struct {
        std::size_t size;
        const char* plain;
        // The results fit these steps: skip the opening quote, keep size - 1 bytes, then drop the
        // last byte if size is at least 6, the length of the word with its closing quote. Size 5
        // keeps hell and drops nothing, size 6 keeps hello and loses the o, size 7 keeps the quote
        // too and loses only that. The rules for quoted values of 253 and 254 bytes follow the
        // same arithmetic at size 255.
        const char* quoted;
    } cases[] = {
        {0, "", ""},           {1, "", ""},
        {2, "h", "h"},         {5, "hell", "hell"},
        {6, "hello", "hell"},  // just room for `hello"`: one too many goes
        {7, "hello", "hello"}, {255, "hello", "hello"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.GetString("S", "K", "", c.size), c.plain) << "size " << c.size;
        EXPECT_EQ(p.GetString("S", "Q", "", c.size), c.quoted) << "size " << c.size;
    }
}

// The section exists but has no keys, so every answer comes from the default. It is not handed
// back untouched: callers that compare the result with their default must allow for this.
TEST(Profile, DefaultIsTrimmedUnquotedAndCut) {
    const Profile p = Profile::Parse("[S]\n");
    EXPECT_EQ(p.GetString("S", "K", "dflt  "), "dflt");
    // Only trailing spaces go from a default, whereas a value in the file loses them at both ends.
    EXPECT_EQ(p.GetString("S", "K", "  dflt"), "  dflt");
    EXPECT_EQ(p.GetString("S", "K", "   "), " ");    // the first character always stays
    EXPECT_EQ(p.GetString("S", "K", "x\t"), "x\t");  // spaces only, not tabs
    // A pair of quotes is removed from a default just as from a value.
    EXPECT_EQ(p.GetString("S", "K", "'q'"), "q");
    // A buffer of 4 leaves three bytes for text, so the default is cut in the same way as a value.
    EXPECT_EQ(p.GetString("S", "K", "defaultvalue", 4), "def");
}

TEST(Profile, EmptyKeyNameFindsAKeyWithoutName) {
    // Asking for key "" is not special: it finds a line "=value", else the default.
    EXPECT_EQ(Profile::Parse("[S]\n=v\n").GetString("S", "", "DEF"), "v");
    // A key that has a name is no match for the empty one, so the answer is the default and not
    // the first key's value.
    EXPECT_EQ(Profile::Parse("[S]\nK=v\n").GetString("S", "", "DEF"), "DEF");
}

}  // namespace
}  // namespace zorbelin::core
