/*
 * Tests the on-disk record of a running game and the in-memory GameState guard. A record holds a
 * pid, its start identity, the profile, the game folder and the start time. game_session_answer
 * reports the profile and start time only while that pid with that same identity is alive.
 * Otherwise it removes the record and the HUD session file in the game folder, and answers "null".
 * The object form is written, and both the object form and a five-value array form are read.
 */
#include "core/launch/session.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/launch/handoff.hpp"
#include "launch_fixture.hpp"

namespace qv::launch {
namespace {

using test::Sleeper;

using test::slurp;
using test::spit;

// Fixture helpers: the record path comes from the test environment, and write_record serialises a
// GameSession with profile "p", the fixture's game folder and start time 1234.
class SessionRecord : public test::LaunchTest {
 protected:
  std::filesystem::path record_path() { return game_session_path(env_).value(); }
  void write_record(std::uint32_t pid, std::uint64_t created) {
    spit(record_path(), json::write(GameSession{pid, created, "p", game_dir_.string(), 1234}).value());
  }
  std::filesystem::path hud() { return game_dir_ / kHudSessionFile; }
};

TEST_F(SessionRecord, ALiveGameIsReportedAndItsRecordKept) {
  Sleeper game;
  const auto created = process_start_identity(static_cast<std::uint32_t>(game.pid)).value();
  write_record(static_cast<std::uint32_t>(game.pid), created);
  // The exact bytes pin the on-disk shape: keys in this order, and gameDir as the folder's plain
  // string.
  EXPECT_EQ(slurp(record_path()), "{\"pid\":" + std::to_string(game.pid) + ",\"created\":" + std::to_string(created) +
                                      ",\"profile\":\"p\",\"gameDir\":\"" + game_dir_.string() +
                                      "\",\"startedAtMs\":1234}");
  // The answer carries only profile and startedAtMs, and asking leaves a valid record where it is.
  EXPECT_EQ(game_session_answer(env_), R"({"profile":"p","startedAtMs":1234})");
  EXPECT_TRUE(std::filesystem::exists(record_path()));
  auto live = find_live_session(env_);
  ASSERT_TRUE(live);
  EXPECT_TRUE(process_running(live->process));

  game.end();  // exited and reaped: stale
  // The HUD file is written after the game has ended, so the next query has something to remove
  // along with the stale record.
  spit(hud(), "{}");
  EXPECT_EQ(game_session_answer(env_), "null");
  EXPECT_FALSE(std::filesystem::exists(record_path()));
  EXPECT_FALSE(std::filesystem::exists(hud())) << "a stale record takes its HUD session file along";
}

TEST_F(SessionRecord, StaleOrUnreadableRecordsAreRemoved) {
  // The test's own pid is alive, so the first two cases are refused for the identity alone: one
  // more than the real start identity, or 0.
  const auto self = static_cast<std::uint32_t>(::getpid());
  const auto self_created = process_start_identity(self).value();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"pid reused by another process",
       json::write(GameSession{self, self_created + 1, "p", game_dir_.string(), 1}).value()},
      {"unknown start identity", json::write(GameSession{self, 0, "p", game_dir_.string(), 1}).value()},
      {"pid 0", json::write(GameSession{0, 5, "p", game_dir_.string(), 1}).value()},
      {"not JSON", "{"},
      {"no startedAtMs", R"({"pid":1,"created":2,"profile":"p","gameDir":"/g"})"},
      {"key twice", R"({"pid":1,"pid":1,"created":2,"profile":"p","gameDir":"/g","startedAtMs":1})"},
  };
  // Every refused case deletes the record, so each spit starts from no file and the last call sees
  // no record at all.
  for (const auto& c : cases) {
    spit(record_path(), c.bytes);
    EXPECT_EQ(game_session_answer(env_), "null") << c.name;
    EXPECT_FALSE(std::filesystem::exists(record_path())) << c.name;
  }
  EXPECT_EQ(game_session_answer(env_), "null") << "no record at all";
}

TEST_F(SessionRecord, ArrayFormIsRead) {
  Sleeper game;
  const auto created = process_start_identity(static_cast<std::uint32_t>(game.pid)).value();
  // The array lists pid, created, profile, gameDir and startedAtMs in that order. A sixth element
  // makes the whole array unreadable.
  spit(record_path(), "[" + std::to_string(game.pid) + "," + std::to_string(created) + ",\"p\",\"" +
                          game_dir_.string() + "\",77,\"extra keys are ignored\"]");
  // An array with an extra value is refused; the object form with extra keys is not.
  EXPECT_EQ(game_session_answer(env_), "null");
  spit(record_path(),
       "[" + std::to_string(game.pid) + "," + std::to_string(created) + ",\"p\",\"" + game_dir_.string() + "\",77]");
  EXPECT_EQ(game_session_answer(env_), R"({"profile":"p","startedAtMs":77})");
}

// announce returns true only when the (pid, identity) pair differs from the one followed. Clearing
// needs the same pair, so 10 with 1 cannot drop 10 with 2.
TEST(GameStateTest, AnnounceIsKeyedByPidAndStartIdentity) {
  GameState s;
  EXPECT_FALSE(s.announced());
  EXPECT_TRUE(s.announce(10, 1));
  EXPECT_FALSE(s.announce(10, 1));
  EXPECT_TRUE(s.announce(10, 2)) << "another game replaces it";
  s.clear_announcement(10, 1);
  EXPECT_TRUE(s.announced()) << "the exit of an older game leaves the newer one";
  s.clear_announcement(10, 2);
  EXPECT_FALSE(s.announced());

  // begin_launch is a single-slot guard that end_launch frees. It also refuses while any game is
  // announced.
  EXPECT_TRUE(s.begin_launch());
  EXPECT_FALSE(s.begin_launch()) << "one launch is prepared at a time";
  s.end_launch();
  s.announce(1, 1);
  EXPECT_FALSE(s.begin_launch()) << "no launch while a game is followed";
}

}  // namespace
}  // namespace qv::launch
