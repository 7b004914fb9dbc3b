// Strict Base64 on libsodium: the standard alphabet, padding required, nothing after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The decoded bytes; none when the text is not strict Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace qv
