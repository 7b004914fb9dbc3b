// The documents of Fabric's meta service and of Mojang's Java runtime index, as typed records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mojang/version.hpp"
#include "util/json/record.hpp"

namespace qv::game {

// One loader build of Fabric's loader list.
struct LoaderInner {
  std::string version;
  bool stable = false;

  static auto json_record() {
    using json::field;
    return json::record(field("version", &LoaderInner::version), field("stable", &LoaderInner::stable).defaulted());
  }
};

struct LoaderVersionEntry {
  LoaderInner loader;

  static auto json_record() { return json::record(json::field("loader", &LoaderVersionEntry::loader)); }
};

struct FabricLibrary {
  std::string name;  // group:artifact:version[:classifier]
  std::string url;   // base address of the Maven repository
  std::optional<std::string> sha1;

  static auto json_record() {
    using json::field;
    return json::record(field("name", &FabricLibrary::name), field("url", &FabricLibrary::url),
                        field("sha1", &FabricLibrary::sha1));
  }
};

// The loader's launch profile for one game version; its other members are ignored.
struct FabricProfile {
  std::string main_class;
  std::vector<FabricLibrary> libraries;

  static auto json_record() {
    using json::field;
    return json::record(field("mainClass", &FabricProfile::main_class),
                        field("libraries", &FabricProfile::libraries).defaulted());
  }
};

struct JavaComponentEntry {
  mojang::ArtifactRef manifest;

  static auto json_record() { return json::record(json::field("manifest", &JavaComponentEntry::manifest)); }
};

// Platform name -> component name -> entries.
using JavaRuntimeAll = std::map<std::string, std::map<std::string, std::vector<JavaComponentEntry>>>;
using JavaComponents = std::map<std::string, std::vector<JavaComponentEntry>>;

struct JavaFileDownloads {
  mojang::ArtifactRef raw;  // the uncompressed file; compressed variants are ignored

  static auto json_record() { return json::record(json::field("raw", &JavaFileDownloads::raw)); }
};

struct JavaFile {
  std::string type;  // "file", "directory" or "link"; other types are skipped
  bool executable = false;
  std::optional<JavaFileDownloads> downloads;
  std::optional<std::string> target;  // of a link, relative to the link's folder

  static auto json_record() {
    using json::field;
    return json::record(field("type", &JavaFile::type), field("executable", &JavaFile::executable).defaulted(),
                        field("downloads", &JavaFile::downloads), field("target", &JavaFile::target));
  }
};

struct JavaComponentManifest {
  std::map<std::string, JavaFile> files;  // relative path ("/" between components) -> entry

  static auto json_record() { return json::record(json::field("files", &JavaComponentManifest::files)); }
};

json::Expected<std::vector<LoaderVersionEntry>> parse_loader_list(std::string_view body);
json::Expected<FabricProfile> parse_fabric_profile(std::string_view body);
json::Expected<JavaRuntimeAll> parse_java_runtime_index(std::string_view body);
json::Expected<JavaComponentManifest> parse_java_component_manifest(std::string_view body);

}  // namespace qv::game
