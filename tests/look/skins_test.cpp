/*
 * Tests fetch_skin, which turns a player id, or none for the own skin, into JSON naming a skin
 * asset path and variant. It looks up the profile on the session server, checks the texture URL,
 * stores the downloaded PNG in the skins folder, and remembers lookups and downloads in
 * SkinMemory. SkinTest points the endpoints at a SkinFake and passes its dependencies as closures
 * over its fields, so a test can change own, game or skins between calls. Failures are written to
 * diag while the answer falls back to kDefault.
 */
#include "core/look/skins.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "look/fixture.hpp"
#include "look/skin_fake.hpp"
#include "support/test_services.hpp"

namespace qv::look {
namespace {
namespace fs = std::filesystem;
using test::SkinAnswer;
using test::SkinFake;

// 32 lower-case hex characters without dashes; kHash is 42 lower-case hex characters.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kOwnId = "fedcba9876543210fedcba9876543210";
const std::string kHash = std::string(40, '1') + "ab";
const std::string kProfilePath = "/session/minecraft/profile/" + kId;
// The answer when no skin is available but the game files are present; it names an asset inside
// the jar.
const std::string kDefault =
    R"({"assetPath":"jar/assets/minecraft/textures/entity/player/wide/steve.png","variant":"classic"})";

struct SkinTest : ::testing::Test {
  std::unique_ptr<SkinFake> fake = SkinFake::start(test::TestCa::shared());
  std::unique_ptr<test::TestServices> ts = test::make_test_services("https://api.localhost:1", "https://localhost:1");
  SkinMemory memory;
  fs::path skins = ts->app_data / "skins";
  OwnSkinView own;
  bool game = true;
  std::vector<std::string> diag;

  // Each call points the endpoints back at the fake, overwriting earlier edits to ts->services.
  // The closures read the fixture's fields at call time.
  SkinDeps deps() {
    ts->services.endpoints.session_server_base = fake->session_base();
    ts->services.endpoints.textures_base = fake->textures_base();
    SkinDeps d;
    d.services = ts->services;
    d.memory = &memory;
    d.skins_dir = [this] { return std::optional(skins); };
    d.own_skin = [this] { return own; };
    d.game_available = [this] { return game; };
    d.diag = [this](std::string_view l) { diag.emplace_back(l); };
    return d;
  }
  // Errors are folded into "ERR " plus the message, so each expectation compares one string.
  std::string fetch(std::optional<std::string> uuid) {
    auto r = async::block_on(fetch_skin(deps(), std::move(uuid)));
    return r ? *r : "ERR " + r.error().message();
  }
  std::string texture_url(const std::string& hash) { return "http://textures.localhost/texture/" + hash; }
  void serve_profile(const std::string& id, const std::string& hash, bool slim = false) {
    fake->set("/session/minecraft/profile/" + id, {200, SkinFake::profile_json(id, texture_url(hash), slim)});
  }
  std::string skin_answer(const std::string& hash, const char* variant = "classic") {
    return R"({"assetPath":"skin/)" + hash + R"(.png","variant":")" + variant + "\"}";
  }
};

TEST_F(SkinTest, LooksUpDownloadsAndThenAnswersFromMemory) {
  serve_profile(kId, kHash, true);
  fake->set("/texture/" + kHash, {200, SkinFake::tiny_png()});
  // A dashed upper-case UUID is normalized to kId, which is the path being served.
  EXPECT_EQ(fetch("01234567-89AB-CDEF-0123-456789ABCDEF"), skin_answer(kHash, "slim"));
  EXPECT_EQ(fs::file_size(skins / (kHash + ".png")), SkinFake::tiny_png().size());
  EXPECT_EQ(fetch(kId), skin_answer(kHash, "slim"));
  EXPECT_EQ(fake->count(kProfilePath), 1u) << "the lookup is remembered";
  EXPECT_EQ(fake->count("/texture/" + kHash), 1u) << "a stored file is not downloaded again";

  // After 600 s the lookup is made again; when it fails the skin stored earlier still answers.
  ts->clock->advance(std::chrono::seconds(600));
  // After 600 s the lookup is made again and fails with 500. The failure goes to diag, while the
  // stored file still answers.
  fake->set(kProfilePath, {500, "down"});
  EXPECT_EQ(fetch(kId), skin_answer(kHash, "slim"));
  ASSERT_FALSE(diag.empty());
  EXPECT_TRUE(diag.back().starts_with("스킨 조회 실패: session server 거부: 500 ")) << diag.back();
  // The file gone: the default.
  fs::remove(skins / (kHash + ".png"));
  // Another 600 s forces a new lookup, and with the file gone the answer is the default.
  ts->clock->advance(std::chrono::seconds(600));
  EXPECT_EQ(fetch(kId), kDefault);
}

TEST_F(SkinTest, OwnSkinNeedsNoLookup) {
  own = OwnSkinView{kOwnId, SkinRef{kHash, SkinVariant::Classic}};
  fake->set("/texture/" + kHash, {200, SkinFake::tiny_png()});
  EXPECT_EQ(fetch(std::nullopt), skin_answer(kHash));
  // With no id, or with the own id in any form, the own skin answers without a profile lookup;
  // only the texture is requested.
  EXPECT_EQ(fetch("FEDCBA98-7654-3210-FEDC-BA9876543210"), skin_answer(kHash));
  EXPECT_EQ(fake->requests(), std::vector<std::string>{"/texture/" + kHash});

  own = OwnSkinView{};
  EXPECT_EQ(fetch(std::nullopt), kDefault);
  game = false;
  // Without game files even the default cannot be given, so this is an error, not kDefault.
  EXPECT_EQ(fetch(std::nullopt), "ERR 게임 재료 없음 — 이 PC 에 받은 게임 파일이 없거나 그 항목이 없습니다");
  EXPECT_EQ(fake->requests().size(), 1u);
}

TEST_F(SkinTest, BadUuids) {
  // Too short, a non-hex character, empty, and braces: all are refused before any request.
  for (auto bad : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdeg", "", "{0123}"}) {
    EXPECT_EQ(fetch(std::string(bad)), "ERR 잘못된 MC UUID") << bad;
  }
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(SkinTest, ProfilesWithoutAUsableSkinGiveTheDefaultAndAreRemembered) {
  // Each case must give kDefault. A foreign host, upper-case hash or extra path segment is refused
  // by the URL check; the last two cases exceed the 1 MiB cap without a length and through a
  // declared length.
  const std::vector<std::pair<std::string, SkinAnswer>> profiles = {
      {"no textures", {200, R"({"id":"x","properties":[]})"}},
      {"no SKIN", {200, R"({"id":"x","properties":[{"name":"textures","value":"e30="}]})"}},
      {"foreign host", {200, SkinFake::profile_json(kId, "http://evil.localhost/texture/" + kHash)}},
      {"upper-case hash", {200, SkinFake::profile_json(kId, texture_url(std::string(40, 'A')))}},
      {"extra segment", {200, SkinFake::profile_json(kId, "http://textures.localhost/texture/x/" + kHash)}},
      {"204", {204, ""}},
      {"404", {404, "{}"}},
      {"404 past the cap", {404, std::string(1024 * 1024 + 1, 'x'), SkinAnswer::Mode::Chunked}},
      {"404 declared past the cap", {404, "{}", SkinAnswer::Mode::Declared, 2 * 1024 * 1024}},
  };
  for (const auto& [what, answer] : profiles) {
    // The remembered lookups are cleared, so the first fetch asks the server and the second is
    // answered from memory.
    memory.lookups.clear();
    fake->set(kProfilePath, answer);
    const auto before = fake->count(kProfilePath);
    EXPECT_EQ(fetch(kId), kDefault) << what;
    EXPECT_EQ(fetch(kId), kDefault) << what;
    EXPECT_EQ(fake->count(kProfilePath), before + 1) << what << ": the second call makes no request";
  }
  EXPECT_TRUE(diag.empty()) << "no skin is not a failure";
  // One request per case proves that no texture download was tried.
  EXPECT_EQ(fake->requests().size(), profiles.size()) << "no texture was downloaded";
}

TEST_F(SkinTest, TexturePropertyRules) {
  // Reads the profile's textures property, accepting only textures.localhost as host.
  auto read = [](const nlohmann::json& p) { return read_textures_property(p, "textures.localhost"); };
  auto profile = nlohmann::json::parse(SkinFake::profile_json(kId, "https://textures.localhost/texture/" + kHash));
  EXPECT_EQ(read(profile), (SkinRef{kHash, SkinVariant::Classic}));
  // Only the first "textures" property counts.
  auto twice = profile;
  twice["properties"].insert(twice["properties"].begin(),
                             nlohmann::json::object({{"name", "textures"}, {"value", "not base64!"}}));
  // The first "textures" property does not decode, and the valid one after it is not used.
  EXPECT_EQ(read(twice), std::nullopt);
  auto unpadded = profile;
  std::string v = unpadded["properties"][0]["value"];
  while (v.ends_with('=')) v.pop_back();
  unpadded["properties"][0]["value"] = v;
  // Skipped when the encoded value had no padding to strip.
  if (v != profile["properties"][0]["value"]) {
    EXPECT_EQ(read(unpadded), std::nullopt) << "padding is required";
  }
  // A non-http(s) scheme, user info in the URL, and a 65-character hash are all refused.
  EXPECT_EQ(skin_hash_from_url("ftp://textures.localhost/texture/" + kHash, "textures.localhost"), std::nullopt);
  EXPECT_EQ(skin_hash_from_url("https://u@textures.localhost/texture/" + kHash, "textures.localhost"), std::nullopt);
  EXPECT_EQ(skin_hash_from_url("http://textures.localhost/texture/" + std::string(65, 'a'), "textures.localhost"),
            std::nullopt);
}

TEST_F(SkinTest, TextureBodiesThatAreNotASkin) {
  const std::string png_600k = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(600 * 1024, 'x');
  const std::vector<std::tuple<std::string, SkinAnswer, std::string>> cases = {
      {"600 KiB chunked", {200, png_600k, SkinAnswer::Mode::Chunked}, "스킨 파일이 PNG 가 아님"},
      {"7 bytes", {200, std::string("\x89PNG\r\n\x1a", 7)}, "스킨 파일이 PNG 가 아님"},
      {"JPEG", {200, "\xff\xd8\xff\xe0 JFIF and more"}, "스킨 파일이 PNG 가 아님"},
      {"declared too large",
       {200, SkinFake::tiny_png(), SkinAnswer::Mode::Declared, 600 * 1024},
       "스킨 파일이 너무 큼"},
      {"refused", {403, "no"}, "스킨 다운로드 거부: 403 Forbidden"},
  };
  for (const auto& [what, answer, line] : cases) {
    // Lookups, downloads and diag are reset, so each case downloads again and leaves exactly one
    // diag line, of which only the prefix is compared.
    memory.lookups.clear();
    memory.downloaded.clear();
    diag.clear();
    serve_profile(kId, kHash);
    fake->set("/texture/" + kHash, answer);
    EXPECT_EQ(fetch(kId), kDefault) << what;
    ASSERT_EQ(diag.size(), 1u) << what;
    EXPECT_TRUE(diag[0].starts_with(line)) << what << ": " << diag[0];
    // A rejected body is never stored.
    EXPECT_FALSE(fs::exists(skins / (kHash + ".png"))) << what;
  }
}

TEST_F(SkinTest, RateLimitCountsRequestsNotCacheHits) {
  for (int i = 0; i < 100; ++i) {
    char id[33];
    // 100 different ids, each asked twice: the second fetch is a cache hit, so the server sees 100
    // requests.
    std::snprintf(id, sizeof id, "%032x", i);
    fake->set(std::string("/session/minecraft/profile/") + id, {204, ""});
    EXPECT_EQ(fetch(std::string(id)), kDefault);
    EXPECT_EQ(fetch(std::string(id)), kDefault);  // a cache hit, not a request
  }
  EXPECT_EQ(fake->requests().size(), 100u);
  serve_profile(kId, kHash);
  // The 101st distinct lookup is refused before any request, and the refusal goes to diag.
  EXPECT_EQ(fetch(kId), kDefault);
  EXPECT_EQ(fake->count(kProfilePath), 0u);
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_EQ(diag[0], "스킨 조회 실패: session server 요청 한도 — 잠시 뒤 다시 시도");
  // After 120 s lookups are allowed again.
  ts->clock->advance(std::chrono::seconds(120));
  fake->set("/texture/" + kHash, {200, SkinFake::tiny_png()});
  EXPECT_EQ(fetch(kId), skin_answer(kHash));
}

TEST_F(SkinTest, UnreachableSessionServer) {
  ts->services.endpoints.session_server_base = "https://session.localhost:" + std::to_string(test::closed_port());
  SkinDeps d = deps();
  // Needed because deps() points session_server_base back at the fake. closed_port gives a port
  // with no listener, so the connect fails, and the answer is kDefault with a diag line.
  d.services.endpoints.session_server_base = "https://session.localhost:" + std::to_string(test::closed_port());
  auto r = async::block_on(fetch_skin(d, kId));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, kDefault);
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_TRUE(diag[0].starts_with("스킨 조회 실패: session server 요청 실패: ")) << diag[0];
}

}  // namespace
}  // namespace qv::look
