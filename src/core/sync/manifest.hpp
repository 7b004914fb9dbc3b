// The community's content profile manifest: its typed record, the authorised fetch, the launcher-token read
// shared by every game-files request, and the game-version hint that the game-look side follows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv::content {

enum class LoaderType { Vanilla, Fabric, Forge, Quilt, NeoForge };
constexpr auto json_enum_texts(LoaderType) {
  return std::array{std::pair{LoaderType::Vanilla, "VANILLA"}, std::pair{LoaderType::Fabric, "FABRIC"},
                    std::pair{LoaderType::Forge, "FORGE"}, std::pair{LoaderType::Quilt, "QUILT"},
                    std::pair{LoaderType::NeoForge, "NEOFORGE"}};
}

enum class ModSide { Client, Both };
constexpr auto json_enum_texts(ModSide) {
  return std::array{std::pair{ModSide::Client, "CLIENT"}, std::pair{ModSide::Both, "BOTH"}};
}

struct ManifestMinecraft {
  std::string version;
  std::uint32_t java_major = 0;

  static auto json_record() {
    using json::field;
    return json::record(field("version", &ManifestMinecraft::version),
                        field("javaMajor", &ManifestMinecraft::java_major))
        .with_array_form();
  }
  bool operator==(const ManifestMinecraft&) const = default;
};

struct ManifestLoader {
  LoaderType type = LoaderType::Vanilla;
  std::optional<std::string> version;  // none or empty: the loader preparation picks one

  static auto json_record() {
    using json::field;
    return json::record(field("type", &ManifestLoader::type), field("version", &ManifestLoader::version))
        .with_array_form();
  }
  bool operator==(const ManifestLoader&) const = default;
};

struct ManifestMod {
  std::string name;  // file name inside "mods"
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  ModSide side = ModSide::Client;

  static auto json_record() {
    using json::field;
    return json::record(field("name", &ManifestMod::name), field("url", &ManifestMod::url),
                        field("sha256", &ManifestMod::sha256), field("size", &ManifestMod::size),
                        field("side", &ManifestMod::side))
        .with_array_form();
  }
  bool operator==(const ManifestMod&) const = default;
};

struct ManifestResourcePack {
  std::string name;  // file name inside "resourcepacks"
  std::string url;
  std::string sha1;
  std::uint64_t size = 0;
  bool required = false;  // enabled in options.txt by the launch

  static auto json_record() {
    using json::field;
    return json::record(field("name", &ManifestResourcePack::name), field("url", &ManifestResourcePack::url),
                        field("sha1", &ManifestResourcePack::sha1), field("size", &ManifestResourcePack::size),
                        field("required", &ManifestResourcePack::required))
        .with_array_form();
  }
  bool operator==(const ManifestResourcePack&) const = default;
};

struct ManifestConfig {
  std::string path;  // relative to the game folder, "/" between components
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  bool overwrite = false;  // false: an existing file is never replaced

  static auto json_record() {
    using json::field;
    return json::record(field("path", &ManifestConfig::path), field("url", &ManifestConfig::url),
                        field("sha256", &ManifestConfig::sha256), field("size", &ManifestConfig::size),
                        field("overwrite", &ManifestConfig::overwrite).defaulted())
        .with_array_form();
  }
  bool operator==(const ManifestConfig&) const = default;
};

struct LauncherManifest {
  std::uint32_t schema_version = 0;
  std::string profile;  // as the server names it; not compared with the name asked for
  std::string display_name;
  ManifestMinecraft minecraft;
  ManifestLoader loader;
  std::vector<ManifestMod> mods;
  std::vector<ManifestResourcePack> resourcepacks;
  std::vector<ManifestConfig> configs;
  bool maintenance = false;
  std::optional<std::string> content_version;

  static auto json_record() {
    using json::field;
    return json::record(
               field("schemaVersion", &LauncherManifest::schema_version), field("profile", &LauncherManifest::profile),
               field("displayName", &LauncherManifest::display_name), field("minecraft", &LauncherManifest::minecraft),
               field("loader", &LauncherManifest::loader), field("mods", &LauncherManifest::mods),
               field("resourcepacks", &LauncherManifest::resourcepacks),
               field("configs", &LauncherManifest::configs).defaulted(),
               field("maintenance", &LauncherManifest::maintenance),
               field("contentVersion", &LauncherManifest::content_version).defaulted())
        .with_array_form();
  }
  bool operator==(const LauncherManifest&) const = default;
};

inline constexpr const char* kMaintenanceText = "서버 점검 중 — 잠시 후 다시 시도해 주세요";
inline constexpr const char* kNoLauncherTokenText = "런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요";

// The stored launcher token for game-files requests; without one a Sync error (no sign-in marker).
// A failure of the credential store is passed on unchanged.
Result<std::string> require_launcher_token(const Services& services);

// "{api_base}/api/minecraft/launcher/manifest?profile=" with the name percent-encoded as a query
// component (ordinary names are unchanged).
std::string manifest_url(const Services& services, std::string_view profile);

// Fetches and checks the profile's manifest with the launcher token, then records its game version as the
// hint. A manifest under maintenance is returned like any other; refusing it is the caller's decision.
async::Task<Result<LauncherManifest>> fetch_launcher_manifest(Services services, std::string profile);

// The game version of the last manifest accepted in this process (none at start), copied under its lock.
std::optional<std::string> asset_version_hint();
// Grows by one whenever the hint changes and whenever the game files record a new installed version;
// readers resolve the game's files again when it differs from the value they saw.
std::uint64_t asset_generation();
void bump_asset_generation();
// Stores `version` as the hint; when it differs from the current one the generation grows too.
void note_asset_version(std::string_view version);

}  // namespace qv::content
