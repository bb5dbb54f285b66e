#include "posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "zorbelin/core/texts.h"

namespace zorbelin::posix {

namespace {

// Files of the kernel's own file systems call themselves plain files but are views of the
// system (process memory, counters): their size says nothing and reading them may never end.
bool OnKernelFileSystemFd(int fd) {
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    constexpr long kProcMagic = 0x9fa0;         // PROC_SUPER_MAGIC
    constexpr long kSysfsMagic = 0x62656572;    // SYSFS_MAGIC
    constexpr long kDebugfsMagic = 0x64626720;  // DEBUGFS_MAGIC
    const long type = static_cast<long>(fs.f_type);
    return type == kProcMagic || type == kSysfsMagic || type == kDebugfsMagic;
#else
    (void)fd;
    return false;
#endif
}

// Opens a plain file for reading. O_NONBLOCK keeps a FIFO or a device from holding the program
// up while it is opened (it has no effect on plain files); anything but a plain file is then
// refused, so nothing ever waits on a read or reads without end.
int OpenPlainFile(const std::string& nativePath, struct stat& st) {
    int fd;
    do {
        fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || OnKernelFileSystemFd(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads to the end, but never more than maxBytes: st_size is only a hint (files under /proc
// give 0, and a file may grow while it is read).
template <typename Bytes>
forms::FileReadResult ReadAll(int fd, const struct stat& st, std::size_t maxBytes, Bytes& out) {
    out.clear();
    if (st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
            return forms::FileReadResult::TooLarge;
        out.reserve(static_cast<std::size_t>(st.st_size));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return forms::FileReadResult::Ok;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return forms::FileReadResult::ReadFailed;
        }
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            out.clear();
            return forms::FileReadResult::TooLarge;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
}

bool SameTime(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool PosixFiles::Identity::operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           SameTime(modified, o.modified) && SameTime(changed, o.changed);
}

bool PosixFiles::OnKernelFileSystem(const std::string& nativePath) {
    int fd;
    do {
        fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const bool kernel = OnKernelFileSystemFd(fd);
    ::close(fd);
    return kernel;
}

std::string PosixFiles::NativePath(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string PosixFiles::CurrentDirectory() {
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool PosixFiles::CanOpenShared(const std::string& path) {
    struct stat st {};
    const int fd = OpenPlainFile(NativePath(path), st);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

forms::FileReadResult PosixFiles::ReadExclusive(const std::string& path, std::size_t maxBytes,
                                                std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    struct stat st {};
    const int fd = OpenPlainFile(NativePath(path), st);
    if (fd < 0) return forms::FileReadResult::OpenFailed;
    const forms::FileReadResult result = ReadAll(fd, st, maxBytes, bytes);
    ::close(fd);
    return result;
}

const core::Profile& PosixFiles::ProfileOf(const std::string& path) {
    struct stat st {};
    const int fd = OpenPlainFile(NativePath(path), st);
    Identity now;
    if (fd >= 0) {
        now.device = st.st_dev;
        now.inode = st.st_ino;
        now.size = st.st_size;
        now.modified = st.st_mtim;
        now.changed = st.st_ctim;
    }
    const bool present = fd >= 0;
    if (cached_ && path == cachedPath_ && present == cachedPresent_ &&
        (!present || now == cachedIdentity_)) {
        if (fd >= 0) ::close(fd);
        return *cached_;
    }
    // Free the old parse before reading the new text, so that two never coexist.
    cached_.reset();
    std::string text;
    bool tooLarge = false;
    if (fd >= 0) {
        const forms::FileReadResult got = ReadAll(fd, st, kMaxProfileBytes, text);
        tooLarge = got == forms::FileReadResult::TooLarge;
        if (got != forms::FileReadResult::Ok) std::string().swap(text);
        ::close(fd);
    }
    cached_ = std::make_unique<core::Profile>(core::Profile::ParseOwned(std::move(text)));
    cachedPath_ = path;
    cachedIdentity_ = now;
    cachedPresent_ = present;
    cachedTooLarge_ = tooLarge;
    ++parses_;
    return *cached_;
}

std::string PosixFiles::ProfileRefusal(const std::string& path) {
    ProfileOf(path);
    return cachedTooLarge_ ? core::SettingsTooLargeMessage(NativePath(path)) : std::string();
}

std::int32_t PosixFiles::ProfileInt(const std::string& section, const std::string& key,
                                    std::int32_t def, const std::string& path) {
    return ProfileOf(path).GetInt(section, key, def);
}

std::string PosixFiles::ProfileString(const std::string& section, const std::string& key,
                                      const std::string& def, std::size_t bufferSize,
                                      const std::string& path) {
    return ProfileOf(path).GetString(section, key, def, bufferSize);
}

}  // namespace zorbelin::posix
