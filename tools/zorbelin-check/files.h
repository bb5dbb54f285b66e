#pragma once
// The checker reads frames and settings through the program's own file layer, so that it
// refuses and accepts exactly the files the program does; it only adds, for a person, why a
// file was refused.

#include <memory>
#include <string>

#include "zorbelin/forms/files.h"

namespace zcheck {

// The platform's file layer: the POSIX one, or the Win32 one.
std::unique_ptr<zorbelin::forms::FileSystem> PlatformFiles();

enum class Refusal {
    Missing,       // nothing there
    Folder,        // a folder
    NotPlainFile,  // a FIFO, a device, a socket, a Windows device name
    LinkLoop,      // symbolic links that lead round in a circle
    NoAccess,      // a plain file that does not open (permissions, another program's lock)
};

// Why a path that the file layer would not open was refused; `kind` names a file that is not
// plain ("a FIFO", "a character device" ...).
Refusal ExplainRefusal(const std::string& accessPath, std::string& kind);

}  // namespace zcheck
