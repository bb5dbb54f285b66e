// The native program's command line: an optional character, --help and --version.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zorbelin::qt {

// What the search for an installed character needs from the environment.
struct SearchPlaces {
    std::string home;      // $HOME
    std::string dataHome;  // $XDG_DATA_HOME
    std::string dataDirs;  // $XDG_DATA_DIRS
    std::string ownData;   // the data folder beside the program (PREFIX/share), last
};

// The characters folders a name is looked up in, first match wins: $XDG_DATA_HOME's, then
// each of $XDG_DATA_DIRS', then the program's own; with the XDG defaults for empty values, and
// relative entries left out as the XDG rules ask.
std::vector<std::string> CharacterFolders(const SearchPlaces& places);

struct Command {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::string folder;   // Run: the folder to start in; empty for the current directory
    std::string problem;  // UsageError: what was wrong, one line
};

// Reads the arguments after the program's name. An argument with a slash (or . and ..) is a
// folder; any other is the name of an installed character, then a folder of that name in the
// current directory.
Command ParseArguments(const std::vector<std::string>& args, const SearchPlaces& places,
                       const std::function<bool(const std::string&)>& isFolder);

// Does what the command line asks before anything of Qt starts: prints the help, the version or
// the usage error, or enters the character's folder. Returns the exit status, or -1 to go on.
int HandleArguments(int argc, char** argv);

}  // namespace zorbelin::qt
