// The native program's command line: which folder each argument starts it in, and which
// arguments are usage errors.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qt_args.h"

namespace {

using zorbelin::qt::CharacterFolders;
using zorbelin::qt::Command;
using zorbelin::qt::ParseArguments;
using zorbelin::qt::SearchPlaces;
using Action = Command::Action;

// A user's own "mine" and "sample", a system-wide "sample" and "other", and folders of the
// current directory.
const std::set<std::string> kFolders = {
    "/home/u/.local/share/zorbelin/characters/mine",
    "/home/u/.local/share/zorbelin/characters/shadow",
    "/usr/share/zorbelin/characters/sample",
    "/usr/share/zorbelin/characters/shadow",
    "/usr/share/zorbelin/characters/other",
    "/opt/z/share/zorbelin/characters/own",
    "here",
    "./here",
    "../up",
    ".",
    "..",
    "/abs/char",
};

Command Parse(const std::vector<std::string>& args, const SearchPlaces& places) {
    return ParseArguments(args, places, [](const std::string& p) { return kFolders.count(p) > 0; });
}

const SearchPlaces kDefaults{"/home/u", "", "", "/opt/z/share"};

TEST(Arguments, ChooseTheFolderToStartIn) {
    struct Case {
        std::vector<std::string> args;
        std::string folder;
    } cases[] = {
        {{}, ""},  // the current directory, as on Windows
        {{"mine"}, "/home/u/.local/share/zorbelin/characters/mine"},
        {{"sample"}, "/usr/share/zorbelin/characters/sample"},
        // The user's own character comes before the system's of the same name.
        {{"shadow"}, "/home/u/.local/share/zorbelin/characters/shadow"},
        // The program's own data folder is searched last.
        {{"own"}, "/opt/z/share/zorbelin/characters/own"},
        // A name not installed anywhere may be a folder of the current directory.
        {{"here"}, "here"},
        {{"./here"}, "./here"},
        {{"../up"}, "../up"},
        {{"."}, "."},
        {{".."}, ".."},
        {{"/abs/char"}, "/abs/char"},
        // After "--" a name may start with a dash.
        {{"--", "mine"}, "/home/u/.local/share/zorbelin/characters/mine"},
        // X's display option belongs to the toolkit; its value is no character.
        {{"-display", ":5"}, ""},
        {{"--display", "sample", "mine"}, "/home/u/.local/share/zorbelin/characters/mine"},
    };
    for (const auto& c : cases) {
        const std::string shown = c.args.empty() ? "(none)" : c.args.back();
        const Command got = Parse(c.args, kDefaults);
        EXPECT_EQ(got.action, Action::Run) << shown << ": " << got.problem;
        EXPECT_EQ(got.folder, c.folder) << shown;
    }
}

TEST(Arguments, HelpAndVersionComeBeforeAnyCharacter) {
    EXPECT_EQ(Parse({"--help"}, kDefaults).action, Action::Help);
    EXPECT_EQ(Parse({"-h"}, kDefaults).action, Action::Help);
    EXPECT_EQ(Parse({"mine", "--help"}, kDefaults).action, Action::Help);
    EXPECT_EQ(Parse({"--version"}, kDefaults).action, Action::Version);
    EXPECT_EQ(Parse({"nothing-such", "--version"}, kDefaults).action, Action::Version);
    // Past "--" they are names.
    EXPECT_EQ(Parse({"--", "--help"}, kDefaults).action, Action::UsageError);
}

TEST(Arguments, BadArgumentsAreUsageErrorsThatSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"mine", "-display"}, "-display needs a display name"},
        {{"mine", "sample"}, "more than one character given"},
        {{""}, "an empty character name"},
        {{"./missing"}, "./missing: no such folder"},
        {{"/abs/none"}, "/abs/none: no such folder"},
        {{"nobody"},
         "no character named nobody (looked in /home/u/.local/share/zorbelin/characters, "
         "/usr/local/share/zorbelin/characters, /usr/share/zorbelin/characters, "
         "/opt/z/share/zorbelin/characters)"},
    };
    for (const auto& c : cases) {
        const Command got = Parse(c.args, kDefaults);
        EXPECT_EQ(got.action, Action::UsageError) << c.problem;
        EXPECT_EQ(got.problem, c.problem);
        EXPECT_EQ(got.folder, "");
    }
}

TEST(Arguments, SearchFollowsTheXdgRules) {
    struct Case {
        SearchPlaces places;
        std::vector<std::string> folders;
    } cases[] = {
        // Defaults: ~/.local/share, then /usr/local/share:/usr/share.
        {{"/home/u", "", "", ""},
         {"/home/u/.local/share/zorbelin/characters", "/usr/local/share/zorbelin/characters",
          "/usr/share/zorbelin/characters"}},
        // Set values replace the defaults; trailing slashes do not make a second entry.
        {{"/home/u", "/data/", "/a:/b/:/a/", "/b"},
         {"/data/zorbelin/characters", "/a/zorbelin/characters", "/b/zorbelin/characters"}},
        // Relative entries are ignored, and so is an empty one; no HOME, no user folder.
        {{"", "rel", "x::/c:y", "/usr/share"},
         {"/c/zorbelin/characters", "/usr/share/zorbelin/characters"}},
        // A relative XDG_DATA_HOME falls back to the default under HOME.
        {{"/h", "rel", "/c", ""},
         {"/h/.local/share/zorbelin/characters", "/c/zorbelin/characters"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CharacterFolders(c.places), c.folders);
}

TEST(Arguments, XdgDataDirsDecideWhichSystemCharacterWins) {
    const std::set<std::string> folders = {"/one/zorbelin/characters/c",
                                           "/two/zorbelin/characters/c"};
    auto isFolder = [&folders](const std::string& p) { return folders.count(p) > 0; };
    EXPECT_EQ(ParseArguments({"c"}, {"/h", "", "/one:/two", ""}, isFolder).folder,
              "/one/zorbelin/characters/c");
    EXPECT_EQ(ParseArguments({"c"}, {"/h", "", "/two:/one", ""}, isFolder).folder,
              "/two/zorbelin/characters/c");
}

}  // namespace
