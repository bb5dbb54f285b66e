// bitmaptool PATH
// Loads a picture file with the class library's bitmap on the Win32 driver while the process
// holds every GDI object the system lets it have, as a system out of them would be; answers with
// a JSON line: how many objects were taken and the load's error message ("" when it loaded).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "win32_driver.h"
#include "win32_files.h"
#include "zorbelin/forms/forms.h"

// Last: their macros would clash with the library's names.
#include <windows.h>

#include "textout.h"

namespace {

std::string Ansi(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

}  // namespace

// The driver's library brings the wide-character entry.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bitmaptool PATH\n");
        return 2;
    }
    zorbelin::win32::Win32Driver driver(::GetModuleHandleW(nullptr));
    zorbelin::win32::Win32Files files;
    zorbelin::forms::UseDriver(driver, files);

    std::vector<HBRUSH> taken;
    // Far more than any system's table holds; the loop ends when the system says no.
    while (taken.size() < (1u << 20)) {
        const HBRUSH b = ::CreateSolidBrush(RGB(taken.size() & 0xFF, 0, 0));
        if (!b) break;
        taken.push_back(b);
    }
    std::string error;
    try {
        zorbelin::forms::TBitmap bitmap;
        bitmap.LoadFromFile(Ansi(argv[1]));
    } catch (const std::exception& e) {
        error = e.what();
    }
    for (const HBRUSH b : taken) ::DeleteObject(b);
    std::printf("{\"taken\": %zu, \"error\": %s}\n", taken.size(), Json(error).c_str());
    return 0;
}
