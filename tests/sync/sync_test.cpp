#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/files.hpp"
#include "core/settings.hpp"
#include "core/sync/content_sync.hpp"
#include "support/fake_server.hpp"
#include "support/recording_app.hpp"
#include "support/test_services.hpp"

namespace qv::content {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeServer;
using test::RecordedRequest;
using test::Reply;

std::string sha(const char* algo, std::string_view data) { return *hash_hex(algo, data); }

void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::optional<std::string> read(const fs::path& p) { return read_file_bytes(p); }

// Every file below the folder whose name ends in ".part".
std::vector<fs::path> part_files(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().string().ends_with(".part")) out.push_back(e.path());
  }
  return out;
}

struct Progress {
  std::string label;
  nlohmann::json done, total;
};

class Sync : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_ = FakeServer::start_https(test::TestCa::shared());
    t_ = test::make_test_services(srv_->url("api.localhost"), srv_->url("localhost"));
    (void)t_->store->set(TokenKind::Launcher, "tok");
    app_ = std::make_shared<test::RecordingApp>();
    game_ = t_->app_data / "instances" / "survival";
  }

  // Serves `bytes` at /c/<name>; the address is on the community's content host or on a foreign one.
  std::string serve(const std::string& name, std::string bytes, bool community_host = true) {
    srv_->script("GET", "/c/" + name, {Reply::text(200, std::move(bytes))});
    return url(name, community_host);
  }
  std::string url(const std::string& name, bool community_host = true) const {
    return srv_->url(community_host ? "cdn.localhost" : "127.0.0.1") + "/c/" + name;
  }
  ManifestMod mod(const std::string& name, const std::string& bytes, bool community_host = true) {
    return {name, serve(name, bytes, community_host), sha("sha256", bytes), bytes.size(), ModSide::Both};
  }

  Result<void> run(const LauncherManifest& m, std::string profile = "survival") {
    SyncOptions o;
    o.legacy = LegacyTables{{"legacy-1.jar", "legacy-2.jar"}, {"legacy.zip"}};
    return async::block_on(sync_content(t_->services, app_, std::move(profile), m, std::move(o)));
  }

  std::vector<Progress> progress() {
    std::vector<Progress> out;
    for (const auto& [name, payload] : app_->events()) {
      if (name != kEventProgress) continue;
      auto j = nlohmann::json::parse(payload);
      EXPECT_EQ(j["step"], "content");
      out.push_back({j["label"], j["done"], j["total"]});
    }
    return out;
  }

  std::vector<RecordedRequest> content_requests() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : srv_->requests()) {
      if (r.path.starts_with("/c/")) out.push_back(r);
    }
    return out;
  }

  std::unique_ptr<FakeServer> srv_;
  std::unique_ptr<test::TestServices> t_;
  std::shared_ptr<test::RecordingApp> app_;
  fs::path game_;
};

LauncherManifest manifest_of(std::vector<ManifestMod> mods, std::vector<ManifestResourcePack> packs = {},
                             std::vector<ManifestConfig> configs = {}) {
  LauncherManifest m;
  m.schema_version = 1;
  m.profile = "survival";
  m.mods = std::move(mods);
  m.resourcepacks = std::move(packs);
  m.configs = std::move(configs);
  return m;
}

TEST_F(Sync, FirstRunFillsTheFolderAndTheSecondCostsNothing) {
  put(game_ / "mods" / "legacy-1.jar", "old");
  put(game_ / "mods" / "player.jar", "mine");
  put(game_ / "mods" / "a.jar.7.part", "half of an earlier run");
  put(game_ / "mods" / "player.jar.1.part", "not ours to judge");
  const std::string pack = "PK-pack", cfg = "{\"a\":1}", moved = "moved-bytes";
  srv_->script("GET", "/c/moved", {Reply::redirect(302, url("moved-target", false))});
  srv_->script("GET", "/c/moved-target", {Reply::text(200, moved)});
  auto m = manifest_of({mod("a.jar", "AAAA"),
                        mod("b.jar", "BB", false),
                        {"moved.jar", url("moved"), sha("sha256", moved), moved.size(), ModSide::Client}},
                       {{"p.zip", serve("p.zip", pack), sha("sha1", pack), pack.size(), true}},
                       {{"config/x.json", serve("x.json", cfg, false), sha("sha256", cfg), cfg.size(), false}});

  // The downloaded files reach the disk before the index that vouches for them does.
  static std::mutex flushes_mu;
  static std::vector<std::string> flushes;
  set_flush_observer([](std::string_view kind, const fs::path& path) {
    std::lock_guard lk(flushes_mu);
    flushes.push_back(std::string(kind) + " " + path.string() + (fs::exists(path / "state.json") ? " indexed" : ""));
  });
  auto first = run(m);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(flushes, std::vector<std::string>{"syncfs " + game_.string()});
  EXPECT_EQ(read(game_ / "mods" / "a.jar"), "AAAA");
  EXPECT_EQ(read(game_ / "mods" / "b.jar"), "BB");
  EXPECT_EQ(read(game_ / "mods" / "moved.jar"), moved);
  EXPECT_EQ(read(game_ / "resourcepacks" / "p.zip"), pack);
  EXPECT_EQ(read(game_ / "config" / "x.json"), cfg);
  EXPECT_FALSE(fs::exists(game_ / "mods" / "legacy-1.jar"));
  EXPECT_EQ(read(game_ / "mods" / "player.jar"), "mine");
  EXPECT_EQ(part_files(game_), (std::vector<fs::path>{game_ / "mods" / "player.jar.1.part"}));
  fs::remove(game_ / "mods" / "player.jar.1.part");

  // The token goes to the community's hosts only, also not along a redirect to another origin.
  for (const auto& r : content_requests()) {
    bool community = r.header("Host")->starts_with("cdn.localhost");
    EXPECT_EQ(r.header("Authorization"), community ? std::optional<std::string>("Bearer tok") : std::nullopt) << r.path;
  }

  auto entry = [](const char* path, const char* algo, const std::string& hash, size_t size) {
    return std::string("    \"") + path + "\": {\n      \"algo\": \"" + algo + "\",\n      \"hash\": \"" + hash +
           "\",\n      \"size\": " + std::to_string(size) + "\n    }";
  };
  EXPECT_EQ(read(game_ / "state.json"),
            "{\n  \"files\": {\n" + entry("config/x.json", "sha256", sha("sha256", cfg), cfg.size()) + ",\n" +
                entry("mods/a.jar", "sha256", sha("sha256", "AAAA"), 4) + ",\n" +
                entry("mods/b.jar", "sha256", sha("sha256", "BB"), 2) + ",\n" +
                entry("mods/moved.jar", "sha256", sha("sha256", moved), moved.size()) + ",\n" +
                entry("resourcepacks/p.zip", "sha1", sha("sha1", pack), pack.size()) +
                "\n  },\n  \"legacy_cleaned\": true\n}");

  auto events = progress();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().label, "diff 계산 완료 — 받을 파일 5개, 삭제 1개");
  EXPECT_EQ(events.front().done, 0);
  EXPECT_EQ(events.front().total, 5);
  EXPECT_TRUE(events[1].label.starts_with("다운로드 1/5 — ")) << events[1].label;
  EXPECT_EQ(events.back().label, "동기화 완료");
  EXPECT_EQ(events.back().done, 5);

  // Unchanged: no request, no token needed, exactly two reports. A player's edit of a mod goes unnoticed.
  put(game_ / "mods" / "a.jar", "edited");
  (void)t_->store->remove(TokenKind::Launcher);
  srv_->clear_log();
  app_ = std::make_shared<test::RecordingApp>();
  auto second = run(m);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(srv_->requests().empty());
  events = progress();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].label, "diff 계산 완료 — 받을 파일 0개, 삭제 0개");
  EXPECT_EQ(events[0].total, 0);
  EXPECT_EQ(events[1].label, "최신 상태");
  EXPECT_TRUE(events[1].done.is_null());
  EXPECT_EQ(read(game_ / "mods" / "a.jar"), "edited");
  EXPECT_EQ(flushes.size(), 1u) << "nothing new to flush";
  set_flush_observer(nullptr);
}

TEST_F(Sync, LaterRunsFollowTheManifest) {
  const std::string cfg = "cfg-1";
  auto m = manifest_of({mod("a.jar", "A1"), mod("b.jar", "B1")}, {},
                       {{"config/keep.json", serve("keep.json", cfg), sha("sha256", cfg), cfg.size(), false}});
  ASSERT_TRUE(run(m));
  put(game_ / "config" / "keep.json", "player's own");
  fs::remove(game_ / "mods" / "b.jar");

  // a.jar changes, b.jar was deleted by the player, the config's digest changes (kept anyway), c.jar is new.
  auto next = manifest_of({mod("a.jar", "A2"), mod("b.jar", "B1")}, {},
                          {{"config/keep.json", serve("keep.json", "cfg-2"), sha("sha256", "cfg-2"), 5, false}});
  srv_->clear_log();
  ASSERT_TRUE(run(next));
  EXPECT_EQ(read(game_ / "mods" / "a.jar"), "A2");
  EXPECT_EQ(read(game_ / "mods" / "b.jar"), "B1");
  EXPECT_EQ(read(game_ / "config" / "keep.json"), "player's own");
  EXPECT_EQ(content_requests().size(), 2u);

  // A mod dropped from the manifest goes, with its entry.
  ASSERT_TRUE(run(manifest_of({mod("a.jar", "A2")}, {}, next.configs)));
  EXPECT_FALSE(fs::exists(game_ / "mods" / "b.jar"));
  EXPECT_EQ(read(game_ / "state.json")->find("mods/b.jar"), std::string::npos);
}

TEST_F(Sync, OneFailingFileDoesNotStopTheOthers) {
  const std::string good = "good", flaky = "flaky";
  srv_->script("GET", "/c/flaky.jar",
               {Reply::text(503, ""), Reply::text(503, ""), Reply::text(503, ""), Reply::text(200, flaky)});
  fs::create_directories(game_ / "config" / "dir.json" / "inside");  // a folder where a file must go
  auto m = manifest_of({mod("good.jar", good),
                        {"wrong.jar", serve("wrong.jar", "others"), sha("sha256", "wanted"), 6, ModSide::Both},
                        {"long.jar", serve("long.jar", "longer than said"), sha("sha256", "said"), 4, ModSide::Both},
                        {"flaky.jar", url("flaky.jar"), sha("sha256", flaky), flaky.size(), ModSide::Both},
                        {"../escape.jar", serve("escape.jar", "x"), sha("sha256", "x"), 1, ModSide::Both}},
                       {}, {{"config/dir.json", serve("dir.json", "d"), sha("sha256", "d"), 1, true}});
  auto r = run(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): mods/../escape.jar");

  EXPECT_TRUE(srv_->requests("/c/escape.jar").empty());
  EXPECT_FALSE(fs::exists(game_ / "escape.jar"));
  EXPECT_FALSE(fs::exists(game_.parent_path() / "escape.jar"));
  EXPECT_EQ(read(game_ / "mods" / "good.jar"), good);
  EXPECT_EQ(read(game_ / "mods" / "flaky.jar"), flaky);
  EXPECT_FALSE(fs::exists(game_ / "mods" / "wrong.jar"));
  EXPECT_EQ(srv_->requests("/c/wrong.jar").size(), 4u);
  EXPECT_FALSE(fs::exists(game_ / "mods" / "long.jar"));
  EXPECT_EQ(srv_->requests("/c/long.jar").size(), 1u) << "a body past the manifest's size is not asked for again";
  EXPECT_EQ(srv_->requests("/c/flaky.jar").size(), 4u);
  auto sleeps = t_->clock->sleeps();  // two files retried three times each, waits taken from the clock
  std::sort(sleeps.begin(), sleeps.end());
  EXPECT_EQ(sleeps, (std::vector<std::chrono::steady_clock::duration>{1s, 1s, 2s, 2s, 4s, 4s}));
  EXPECT_TRUE(part_files(game_).empty());

  auto state = parse_state_index(read(game_ / "state.json"));
  ASSERT_TRUE(state.read);
  std::vector<std::string> indexed;
  for (const auto& [p, e] : state.index.files) indexed.push_back(p);
  EXPECT_EQ(indexed, (std::vector<std::string>{"mods/flaky.jar", "mods/good.jar"}));

  // The other failures read as their own texts when they come first.
  auto only_wrong = run(manifest_of({m.mods[1]}));
  EXPECT_EQ(only_wrong.error().message(), "동기화 실패: 다운로드 검증 실패: " + url("wrong.jar"));
  auto only_dir = run(manifest_of({}, {}, m.configs));
  EXPECT_TRUE(only_dir.error().message().starts_with("동기화 실패: 파일 교체 실패: ")) << only_dir.error().message();
  EXPECT_TRUE(part_files(game_).empty());
}

TEST_F(Sync, AtMostFourDownloadsAreInFlight) {
  std::atomic<int> now{0}, most{0};
  std::vector<ManifestMod> mods;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "m" + std::to_string(i) + ".jar";
    srv_->route("GET", "/c/" + name, [&, name](const RecordedRequest&) {
      int n = ++now;
      for (int m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
      }
      std::this_thread::sleep_for(100ms);
      --now;
      return Reply::text(200, name);
    });
    mods.push_back({name, url(name), sha("sha256", name), name.size(), ModSide::Both});
  }
  ASSERT_TRUE(run(manifest_of(mods)));
  EXPECT_EQ(most.load(), 4);
  // Jobs take their permits in list order: the first four to arrive are the first four of the list.
  auto log = content_requests();
  ASSERT_EQ(log.size(), 10u);
  std::set<std::string> first4;
  for (int i = 0; i < 4; ++i) first4.insert(log[i].path);
  EXPECT_EQ(first4, (std::set<std::string>{"/c/m0.jar", "/c/m1.jar", "/c/m2.jar", "/c/m3.jar"}));
}

TEST_F(Sync, DeletionsStandWhenTheTokenIsMissing) {
  ASSERT_TRUE(run(manifest_of({mod("a.jar", "A")})));
  const auto before = read(game_ / "state.json");
  (void)t_->store->remove(TokenKind::Launcher);
  auto r = run(manifest_of({mod("b.jar", "B")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "동기화 실패: 런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요");
  EXPECT_FALSE(fs::exists(game_ / "mods" / "a.jar"));
  EXPECT_EQ(read(game_ / "state.json"), before);
  // The next run finds the stale entry's file gone and drops it quietly.
  (void)t_->store->set(TokenKind::Launcher, "tok");
  ASSERT_TRUE(run(manifest_of({mod("b.jar", "B")})));
  EXPECT_EQ(read(game_ / "state.json")->find("a.jar"), std::string::npos);
}

TEST_F(Sync, ACustomGameFolderIsSharedAndNeverLegacyCleanedWithoutItsIndex) {
  const fs::path custom = t_->app_data / "custom";
  LauncherSettings s;
  s.game_dir = custom.string();
  ASSERT_TRUE(save_settings(s, t_->services));
  put(custom / "mods" / "legacy-2.jar", "old");
  put(custom / "resourcepacks" / "legacy.zip", "old");

  ASSERT_TRUE(run(manifest_of({mod("a.jar", "A")}), "survival"));
  EXPECT_TRUE(fs::exists(custom / "mods" / "legacy-2.jar"));
  EXPECT_TRUE(read(custom / "state.json")->ends_with("\"legacy_cleaned\": true\n}"));
  EXPECT_FALSE(fs::exists(game_));

  // Another profile in the same folder replaces the first one's files.
  ASSERT_TRUE(run(manifest_of({mod("b.jar", "B")}), "creative"));
  EXPECT_FALSE(fs::exists(custom / "mods" / "a.jar"));
  EXPECT_EQ(read(custom / "mods" / "b.jar"), "B");
  EXPECT_TRUE(fs::exists(custom / "mods" / "legacy-2.jar"));

  // The profile name is checked even though the settings name the folder.
  auto bad = run(manifest_of({}), "a/b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "동기화 실패: 잘못된 프로필 이름: a/b");
}

TEST_F(Sync, InstallRefusesMaintenanceWithoutTouchingTheDisk) {
  LauncherManifest m = manifest_of({mod("a.jar", "A")});
  m.minecraft = {"1.21.1", 21};
  m.maintenance = true;
  srv_->script("GET", "/api/minecraft/launcher/manifest", {Reply::json(200, *json::write(m))});
  auto r = async::block_on(install(t_->services, app_, "survival"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "동기화 실패: 서버 점검 중 — 잠시 후 다시 시도해 주세요");
  EXPECT_FALSE(fs::exists(game_));
  EXPECT_TRUE(content_requests().empty());
  auto events = progress();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "매니페스트 조회");

  m.maintenance = false;
  srv_->script("GET", "/api/minecraft/launcher/manifest", {Reply::json(200, *json::write(m))});
  auto ok = async::block_on(install(t_->services, app_, "survival"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(read(game_ / "mods" / "a.jar"), "A");
  for (const auto& [name, payload] : app_->events()) EXPECT_EQ(name, kEventProgress);
}

}  // namespace
}  // namespace qv::content
