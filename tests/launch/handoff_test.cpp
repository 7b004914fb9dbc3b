/*
 * Tests the handoff file, where the launcher names itself to the game, and the HUD session file,
 * whose token is fetched from a fake HTTPS server, plus the GameState registry of written HUD
 * files. handoff_text and patch_handoff_file are checked as pure functions. write_handoff_file and
 * write_hud_session_file are checked against real files in the fixture's game folder, together
 * with their error reporting and file modes.
 */
#include "core/launch/handoff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/account_epoch.hpp"
#include "launch_fixture.hpp"
#include "support/fake_server.hpp"

namespace qv::launch {
namespace {

using namespace std::chrono_literals;
using qv::test::FakeServer;
using qv::test::Reply;
using test::slurp;
using test::spit;

// The HUD credential endpoint, appended to the api base.
const char* kHudPath = "/api/minecraft/launcher/hud/session";

// handoff_text writes keys in a fixed order and null for a missing contentVersion.
// patch_handoff_file parses, replaces launcherPid and launcherExe, keeps every other key, and
// rewrites with keys sorted at every level, including nested objects. An array, non-JSON, a bare
// string or a duplicated key makes it fail.
TEST(Handoff, FileBytesAndPatch) {
  EXPECT_EQ(
      handoff_text("main", std::string("v7"), 42, "/opt/q/launcher").value(),
      R"({"schemaVersion":1,"profile":"main","contentVersion":"v7","launcherPid":42,"launcherExe":"/opt/q/launcher"})");
  EXPECT_EQ(handoff_text("main", std::nullopt, 42, "/x").value(),
            R"({"schemaVersion":1,"profile":"main","contentVersion":null,"launcherPid":42,"launcherExe":"/x"})");

  const std::string written = handoff_text("main", std::string("v7"), 42, "/old").value();
  EXPECT_EQ(patch_handoff_file(written, 99, "/new"),
            R"({"contentVersion":"v7","launcherExe":"/new","launcherPid":99,"profile":"main","schemaVersion":1})");
  EXPECT_EQ(patch_handoff_file(R"({"z":1,"extra":{"b":1,"a":2},"launcherPid":1})", 5, "/e"),
            R"({"extra":{"a":2,"b":1},"launcherExe":"/e","launcherPid":5,"z":1})");
  for (const char* bad : {"[1,2]", "not json", "\"text\"", "{\"a\":1,\"a\":2}"})
    EXPECT_FALSE(patch_handoff_file(bad, 1, "/e")) << bad;
}

class HandoffFiles : public test::LaunchTest {};

// Writing the handoff file deletes any pending relaunch request. It records this process's pid and
// its executable path as /proc/self/exe resolves it.
TEST_F(HandoffFiles, WriteRemovesTheRelaunchRequestAndNamesThisLauncher) {
  spit(game_dir_ / kRelaunchFile, "{}");
  ASSERT_TRUE(async::block_on(write_handoff_file(game_dir_, "main", std::string("v7"))));
  EXPECT_FALSE(std::filesystem::exists(game_dir_ / kRelaunchFile));
  auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(slurp(game_dir_ / kHandoffFile),
            R"({"schemaVersion":1,"profile":"main","contentVersion":"v7","launcherPid":)" + std::to_string(::getpid()) +
                R"(,"launcherExe":")" + self + "\"}");
}

// The fake server uses the shared test CA. The api base (api.localhost) and site base (localhost)
// both point at it. hud_timeout of 1500 ms bounds the stalled-reply case. A stored launcher token
// makes write() send the request.
class HudSession : public test::LaunchTest {
 protected:
  void SetUp() override {
    test::LaunchTest::SetUp();
    srv_ = FakeServer::start_https(qv::test::TestCa::shared());
    env_.services.endpoints.api_base = srv_->url("api.localhost");
    env_.services.endpoints.site_base = srv_->url("localhost");
    env_.hud_timeout = 1500ms;
    ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "launcher-token"));
  }
  void write() { async::block_on(write_hud_session_file(env_, game_dir_)); }
  std::filesystem::path file() { return game_dir_ / kHudSessionFile; }

  std::unique_ptr<FakeServer> srv_;
};

// The file holds the api base, the site base plus /mc-hud, and the token; the response's other
// fields are dropped. The mode stays 0600 even with umask 0. The POST carries the launcher token
// as a bearer header and an empty body, and success logs nothing.
TEST_F(HudSession, WrittenPrivateAndRegistered) {
  srv_->script("POST", kHudPath, {Reply::json(200, R"({"token":"hud-secret","expiresInSec":300,"other":1})")});
  ::umask(0);  // the mode must not depend on the umask
  write();
  ::umask(022);
  EXPECT_EQ(slurp(file()), R"({"backendBase":")" + srv_->url("api.localhost") + R"(","hudUrl":")" +
                               srv_->url("localhost") + R"(/mc-hud","token":"hud-secret"})");
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto req = srv_->requests(kHudPath);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].header("Authorization"), "Bearer launcher-token");
  EXPECT_EQ(req[0].body, "");
  EXPECT_TRUE(log_lines().empty());

  // A second launch into the folder replaces the file and keeps one registry entry.
  srv_->script("POST", kHudPath, {Reply::json(200, R"({"token":"second","expiresInSec":60})")});
  write();
  EXPECT_NE(slurp(file()).find("second"), std::string::npos);
  EXPECT_EQ(state_.hud.list(), std::vector<std::filesystem::path>{file()});
}

// Each case leaves an old file in place first; every failure removes it and logs exactly one warn
// line that never contains the token. An expiresInSec of 300 is accepted (above) and 301 is
// rejected. A 500 reply, truncated JSON and a missing expiresInSec each get their own text. A
// stall past hud_timeout gives a request failure whose detail comes from the HTTP client, so only
// the prefix is compared.
TEST_F(HudSession, FailuresLeaveNoFileAndWarnWithoutTheBody) {
  struct Case {
    const char* name;
    Reply reply;
    std::string warning;
  };
  const std::string prefix = "warn HUD 세션 기록 실패(거래 비활성, 렌더는 정상): 실행 실패: ";
  const Case cases[] = {
      {"TTL above five minutes", Reply::json(200, R"({"token":"hud-secret","expiresInSec":301})"),
       prefix + "HUD 자격 TTL 이 5분 상한을 초과했습니다"},
      {"refused", Reply::json(500, R"({"token":"hud-secret"})"),
       prefix + "HUD 단기 자격 거부: 500 Internal Server Error (" + srv_->url("api.localhost") + kHudPath + ")"},
      {"not JSON", Reply::json(200, R"({"token":"hud-secret",)"),
       prefix + "HUD 단기 자격 응답 파싱 실패: not a JSON object of the expected form"},
      {"no expiry", Reply::json(200, R"({"token":"hud-secret"})"),
       prefix + "HUD 단기 자격 응답 파싱 실패: expiresInSec: required field missing"},
      {"no answer within the limit", Reply::stall(), ""},
  };
  for (const auto& c : cases) {
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.app = app_;
    spit(file(), "old");
    srv_->script("POST", kHudPath, {c.reply});
    write();
    EXPECT_FALSE(std::filesystem::exists(file())) << c.name;
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    if (!c.warning.empty())
      EXPECT_EQ(lines[0], c.warning) << c.name;
    else
      EXPECT_TRUE(lines[0].starts_with(prefix + "HUD 단기 자격 요청 실패: ")) << lines[0];
    EXPECT_EQ(lines[0].find("hud-secret"), std::string::npos);
    EXPECT_TRUE(state_.hud.list().empty());
  }
}

// While answering, the route raises the account epoch and removes the launcher token, as a logout
// would. The reply is valid, yet nothing is written or registered.
TEST_F(HudSession, ALogoutDuringTheRequestWins) {
  srv_->route("POST", kHudPath, [this](const qv::test::RecordedRequest&) {
    process_account_epoch()->raise();
    (void)t_->store->remove(TokenKind::Launcher);
    return Reply::json(200, R"({"token":"hud-secret","expiresInSec":300})");
  });
  write();
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(state_.hud.list().empty());
}

// Without a launcher token nothing is requested, an old file is left as it was, and nothing is
// logged.
TEST_F(HudSession, NoLauncherTokenMeansNoRequestNoFileNoWarning) {
  ASSERT_TRUE(t_->store->remove(TokenKind::Launcher));
  spit(file(), "old");
  write();
  EXPECT_TRUE(srv_->requests().empty());
  EXPECT_EQ(slurp(file()), "old") << "an old file is left alone";
  EXPECT_TRUE(log_lines().empty());
}

// A symlink sitting at the file name is removed, not written through, so its target keeps its
// bytes.
TEST_F(HudSession, ALinkPlantedAtTheNameIsNotFollowed) {
  srv_->script("POST", kHudPath, {Reply::json(200, R"({"token":"hud-secret","expiresInSec":300})")});
  const auto target = t_->app_data / "elsewhere";
  spit(target, "keep");
  std::filesystem::create_symlink(target, file());
  write();  // the old name is removed first; the file is then created afresh
  EXPECT_EQ(slurp(target), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(file()));
}

// remove_all_hud_session_files deletes every registered file, tolerates one already gone, and
// empties the registry. remove_hud_session_file removes one folder's file and entry only. The
// registry still lists other's entry although its file no longer exists.
TEST_F(HandoffFiles, RegistryRemoval) {
  const auto other = t_->app_data / "instances" / "q";
  std::filesystem::create_directories(other);
  for (const auto& d : {game_dir_, other}) {
    spit(d / kHudSessionFile, "{}");
    register_hud_session_file(state_, d);
  }
  std::filesystem::remove(other / kHudSessionFile);  // deleted by hand: no error
  remove_all_hud_session_files(state_);
  EXPECT_FALSE(std::filesystem::exists(game_dir_ / kHudSessionFile));
  EXPECT_TRUE(state_.hud.list().empty());

  spit(game_dir_ / kHudSessionFile, "{}");
  register_hud_session_file(state_, game_dir_);
  register_hud_session_file(state_, other);
  remove_hud_session_file(state_, game_dir_);
  EXPECT_FALSE(std::filesystem::exists(game_dir_ / kHudSessionFile));
  EXPECT_EQ(state_.hud.list(), std::vector<std::filesystem::path>{other / kHudSessionFile});
}

}  // namespace
}  // namespace qv::launch
