// Names of zip members without the UTF-8 flag are in code page 437.
#pragma once

#include <string>
#include <string_view>

namespace qv::zip {

// Converts CP437 bytes to UTF-8. Bytes below 0x80 are taken as ASCII (as zip tools do for names).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace qv::zip
