#pragma once
// The file and settings part of a driver on POSIX systems. Paths come as the program builds
// them, joined as plain text with '\' between folders; here every '\' is a folder separator.
//
// Only plain files are read: a FIFO, a device, a socket or a folder does not open, and nothing
// waits for one. Files under /proc are plain but report no size, so reads stop at the caller's
// limit rather than at st_size.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "zorbelin/core/limits.h"
#include "zorbelin/core/profile.h"
#include "zorbelin/forms/files.h"

namespace zorbelin::posix {

class PosixFiles final : public forms::FileSystem {
  public:
    // '\' becomes '/'; a doubled separator is left alone, as the system reads it as one.
    static std::string NativePath(const std::string& path);
    // A file of the kernel's own file systems (/proc, /sys): never read as a picture or settings.
    static bool OnKernelFileSystem(const std::string& nativePath);

    // The largest settings file read; a larger one is refused (ProfileRefusal) and reads as an
    // empty one.
    static constexpr std::size_t kMaxProfileBytes = core::kMaxSettingsBytes;

    // The process's current directory, or "" when it cannot be had.
    std::string CurrentDirectory() override;
    // Opens an existing plain file for reading and closes it again; never creates one. False
    // for nothing there, a folder, anything that is not a plain file, a loop of symbolic links,
    // or a file the process may not read.
    bool CanOpenShared(const std::string& path) override;
    // The whole file, at most maxBytes of it. OpenFailed: what CanOpenShared refuses;
    // ReadFailed: reading broke off; TooLarge: more than maxBytes.
    forms::FileReadResult ReadExclusive(const std::string& path, std::size_t maxBytes,
                                        std::vector<std::uint8_t>& bytes) override;
    // The profile functions' answers, from the file's text; a file that is missing or
    // unreadable reads as an empty one, so every key gives its default. The file is parsed
    // once and read again only when it changes (another file, size or modification time).
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override;
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override;

    // The settings-too-large message for a file over kMaxProfileBytes, naming the limit; ""
    // otherwise (a missing file too: CanOpenShared tells that). Reads and parses the file as
    // the profile functions do, so that they then answer from the same parse.
    std::string ProfileRefusal(const std::string& path) override;
    // '/' between folders, as the file is opened.
    std::string DisplayPath(const std::string& path) override { return NativePath(path); }

    // How often a settings file has been read and parsed; for tests.
    std::size_t ProfileParses() const { return parses_; }

  private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        std::timespec changed{};
        bool operator==(const Identity& o) const;
    };
    const core::Profile& ProfileOf(const std::string& path);

    std::string cachedPath_;
    Identity cachedIdentity_;
    bool cachedPresent_ = false;
    bool cachedTooLarge_ = false;
    std::unique_ptr<core::Profile> cached_;
    std::size_t parses_ = 0;
};

}  // namespace zorbelin::posix
