// Planning of the game files: which library and native jars apply on a platform, and where every file
// goes. Pure: no disk, no network.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/mojang/platform.hpp"
#include "core/mojang/version.hpp"

namespace qv::game {

struct LibraryFile {
  std::filesystem::path path;    // under the libraries folder
  std::string label;             // "lib:" or "native:" and the library name
  mojang::ArtifactRef artifact;  // what to fetch and the SHA-1 the file must have
  bool native = false;           // extracted, not on the class path
};

// The libraries of a version file in order: those the platform's rules allow and that offer downloads,
// with their artifact (when it has a path) and their native jar (the classifier named for the platform,
// "${arch}" replaced, when "classifiers" has it). A path refused by safe_join fails the plan.
Result<std::vector<LibraryFile>> plan_libraries(const mojang::VersionMeta& meta,
                                                const std::filesystem::path& libraries_dir,
                                                const mojang::Platform& platform);

// 40 lower-case hexadecimal digits.
bool is_sha1_hex(std::string_view s);

}  // namespace qv::game
