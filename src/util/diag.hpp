// The one road for diagnostics: a single line on standard error, prefixed "[mc-launcher] ".
#pragma once

#include <string_view>

namespace qv {
void diag(std::string_view line);
}
