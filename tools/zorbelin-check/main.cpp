// zorbelin-check: reads a character folder exactly as Zorbelin does at start-up and tells the
// character's author what the program will make of it.
//
//   zorbelin-check [--json] [--export OUTDIR] [--preview FILE.png] [DIR]
//   zorbelin-check --help | --version
//
// DIR is the folder the program would be started in (default: the current directory).
// Exit status: 0 when the program would start, 1 when it would not, 2 for a usage error or when
// the report or a requested picture cannot be written.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "check.h"
#include "pictures.h"
#include "report.h"
#include "zorbelin_version.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int kStarts = 0;
constexpr int kDoesNotStart = 1;
constexpr int kUsageError = 2;

const char* const kUsage =
    "usage: zorbelin-check [--json] [--export OUTDIR] [--preview FILE.png] [DIR]\n"
    "\n"
    "Reads DIR/ZORBELIN.INI and the pictures in DIR/GRP as Zorbelin does at start-up (DIR is\n"
    "the current directory when not given) and reports the settings, every frame, the outline,\n"
    "the animation and the first problem that would stop the program.\n"
    "\n"
    "  --json              print the report as JSON\n"
    "  --export OUTDIR     write every decoded frame (frame01.png ...) and frame 1's outline\n"
    "                      (shape.png) as PNG files\n"
    "  --preview FILE.png  write a picture of every frame as the program shows it\n"
    "  --version           print the version and exit\n"
    "\n"
    "Exit status: 0 the program would start, 1 it would not, 2 usage error or unwritable output\n"
    "(the report or a picture).\n";

// Writes all of the text to standard output; false, with the system's reason, when it could
// not (a full disk, a closed pipe), so that a lost report never passes for a good one.
bool WriteOut(const std::string& text, std::string& why) {
    errno = 0;
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) why = errno ? std::strerror(errno) : "the write failed";
    return ok;
}

int Usage(const std::string& problem) {
    std::cerr << "zorbelin-check: " << problem << "\n" << kUsage;
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The program's messages are Japanese; the report is UTF-8.
    SetConsoleOutputCP(CP_UTF8);
#endif
    bool json = false;
    std::string exportDir;
    std::string preview;
    std::string dir;
    bool haveDir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kStarts;
        }
        if (arg == "--version") {
            std::cout << "zorbelin-check " ZORBELIN_VERSION "\n";
            return kStarts;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg == "--export" || arg == "--preview") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) return Usage(arg + " needs a path");
            (arg == "--export" ? exportDir : preview) = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (haveDir) {
            return Usage("more than one folder given");
        } else {
            dir = arg;
            haveDir = true;
        }
    }

    zcheck::Report report;
    try {
        report = zcheck::Check(dir);
    } catch (const std::bad_alloc&) {
        // Loading catches this and reports it; anything left is the checker's own need.
        std::cerr << "zorbelin-check: out of memory\n";
        return kUsageError;
    }
    std::ostringstream text;
    if (json) {
        zcheck::PrintJson(report, text);
    } else {
        zcheck::PrintText(report, text);
    }

    int status = report.Starts() ? kStarts : kDoesNotStart;
    std::string error;
    std::ostringstream notes;
    if (!exportDir.empty()) {
        if (zcheck::ExportPictures(report, exportDir, error)) {
            if (!json)
                notes << "\nExported the decoded frames and the outline to " << exportDir << "\n";
        } else {
            std::cerr << "zorbelin-check: " << error << "\n";
            status = kUsageError;
        }
    }
    if (!preview.empty()) {
        if (zcheck::WritePreview(report, preview, error)) {
            if (!json) notes << "Wrote the preview " << preview << "\n";
        } else {
            std::cerr << "zorbelin-check: " << error << "\n";
            // A folder whose frame 1 does not load has nothing to preview; that is no usage error.
            if (report.FrameAt(1) && report.FrameAt(1)->status == zcheck::FrameStatus::Loaded)
                status = kUsageError;
        }
    }
    std::string why;
    if (!WriteOut(text.str() + notes.str(), why)) {
        std::cerr << "zorbelin-check: cannot write the report: " << why << "\n";
        return kUsageError;
    }
    return status;
}
