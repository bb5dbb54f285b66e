#pragma once
// The file and settings part of a driver on POSIX systems. Paths come as the program builds
// them, joined as plain text with '\' between folders; here every '\' is a folder separator.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/forms/files.h"

namespace zorbelin::posix {

class PosixFiles final : public forms::FileSystem {
  public:
    // '\' becomes '/'; a doubled separator is left alone, as the system reads it as one.
    static std::string NativePath(const std::string& path);

    // The process's current directory, or "" when it cannot be had.
    std::string CurrentDirectory() override;
    // Opens an existing file for reading and closes it again; never creates one. False for
    // nothing there, a folder, or a file the process may not read.
    bool CanOpenShared(const std::string& path) override;
    // The whole file. OpenFailed: missing, a folder or unreadable; ReadFailed: reading broke off.
    forms::FileReadResult ReadExclusive(const std::string& path, std::size_t maxBytes,
                                        std::vector<std::uint8_t>& bytes) override;
    // The profile functions' answers, from the file's text as it is now; a file that is missing
    // or unreadable reads as an empty one, so every key gives its default.
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override;
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override;

  private:
    std::string TextOf(const std::string& path);
};

}  // namespace zorbelin::posix
