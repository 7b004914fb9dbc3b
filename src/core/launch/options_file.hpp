// The rewrite of the game's options.txt before each launch: the community's required resource packs
// enabled after the player's own, and the first-start tutorial switched off. Every other line is kept.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::launch {

struct ResourcePackEntry {
  std::string name;
  bool required = false;
};

// The names of the required packs, in manifest order.
std::vector<std::string> required_resource_packs(std::span<const ResourcePackEntry> packs);

// The new "resourcePacks:" line from the old value (none: no line was there), or none when the old value
// is not a JSON array of texts. "vanilla" first, the player's packs in their order, the required packs
// ("file/<name>") last; duplicates dropped.
std::optional<std::string> merge_resource_packs(std::optional<std::string_view> old_array,
                                                std::span<const std::string> required);

struct OptionsFlags {
  bool resource_packs_seen = false;
  bool tutorial_seen = false;
};
std::string rewrite_options_line(std::string_view line, std::span<const std::string> required, OptionsFlags& flags);

// The whole file: lines joined by "\n" with a final "\n" (so "\r\n" input comes back with "\n").
std::string rewrite_options_txt(std::string_view text, std::span<const std::string> required);

}  // namespace qv::launch
