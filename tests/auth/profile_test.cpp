// The profile read and the own-skin record: the texture-address rule, own.json's bytes, when the file is
// written, and what start-up accepts.
#include "core/auth/profile.hpp"

#include <gmock/gmock.h>

#include <fstream>

#include "auth_fixture.hpp"
#include "core/files.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using test::Reply;
using test::run;

// 64 lowercase hex digits; the cases below cut it to 39 or 40 digits or extend it to 65.
const std::string kHash = "3b60a1f6d562f52aaebbf1434f1de147933a3affe0e764fa49ea057536623cd3";
// 32 lowercase hex digits without dashes, the only uuid form own.json accepts.
const std::string kUuid = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";

TEST(SkinHashFromUrl, AcceptsOnlyTheTextureHostsPlainTexturePath) {
  struct Case {
    std::string url;
    bool ok;
  };
  const std::string h = kHash;
  // Accepted: http or https in any case, the scheme's default port written or left out,
  // backslashes as separators, and dot segments resolved before the path check. A hash of 40 or 64
  // lowercase hex digits passes; 39 or 65 digits, or uppercase, fail. Also rejected: a trailing
  // slash, an empty query, a fragment, another port, user info, a trailing-dot host, another host
  // or scheme, and the /textures/ path.
  std::vector<Case> cases = {
      {"http://textures.localhost/texture/" + h, true},
      {"https://textures.localhost/texture/" + h, true},
      {"HTTP://TEXTURES.localhost:80/texture/" + h, true},
      {"https://textures.localhost:443/texture/" + h, true},
      {"http:\\\\textures.localhost\\texture\\" + h, true},
      {"http://textures.localhost/x/../texture/" + h, true},
      {"http://textures.localhost/texture/" + h.substr(0, 40), true},
      {"http://textures.localhost/texture/" + h + "/", false},
      {"http://textures.localhost/texture/" + h + "?", false},
      {"http://textures.localhost/texture/" + h + "?a=1", false},
      {"http://textures.localhost/texture/" + h + "#f", false},
      {"http://textures.localhost:8080/texture/" + h, false},
      {"http://user@textures.localhost/texture/" + h, false},
      {"http://textures.localhost./texture/" + h, false},
      {"http://other.localhost/texture/" + h, false},
      {"ftp://textures.localhost/texture/" + h, false},
      {"http://textures.localhost/texture/" + h.substr(0, 39), false},
      {"http://textures.localhost/texture/" + h + "0", false},
      {"http://textures.localhost/texture/3B60A1F6D562F52AAEBBF1434F1DE147933A3AFF", false},
      {"http://textures.localhost/textures/" + h, false},
      {"not a url", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto hash = skin_hash_from_url(c.url, "textures.localhost");
    EXPECT_EQ(hash.has_value(), c.ok);
    if (hash) {
      // The hash must be the URL's last characters, so it is taken unchanged from the address and
      // never rebuilt or case-folded.
      EXPECT_EQ(*hash, c.url.substr(c.url.size() - hash->size()));
    }
  }
}

TEST(OwnSkinFile, BytesAndStartUpReading) {
  // A record without a skin is written with an explicit null, not with the key left out.
  EXPECT_EQ(own_skin_json({kUuid, std::nullopt}), R"({"uuid":")" + kUuid + R"(","skin":null})");
  EXPECT_EQ(own_skin_json({kUuid, SkinRef{kHash, SkinVariant::Slim}}),
            R"({"uuid":")" + kUuid + R"(","skin":{"hash":")" + kHash + R"(","variant":"slim"}})");

  // The pid in the folder name keeps test processes that run at the same time from sharing one
  // own.json.
  auto dir = std::filesystem::temp_directory_path() / ("qv-own-skin-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto load = [&](const std::string& content) {
    std::ofstream(dir / "own.json", std::ios::binary) << content;
    return load_own_skin(dir);
  };
  auto skin = [](const std::string& hash, const std::string& variant) {
    return R"(,"skin":{"hash":")" + hash + R"(","variant":")" + variant + R"("}})";
  };
  const std::string head = R"({"uuid":")" + kUuid + "\"";
  // On reading, a missing skin key means no skin.
  EXPECT_EQ(load(head + "}"), (OwnSkin{kUuid, std::nullopt}));
  EXPECT_EQ(load(head + skin(kHash, "classic")), (OwnSkin{kUuid, SkinRef{kHash, SkinVariant::Classic}}));
  // Start-up rejects a dashed uuid, a short or uppercase hash, a capitalised variant, a skin
  // without a variant and a record without a uuid.
  EXPECT_FALSE(load(R"({"uuid":"0f3c7a5e-9b2d-4c1a-a8e6-d3b7c5f1e2a4"})"));
  EXPECT_FALSE(load(head + skin(kHash.substr(0, 39), "classic")));
  EXPECT_FALSE(load(head + skin("3B60A1F6D562F52AAEBBF1434F1DE147933A3AFF", "classic")));
  EXPECT_FALSE(load(head + skin(kHash, "Slim")));
  EXPECT_FALSE(load(head + R"(,"skin":{"hash":")" + kHash + "\"}}"));
  EXPECT_FALSE(load("{}"));
  std::filesystem::remove_all(dir);
  // Once the folder is gone, loading answers nothing instead of failing.
  EXPECT_FALSE(load_own_skin(dir));
}

class Profile : public test::AuthFixture {
 protected:
  // Each read scripts exactly one reply for the profile GET, so every call sees only its own body.
  Result<McProfile> read(const std::string& body, int status = 200) {
    srv->script("GET", "/minecraft/profile", {Reply::json(status, body)});
    return run(fetch_mc_profile(env.profile, "MCAT"));
  }
  std::optional<std::string> file() { return read_file_bytes(skins / "own.json"); }
};

TEST_F(Profile, TheFirstActiveSkinDecides) {
  const std::string url = "http://textures.localhost/texture/" + kHash;
  struct Case {
    std::string skins;
    std::optional<SkinRef> expected;
  };
  // Only the first entry whose state is ACTIVE, in any case, is looked at. In the second case that
  // entry's URL has a query, so the record has no skin and the valid entry after it is never
  // tried. A null variant reads as Classic.
  std::vector<Case> cases = {
      {R"([{"state":"INACTIVE","url":"x"},{"state":"active","url":")" + url + R"(","variant":"slim"}])",
       SkinRef{kHash, SkinVariant::Slim}},
      {R"([{"state":"ACTIVE","url":")" + url + R"(?q=1"},{"state":"ACTIVE","url":")" + url + R"("}])", std::nullopt},
      {R"([{"state":"ACTIVE","url":")" + url + R"(","variant":null}])", SkinRef{kHash, SkinVariant::Classic}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.skins);
    // The dashed uppercase id is answered as written in the profile, but the record stores it as
    // the 32-digit lowercase form.
    auto p = read(R"({"id":"0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4","name":"QvSteve","skins":)" + c.skins + "}");
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->id, "0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4");  // answered as written
    EXPECT_EQ(own_skin.get(), (OwnSkin{kUuid, c.expected}));
    EXPECT_EQ(file(), own_skin_json(*own_skin.get()));
  }
}

TEST_F(Profile, FileIsWrittenOnlyWhenTheRecordChanges) {
  const std::string body = R"({"id":")" + kUuid + R"(","name":"QvSteve"})";
  ASSERT_TRUE(read(body));
  EXPECT_EQ(file(), R"({"uuid":")" + kUuid + R"(","skin":null})");
  std::filesystem::remove(skins / "own.json");
  // own.json was deleted, but the record in memory is unchanged, so the write is skipped and the
  // file stays missing.
  ASSERT_TRUE(read(body));
  EXPECT_FALSE(file());  // the same record: nothing written

  // After a start-up that loaded the record, the same profile writes nothing; another player's does.
  own_skin.loaded({"ffffffffffffffffffffffffffffffff", std::nullopt});
  ASSERT_TRUE(read(R"({"id":"ffffffffffffffffffffffffffffffff","name":"B"})"));
  EXPECT_FALSE(file());
  ASSERT_TRUE(read(body));
  EXPECT_TRUE(file());

  // An id that is not a player id answers the profile and leaves record and file alone.
  ASSERT_TRUE(read(R"({"id":"abc","name":"C"})"));
  EXPECT_EQ(own_skin.get()->uuid, kUuid);
}

TEST_F(Profile, Failures) {
  EXPECT_THAT(read("{}", 404).error().message(),
              ::testing::StartsWith("인증 실패: MC 프로필 조회 거부(정품 미보유?): 404 Not Found ("));
  // A null skins field and a repeated id key are both parse failures. The array form with id and
  // name is accepted.
  EXPECT_THAT(read(R"({"id":"a","name":"b","skins":null})").error().message(),
              ::testing::StartsWith("인증 실패: MC 프로필 파싱 실패: "));
  EXPECT_THAT(read(R"({"id":"a","id":"b","name":"c"})").error().message(),
              ::testing::StartsWith("인증 실패: MC 프로필 파싱 실패: "));
  EXPECT_TRUE(read(R"(["0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4","QvSteve"])"));  // array form
  srv->script("GET", "/minecraft/profile", {Reply::drop()});
  EXPECT_THAT(run(fetch_mc_profile(env.profile, "MCAT")).error().message(),
              ::testing::StartsWith("인증 실패: MC 프로필 요청 실패: "));
}

TEST_F(Profile, AnUnwritableFolderIsOnlyReported) {
  // A plain file named skins takes the folder's place, so writing own.json must fail.
  std::ofstream(t->app_data / "skins") << "a file where the folder should be";
  testing::internal::CaptureStderr();
  auto p = read(R"({"id":")" + kUuid + R"(","name":"QvSteve"})");
  const std::string err = testing::internal::GetCapturedStderr();
  // The write failure only goes to stderr: the read succeeds, and the record in memory is still
  // set.
  ASSERT_TRUE(p);
  EXPECT_THAT(err, ::testing::StartsWith("[mc-launcher] 내 스킨 기록 실패: "));
  EXPECT_TRUE(own_skin.get());
}

}  // namespace
}  // namespace qv
