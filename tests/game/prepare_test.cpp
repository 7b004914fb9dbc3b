/*
 * Tests prepare_game_files end to end against the fixture. It fetches the version manifest and
 * file, libraries with a Windows native jar, and the asset index and objects, plus Fabric loader
 * libraries when asked. It then yields a classpath, main class, natives folder, and a record of
 * the installed version. prepare builds a PrepareRequest with a fresh recording app and a callback
 * that counts the record writes, then blocks on the result; progress_of and logs_of read the
 * events back. The tests cover cold and warm runs, the parallel download bound, which failure is
 * reported, a failed record, and the context on which parallel_for finishes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "core/files.hpp"
#include "core/game/ensure_files.hpp"
#include "core/game/game_files.hpp"
#include "game/fixture.hpp"
#include "support/recording_app.hpp"

namespace qv::game {
namespace {

using nlohmann::ordered_json;

// done stays 0 and total stays empty when the event carries no number for them, as the first
// meta-lookup events do.
struct Progress {
  std::uint32_t done = 0;
  std::optional<std::uint32_t> total;
  std::string label;
};

// Events of other names or steps are skipped. done and total are copied only when numeric, so
// non-counting events still appear, with their label.
std::vector<Progress> progress_of(test::RecordingApp& app, std::string_view step) {
  std::vector<Progress> out;
  for (const auto& [name, payload] : app.events()) {
    if (name != "launcher://progress") continue;
    auto j = nlohmann::json::parse(payload);
    if (j["step"] != step) continue;
    Progress p;
    if (j["done"].is_number()) p.done = j["done"];
    if (j["total"].is_number()) p.total = j["total"];
    p.label = j["label"];
    out.push_back(p);
  }
  return out;
}

// Each log is flattened to "level line" so a whole sequence compares as strings.
std::vector<std::string> logs_of(test::RecordingApp& app) {
  std::vector<std::string> out;
  for (const auto& [name, payload] : app.events()) {
    if (name == "launcher://log") {
      auto j = nlohmann::json::parse(payload);
      out.push_back(j["level"].get<std::string>() + " " + j["line"].get<std::string>());
    }
  }
  return out;
}

class Prepare : public ::testing::Test {
 protected:
  // Shared files go under root/shared and per-instance files under instances/main, matching the
  // paths that the tests assert.
  void SetUp() override {
    shared = fx.root() / "shared";
    game_dir = fx.root() / "instances" / "main";
  }
  // The Windows default gives ";" as the classpath separator. Pass Platform::host() to get the
  // host's separator instead.
  Result<PreparedGame> prepare(const std::string& version, LoaderChoice loader = {},
                               mojang::Platform platform = mojang::Platform::windows_x64()) {
    app = std::make_shared<test::RecordingApp>();
    // recorded counts the calls to this callback, which happen only when the installed-version
    // record is written; a failed record leaves it unchanged.
    PrepareRequest req{fx.services(),          app,     "main", version, game_dirs(shared, game_dir), std::move(loader),
                       [this] { ++recorded; }, platform};
    return async::block_on(prepare_game_files(std::move(req)));
  }
  // A version with two plain libraries, a Windows native jar and three assets (two share one content).
  test::GameFixture::Version vanilla(const std::string& id) {
    // b/two.png and c/three.png share the content "same", so the index has three assets but only
    // two distinct objects.
    auto v = fx.make_version(id, {{"a/one.json", "one"}, {"b/two.png", "same"}, {"c/three.png", "same"}});
    v.meta["libraries"].push_back(fx.library("com.example:first:1", "com/example/first-1.jar", "first"));
    v.meta["libraries"].push_back(fx.library("com.example:second:1", "com/example/second-1.jar", "second"));
    // The META-INF member must not be extracted. Only lwjgl.DLL should appear in the natives
    // folder.
    const std::string native = test::make_zip({{"META-INF/x.dll", "no"}, {"win/x64/lwjgl.DLL", "dll"}});
    auto lib = fx.library("org.lwjgl:lwjgl:3", "org/lwjgl/lwjgl-3.jar", "lwjgl");
    // ${arch} becomes 64 for windows_x64, matching the natives-windows-64 classifier served on the
    // libraries host.
    lib["natives"] = {{"windows", "natives-windows-${arch}"}};
    const std::string url = fx.serve("libraries", "/org/lwjgl/lwjgl-3-natives-windows-64.jar", native);
    lib["downloads"]["classifiers"] = {
        {"natives-windows-64",
         {{"path", "org/lwjgl/lwjgl-3-natives-windows-64.jar"}, {"sha1", test::sha1_hex(native)}, {"url", url}}}};
    v.meta["libraries"].push_back(lib);
    return v;
  }

  test::GameFixture fx;
  std::filesystem::path shared, game_dir;
  std::shared_ptr<test::RecordingApp> app;
  int recorded = 0;
};

TEST_F(Prepare, ColdThenWarmVanilla) {
  fx.publish({vanilla("1.12.2")});
  auto game = prepare("1.12.2");
  ASSERT_TRUE(game) << game.error().message();

  const auto libs = shared / "libraries";
  const auto client = shared / "versions/1.12.2/1.12.2.jar";
  // The libraries come in version-file order, the native library's main jar included, and the
  // client jar comes last. The native classifier jar is extracted but not put on the classpath.
  EXPECT_EQ(game->classpath, (libs / "com/example/first-1.jar").string() + ";" +
                                 (libs / "com/example/second-1.jar").string() + ";" +
                                 (libs / "org/lwjgl/lwjgl-3.jar").string() + ";" + client.string());
  EXPECT_EQ(game->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(game->asset_index_id, "17");
  EXPECT_EQ(game->natives_dir, game_dir / "natives");
  EXPECT_EQ(*read_file_bytes(game_dir / "natives/lwjgl.DLL"), "dll");
  EXPECT_FALSE(std::filesystem::exists(game_dir / "natives/x.dll"));
  EXPECT_EQ(*read_file_bytes(client), "client jar of 1.12.2");
  const std::string same = test::sha1_hex("same");
  EXPECT_EQ(*read_file_bytes(shared / "assets/objects" / same.substr(0, 2) / same), "same");
  EXPECT_TRUE(std::filesystem::exists(shared / "assets/indexes/17.json"));
  // The record names the version and its asset index id as compact JSON.
  EXPECT_EQ(*read_file_bytes(shared / "game-assets.json"), R"({"version":"1.12.2","assetIndex":"17"})");
  EXPECT_EQ(recorded, 1);
  // Objects sharing a hash are fetched once; the index file reuses the verified bytes in memory.
  EXPECT_EQ(fx.server().requests("/" + same.substr(0, 2) + "/" + same).size(), 1u);
  EXPECT_EQ(fx.server().requests("/indexes/17-1.12.2.json").size(), 1u);

  // total = 4 library files + 3 assets + 0 loader libraries + client jar + index.
  auto cold = progress_of(*app, "game");
  // Two non-counting events come first (the meta lookup and the "9 files" label), then one event
  // per file, with done running from 1 to 9.
  ASSERT_EQ(cold.size(), 2u + 9u);
  EXPECT_EQ(cold[0].label, "게임 메타 조회");
  EXPECT_EQ(cold[1].label, "게임 파일 확인 — 9개");
  for (std::uint32_t i = 1; i <= 9; ++i) {
    EXPECT_EQ(cold[i + 1].done, i);
    EXPECT_EQ(cold[i + 1].total, 9u);
  }
  // The run logs two info lines and nothing else, so no warning was raised.
  EXPECT_EQ(logs_of(*app), (std::vector<std::string>{"info 라이브러리 확인 중 (1.12.2)", "info 에셋 확인 중"}));

  // Warm: only the version manifest, the version file and the asset index; every file still reported.
  fx.clear_log();
  auto again = prepare("1.12.2");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->classpath, game->classpath);
  // A warm run requests only what it must read to plan. Every file on disk matches its SHA-1, so
  // no file is fetched again.
  EXPECT_EQ(fx.request_paths(), (std::vector<std::string>{"/mc/game/version_manifest_v2.json",
                                                          "/v1/packages/1.12.2.json", "/indexes/17-1.12.2.json"}));
  EXPECT_EQ(progress_of(*app, "game").size(), 11u);
  EXPECT_EQ(recorded, 2);

  // A damaged file is replaced, a deleted one fetched again.
  { std::ofstream(client, std::ios::trunc) << "damaged"; }
  std::filesystem::remove(libs / "com/example/second-1.jar");
  fx.clear_log();
  ASSERT_TRUE(prepare("1.12.2"));
  // Five requests: the three metadata requests, the damaged client jar, and the deleted library.
  EXPECT_EQ(fx.request_paths().size(), 5u);
  EXPECT_EQ(*read_file_bytes(client), "client jar of 1.12.2");
}

TEST_F(Prepare, FabricOnTheHostPlatform) {
  auto v = fx.make_version("1.21.1", {{"x", "x"}});
  v.meta["libraries"].push_back(fx.library("com.example:lib:1", "com/example/lib-1.jar", "lib"));
  fx.publish({v});
  fx.fabric_profile("1.21.1", "0.16.5", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                    {{"org.ow2.asm:asm:9.7", "asm", true}, {"net.fabricmc:fabric-loader:0.16.5", "loader", false}});
  auto game = prepare("1.21.1", {LoaderKind::Fabric, "0.16.5"}, mojang::Platform::host());
  ASSERT_TRUE(game) << game.error().message();
  const auto libs = shared / "libraries";
  // On the host platform the separator is ":". The version's libraries and client jar come first,
  // then the loader libraries in profile order.
  EXPECT_EQ(game->classpath, (libs / "com/example/lib-1.jar").string() + ":" +
                                 (shared / "versions/1.21.1/1.21.1.jar").string() + ":" +
                                 (libs / "org/ow2/asm/asm/9.7/asm-9.7.jar").string() + ":" +
                                 (libs / "net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar").string());
  EXPECT_EQ(game->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // The version made by the fixture names java-runtime-delta as its Java component.
  EXPECT_EQ(game->version_meta.java_version->component, "java-runtime-delta");

  // Warm: the loader library without sha1 is fetched again, the verified one is not.
  fx.clear_log();
  ASSERT_TRUE(prepare("1.21.1", {LoaderKind::Fabric, "0.16.5"}, mojang::Platform::host()));
  const auto paths = fx.request_paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/maven/net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar"),
            1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/maven/org/ow2/asm/asm/9.7/asm-9.7.jar"), 0);
  // Five requests: the manifest, the version file, the asset index, the Fabric profile, and the
  // unverifiable loader jar.
  EXPECT_EQ(paths.size(), 5u);
}

TEST_F(Prepare, DownloadsRunInParallelWithinTheBound) {
  std::map<std::string, std::string> assets;
  // Sixty-four distinct assets, plus the client jar and the index, make 66 counted files.
  for (int i = 0; i < 64; ++i) assets["a/" + std::to_string(i)] = "asset " + std::to_string(i);
  fx.publish({fx.make_version("1.20", assets)});
  // A 20 ms delay on every answer keeps transfers open long enough to overlap, so the gauge can
  // see more than one in flight.
  fx.set_delay(std::chrono::milliseconds(20));
  auto game = prepare("1.20");
  ASSERT_TRUE(game) << game.error().message();
  EXPECT_GT(fx.max_in_flight(), 1);
  EXPECT_LE(fx.max_in_flight(), static_cast<int>(kMaxTransfers));
  auto p = progress_of(*app, "game");
  ASSERT_EQ(p.size(), 2u + 66u);
  // done still counts up by one per event, although files finish in any order.
  for (std::uint32_t i = 1; i <= 66; ++i) EXPECT_EQ(p[i + 1].done, i);
}

TEST_F(Prepare, Failures) {
  auto v = vanilla("1.8.9");
  fx.publish({v});

  // A version the manifest does not list: nothing else is fetched.
  auto unknown = prepare("1.99");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "실행 실패: Mojang version_manifest 에 버전 1.99 없음(오타/미출시?)");
  EXPECT_EQ(fx.request_paths(), std::vector<std::string>{"/mc/game/version_manifest_v2.json"});

  // The first failing file in item order is answered, whichever fails first in time.
  fx.fail("/com/example/second-1.jar", 404);
  const std::string one = test::sha1_hex("one");
  fx.fail("/" + one.substr(0, 2) + "/" + one, 503);
  auto first = prepare("1.8.9");
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().message().starts_with(
      "동기화 실패: lib:com.example:second:1 다운로드 실패(4회 시도): HTTP 오류: 404 Not Found"))
      << first.error().message();
  // After a failure neither the record file nor the callback is touched.
  EXPECT_FALSE(std::filesystem::exists(shared / "game-assets.json"));
  EXPECT_EQ(recorded, 0);

  // An asset hash that is not 40 lower-case hex digits fails the preparation naming the asset.
  auto bad = fx.make_version("1.7.10", {{"ok", "ok"}});
  bad.meta["assetIndex"]["url"] =
      fx.serve("meta", "/indexes/bad.json", R"({"objects":{"sounds/x.ogg":{"hash":"../x"}}})");
  // The sha1 matches the served index, so it verifies and parses; only the hash format then fails.
  bad.meta["assetIndex"]["sha1"] = test::sha1_hex(R"({"objects":{"sounds/x.ogg":{"hash":"../x"}}})");
  fx.publish({v, bad});
  auto hash = prepare("1.7.10");
  ASSERT_FALSE(hash);
  EXPECT_EQ(hash.error().message(), "실행 실패: asset 해시 형식 오류: sounds/x.ogg (../x)");
  // The hash check fails before the client jar of 1.7.10 is written, so its folder never appears.
  EXPECT_FALSE(std::filesystem::exists(shared / "versions/1.7.10"));
}

TEST_F(Prepare, AFailedInstalledVersionRecordOnlyWarns) {
  fx.publish({fx.make_version("1.16.5", {{"x", "x"}})});
  // A non-empty folder at the record path makes the file replacement fail. The game is still
  // prepared, recorded stays 0, and the third log is a warning.
  std::filesystem::create_directories(shared / "game-assets.json" / "blocked");
  auto game = prepare("1.16.5");
  ASSERT_TRUE(game) << game.error().message();
  EXPECT_EQ(recorded, 0);
  auto logs = logs_of(*app);
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_TRUE(logs[2].starts_with("warn 게임 재료 버전 기록 실패(실행은 계속): 동기화 실패: 파일 교체 실패: "))
      << logs[2];
}

// The pool's workers outlive the awaiting task: each run here ends on a context of its own that is gone
// as soon as the last worker has signalled, so nothing of the run may be left to a worker's thread.
TEST(ParallelFor, EndsOnAContextThatGoesAwayRightAfter) {
  // Twenty rounds give the finish-on-a-vanishing-context race several chances to show.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::atomic<int>> seen(16);
    std::function<void(std::size_t)> mark = [&seen](std::size_t i) { seen[i].fetch_add(1); };
    // After block_on returns, every index must have been marked exactly once, with no double calls
    // and no missed ones.
    async::block_on(parallel_for(seen.size(), std::move(mark)));
    for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
  }
}

}  // namespace
}  // namespace qv::game
