// iniref INI-PATH QUERY-FILE
// Answers each query with the Windows profile functions themselves, in the format of
// tests/tools/iniquery.h, so that our own reader can be compared with the platform's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../tools/iniquery.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: iniref INI-PATH QUERY-FILE\n");
        return 2;
    }
    std::string queryText;
    if (!iniquery::ReadFile(argv[2], queryText)) {
        std::fprintf(stderr, "iniref: cannot read %s\n", argv[2]);
        return 2;
    }
    // Answers are compared byte for byte with the native tool's, so no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    for (const iniquery::Query& q : iniquery::ParseQueries(queryText)) {
        const auto value = static_cast<std::int32_t>(
            GetPrivateProfileIntA(q.section.c_str(), q.key.c_str(), q.intDefault, argv[1]));
        // Room beyond the size we name, so a write past it would show as a longer string.
        std::vector<char> buffer(q.bufferSize + 16, '\0');
        const DWORD length =
            GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), q.stringDefault.c_str(),
                                     buffer.data(), q.bufferSize, argv[1]);
        const std::string text = q.bufferSize ? std::string(buffer.data()) : std::string();
        std::fputs(iniquery::Answer(value, static_cast<long>(length), text).c_str(), stdout);
    }
    return 0;
}
