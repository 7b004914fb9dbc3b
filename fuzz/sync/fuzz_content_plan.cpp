// Input: a manifest text, optionally followed by a NUL byte and a state.json text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "core/sync/plan.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::content;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // Without a NUL, find gives npos, substr keeps the whole input as the manifest and state_text
  // stays empty.
  auto nul = all.find('\0');
  std::string_view manifest_text = all.substr(0, nul);
  std::optional<std::string_view> state_text;
  if (nul != std::string_view::npos) state_text = all.substr(nul + 1);

  auto loaded = parse_state_index(state_text);
  // A state index that was read must write out and read back to an equal index.
  if (loaded.read) {
    auto text = state_index_text(loaded.index);
    check(text.has_value());
    auto again = parse_state_index(*text);
    check(again.read && again.index == loaded.index);
  }

  auto manifest = qv::json::read<LauncherManifest>(manifest_text);
  if (!manifest) return 0;
  const std::filesystem::path base = "/base/game";
  PlanInput in{
      base, loaded.index, loaded.read, true, {{"a.jar", "../b.jar"}, {"p.zip"}}, [](const std::filesystem::path& p) {
        // The predicate answers true when the path's native text has even length, a fixed rule
        // that keeps runs repeatable.
        return p.native().size() % 2 == 0;
      }};
  auto plan = plan_sync(*manifest, in);

  std::set<std::string> targets;
  for (const auto& d : plan.downloads) {
    const std::string t = d.target.native();
    // 11 is the length of "/base/game/", so each target lies strictly below the base, is already
    // normalised and holds no "." or ".." part.
    check(t.starts_with("/base/game/") && t.size() > 11);
    check(d.target.lexically_normal() == d.target);
    for (const auto& part : d.target) check(part != ".." && part != ".");
    auto rel = d.target.lexically_relative(base);
    // A file directly under the base must not be one that launcher_owned accepts, and no target
    // may repeat.
    check(!(rel.has_filename() && !rel.has_parent_path() && launcher_owned(rel.native())));
    check(targets.insert(t).second);
  }
  check(plan.download_count() <= wanted_files(*manifest).size());
  for (const auto& p : plan.deletes) check(loaded.index.files.contains(p));
  return 0;
}
