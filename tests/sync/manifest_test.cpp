/*
 * Tests reading the launcher manifest in its object and array forms, then fetching it and the
 * community lists from a fake HTTPS server. Each Fetch test starts a fresh server and services
 * context with the launcher token "tok" stored. Replies are scripted per path, and the server's
 * log shows what the client sent. The version hint and generation are read through free functions,
 * so the hint test measures from a baseline taken before its first fetch.
 */
#include "core/sync/manifest.hpp"

#include <gtest/gtest.h>

#include "core/sync/community_lists.hpp"
#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv::content {
namespace {

using test::FakeServer;
using test::Reply;

// Every field is present, plus an unknown "extra" key that reading must ignore; each refusal case
// edits one substring of this text.
const std::string kFull = R"({
  "schemaVersion": 1, "profile": "survival", "displayName": "서바이벌",
  "minecraft": {"version": "1.21.1", "javaMajor": 21},
  "loader": {"type": "FABRIC", "version": "0.16.5"},
  "mods": [{"name": "a.jar", "url": "https://cdn/a", "sha256": "aa", "size": 3, "side": "CLIENT"}],
  "resourcepacks": [{"name": "p.zip", "url": "https://cdn/p", "sha1": "bb", "size": 4, "required": true}],
  "configs": [{"path": "config/x.json", "url": "https://cdn/x", "sha256": "cc", "size": 5}],
  "maintenance": false, "contentVersion": "2024.1", "extra": [1, 2]
})";

TEST(ManifestRecord, ReadsEveryFormTheServerMaySend) {
  auto full = json::read<LauncherManifest>(kFull);
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(full->loader.type, LoaderType::Fabric);
  EXPECT_EQ(full->minecraft.java_major, 21u);
  EXPECT_EQ(full->mods.at(0).side, ModSide::Client);
  EXPECT_TRUE(full->resourcepacks.at(0).required);
  // overwrite is absent from the config, so it reads as false.
  EXPECT_FALSE(full->configs.at(0).overwrite);  // absent: false
  EXPECT_EQ(full->content_version, "2024.1");

  // Without configs, contentVersion null, the enum as a one-key object.
  auto nulls = json::read<LauncherManifest>(R"({"schemaVersion":1,"profile":"p","displayName":"d",
    "minecraft":{"version":"1.20.1","javaMajor":17},"loader":{"type":{"FABRIC":null}},"mods":[],"resourcepacks":[],
    "maintenance":true,"contentVersion":null})");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_TRUE(nulls->configs.empty());
  EXPECT_FALSE(nulls->content_version);
  EXPECT_EQ(nulls->loader.type, LoaderType::Fabric);

  // The array form, leaving off contentVersion; the config leaves off overwrite.
  auto array =
      json::read<LauncherManifest>(R"([1,"p","d",["1.20.1",17],["VANILLA",null],[],[],[["a/b","u","h",1]],false])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->configs.at(0).path, "a/b");
  EXPECT_FALSE(array->content_version);
}

// Each case replaces the first occurrence of from with to, so one change is tested at a time; the
// ASSERT catches a from that no longer occurs.
TEST(ManifestRecord, RefusesWhatDoesNotFit) {
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"no maintenance", R"("maintenance": false,)", ""},
      {"lower-case loader", R"("FABRIC")", R"("fabric")"},
      {"key twice", R"("profile": "survival",)", R"("profile": "survival", "profile": "x",)"},
      {"negative size", R"("size": 3)", R"("size": -3)"},
      {"float size", R"("size": 3)", R"("size": 3.0)"},
      {"javaMajor beyond 32 bits", R"("javaMajor": 21)", R"("javaMajor": 4294967296)"},
      {"configs null", R"("configs": [)", R"("configs": null, "x": [)"},
      {"unknown side", R"("CLIENT")", R"("SERVER")"},
  };
  for (const auto& c : cases) {
    std::string text = kFull;
    auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    // The "configs null" case adds an "x" key to take the old array, so the text stays valid JSON
    // and only the null is refused.
    text.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(json::read<LauncherManifest>(text)) << c.what;
  }
}

class Fetch : public ::testing::Test {
 protected:
  // Both hosts are covered by the test certificate. The stored token lets fetches past the
  // missing-token check, and (void) discards its Result.
  void SetUp() override {
    srv_ = FakeServer::start_https(test::TestCa::shared());
    t_ = test::make_test_services(srv_->url("api.localhost"), srv_->url("localhost"));
    (void)t_->store->set(TokenKind::Launcher, "tok");
  }
  Result<LauncherManifest> fetch(std::string profile = "survival") {
    return async::block_on(fetch_launcher_manifest(t_->services, std::move(profile)));
  }
  void serve(std::vector<Reply> replies) {
    srv_->script("GET", "/api/minecraft/launcher/manifest", std::move(replies));
  }
  // Replaces the first "1.21.1" (the minecraft version) and the schema number; 6 and 18 are the
  // lengths of the replaced texts.
  static std::string with_version(std::string v, int schema = 1) {
    std::string text = kFull;
    text.replace(text.find("1.21.1"), 6, v);
    text.replace(text.find("\"schemaVersion\": 1"), 18, "\"schemaVersion\": " + std::to_string(schema));
    return text;
  }
  std::unique_ptr<FakeServer> srv_;
  std::unique_ptr<test::TestServices> t_;
};

TEST_F(Fetch, TheHintFollowsTheAcceptedManifestsOnly) {
  // One reply per fetch, in order: 9.1, 9.1, 9.2, 9.1, schema 2, then 503.
  serve({Reply::json(200, with_version("9.1")), Reply::json(200, with_version("9.1")),
         Reply::json(200, with_version("9.2")), Reply::json(200, with_version("9.1")),
         Reply::json(200, with_version("9.3", 2)), Reply::json(503, "")});
  const auto g0 = asset_generation();
  ASSERT_TRUE(fetch());
  EXPECT_EQ(asset_version_hint(), "9.1");
  // The first accepted manifest sets the hint and raises the generation once.
  EXPECT_EQ(asset_generation(), g0 + 1);
  ASSERT_TRUE(fetch());  // same version: nothing changes
  EXPECT_EQ(asset_generation(), g0 + 1);
  ASSERT_TRUE(fetch());
  // 9.2 and then 9.1 each differ from the hint before them, so the generation rises twice more, to
  // g0 + 3.
  ASSERT_TRUE(fetch());  // alternating versions: every fetch counts
  EXPECT_EQ(asset_version_hint(), "9.1");
  EXPECT_EQ(asset_generation(), g0 + 3);

  // The schema 2 manifest and the 503 are refused, and neither moves the hint or the generation.
  auto schema = fetch();
  ASSERT_FALSE(schema);
  EXPECT_EQ(schema.error().message(), "동기화 실패: 런처 업데이트 필요 — manifest schemaVersion 2 미지원");
  auto status = fetch();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "동기화 실패: 매니페스트 요청 실패: HTTP 503");
  EXPECT_EQ(asset_version_hint(), "9.1");
  EXPECT_EQ(asset_generation(), g0 + 3);

  // The first logged request shows the profile in the query and the token in a Bearer header.
  const auto sent = srv_->requests("/api/minecraft/launcher/manifest").at(0);
  EXPECT_EQ(sent.query, "profile=survival");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
}

TEST_F(Fetch, FailuresReadAsTheirTexts) {
  // A manifest under maintenance is returned; refusing it is the caller's business.
  serve({Reply::json(200, R"({"schemaVersion":1,"profile":"p","displayName":"d","minecraft":["1.20.1",17],
    "loader":["VANILLA",null],"mods":[],"resourcepacks":[],"maintenance":true})")});
  auto maintenance = fetch();
  ASSERT_TRUE(maintenance) << maintenance.error().message();
  EXPECT_TRUE(maintenance->maintenance);

  // Missing fields and a non-JSON body give the same parse-failure text, naming manifest.
  serve({Reply::json(200, R"({"schemaVersion":1})")});
  EXPECT_EQ(fetch().error().message(), "동기화 실패: 매니페스트 파싱 실패 (manifest)");
  serve({Reply::text(200, "<html>")});
  EXPECT_EQ(fetch().error().message(), "동기화 실패: 매니페스트 파싱 실패 (manifest)");

  // The name is one query value, whatever it holds.
  serve({Reply::json(503, "")});
  (void)fetch("a b&c=d#e");
  // Space, &, = and # are percent-encoded, so the profile stays a single query value.
  EXPECT_EQ(srv_->requests("/api/minecraft/launcher/manifest").back().query, "profile=a%20b%26c%3Dd%23e");

  // Refused before and after the silent renewal: the address is named and the token is gone.
  serve({Reply::json(401, "{}")});
  // The renewal is refused too, so the retry fails; the message carries the full URL with its
  // query, and the stored token is removed.
  srv_->script("POST", "/api/minecraft/launcher/refresh", {Reply::json(401, "{}")});
  auto refused = fetch();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "동기화 실패: 런처 토큰 거부됨 (401): " + srv_->url("api.localhost") +
                                           "/api/minecraft/launcher/manifest?profile=survival");
  // get succeeds, but the optional inside it is empty.
  EXPECT_FALSE(*t_->store->get(TokenKind::Launcher));

  // No token: no request at all.
  srv_->clear_log();
  // Follows from the removal above; the log was cleared so an empty log proves nothing was sent.
  EXPECT_EQ(fetch().error().message(), "동기화 실패: 런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요");
  EXPECT_TRUE(srv_->requests().empty());

  // Nobody listening.
  auto gone =
      test::make_test_services("https://api.localhost:" + std::to_string(test::closed_port()), srv_->url("localhost"));
  (void)gone->store->set(TokenKind::Launcher, "tok");
  // closed_port refuses the connection. The text after the prefix comes from the HTTP client, so
  // only the prefix is checked.
  auto transport = async::block_on(fetch_launcher_manifest(gone->services, "survival"));
  ASSERT_FALSE(transport);
  EXPECT_TRUE(transport.error().message().starts_with("동기화 실패: manifest 요청 실패: "))
      << transport.error().message();
}

TEST_F(Fetch, CommunityListsPassTheServersJsonOn) {
  auto list = [&](CommunityList l) { return async::block_on(fetch_community_list(t_->services, l)); };
  srv_->script(
      "GET", "/api/minecraft/launcher/profiles",
      {Reply::json(200, R"({"profiles":[{"slug":"s","mcVersion":"1.21.1","displayName":"서"}],"z":1,"a":2})")});
  auto profiles = list(CommunityList::Profiles);
  ASSERT_TRUE(profiles);
  // The dump matches byte for byte, so the server's key order (z before a) and unknown keys
  // survive.
  EXPECT_EQ(profiles->dump(), R"({"profiles":[{"slug":"s","mcVersion":"1.21.1","displayName":"서"}],"z":1,"a":2})");

  srv_->script("GET", "/api/minecraft/launcher/news", {Reply::json(503, "")});
  // List fetches reuse the manifest messages, naming the list in a parse failure.
  EXPECT_EQ(list(CommunityList::News).error().message(), "동기화 실패: 매니페스트 요청 실패: HTTP 503");
  srv_->script("GET", "/api/minecraft/launcher/surfaces", {Reply::text(200, "<html></html>")});
  EXPECT_EQ(list(CommunityList::Surfaces).error().message(), "동기화 실패: 매니페스트 파싱 실패 (surfaces)");

  // A 401 that the renewal repairs is invisible.
  srv_->script("GET", "/api/minecraft/launcher/surfaces", {Reply::json(401, "{}"), Reply::json(200, "{}")});
  srv_->script("POST", "/api/minecraft/launcher/refresh", {Reply::json(200, R"({"token":"tok2"})")});
  auto surfaces = list(CommunityList::Surfaces);
  ASSERT_TRUE(surfaces);
  EXPECT_EQ(surfaces->dump(), "{}");
  EXPECT_EQ(srv_->requests("/api/minecraft/launcher/surfaces").back().header("Authorization"), "Bearer tok2");

  srv_->script("GET", "/api/minecraft/launcher/news", {Reply::json(401, "{}")});
  // A failed refresh leaves the 401 message with the list's URL.
  srv_->script("POST", "/api/minecraft/launcher/refresh", {Reply::json(500, "")});
  EXPECT_EQ(list(CommunityList::News).error().message(),
            "동기화 실패: 런처 토큰 거부됨 (401): " + srv_->url("api.localhost") + "/api/minecraft/launcher/news");

  // The failed refresh left no token, so every list fails before sending anything.
  srv_->clear_log();
  for (auto l : {CommunityList::Profiles, CommunityList::News, CommunityList::Surfaces}) {
    EXPECT_EQ(list(l).error().message(), "동기화 실패: 런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요");
  }
  EXPECT_TRUE(srv_->requests().empty());

  auto gone =
      test::make_test_services("https://api.localhost:" + std::to_string(test::closed_port()), srv_->url("localhost"));
  (void)gone->store->set(TokenKind::Launcher, "tok");
  auto transport = async::block_on(fetch_community_list(gone->services, CommunityList::Profiles));
  // The profiles list uses its own transport-failure prefix.
  EXPECT_TRUE(transport.error().message().starts_with("동기화 실패: 프로필 목록 요청 실패: "));
}

}  // namespace
}  // namespace qv::content
