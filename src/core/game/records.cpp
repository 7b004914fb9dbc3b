/*
 * Thin parsers that turn JSON bodies into the typed Fabric and Java runtime records through
 * json::read. Each one returns json::Expected, carrying the parse error when the body does not
 * match.
 */
#include "core/game/records.hpp"

namespace qv::game {

json::Expected<std::vector<LoaderVersionEntry>> parse_loader_list(std::string_view body) {
  return json::read<std::vector<LoaderVersionEntry>>(body);
}
json::Expected<FabricProfile> parse_fabric_profile(std::string_view body) { return json::read<FabricProfile>(body); }
json::Expected<JavaRuntimeAll> parse_java_runtime_index(std::string_view body) {
  return json::read<JavaRuntimeAll>(body);
}
json::Expected<JavaComponentManifest> parse_java_component_manifest(std::string_view body) {
  return json::read<JavaComponentManifest>(body);
}

}  // namespace qv::game
