// Dotted version comparison and the normal form of a Minecraft player id.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::vector<std::uint64_t> parse_version_parts(std::string_view text);
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

std::string uuid_hex_digits(std::string_view text);
std::optional<std::string> normalize_mc_uuid(std::string_view text);

}  // namespace qv
