#include "posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "zorbelin/core/profile.h"

namespace zorbelin::posix {

namespace {

// Opens for reading only. O_NONBLOCK keeps a FIFO or a device from holding the program up; it
// has no effect on regular files.
int OpenForReading(const std::string& nativePath) {
    int fd;
    do {
        fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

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
    const int fd = OpenForReading(NativePath(path));
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

forms::FileReadResult PosixFiles::ReadExclusive(const std::string& path, std::size_t maxBytes,
                                                std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const int fd = OpenForReading(NativePath(path));
    if (fd < 0) return forms::FileReadResult::OpenFailed;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            ::close(fd);
            return forms::FileReadResult::TooLarge;
        }
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            bytes.clear();
            return forms::FileReadResult::ReadFailed;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            bytes.clear();
            return forms::FileReadResult::TooLarge;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return forms::FileReadResult::Ok;
}

std::string PosixFiles::TextOf(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (ReadExclusive(path, SIZE_MAX, bytes) != forms::FileReadResult::Ok) return std::string();
    return std::string(bytes.begin(), bytes.end());
}

std::int32_t PosixFiles::ProfileInt(const std::string& section, const std::string& key,
                                    std::int32_t def, const std::string& path) {
    return core::Profile::Parse(TextOf(path)).GetInt(section, key, def);
}

std::string PosixFiles::ProfileString(const std::string& section, const std::string& key,
                                      const std::string& def, std::size_t bufferSize,
                                      const std::string& path) {
    return core::Profile::Parse(TextOf(path)).GetString(section, key, def, bufferSize);
}

}  // namespace zorbelin::posix
