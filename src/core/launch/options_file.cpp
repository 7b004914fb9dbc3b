/*
 * Rewrites the game's options text line by line: rewrite_options_txt splits the text into lines,
 * and rewrite_options_line replaces the resourcePacks and tutorialStep lines and records in
 * OptionsFlags that each was seen. Either line that never appeared is appended at the end.
 * merge_resource_packs builds the new pack list from the old JSON array and the required pack
 * names.
 */
#include "core/launch/options_file.hpp"

#include <algorithm>

#include "util/json/json.hpp"

namespace qv::launch {

std::vector<std::string> required_resource_packs(std::span<const ResourcePackEntry> packs) {
  std::vector<std::string> out;
  for (const auto& p : packs)
    if (p.required) out.push_back(p.name);
  return out;
}

std::optional<std::string> merge_resource_packs(std::optional<std::string_view> old_array,
                                                std::span<const std::string> required) {
  std::vector<std::string> old;
  if (old_array) {
    auto parsed = json::read<std::vector<std::string>>(*old_array);
    // An old value that is not a JSON array of strings yields none, and rewrite_options_line then
    // keeps the line unchanged.
    if (!parsed) return std::nullopt;
    old = std::move(*parsed);
  }
  std::vector<std::string> wanted;
  for (const auto& name : required) wanted.push_back("file/" + name);
  std::vector<std::string> result{"vanilla"};
  auto contains = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  // Entries already in the result or among the required ones are skipped, so duplicates go.
  // Example: old ["vanilla","file/A","mine","mine"] with required ["A"] gives
  // ["vanilla","mine","file/A"].
  for (auto& entry : old)
    if (!contains(result, entry) && !contains(wanted, entry)) result.push_back(std::move(entry));
  result.insert(result.end(), wanted.begin(), wanted.end());
  auto text = json::dump(nlohmann::ordered_json(result));
  if (!text) return std::nullopt;  // a pack name that is not UTF-8: leave the line alone
  return "resourcePacks:" + *text;
}

std::string rewrite_options_line(std::string_view line, std::span<const std::string> required, OptionsFlags& flags) {
  static constexpr std::string_view kPacks = "resourcePacks:";
  static constexpr std::string_view kTutorial = "tutorialStep:";
  if (line.starts_with(kPacks)) {
    flags.resource_packs_seen = true;
    if (auto merged = merge_resource_packs(line.substr(kPacks.size()), required)) return *merged;
    return std::string(line);
  }
  if (line.starts_with(kTutorial)) {
    flags.tutorial_seen = true;
    return "tutorialStep:none";
  }
  return std::string(line);
}

std::string rewrite_options_txt(std::string_view text, std::span<const std::string> required) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();  // text after the last "\n", not empty here
    std::string_view l = text.substr(start, nl - start);
    // Dropping the "\r" lets CRLF lines match the prefixes. Input ending in "\n" yields no empty
    // last line, because the loop stops once start reaches the size.
    if (l.ends_with('\r')) l.remove_suffix(1);
    lines.emplace_back(l);
    start = nl + 1;
  }
  OptionsFlags flags;
  std::string out;
  for (const auto& l : lines) {
    out += rewrite_options_line(l, required, flags);
    out += '\n';
  }
  if (!flags.resource_packs_seen) {
    if (auto merged = merge_resource_packs(std::nullopt, required)) out += *merged + "\n";
  }
  if (!flags.tutorial_seen) out += "tutorialStep:none\n";
  return out;
}

}  // namespace qv::launch
