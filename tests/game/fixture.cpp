/*
 * Builds a fake world of game metadata, asset, library, Fabric and Java-runtime servers on one
 * HTTPS fake server. Each file or document is registered as a GET route through serve. serve
 * returns its URL under a per-kind host name, and the constructor points the services' endpoints
 * at those same hosts. Documents embed those URLs with the SHA-1 and size of the exact bytes
 * served. Each route passes through gauged, which records peak concurrency and can add a delay.
 */
#include "game/fixture.hpp"

#include <thread>

#include "core/files.hpp"
#include "core/game/game_files.hpp"
#include "support/zip_writer.hpp"

namespace qv::test {

// Hex SHA-1 of the bytes, used for every sha1 field so that each document matches what is served.
std::string sha1_hex(std::string_view data) { return *hash_hex("sha1", data); }

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<ZipMember> stored;
  // Members are written in the given order, each with its third field left empty.
  for (const auto& [name, data] : members) stored.push_back({name, data, std::nullopt});
  return stored_zip(stored);
}

GameFixture::GameFixture() {
  srv_ = FakeServer::start_https(TestCa::shared());
  // The fake server's own hosts go to make_test_services, and the game endpoints are then
  // redirected per kind.
  t_ = make_test_services(srv_->url("api.localhost"), srv_->url("localhost"), std::chrono::seconds(5));
  auto& e = t_->services.endpoints;
  e.launcher_meta_base = base("meta");
  e.resources_base = base("resources");
  e.libraries_base = base("libraries");
  e.fabric_meta_base = base("fabric-meta");
  e.fabric_maven_base = base("fabric-maven");
}

// One server answers for every kind: base("meta") is the server's URL with host meta.localhost.
std::string GameFixture::base(std::string_view host) const { return srv_->url(std::string(host) + ".localhost"); }

Reply GameFixture::gauged(Reply r) {
  // Counts this reply as in flight and raises max_in_flight_ to the new count. It sleeps delay_ms_
  // when set, so that requests overlap, then drops the count.
  int now = ++in_flight_;
  // compare_exchange_weak reloads seen when it fails. The loop stops once the swap succeeds or
  // another thread has stored a value at least as high.
  for (int seen = max_in_flight_.load(); now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
  }
  if (int ms = delay_ms_.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  --in_flight_;
  return r;
}

std::string GameFixture::serve(std::string_view host, const std::string& path, std::string bytes) {
  // The bytes are held in a shared_ptr so the route lambda owns them for as long as the route
  // exists.
  auto body = std::make_shared<std::string>(std::move(bytes));
  // Routes match on path only, and host serves just to build the returned URL. Two hosts serving
  // the same path would therefore share the last route registered.
  srv_->route("GET", path, [this, body](const RecordedRequest&) {
    Reply r = Reply::text(200, *body);
    r.content_type = "application/octet-stream";
    return gauged(std::move(r));
  });
  return base(host) + path;
}

void GameFixture::fail(const std::string& path, int status) {
  // Answers path with status and body "nope", still through gauged so that failures count toward
  // concurrency.
  srv_->route("GET", path, [this, status](const RecordedRequest&) { return gauged(Reply::text(status, "nope")); });
}

std::vector<std::string> GameFixture::request_paths() const {
  std::vector<std::string> out;
  for (const auto& r : srv_->requests()) out.push_back(r.path);
  return out;
}

GameFixture::Version GameFixture::make_version(const std::string& id, const std::map<std::string, std::string>& assets,
                                               const std::string& asset_index_id) {
  nlohmann::ordered_json objects = nlohmann::ordered_json::object();
  for (const auto& [name, content] : assets) {
    const std::string h = sha1_hex(content);
    // Assets are addressed by content hash, /<first two hex digits>/<hash> on the resources host,
    // as the index lists them.
    serve("resources", "/" + h.substr(0, 2) + "/" + h, content);
    objects[name] = {{"hash", h}, {"size", content.size()}};
  }
  // The index is serialized once, so the sha1 in assetIndex matches the served bytes exactly.
  const std::string index = nlohmann::ordered_json{{"objects", objects}}.dump();
  const std::string index_url = serve("meta", "/indexes/" + asset_index_id + "-" + id + ".json", index);
  // A placeholder client jar; only its hash and size are checked.
  const std::string client = "client jar of " + id;
  const std::string client_url = serve("meta", "/versions/" + id + "/client.jar", client);
  Version v{id, nlohmann::ordered_json::object()};
  v.meta["id"] = id;
  v.meta["downloads"] = {{"client", {{"url", client_url}, {"sha1", sha1_hex(client)}, {"size", client.size()}}}};
  v.meta["mainClass"] = "net.minecraft.client.main.Main";
  v.meta["libraries"] = nlohmann::ordered_json::array();
  v.meta["assetIndex"] = {{"id", asset_index_id}, {"sha1", sha1_hex(index)}, {"url", index_url}};
  // Every version starts by requiring java-runtime-delta, major 21. Callers erase the block for
  // versions that should name none.
  v.meta["javaVersion"] = {{"component", "java-runtime-delta"}, {"majorVersion", 21}};
  return v;
}

nlohmann::ordered_json GameFixture::library(const std::string& name, const std::string& path,
                                            const std::string& bytes) {
  // Served at /<path> on the libraries host, the same path the artifact entry gives.
  const std::string url = serve("libraries", "/" + path, bytes);
  return {
      {"name", name},
      {"downloads", {{"artifact", {{"path", path}, {"sha1", sha1_hex(bytes)}, {"size", bytes.size()}, {"url", url}}}}}};
}

void GameFixture::publish(const std::vector<Version>& versions) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& v : versions) {
    const std::string body = v.meta.dump();
    const std::string url = serve("meta", "/v1/packages/" + v.id + ".json", body);
    list.push_back({{"id", v.id}, {"type", "release"}, {"url", url}, {"sha1", sha1_hex(body)}});
  }
  // Each version's body and sha1 are captured here, so publish must follow every edit to the
  // versions' meta. The manifest lists the versions in the order given.
  serve("meta", game::kVersionManifestPath,
        nlohmann::ordered_json{{"latest", {{"release", "x"}}}, {"versions", list}}.dump());
}

void GameFixture::fabric_loader_list(const std::string& game_version, nlohmann::ordered_json list) {
  // The list is served verbatim, so its order is the order the loader choice sees.
  serve("fabric-meta", "/v2/versions/loader/" + game_version, list.dump());
}

void GameFixture::fabric_profile(const std::string& game_version, const std::string& loader_version,
                                 const std::string& main_class,
                                 const std::vector<std::tuple<std::string, std::string, bool>>& libraries) {
  nlohmann::ordered_json libs = nlohmann::ordered_json::array();
  for (const auto& [name, bytes, with_sha1] : libraries) {
    // maven_library_path maps group:artifact:version to its repository path, e.g.
    // net.fabricmc:intermediary:1.21.1 to
    // net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar. The result is dereferenced, so
    // names must have that form.
    auto path = game::maven_library_path(name);
    serve("fabric-maven", "/maven/" + *path, bytes);
    // url is only the repository root; the file exists under /maven/<path>, so the client must
    // append the Maven path itself.
    nlohmann::ordered_json lib = {{"name", name}, {"url", base("fabric-maven") + "/maven/"}};
    if (with_sha1) lib["sha1"] = sha1_hex(bytes);
    libs.push_back(lib);
  }
  nlohmann::ordered_json profile = {{"id", "fabric-loader-" + loader_version + "-" + game_version},
                                    {"mainClass", main_class},
                                    {"arguments", {{"game", nlohmann::ordered_json::array()}}},
                                    {"libraries", libs}};
  serve("fabric-meta", "/v2/versions/loader/" + game_version + "/" + loader_version + "/profile/json", profile.dump());
}

void GameFixture::java_runtime(const std::string& platform, const std::string& component,
                               const nlohmann::ordered_json& files) {
  // The manifest wraps the file map, and the index entry gives its URL with its sha1 and size.
  const std::string manifest = nlohmann::ordered_json{{"files", files}}.dump();
  const std::string url = serve("meta", "/v1/packages/java/" + component + "/manifest.json", manifest);
  nlohmann::ordered_json entry = {{"availability", {{"group", 1}, {"progress", 100}}},
                                  {"manifest", {{"sha1", sha1_hex(manifest)}, {"size", manifest.size()}, {"url", url}}},
                                  {"version", {{"name", "17.0.15"}, {"released", "2025-01-01T00:00:00+00:00"}}}};
  // The component is listed only under the given platform key, next to an empty gamecore entry.
  nlohmann::ordered_json index = {{platform, {{component, {entry}}}}, {"gamecore", nlohmann::ordered_json::object()}};
  serve("meta", game::kJavaRuntimeIndexPath, index.dump());
}

nlohmann::ordered_json GameFixture::java_file(const std::string& component, const std::string& rel,
                                              const std::string& bytes, bool executable) {
  // Served at /java/<component>/<rel> on the resources host and described only by its raw
  // download.
  const std::string url = serve("resources", "/java/" + component + "/" + rel, bytes);
  return {{"type", "file"},
          {"executable", executable},
          {"downloads", {{"raw", {{"sha1", sha1_hex(bytes)}, {"size", bytes.size()}, {"url", url}}}}}};
}

}  // namespace qv::test
