#pragma once
// The check's findings as text for a person and as JSON for scripts.

#include <ostream>
#include <string>

#include "check.h"

namespace zcheck {

// Bytes as valid UTF-8, reversibly: a byte that is not part of a valid UTF-8 sequence becomes
// U+FFFD followed by its value as two upper-case hex digits ("\xE9" gives "\uFFFDE9"), and a
// U+FFFD of the text itself is doubled. Everything else is kept as it is.
std::string EscapeToUtf8(const std::string& s);

void PrintText(const Report& r, std::ostream& out);
void PrintJson(const Report& r, std::ostream& out);

}  // namespace zcheck
