/*
 * Turns dotted version text into numeric parts and compares them part by part, and reduces a
 * player id to lowercase hex digits; compare_versions parses both sides with parse_version_parts,
 * and normalize_mc_uuid checks the characters before uuid_hex_digits strips them.
 */
#include "core/version.hpp"

#include <algorithm>
#include <limits>

namespace qv {
namespace {
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An empty part, one with a non-digit, or one past the 64-bit range reads as 0, so "1a" and ""
// both give 0.
std::uint64_t part_value(std::string_view part) {
  if (part.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying that v * 10 + d cannot pass the 64-bit maximum.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}
}  // namespace

// Text from the first '-' or '+' is dropped: "1.2.3-beta" gives {1, 2, 3}, "1..2" gives {1, 0, 2},
// and "" gives {0}.
std::vector<std::uint64_t> parse_version_parts(std::string_view text) {
  auto cut = text.find_first_of("-+");
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  std::vector<std::uint64_t> parts;
  while (true) {
    auto dot = text.find('.');
    parts.push_back(part_value(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

// Missing trailing parts count as 0, so "1.2" equals "1.2.0", and "1.2-rc" equals "1.2".
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  auto pa = parse_version_parts(a);
  auto pb = parse_version_parts(b);
  std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x = i < pa.size() ? pa[i] : 0;
    std::uint64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

std::string uuid_hex_digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_hex(c)) out.push_back((c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Hyphens may stand anywhere and in any number; the result is the 32 hex digits in lowercase, else
// none.
std::optional<std::string> normalize_mc_uuid(std::string_view text) {
  for (char c : text) {
    if (c != '-' && !is_hex(c)) return std::nullopt;
  }
  std::string hex = uuid_hex_digits(text);
  if (hex.size() != 32) return std::nullopt;
  return hex;
}

}  // namespace qv
