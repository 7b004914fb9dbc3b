// JSON text from outside text: written whatever its bytes, and read whatever its surrogate escapes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qv::json {

// Compact JSON text of a value that may hold outside text (links, file contents, server bodies): each
// ill-formed UTF-8 sequence in its strings is written as U+FFFD. Never throws.
std::string text(const nlohmann::ordered_json& j);
std::string text(const nlohmann::json& j);

// JSON text (as a page's JSON.stringify writes it) with every string that holds a lone UTF-16 surrogate
// escape ("\ud800" unpaired) made readable: such a string value becomes {} (a value no text reader takes,
// so the reader names the key that held it) and such an object key gets U+FFFD in place of the surrogate.
// Other text is left as it is.
std::string without_lone_surrogates(std::string_view text);

}  // namespace qv::json
