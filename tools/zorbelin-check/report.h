#pragma once
// The check's findings as text for a person and as JSON for scripts.

#include <ostream>

#include "check.h"

namespace zcheck {

void PrintText(const Report& r, std::ostream& out);
void PrintJson(const Report& r, std::ostream& out);

}  // namespace zcheck
