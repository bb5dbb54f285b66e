// The indexed profile reader gives the linear one's answer to every question.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "linear_profile.h"
#include "zorbelin/core/profile.h"

namespace zorbelin::core {
namespace {

using testref::LinearProfile;

// Asks both readers the same questions about one text.
void ExpectSameAnswers(const std::string& text, const std::vector<std::string>& sections,
                       const std::vector<std::string>& keys) {
    const LinearProfile before = LinearProfile::Parse(text);
    const Profile now = Profile::Parse(text);
    const std::size_t buffers[] = {0, 1, 2, 3, 5, 30, 255, 4096};
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            ASSERT_EQ(now.GetInt(s, k, -7), before.GetInt(s, k, -7))
                << "[" << s << "] " << k << " in\n"
                << text;
            for (const std::size_t size : buffers) {
                ASSERT_EQ(now.GetString(s, k, "'d'", size), before.GetString(s, k, "'d'", size))
                    << "[" << s << "] " << k << " buffer " << size << " in\n"
                    << text;
            }
        }
    }
}

using namespace std::string_literals;

TEST(ProfileIndex, AgreesWithTheLinearReaderOnAwkwardFiles) {
    const std::vector<std::string> sections = {"",         " ",   "S",  "s",     "T",   "ANI_INFO",
                                               "ani_info", "[S]", "S]", "a\0b"s, "É",   "é",
                                               "x y",      ";c",  "a",  "a=b",   "a]b", "U"};
    const std::vector<std::string> keys = {"",   "K",   "k",     "PAT01", "pat01", "K2", "=",
                                           ";c", "\0"s, "a\0b"s, "x y",   "É",     "é",  "[S"};
    const std::vector<std::string> texts = {
        "",
        "K=1\n[S]\nK=2\n",
        "[S]\nK=1\nk=2\n[s]\nK=3\n",  // the first section and key of a name win
        "[S]\nK\nK=2\n",              // a key without '=' hides a later one
        "[S]\r\nK = ' quoted '\r\n[T]\rK=\"x\"\r",
        "  [ S ]  tail\n  K  =  v  \n",  // text after ']' is ignored
        "[S\nK=1\n[S]]\nK=2\n",          // '[' without ']' is a key line
        "[]\nK=nameless\n",
        "K=top\n[]\nK=later\n",
        "[a\0b]\nK=nul\n[a]\nK=plain\n"s,
        "[S]\nK=a\0b\n"s,
        "\xEF\xBB\xBF[S]\nK=bom\n",
        "\xFF\xFE[\0S\0]\0\n\0K\0=\0"
        "1\0"
        "6\0"s,
        "\xFE\xFF\0[\0S\0]\0\n\0K\0=\0x"s,
        "[S]\n;c=comment\n==\n=v\n",
        "[É]\nÉ=1\n[é]\né=2\n",  // only ASCII letters fold
        "[S]\nK=0x1F\nK2=-0b101\n[T]\nK=99999999999\n",
        "\x1a[S]\x1a\nK\t=\v1\f\n",
        "[S]\nK   \t =1\nk=2\n",  // blanks after a key, a later key of the name
        "[S]\nK \0=1\nK=2\n"s,    // the first key is "K ", not "K"
        "[S]\nK\0 b=1\nK=2\n"s,   // a NUL ends the key, not the line
        "[a=b]\nK=1\n[a]b]\nK=2\n[a]\nK=3\n",
        "[S" + std::string(1000, ' ') + "]\nK" + std::string(1000, ' ') + "=v\n[S]\nK=dup\n",
        "[S]\nK=1\n[T]\nK=2\n[S]\nK=3\n[U]\nK=4\n",  // a repeated section between two
        "[U]\nx=1\n[S]\nK",                          // the text ends in a key
        "[S]\nK=",
        "[S]\n[T]\n[U]\n",
    };
    for (const std::string& t : texts) ExpectSameAnswers(t, sections, keys);
}

// Random files from a small alphabet make many names that differ only in case, duplicate
// sections and keys, stray brackets and line ends of every kind.
TEST(ProfileIndex, AgreesWithTheLinearReaderOnRandomFiles) {
    std::mt19937 random(20261220);
    const std::string alphabet = "[]=kKsS \r\n\t;'\"0x1\0"s;
    const std::vector<std::string> sections = {"", "s", "S", "sk", "k", "[s"};
    const std::vector<std::string> keys = {"", "k", "K", "kk", "s", "=", ";", "[s"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 120);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        ExpectSameAnswers(text, sections, keys);
    }
}

// Files of thousands of names, in many sections of mixed case, some repeated, make the tables
// grow many times over while keys of one name sit in many sections.
TEST(ProfileIndex, AgreesWithTheLinearReaderOnFilesOfManyNames) {
    std::mt19937 random(20261221);
    const auto name = [&random](const char* stem, int pool) {
        std::string n = stem + std::to_string(random() % static_cast<unsigned>(pool));
        for (char& c : n) {
            if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return n;
    };
    const char* const blanks[] = {"", " ", "\t", "  "};
    for (int round = 0; round < 4; ++round) {
        std::string text;
        for (int line = 0; line < 6000; ++line) {
            const auto kind = random() % 40;
            const std::string b = blanks[random() % 4];
            if (kind == 0) {
                text += b + "[" + b + name("sec", 20) + b + "]" + b + "\n";
            } else if (kind == 1) {
                text += name("key", 300) + "\n";  // no '='
            } else {
                text += b + name("key", 300) + b + "=" + b + std::to_string(line) + b +
                        (kind == 2 ? "\r" : "\r\n");
            }
        }
        std::vector<std::string> sections = {""};
        std::vector<std::string> keys;
        for (int i = 0; i < 12; ++i) sections.push_back(name("sec", 20));
        for (int i = 0; i < 60; ++i) keys.push_back(name("key", 300));
        ExpectSameAnswers(text, sections, keys);
    }
}

}  // namespace
}  // namespace zorbelin::core
