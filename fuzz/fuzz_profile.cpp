// The profile reader on any file text and any question: the indexed reader gives the answers
// of the linear one, and a value never outgrows its buffer.
//
// Input: two bytes of buffer size (little-endian), then the section, the key and the default,
// each ended by a 0xFF byte; the rest is the file's text. Without three 0xFF bytes the whole
// input is the text, asked a fixed set of questions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "linear_profile.h"
#include "zorbelin/core/profile.h"
#include "zorbelin/core/settings.h"

namespace {

void Ask(const zorbelin::core::Profile& now, const zorbelin::testref::LinearProfile& before,
         const std::string& section, const std::string& key, const std::string& def,
         std::size_t buffer) {
    const std::string a = now.GetString(section, key, def, buffer);
    if (a != before.GetString(section, key, def, buffer)) std::abort();
    if (buffer == 0 ? !a.empty() : a.size() > buffer - 1) std::abort();
    if (now.GetInt(section, key, -1) != before.GetInt(section, key, -1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string fields[3];
    std::size_t buffer = 255;
    bool asked = false;
    if (in.size() >= 2) {
        std::string_view rest = in.substr(2);
        std::size_t got = 0;
        for (; got < 3; ++got) {
            const std::size_t end = rest.find('\xFF');
            if (end == std::string_view::npos) break;
            fields[got] = std::string(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        if (got == 3) {
            buffer = static_cast<std::size_t>(data[0] | (data[1] << 8));
            in = rest;
            asked = true;
        }
    }
    const std::string text(in);
    const auto now = zorbelin::core::Profile::Parse(text);
    const auto before = zorbelin::testref::LinearProfile::Parse(text);
    if (asked) {
        Ask(now, before, fields[0], fields[1], fields[2], buffer);
    } else {
        for (const auto& k : zorbelin::core::kSettingKeys)
            Ask(now, before, k.section, k.key, "", 30);
        Ask(now, before, "ANI_INFO", "PAT01", "", 255);
        Ask(now, before, "", "", "d", 255);
    }
    return 0;
}
