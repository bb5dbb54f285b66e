#include "files.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#ifdef ZORBELIN_CHECK_WIN32_FILES
#include "win32_files.h"
#else
#include <fstream>
#include <iterator>

#include "zorbelin/core/profile.h"
#endif
#else
#include <sys/stat.h>

#include "posix_files.h"
#endif

namespace zcheck {

#if defined(_WIN32) && !defined(ZORBELIN_CHECK_WIN32_FILES)
namespace {

// Used only where the Win32 file layer is not built: plain streams and our own profile reader,
// without the Win32 layer's refusal of devices and locked files.
class StreamFiles final : public zorbelin::forms::FileSystem {
  public:
    std::string CurrentDirectory() override {
        char buffer[MAX_PATH * 4];
        const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
        return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
    }
    bool CanOpenShared(const std::string& path) override {
        const DWORD a = GetFileAttributesA(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
        return std::ifstream(path, std::ios::binary).is_open();
    }
    zorbelin::forms::FileReadResult ReadExclusive(const std::string& path, std::size_t maxBytes,
                                                  std::vector<std::uint8_t>& bytes) override {
        using zorbelin::forms::FileReadResult;
        bytes.clear();
        if (!CanOpenShared(path)) return FileReadResult::OpenFailed;
        std::ifstream f(path, std::ios::binary);
        if (!f.is_open()) return FileReadResult::OpenFailed;
        char chunk[65536];
        while (f.read(chunk, sizeof chunk) || f.gcount() > 0) {
            const auto n = static_cast<std::size_t>(f.gcount());
            if (bytes.size() + n > maxBytes) {
                bytes.clear();
                return FileReadResult::TooLarge;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return f.bad() ? FileReadResult::ReadFailed : FileReadResult::Ok;
    }
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override {
        return Parsed(path).GetInt(section, key, def);
    }
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override {
        return Parsed(path).GetString(section, key, def, bufferSize);
    }

  private:
    const zorbelin::core::Profile& Parsed(const std::string& path) {
        if (!profile_ || path != path_) {
            std::vector<std::uint8_t> bytes;
            if (ReadExclusive(path, zorbelin::core::Profile::kMaxTextBytes, bytes) !=
                zorbelin::forms::FileReadResult::Ok)
                bytes.clear();
            profile_ = std::make_unique<zorbelin::core::Profile>(
                zorbelin::core::Profile::ParseOwned(std::string(bytes.begin(), bytes.end())));
            path_ = path;
        }
        return *profile_;
    }
    std::string path_;
    std::unique_ptr<zorbelin::core::Profile> profile_;
};

}  // namespace
#endif

std::unique_ptr<zorbelin::forms::FileSystem> PlatformFiles() {
#ifdef _WIN32
#ifdef ZORBELIN_CHECK_WIN32_FILES
    return std::make_unique<zorbelin::win32::Win32Files>();
#else
    return std::make_unique<StreamFiles>();
#endif
#else
    return std::make_unique<zorbelin::posix::PosixFiles>();
#endif
}

Refusal ExplainRefusal(const std::string& accessPath, std::string& kind) {
    kind.clear();
#ifdef _WIN32
    const DWORD a = GetFileAttributesA(accessPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME
                   ? Refusal::Missing
                   : Refusal::NoAccess;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return Refusal::Folder;
    // A reserved device name (CON, NUL, COM1 ...) reports attributes but is no file on a disk.
    HANDLE h = CreateFileA(accessPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(h);
        CloseHandle(h);
        if (type != FILE_TYPE_DISK) {
            kind = "a device";
            return Refusal::NotPlainFile;
        }
    }
    return Refusal::NoAccess;
#else
    struct stat st {};
    if (::stat(accessPath.c_str(), &st) != 0) {
        if (errno == ELOOP) return Refusal::LinkLoop;
        return errno == ENOENT || errno == ENOTDIR ? Refusal::Missing : Refusal::NoAccess;
    }
    if (S_ISDIR(st.st_mode)) return Refusal::Folder;
    if (S_ISREG(st.st_mode)) {
        if (!zorbelin::posix::PosixFiles::OnKernelFileSystem(accessPath)) return Refusal::NoAccess;
        kind = "a file of the system's own (/proc, /sys)";
        return Refusal::NotPlainFile;
    }
    kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
           : S_ISCHR(st.st_mode)  ? "a character device"
           : S_ISBLK(st.st_mode)  ? "a block device"
           : S_ISSOCK(st.st_mode) ? "a socket"
                                  : "not a plain file";
    return Refusal::NotPlainFile;
#endif
}

}  // namespace zcheck
