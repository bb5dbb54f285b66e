#pragma once
// Files and settings through the Win32 kernel: paths and profile texts are the system's own
// (ANSI) bytes, passed on unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zorbelin/forms/files.h"

namespace zorbelin::win32 {

class Win32Files final : public forms::FileSystem {
  public:
    std::string CurrentDirectory() override;
    // CreateFileA for reading with read and write sharing, then CloseHandle; true only for a
    // file on a disk, so a device name counts as missing.
    bool CanOpenShared(const std::string& path) override;
    // CreateFileA for reading without sharing; only files on a disk are read, so a device name
    // (CON, NUL, COM1...) fails to open instead of waiting for input.
    forms::FileReadResult ReadExclusive(const std::string& path, std::size_t maxBytes,
                                        std::vector<std::uint8_t>& bytes) override;
    // GetPrivateProfileIntA and GetPrivateProfileStringA.
    std::int32_t ProfileInt(const std::string& section, const std::string& key, std::int32_t def,
                            const std::string& path) override;
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& def, std::size_t bufferSize,
                              const std::string& path) override;
};

}  // namespace zorbelin::win32
