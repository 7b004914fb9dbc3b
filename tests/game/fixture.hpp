// Small game-file fixtures served by the loopback fake: version manifest and files, asset indexes and
// objects, libraries with rules and natives, native jars made at test time, Fabric meta and Maven answers,
// a Java runtime index with its component manifest, each with its SHA-1. Every host of the game files is a
// *.localhost name of the one fake; the fake logs requests and the fixture keeps an in-flight gauge.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv::test {

std::string sha1_hex(std::string_view data);

// A zip archive of stored members, in the given order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& members);

class GameFixture {
 public:
  GameFixture();

  FakeServer& server() { return *srv_; }
  Services& services() { return t_->services; }
  const std::filesystem::path& root() const { return t_->app_data; }

  // https://<host>.localhost:<port>
  std::string base(std::string_view host) const;
  // Serves bytes at path on the fake (every host answers every path); answers the address on `host`.
  std::string serve(std::string_view host, const std::string& path, std::string bytes);
  // Serves failures at path: the status for every request.
  void fail(const std::string& path, int status);

  // Requests seen since the last clear, by path.
  std::vector<std::string> request_paths() const;
  void clear_log() { srv_->clear_log(); }
  int max_in_flight() const { return max_in_flight_.load(); }
  void reset_gauge() { max_in_flight_ = 0; }
  // Every answer waits this long first.
  void set_delay(std::chrono::milliseconds d) { delay_ms_ = static_cast<int>(d.count()); }

  // A version: its file is served, and it is listed in the version manifest (served again).
  struct Version {
    std::string id;
    nlohmann::ordered_json meta;  // edit libraries etc. before publish()
  };
  // A version with a client jar, an asset index holding `assets` (name -> content) and no libraries.
  Version make_version(const std::string& id, const std::map<std::string, std::string>& assets,
                       const std::string& asset_index_id = "17");
  // A library entry with an artifact served under libraries/<path>.
  nlohmann::ordered_json library(const std::string& name, const std::string& path, const std::string& bytes);
  void publish(const std::vector<Version>& versions);

  // Fabric: the loader list for a game version, and one profile.
  void fabric_loader_list(const std::string& game_version, nlohmann::ordered_json list);
  // Libraries: name -> bytes, with or without sha1; served on the Maven host.
  void fabric_profile(const std::string& game_version, const std::string& loader_version, const std::string& main_class,
                      const std::vector<std::tuple<std::string, std::string, bool>>& libraries);

  // Java runtime index for `platform` and `component`, pointing at a component manifest of `files`.
  void java_runtime(const std::string& platform, const std::string& component, const nlohmann::ordered_json& files);
  // A "file" entry served at java/<component>/<rel>.
  nlohmann::ordered_json java_file(const std::string& component, const std::string& rel, const std::string& bytes,
                                   bool executable = false);

 private:
  std::unique_ptr<FakeServer> srv_;
  std::unique_ptr<TestServices> t_;
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
  std::atomic<int> delay_ms_{0};
  Reply gauged(Reply r);
};

}  // namespace qv::test
