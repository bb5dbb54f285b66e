/*
 * Chooses the platform's file layer at build time and works out, after a refusal, why a path did
 * not open. The explanation queries the path afresh: first whether it can be reached, then whether
 * it is a folder, then what kind of file it is. A path that passes all of these tests ends as
 * NoAccess.
 */
#include "files.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>

#include "win32_files.h"
#else
#include <sys/stat.h>

#include "posix_files.h"
#endif

namespace zcheck {

std::unique_ptr<zorbelin::forms::FileSystem> PlatformFiles() {
#ifdef _WIN32
    return std::make_unique<zorbelin::win32::Win32Files>();
#else
    return std::make_unique<zorbelin::posix::PosixFiles>();
#endif
}

Refusal ExplainRefusal(const std::string& accessPath, std::string& kind) {
    // Stays empty for every result but NotPlainFile, so no text from an earlier call is left in
    // it.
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
    // The handle asks for no access rights, which is enough to query the type. If even that fails,
    // the answer falls through to NoAccess.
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
        // ENOTDIR means that a part of the path before the last is no folder, so nothing can exist
        // below it.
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
