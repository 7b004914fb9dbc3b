// Generic text helpers: repair of ill-formed UTF-8 and Unicode white space.
#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);

// Whether a text holds nothing but white space (Unicode's White_Space characters); true when empty.
bool is_blank(std::string_view s);

}  // namespace qv::text
