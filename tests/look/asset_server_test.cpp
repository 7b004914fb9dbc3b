/*
 * Runs AssetServer end to end against a test game folder. Harness wires the server's dependencies
 * to a fixed shared folder, an optional skins folder, a locked diagnostics sink and a two-thread
 * pool. get then drives serve to completion on the calling thread. The tests cover status codes,
 * the cached fast path that answers without the pool, which failures are logged and how, skin
 * files and their size cap, and a concurrent burst. GameAssetsState lives in the Harness, so every
 * server built from it shares the same cache, and a later server can answer from what an earlier
 * one read.
 */
#include "core/look/asset_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "core/look/skins.hpp"
#include "look/fixture.hpp"

namespace qv::look {
namespace {
namespace fs = std::filesystem;

const std::string kOwn = "quorvane-app://localhost";

// The pool is declared last, so it is destroyed first, while state and the sink it may call are
// still alive.
struct Harness {
  test::GameFolder game;
  GameAssetsState state;
  std::optional<fs::path> skins;
  std::mutex mu;
  std::vector<std::string> diag_lines;
  boost::asio::thread_pool pool{2};

  // Each call builds a new server over the same state. The version source yields nothing and 0,
  // and the shared folder lookup always succeeds. skins is read through the lambda at each
  // request, so a test can change it after the server exists.
  AssetServer server(boost::asio::thread_pool* p = nullptr, std::optional<fs::path> shared = std::nullopt) {
    fs::path dir = shared.value_or(game.shared);
    return AssetServer(
        AssetServerDeps{&state, AssetVersionSource{[] { return std::nullopt; }, [] { return std::uint64_t{0}; }},
                        [dir] { return qv::expected<fs::path, std::string>(dir); }, [this] { return skins; }, kOwn,
                        [this](std::string_view l) {
                          std::lock_guard lk(mu);
                          diag_lines.emplace_back(l);
                        },
                        p ? p : &pool});
  }
};

// block_on runs the serving task to its end, and every request carries the app's own Origin.
AssetResponse get(AssetServer& s, std::string path, std::string method = "GET") {
  return async::block_on(s.serve(AssetRequestView{std::move(method), std::move(path), kOwn}));
}

// Returns the first header of that name, or an empty string when none is present.
std::string header(const AssetResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "";
}

TEST(AssetServer, AnswersJarLangAndRefusals) {
  Harness h;
  AssetServer s = h.server();
  AssetResponse heart = get(s, "/jar/assets/minecraft/textures/gui/sprites/hud/heart/full.png");
  EXPECT_EQ(heart.status, 200);
  EXPECT_EQ(header(heart, "Content-Type"), "image/png");
  EXPECT_TRUE(heart.body->starts_with("\x89PNG"));
  EXPECT_EQ(get(s, "/lang/ko_kr.json").status, 200);
  EXPECT_EQ(get(s, "/jar/assets/minecraft/textures/gui/sprites/hud/heart/full.png", "HEAD").status, 405);
  EXPECT_EQ(get(s, "/jar/assets/minecraft/textures/gui/sprites/hud/heart/full.png", "POST").status, 405);
  // An encoded climb out of the gui folder is refused as 403, and none of these answers, refusals
  // included, writes a diagnostic line.
  EXPECT_EQ(get(s, "/jar/assets/minecraft/textures/gui/%2e%2e/%2e%2e/lang/ko_kr.json").status, 403);
  EXPECT_EQ(get(s, "/jar/assets/minecraft/textures/gui/huge.png").status, 403);
  EXPECT_EQ(get(s, "/jar/assets/minecraft/textures/gui/absent.png").status, 404);
  EXPECT_TRUE(h.diag_lines.empty());
}

TEST(AssetServer, CachedEntryNeedsNoBlockingWork) {
  Harness h;
  {
    // The warm server fills the shared GameAssetsState and is destroyed at the end of the block,
    // leaving the cached entry behind.
    AssetServer warm = h.server();
    ASSERT_EQ(get(warm, "/jar/assets/minecraft/items/diamond.json").status, 200);
  }
  // A pool that runs nothing: only the fast path can answer.
  boost::asio::thread_pool stopped(1);
  // A pool that is stopped and joined runs no posted work, so a 200 here must come from the cache.
  stopped.stop();
  stopped.join();
  AssetServer fast = h.server(&stopped);
  AssetResponse r = get(fast, "/jar/assets/minecraft/items/diamond.json");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Cache-Control"), "public, max-age=3600");

  // The same answer straight from the receiving thread; anything else is left to serve().
  auto now = fast.answer_cached({"GET", "/jar/assets/minecraft/items/diamond.json", kOwn});
  ASSERT_TRUE(now);
  EXPECT_EQ(*now->body, *r.body);
  EXPECT_FALSE(fast.answer_cached({"HEAD", "/jar/assets/minecraft/items/diamond.json", kOwn}));
  EXPECT_FALSE(fast.answer_cached({"GET", "/jar/assets/minecraft/items/absent.json", kOwn}));
  EXPECT_FALSE(fast.answer_cached({"GET", "/jar/assets/minecraft/items/../items/diamond.json", kOwn}));
  // With the state's mutex held elsewhere, the fast path declines instead of blocking, which
  // leaves the request to serve().
  std::lock_guard busy(h.state.mutex());
  EXPECT_FALSE(fast.answer_cached({"GET", "/jar/assets/minecraft/items/diamond.json", kOwn})) << "never waits";
}

TEST(AssetServer, FailuresAreLoggedOthersAreNot) {
  Harness h;
  // Replacing the game jar with plain text makes the jar read fail, the one case here that gives a
  // 500 with its cause logged.
  std::ofstream(h.game.shared / "versions/1.21.11/1.21.11.jar", std::ios::trunc) << "not a zip";
  AssetServer s = h.server();
  AssetResponse r = get(s, "/jar/assets/minecraft/items/diamond.json");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(*r.body, "internal error");
  ASSERT_EQ(h.diag_lines.size(), 1u);
  // The log line keeps the cause after a fixed prefix, while the response body stays generic.
  EXPECT_TRUE(h.diag_lines[0].starts_with("quorvane-asset 읽기 실패: jar 열기 실패: ")) << h.diag_lines[0];

  // No application data folder: a fixed text without its cause.
  AssetServer no_data(
      AssetServerDeps{&h.state,
                      {},
                      [] { return qv::expected<fs::path, std::string>(qv::unexpected(std::string("HOME 없음"))); },
                      [] { return std::nullopt; },
                      kOwn,
                      [&h](std::string_view l) { h.diag_lines.emplace_back(l); },
                      &h.pool});
  // When the data folder lookup fails, its error text is left out of the log and only a fixed line
  // is written.
  EXPECT_EQ(get(no_data, "/lang/ko_kr.json").status, 500);
  EXPECT_EQ(h.diag_lines.back(), "quorvane-asset 읽기 실패: app data 디렉토리 조회 실패");

  // Nothing installed: 404 for both game routes and nothing logged.
  h.diag_lines.clear();
  auto empty = test::fresh_temp_dir("qv-look-none");
  GameAssetsState none;
  // An empty data folder with a new state means nothing is installed, which counts as missing
  // rather than failed, so nothing is logged.
  AssetServer nothing(AssetServerDeps{&none,
                                      {},
                                      [empty] { return qv::expected<fs::path, std::string>(empty); },
                                      [] { return std::nullopt; },
                                      kOwn,
                                      [&h](std::string_view l) { h.diag_lines.emplace_back(l); },
                                      &h.pool});
  EXPECT_EQ(get(nothing, "/jar/assets/minecraft/items/diamond.json").status, 404);
  EXPECT_EQ(get(nothing, "/lang/ko_kr.json").status, 404);
  EXPECT_TRUE(h.diag_lines.empty());
  fs::remove_all(empty);
}

TEST(AssetServer, SkinFiles) {
  Harness h;
  const std::string name = std::string(40, 'c') + ".png";
  AssetServer s = h.server();
  // With skins unset, or set to a folder that does not exist yet, the skin route answers 404
  // rather than an error.
  EXPECT_EQ(get(s, "/skin/" + name).status, 404) << "no skins folder yet";
  h.skins = h.game.root / "skins";
  EXPECT_EQ(get(s, "/skin/" + name).status, 404);
  fs::create_directories(*h.skins);
  std::ofstream(*h.skins / name) << "\x89PNG\r\n\x1a\nskin";
  AssetResponse r = get(s, "/skin/" + name);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(*r.body, "\x89PNG\r\n\x1a\nskin");
  // Capped like a downloaded skin: a larger file is no skin.
  const std::string at_cap = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(kMaxSkinBytes - 8, 'x');
  std::ofstream(*h.skins / name, std::ios::binary) << at_cap;
  EXPECT_EQ(get(s, "/skin/" + name).body->size(), kMaxSkinBytes);
  std::ofstream(*h.skins / name, std::ios::binary | std::ios::app) << "x";
  EXPECT_EQ(get(s, "/skin/" + name).status, 404);
}

}  // namespace
}  // namespace qv::look

namespace qv::look {
namespace {

// The counter drops only after the response is stored, so left reaching 0 means every slot has
// been filled.
async::Task<void> fetch_into(AssetServer* s, std::string path, AssetResponse* out, std::atomic<int>* left) {
  AssetRequestView view{"GET", std::move(path), kOwn};
  async::Task<AssetResponse> serving = s->serve(std::move(view));
  *out = co_await std::move(serving);
  left->fetch_sub(1);
}

TEST(AssetServer, ABurstOfRequestsEachGetsItsOwnBytes) {
  Harness h;
  AssetServer s = h.server();
  const std::vector<std::string> paths = {
      "/jar/assets/minecraft/items/diamond.json",       "/jar/assets/minecraft/items/version_marker.json",
      "/jar/assets/minecraft/models/item/diamond.json", "/jar/assets/minecraft/font/default.json",
      "/jar/assets/minecraft/equipment/diamond.json",   "/lang/ko_kr.json"};
  // Forty rounds of six paths give 240 tasks on one io_context run by four threads, so serve is
  // entered concurrently for the same keys.
  boost::asio::io_context ctx;
  constexpr int kRounds = 40;
  std::vector<AssetResponse> out(paths.size() * kRounds);
  std::atomic<int> left{static_cast<int>(out.size())};
  for (std::size_t i = 0; i < out.size(); ++i) {
    async::spawn(ctx.get_executor(), fetch_into(&s, paths[i % paths.size()], &out[i], &left));
  }
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back([&ctx] { ctx.run(); });
  for (auto& w : workers) w.join();
  ASSERT_EQ(left.load(), 0);
  // Each slot is compared with the first-round slot of the same path, and two different paths must
  // differ, so bytes crossing between requests would show up.
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].status, 200) << paths[i % paths.size()];
    EXPECT_EQ(*out[i].body, *out[i % paths.size()].body) << paths[i % paths.size()];
  }
  // Slot 1 holds version_marker.json, whose body names the fixture's game version.
  EXPECT_EQ(*out[1].body, R"({"version":"1.21.11"})");
  EXPECT_NE(*out[0].body, *out[2].body);
}

}  // namespace
}  // namespace qv::look
