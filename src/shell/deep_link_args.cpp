// The links of a command line and the event that announces them: plain text work, without the desktop.
#include "shell/deep_link.hpp"

#include <nlohmann/json.hpp>

#include "util/json/text.hpp"

namespace qv::shell {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_scheme(std::string_view arg, std::string_view scheme) {
  if (arg.size() <= scheme.size() || arg[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (ascii_lower(arg[i]) != ascii_lower(scheme[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> extract_deep_links(std::span<const std::string> args, std::span<const std::string> schemes) {
  std::vector<std::string> links;
  for (const auto& a : args) {
    for (const auto& s : schemes) {
      if (starts_with_scheme(a, s)) {
        links.push_back(a);
        break;
      }
    }
  }
  return links;
}

std::string deep_link_payload(std::span<const std::string> links) {
  return json::text(nlohmann::json(std::vector<std::string>(links.begin(), links.end())));
}

}  // namespace qv::shell
