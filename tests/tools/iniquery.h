#pragma once
// The query and answer format shared by inidump (our reader) and iniref.exe (the Windows
// profile functions), so the two can be compared line by line.
//
// A query file holds one query a line, fields separated by a tab:
//     section <TAB> key [<TAB> int default [<TAB> string default [<TAB> buffer size]]]
// Text fields are escaped: \xNN is any byte, \\ a backslash; everything else stands for
// itself. The defaults are 0, "" and 255. Each query gives one answer line:
//     int=<GetPrivateProfileIntA as signed> <TAB> len=<return of GetPrivateProfileStringA>
//     <TAB> str=<the string read, escaped>
// The string is escaped so that every byte survives: printable ASCII other than the backslash
// stands for itself, every other byte is \xNN.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace iniquery {

struct Query {
    std::string section;
    std::string key;
    std::int32_t intDefault = 0;
    std::string stringDefault;
    unsigned bufferSize = 255;
};

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::string Escape(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7f && b != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Reads the whole file as bytes; false when it cannot be opened.
inline bool ReadFile(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    std::fclose(f);
    return true;
}

// Parses a query file; blank lines are ignored, CR before LF too.
inline std::vector<Query> ParseQueries(const std::string& text) {
    std::vector<Query> queries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = SplitTabs(line);
        Query q;
        q.section = Unescape(f[0]);
        if (f.size() > 1) q.key = Unescape(f[1]);
        if (f.size() > 2)
            q.intDefault = static_cast<std::int32_t>(std::strtol(f[2].c_str(), nullptr, 10));
        if (f.size() > 3) q.stringDefault = Unescape(f[3]);
        if (f.size() > 4)
            q.bufferSize = static_cast<unsigned>(std::strtoul(f[4].c_str(), nullptr, 10));
        queries.push_back(q);
    }
    return queries;
}

inline std::string Answer(std::int32_t intValue, long length, const std::string& text) {
    return "int=" + std::to_string(intValue) + "\tlen=" + std::to_string(length) +
           "\tstr=" + Escape(text) + "\n";
}

}  // namespace iniquery
