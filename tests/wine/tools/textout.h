/*
 * Window text passes through Utf8, which makes UTF-8 bytes of counted UTF-16, and then through
 * Json, which quotes and escapes those bytes.
 */
#pragma once
// UTF-8 and JSON text for the test tools' output.

#include <windows.h>

#include <cstdio>
#include <string>

inline std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return std::string();
    // The first call only measures; given an explicit length, neither call counts or writes a
    // terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, s.data(), n, nullptr, nullptr);
    return s;
}

// A JSON string literal of UTF-8 text.
inline std::string Json(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\u%04x", u);
            out += buf;
        } else {
            // Bytes of 0x80 and above pass unchanged.
            out += c;
        }
    }
    return out + "\"";
}
