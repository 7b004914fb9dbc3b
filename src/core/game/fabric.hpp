// The mod loader of a profile: the vanilla game, or Fabric's loader resolved through Fabric's meta service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::game {

enum class LoaderKind { Vanilla, Fabric, Forge, Quilt, Neoforge };

// The loader a profile asks for: its kind and, optionally, a fixed loader version (empty counts as none).
struct LoaderChoice {
  LoaderKind kind = LoaderKind::Vanilla;
  std::optional<std::string> version;
};

// One loader library to install.
struct LoaderLibraryItem {
  std::string url;                  // repository address without trailing "/", "/" and the Maven path
  std::string path;                 // "libraries/" and the Maven path
  std::optional<std::string> sha1;  // when the profile gives one; otherwise the jar is fetched every time
};

struct LoaderSetup {
  std::vector<LoaderLibraryItem> loader_libraries;  // in profile order; empty for the vanilla game
  std::optional<std::string> main_class;            // none for the vanilla game
};

// "group/with/slashes/artifact/version/artifact-version[-classifier].jar"; none for fewer than three parts.
std::optional<std::string> maven_library_path(std::string_view coordinate);

// VANILLA: nothing, no request. FORGE, QUILT, NEOFORGE: the unsupported-loader Launch error, no request.
// FABRIC: the loader version (the fixed one, else the first stable build of the loader list, else its
// first build), then the loader's profile for the game version, with its libraries as install items.
async::Task<Result<LoaderSetup>> resolve_loader(Services services, LoaderChoice loader, std::string game_version);

}  // namespace qv::game
