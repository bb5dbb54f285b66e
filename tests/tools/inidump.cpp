// inidump INI-PATH QUERY-FILE
// Answers each query with our own profile reader, in the format of iniquery.h; iniref.exe
// gives the platform's answers to the same queries.
#include <cstdio>
#include <string>

#include "iniquery.h"
#include "zorbelin/core/profile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: inidump INI-PATH QUERY-FILE\n");
        return 2;
    }
    std::string iniText;
    std::string queryText;
    // A missing settings file reads like an empty one, as with the platform's functions.
    iniquery::ReadFile(argv[1], iniText);
    if (!iniquery::ReadFile(argv[2], queryText)) {
        std::fprintf(stderr, "inidump: cannot read %s\n", argv[2]);
        return 2;
    }
    const auto profile = zorbelin::core::Profile::Parse(iniText);
    for (const iniquery::Query& q : iniquery::ParseQueries(queryText)) {
        const std::int32_t value = profile.GetInt(q.section, q.key, q.intDefault);
        const std::string text = profile.GetString(q.section, q.key, q.stringDefault, q.bufferSize);
        std::fputs(iniquery::Answer(value, static_cast<long>(text.size()), text).c_str(), stdout);
    }
    return 0;
}
