/*
 * Answers file and settings questions with the ANSI kernel calls and reports failures as plain
 * results: an empty string, false or a FileReadResult. Each method stands alone, with no state
 * kept between calls. File contents are read under an exclusive open and a byte limit, and
 * FileHandle closes the file on each way out of the read.
 */
#include "win32_files.h"

#include <windows.h>

namespace zorbelin::win32 {

namespace {

// Closes the handle when it goes.
class FileHandle {
  public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE h_;
};

}  // namespace

std::string Win32Files::CurrentDirectory() {
    const DWORD need = ::GetCurrentDirectoryA(0, nullptr);
    if (need == 0) return std::string();
    std::string dir(need, '\0');
    const DWORD got = ::GetCurrentDirectoryA(need, dir.data());
    // The first call counts the ending zero and the second does not: for C:\Temp need is 8 and got
    // is 7. If the folder changed to a longer one in between, got is not below need and the result
    // is empty.
    dir.resize(got < need ? got : 0);
    return dir;
}

bool Win32Files::CanOpenShared(const std::string& path) {
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // A device name (NUL, AUX, COM1...) opens a device in any folder: no file, so missing, as
    // the other platforms count a device or a FIFO.
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    return ::CloseHandle(h) != FALSE && disk;
}

forms::FileReadResult Win32Files::ReadExclusive(const std::string& path, std::size_t maxBytes,
                                                std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // A share mode of 0 makes the open fail while another handle is reading or writing the file,
    // and keeps others out until this one closes.
    const FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return forms::FileReadResult::OpenFailed;
    LARGE_INTEGER size{};
    // Only an early refusal and a reservation; the loop below enforces the limit even if the size
    // is unknown.
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
            return forms::FileReadResult::TooLarge;
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    std::uint8_t chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr)) {
            bytes.clear();
            return forms::FileReadResult::ReadFailed;
        }
        if (got == 0) break;
        // The file grew while it was read.
        if (bytes.size() + got > maxBytes) {
            bytes.clear();
            return forms::FileReadResult::TooLarge;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return forms::FileReadResult::Ok;
}

std::int32_t Win32Files::ProfileInt(const std::string& section, const std::string& key,
                                    std::int32_t def, const std::string& path) {
    // The call returns an unsigned number, so a def of -1 comes back as 4294967295 and the cast
    // makes it -1 again.
    return static_cast<std::int32_t>(
        ::GetPrivateProfileIntA(section.c_str(), key.c_str(), def, path.c_str()));
}

std::string Win32Files::ProfileString(const std::string& section, const std::string& key,
                                      const std::string& def, std::size_t bufferSize,
                                      const std::string& path) {
    // One byte more than the call is told of, so there is a zero to stop at even when bufferSize
    // is 0.
    std::vector<char> buffer(bufferSize + 1, '\0');
    ::GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer.data(),
                               static_cast<DWORD>(bufferSize), path.c_str());
    return std::string(buffer.data());
}

}  // namespace zorbelin::win32
