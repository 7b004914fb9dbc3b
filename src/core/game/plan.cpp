/*
 * Turns a version file's library list into the files to fetch, with every destination path checked
 * by safe_join. For each library that the rules allow and that offers downloads, it emits the main
 * artifact first and then the platform's native classifier jar. The function touches neither disk
 * nor network.
 */
#include "core/game/plan.hpp"

#include "core/files.hpp"

namespace qv::game {

namespace {

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // scanned again.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

bool is_sha1_hex(std::string_view s) {
  // Upper-case digits are refused, not folded.
  if (s.size() != 40) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::vector<LibraryFile>> plan_libraries(const mojang::VersionMeta& meta,
                                                const std::filesystem::path& libraries_dir,
                                                const mojang::Platform& platform) {
  std::vector<LibraryFile> out;
  for (const auto& lib : meta.libraries) {
    if (!mojang::rules_allow(lib.rules, platform)) continue;
    if (!lib.downloads) continue;
    if (const auto& artifact = lib.downloads->artifact; artifact && artifact->path) {
      auto path = safe_join(libraries_dir, *artifact->path);
      if (!path) return Unexpected(std::move(path.error()));
      out.push_back(LibraryFile{std::move(*path), "lib:" + lib.name, *artifact, false});
    }
    auto native = lib.natives.find(std::string(platform.natives_key));
    if (native == lib.natives.end()) continue;
    // For example, "natives-windows-${arch}" with natives_arch "64" becomes "natives-windows-64".
    const std::string classifier = replace_all(native->second, "${arch}", platform.natives_arch);
    auto entry = lib.downloads->classifiers.find(classifier);
    if (entry == lib.downloads->classifiers.end()) continue;
    const std::string relative =
        entry->second.path ? *entry->second.path : replace_all(lib.name, ":", "/") + "-" + classifier + ".jar";
    auto path = safe_join(libraries_dir, relative);
    if (!path) return Unexpected(std::move(path.error()));
    out.push_back(LibraryFile{std::move(*path), "native:" + lib.name, entry->second, true});
  }
  return out;
}

}  // namespace qv::game
