// Mojang's version manifest, version file and asset index as typed records (read-only).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/mojang/rules.hpp"
#include "util/json/record.hpp"

namespace qv::mojang {

// One downloadable file. Every download of it is verified against sha1.
struct ArtifactRef {
  std::string url;
  std::string sha1;                 // lower-case hexadecimal
  std::uint64_t size = 0;           // read, not used
  std::optional<std::string> path;  // relative to the libraries folder, "/" between components

  static auto json_record() {
    using json::field;
    return json::record(field("url", &ArtifactRef::url), field("sha1", &ArtifactRef::sha1),
                        field("size", &ArtifactRef::size).defaulted(), field("path", &ArtifactRef::path))
        .with_array_form();
  }
  bool operator==(const ArtifactRef&) const = default;
};

// The Java runtime a version asks for.
struct JavaVersionRef {
  std::string component;  // e.g. "java-runtime-delta"
  std::uint32_t major_version = 0;

  static auto json_record() {
    using json::field;
    return json::record(field("component", &JavaVersionRef::component),
                        field("majorVersion", &JavaVersionRef::major_version))
        .with_array_form();
  }
  bool operator==(const JavaVersionRef&) const = default;
};

struct VersionStub {
  std::string id;
  std::string url;
  std::string sha1;

  static auto json_record() {
    using json::field;
    return json::record(field("id", &VersionStub::id), field("url", &VersionStub::url),
                        field("sha1", &VersionStub::sha1))
        .with_array_form();
  }
  bool operator==(const VersionStub&) const = default;
};

struct VersionManifest {
  std::vector<VersionStub> versions;  // in the order sent

  static auto json_record() {
    return json::record(json::field("versions", &VersionManifest::versions)).with_array_form();
  }
  bool operator==(const VersionManifest&) const = default;
};

struct VersionDownloads {
  ArtifactRef client;  // other members of "downloads" are ignored

  static auto json_record() { return json::record(json::field("client", &VersionDownloads::client)).with_array_form(); }
  bool operator==(const VersionDownloads&) const = default;
};

struct AssetIndexRef {
  std::string id;
  std::string sha1;
  std::string url;

  static auto json_record() {
    using json::field;
    return json::record(field("id", &AssetIndexRef::id), field("sha1", &AssetIndexRef::sha1),
                        field("url", &AssetIndexRef::url))
        .with_array_form();
  }
  bool operator==(const AssetIndexRef&) const = default;
};

struct LibraryDownloads {
  std::optional<ArtifactRef> artifact;
  std::map<std::string, ArtifactRef> classifiers;  // by classifier; native jars among them

  static auto json_record() {
    using json::field;
    return json::record(field("artifact", &LibraryDownloads::artifact),
                        field("classifiers", &LibraryDownloads::classifiers).defaulted())
        .with_array_form();
  }
  bool operator==(const LibraryDownloads&) const = default;
};

struct Library {
  std::string name;                            // group:artifact:version[:classifier]
  std::optional<LibraryDownloads> downloads;   // absent or null: nothing to download, natives included
  std::map<std::string, std::string> natives;  // system name -> classifier, may hold "${arch}"
  std::vector<Rule> rules;                     // empty: always applies

  static auto json_record() {
    using json::field;
    return json::record(field("name", &Library::name), field("downloads", &Library::downloads),
                        field("natives", &Library::natives).defaulted(), field("rules", &Library::rules).defaulted())
        .with_array_form();
  }
  bool operator==(const Library&) const = default;
};

struct VersionMeta {
  std::string id;
  VersionDownloads downloads;
  std::string main_class;
  std::vector<Library> libraries;  // the class path follows this order
  AssetIndexRef asset_index;
  std::optional<Arguments> arguments;
  std::optional<std::string> minecraft_arguments;
  std::optional<JavaVersionRef> java_version;
  std::optional<std::string> assets;

  static auto json_record() {
    using json::field;
    return json::record(field("id", &VersionMeta::id), field("downloads", &VersionMeta::downloads),
                        field("mainClass", &VersionMeta::main_class), field("libraries", &VersionMeta::libraries),
                        field("assetIndex", &VersionMeta::asset_index), field("arguments", &VersionMeta::arguments),
                        field("minecraftArguments", &VersionMeta::minecraft_arguments),
                        field("javaVersion", &VersionMeta::java_version), field("assets", &VersionMeta::assets))
        .with_array_form();
  }
  bool operator==(const VersionMeta&) const = default;
};

struct AssetObject {
  std::string hash;        // SHA-1, 40 lower-case hexadecimal digits
  std::uint64_t size = 0;  // read, not used

  static auto json_record() {
    using json::field;
    return json::record(field("hash", &AssetObject::hash), field("size", &AssetObject::size).defaulted())
        .with_array_form();
  }
  bool operator==(const AssetObject&) const = default;
};

struct AssetIndex {
  std::map<std::string, AssetObject> objects;  // asset name ("/" between components) -> object

  static auto json_record() { return json::record(json::field("objects", &AssetIndex::objects)).with_array_form(); }
  bool operator==(const AssetIndex&) const = default;
};

// The readers: the record, or the JSON reader's error (which callers quote in their own texts).
json::Expected<VersionManifest> parse_version_manifest(std::string_view body);
json::Expected<VersionMeta> parse_version_meta(std::string_view body);
json::Expected<AssetIndex> parse_asset_index(std::string_view bytes);

// The same, failing as the game-file preparation reports it: a Launch error
// "version_manifest 파싱 실패: {}", "버전 메타 파싱 실패: {}" or "asset index 파싱 실패: {}" with the reader's message.
Result<VersionManifest> read_version_manifest(std::string_view body);
Result<VersionMeta> read_version_meta(std::string_view body);
Result<AssetIndex> read_asset_index(std::string_view bytes);

}  // namespace qv::mojang
