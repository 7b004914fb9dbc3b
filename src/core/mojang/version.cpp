/*
 * Each reader hands the text to the JSON record reader for its type and returns that reader's
 * result unchanged.
 */
#include "core/mojang/version.hpp"

namespace qv::mojang {

json::Expected<VersionManifest> parse_version_manifest(std::string_view body) {
  return json::read<VersionManifest>(body);
}
json::Expected<VersionMeta> parse_version_meta(std::string_view body) { return json::read<VersionMeta>(body); }
json::Expected<AssetIndex> parse_asset_index(std::string_view bytes) { return json::read<AssetIndex>(bytes); }

}  // namespace qv::mojang
