#pragma once
// The class library's seam to files and settings, apart from the window system: a platform
// gives one implementation (POSIX, Win32), and a test may give its own.
//
// Paths are the platform's own bytes, as the program builds them: folders joined with '\'
// (JoinPath); a POSIX implementation reads every '\' as a folder separator.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorbelin::forms {

enum class FileReadResult {
    Ok,
    OpenFailed,  // nothing there, a folder, not a plain file, or no read access without sharing
    ReadFailed,  // reading broke off
    TooLarge,    // the file holds more than the caller's limit; nothing was read
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The process's current directory as an absolute path, or "" when it cannot be had.
    virtual std::string CurrentDirectory() = 0;
    // Opens an existing plain file for reading, letting others read and write it meanwhile,
    // then closes it; never creates, reads or writes anything. False for nothing there, a
    // folder, anything that is not a plain file, or a file that cannot be opened that way.
    virtual bool CanOpenShared(const std::string& path) = 0;
    // Reads a whole plain file, opened for reading without sharing; at most maxBytes of it.
    virtual FileReadResult ReadExclusive(const std::string& path, std::size_t maxBytes,
                                         std::vector<std::uint8_t>& bytes) = 0;
    // The profile functions of the INI format: a missing file, section or key gives the
    // default; numbers follow the platform's rules.
    virtual std::int32_t ProfileInt(const std::string& section, const std::string& key,
                                    std::int32_t def, const std::string& path) = 0;
    // The value, cut to bufferSize - 1 bytes as a buffer of that size would hold it.
    virtual std::string ProfileString(const std::string& section, const std::string& key,
                                      const std::string& def, std::size_t bufferSize,
                                      const std::string& path) = 0;
    // Why the profile functions will not read this settings file, in the words the start-up
    // shows; "" when they read it. The Windows kernel reads a file of any size, so there is
    // nothing to say by default.
    virtual std::string ProfileRefusal(const std::string& path) {
        (void)path;
        return {};
    }
    // A path the program built, as messages show it: with the platform's own separators.
    virtual std::string DisplayPath(const std::string& path) { return path; }
};

}  // namespace zorbelin::forms
