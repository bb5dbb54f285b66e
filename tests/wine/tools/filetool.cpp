// filetool COMMAND ...
// The program's own Win32 file layer, one call per run, with a JSON line for the answer:
//   cwd                                   the current directory
//   probe PATH [HOLD]                     CanOpenShared
//   read PATH MAX [HOLD]                  ReadExclusive with a limit of MAX bytes
//   string SECTION KEY DEFAULT SIZE PATH  ProfileString with a buffer of SIZE
//   int SECTION KEY DEFAULT PATH          ProfileInt
//   hold PATH HOLD                        opens the file as HOLD says, prints a line once it is
//                                         open and keeps it open until the process is ended
// HOLD keeps the file open in this process during the call, as another program would: its
// access and sharing, each "-", "r", "w" or "rw" (for example "rw:r").
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textout.h"
#include "win32_files.h"

namespace {

DWORD Bits(const std::string& s, DWORD read, DWORD write) {
    DWORD bits = 0;
    if (s.find('r') != std::string::npos) bits |= read;
    if (s.find('w') != std::string::npos) bits |= write;
    return bits;
}

// Opens the file as HOLD says; the handle stays open until the process ends.
bool Hold(const char* path, const std::string& hold) {
    const std::size_t colon = hold.find(':');
    if (colon == std::string::npos) return false;
    const DWORD access = Bits(hold.substr(0, colon), GENERIC_READ, GENERIC_WRITE);
    const DWORD share = Bits(hold.substr(colon + 1), FILE_SHARE_READ, FILE_SHARE_WRITE);
    const HANDLE h =
        CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE;
}

const char* ResultName(zorbelin::forms::FileReadResult r) {
    switch (r) {
        case zorbelin::forms::FileReadResult::Ok:
            return "Ok";
        case zorbelin::forms::FileReadResult::OpenFailed:
            return "OpenFailed";
        case zorbelin::forms::FileReadResult::ReadFailed:
            return "ReadFailed";
        case zorbelin::forms::FileReadResult::TooLarge:
            return "TooLarge";
    }
    return "?";
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof(buf), "%02x", b);
        s += buf;
    }
    return s;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: filetool cwd | probe PATH [HOLD] | read PATH MAX [HOLD] |"
                 " string SECTION KEY DEFAULT SIZE PATH | int SECTION KEY DEFAULT PATH |"
                 " hold PATH HOLD\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    zorbelin::win32::Win32Files files;
    const std::string cmd = argv[1];
    if (cmd == "cwd" && argc == 2) {
        std::printf("{\"cwd\": %s}\n", Json(files.CurrentDirectory()).c_str());
    } else if (cmd == "probe" && (argc == 3 || argc == 4)) {
        if (argc == 4 && !Hold(argv[2], argv[3])) return 3;
        std::printf("{\"ok\": %s}\n", files.CanOpenShared(argv[2]) ? "true" : "false");
    } else if (cmd == "read" && (argc == 4 || argc == 5)) {
        if (argc == 5 && !Hold(argv[2], argv[4])) return 3;
        std::vector<std::uint8_t> bytes{0xEE};  // anything left over would show
        const auto r = files.ReadExclusive(argv[2], std::strtoull(argv[3], nullptr, 10), bytes);
        std::printf("{\"result\": \"%s\", \"bytes\": \"%s\"}\n", ResultName(r), Hex(bytes).c_str());
    } else if (cmd == "string" && argc == 7) {
        const std::string value = files.ProfileString(argv[2], argv[3], argv[4],
                                                      std::strtoull(argv[5], nullptr, 10), argv[6]);
        std::printf("{\"value\": %s}\n", Json(value).c_str());
    } else if (cmd == "int" && argc == 6) {
        std::printf("{\"value\": %ld}\n", static_cast<long>(files.ProfileInt(
                                              argv[2], argv[3], std::atoi(argv[4]), argv[5])));
    } else if (cmd == "hold" && argc == 4) {
        // Another program that keeps the file open while the test starts Zorbelin.
        if (!Hold(argv[2], argv[3])) return 3;
        std::printf("{\"held\": true}\n");
        std::fflush(stdout);
        for (;;) ::Sleep(INFINITE);
    } else {
        return Usage();
    }
    return 0;
}
