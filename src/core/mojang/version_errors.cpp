#include "core/mojang/version.hpp"

// The reader failures as the game-file preparation reports them (needs the core's error type).
namespace qv::mojang {

namespace {

template <class T>
Result<T> as_launch_error(json::Expected<T> r, std::string_view label) {
  if (!r) return qv::unexpected(launch_error(std::string(label) + " 파싱 실패: " + r.error().message()));
  return std::move(*r);
}

}  // namespace

Result<VersionManifest> read_version_manifest(std::string_view body) {
  return as_launch_error(parse_version_manifest(body), "version_manifest");
}
Result<VersionMeta> read_version_meta(std::string_view body) {
  return as_launch_error(parse_version_meta(body), "버전 메타");
}
Result<AssetIndex> read_asset_index(std::string_view bytes) {
  return as_launch_error(parse_asset_index(bytes), "asset index");
}

}  // namespace qv::mojang
