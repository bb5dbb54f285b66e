// The native program's command line. Windows' program reads none and starts in the current
// directory; here a menu entry starts the program in $HOME, so it may name its character.

#include "qt_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zorbelin_version.h"

namespace zorbelin::qt {

namespace {

const char* const kUsage =
    "usage: zorbelin [CHARACTER]\n"
    "\n"
    "Shows a character's picture riding the top-right corner of the active window.\n"
    "\n"
    "CHARACTER is a character's folder (a path with a slash, such as ./mine), or the name of\n"
    "one installed in $XDG_DATA_HOME/zorbelin/characters or in zorbelin/characters under each\n"
    "folder of $XDG_DATA_DIRS (the bundled one is \"sample\"). Without it, the current\n"
    "directory is the character's folder.\n"
    "\n"
    "  -display DISPLAY  the X display to run on (else $DISPLAY)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

// Empty parts are kept: "/a::/b" gives "/a", "" and "/b", and an empty text gives one empty part.
// CharacterFolders drops them, as they are not absolute.
std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // With <=, a colon at the end still gives its empty last part: for "/a:" start becomes 3, the
    // size, and one more round runs.
    while (start <= text.size()) {
        const auto end = text.find(':', start);
        const auto stop = end == std::string::npos ? text.size() : end;
        parts.push_back(text.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// False for an empty path too, so an unset variable, read as "", is passed over like a relative
// one.
bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Slashes at the end are cut so that "/usr/share/" and "/usr/share" give the same text, which the
// duplicate check in CharacterFolders compares.
std::string Characters(std::string dataDir) {
    while (dataDir.size() > 1 && dataDir.back() == '/') dataDir.pop_back();
    return dataDir + "/zorbelin/characters";
}

Command Usage(std::string problem) {
    Command c;
    c.action = Command::Action::UsageError;
    c.problem = std::move(problem);
    return c;
}

}  // namespace

// The order is the order of search, and ParseArguments takes the first match: the user's own data
// folder, then the system's, then the one beside the program.
std::vector<std::string> CharacterFolders(const SearchPlaces& places) {
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& dataDir) {
        if (!Absolute(dataDir)) return;
        const std::string folder = Characters(dataDir);
        // The first mention keeps its place. Only the text is compared, so two paths to one folder
        // through a link both stay.
        for (const auto& f : folders)
            if (f == folder) return;
        folders.push_back(folder);
    };
    // A relative dataHome counts as unset and falls back to home; with neither absolute, the user
    // has no folder in the list.
    if (Absolute(places.dataHome)) {
        add(places.dataHome);
    } else if (Absolute(places.home)) {
        add(places.home + "/.local/share");
    }
    // The defaults stand in only for an empty value: one that holds nothing but relative paths
    // adds no folder and does not bring them back.
    const std::string dirs =
        places.dataDirs.empty() ? "/usr/local/share:/usr/share" : places.dataDirs;
    for (const auto& d : SplitColons(dirs)) add(d);
    // For a program in /usr/bin this is /usr/share, which the defaults already hold, so add()
    // drops it.
    add(places.ownData);
    return folders;
}

// Arguments are taken left to right and the first help, version or error ends the parse: "--bogus
// --help" is an error, "--help --bogus" shows the help. The disk is asked only through isFolder.
Command ParseArguments(const std::vector<std::string>& args, const SearchPlaces& places,
                       const std::function<bool(const std::string&)>& isFolder) {
    std::vector<std::string> operands;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            // From here on every argument is an operand, so a character's name may begin with a
            // dash.
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            Command c;
            c.action = Command::Action::Help;
            return c;
        } else if (options && arg == "--version") {
            Command c;
            c.action = Command::Action::Version;
            return c;
        } else if (options && (arg == "-display" || arg == "--display")) {
            // X's own option, which the toolkit takes: its value is no character.
            if (++i == args.size()) return Usage(arg + " needs a display name");
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to get here and counts as an operand.
            return Usage("unknown option " + arg);
        } else {
            operands.push_back(arg);
        }
    }
    // The folder stays empty, and HandleArguments then leaves the current directory as it is.
    if (operands.empty()) return Command{};
    if (operands.size() > 1) return Usage("more than one character given");
    const std::string& given = operands.front();
    // An empty name would otherwise match the first characters folder that exists, since f + "/"
    // is that folder itself.
    if (given.empty()) return Usage("an empty character name");

    Command run;
    // A path is taken as given and never searched for. "." and ".." have no slash but belong here:
    // joined to a search folder they would name that folder or its parent.
    if (given.find('/') != std::string::npos || given == "." || given == "..") {
        if (!isFolder(given)) return Usage(given + ": no such folder");
        run.folder = given;
        return run;
    }
    const auto folders = CharacterFolders(places);
    for (const auto& f : folders) {
        if (isFolder(f + "/" + given)) {
            run.folder = f + "/" + given;
            return run;
        }
    }
    // A bare name is tried in the current directory last, so an installed "sample" wins over a
    // local one; "./sample" picks the local one.
    if (isFolder(given)) {
        run.folder = given;
        return run;
    }
    std::string where;
    for (const auto& f : folders) where += (where.empty() ? "" : ", ") + f;
    return Usage("no character named " + given + " (looked in " + where + ")");
}

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// PREFIX/share for a program installed as PREFIX/bin/zorbelin, wherever PREFIX was moved.
std::string OwnDataDir() {
    // readlink writes no terminating null, so the string is built from the length it returns.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string prefix(path, static_cast<std::size_t>(n));
    // Cuts the program's name, then its folder: /opt/z/bin/zorbelin becomes /opt/z/bin, then
    // /opt/z, and the result is /opt/z/share.
    for (int up = 0; up < 2; ++up) {
        const auto slash = prefix.rfind('/');
        if (slash == std::string::npos) return "";
        prefix.resize(slash);
    }
    return prefix + "/share";
}

// stat follows links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Gives -1 when the program is to go on, otherwise the exit status: 0 after help or version, 2
// after an error. An argc of 0 gives an empty list instead of skipping a program name that is not
// there.
int HandleArguments(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const SearchPlaces places{Env("HOME"), Env("XDG_DATA_HOME"), Env("XDG_DATA_DIRS"),
                              OwnDataDir()};
    const Command c = ParseArguments(args, places, IsFolder);
    switch (c.action) {
        case Command::Action::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case Command::Action::Version:
            std::puts("zorbelin " ZORBELIN_VERSION);
            return 0;
        case Command::Action::UsageError:
            std::fprintf(stderr, "zorbelin: %s\nTry 'zorbelin --help' for more information.\n",
                         c.problem.c_str());
            return 2;
        case Command::Action::Run:
            break;
    }
    // A folder that passed IsFolder can still refuse entry, for want of permission for instance,
    // so the result is checked. Once inside, relative paths start from the character's folder.
    if (!c.folder.empty() && chdir(c.folder.c_str()) != 0) {
        std::fprintf(stderr, "zorbelin: cannot enter %s: %s\n", c.folder.c_str(),
                     std::strerror(errno));
        return 2;
    }
    return -1;
}

}  // namespace zorbelin::qt
