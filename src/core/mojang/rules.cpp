/*
 * Decides Mojang rule lists for one platform and turns an argument list into the texts that apply
 * there, gating each conditional item through the same rule check.
 */
#include "core/mojang/rules.hpp"

namespace qv::mojang {

bool rules_allow(std::span<const Rule> rules, const Platform& platform) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const Rule& rule : rules) {
    // A rule with no os object, or an os without a name, matches every system; otherwise the name
    // must be equal exactly.
    const bool os_matches = !rule.os || !rule.os->name || *rule.os->name == platform.rule_os_name;
    if (!os_matches || rule.features) continue;
    // Later applying rules override earlier ones: for [allow, disallow with os "osx"] the result
    // is false on osx and true on linux.
    if (rule.action == "allow")
      allowed = true;
    else if (rule.action == "disallow")
      allowed = false;
  }
  return allowed;
}

std::vector<std::string> select_arguments(std::span<const ArgItem> items, const Platform& platform) {
  std::vector<std::string> out;
  for (const ArgItem& item : items) {
    if (const auto* text = std::get_if<std::string>(&item)) {
      out.push_back(*text);
      continue;
    }
    const auto& cond = std::get<ArgConditional>(item);
    if (!rules_allow(cond.rules, platform)) continue;
    // A null value adds nothing, even when its rules allow it.
    if (const auto* one = std::get_if<std::string>(&cond.value))
      out.push_back(*one);
    else if (const auto* many = std::get_if<std::vector<std::string>>(&cond.value))
      out.insert(out.end(), many->begin(), many->end());
  }
  return out;
}

}  // namespace qv::mojang
