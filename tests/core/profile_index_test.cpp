// The indexed profile reader gives the linear one's answer to every question.

#include <gtest/gtest.h>

#include <algorithm>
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
    const std::vector<std::string> sections = {"",         " ",        "S",   "s",  "T",
                                               "ANI_INFO", "ani_info", "[S]", "S]", "a\0b"s,
                                               "É",        "é",        "x y", ";c"};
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

}  // namespace
}  // namespace zorbelin::core
