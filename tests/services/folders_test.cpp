/*
 * Tests profile name validation, where the app data folder comes from, and how instance, shared
 * and game folders are derived from the test services and settings. It also tests
 * open_launcher_folder, which creates a folder before asking the app to open it. Errors carry a
 * prefix chosen by the caller: shared_dir's differs from instance_dir's, and
 * open_launcher_folder's creation and opening errors use their own text with no stage prefix.
 */
#include "core/folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/recording_app.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ProfileNames, PlainNamesOnly) {
  // A profile name becomes one folder component. Separators, a colon, an empty name, "." and ".."
  // are refused, but a trailing dot and "..." are allowed.
  for (const char* ok : {"survival", "my profile", "a.b", "trailing.", "한글", "..."}) {
    EXPECT_TRUE(valid_profile_name(ok)) << ok;
  }
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:x", ":"}) EXPECT_FALSE(valid_profile_name(bad)) << bad;
  EXPECT_FALSE(valid_profile_name(std::string_view("a\0b", 3)));
}

TEST(AppDataDir, FollowsXdgDataHomeThenHome) {
  // Both variables are saved and later restored, because setenv changes state that other tests in
  // the process see.
  std::string old_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/xdg", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(*app_data_dir(), fs::path("/xdg/com.quorvane.launcher"));
  setenv("XDG_DATA_HOME", "relative", 1);
  // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share. With neither set, the
  // lookup fails.
  EXPECT_EQ(*app_data_dir(), fs::path("/home/p/.local/share/com.quorvane.launcher"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(app_data_dir());
  setenv("HOME", old_home.c_str(), 1);
  if (!old_xdg.empty()) setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
}

class Folders : public ::testing::Test {
 protected:
  void SetUp() override { t_ = test::make_test_services("https://api.localhost:1", "https://localhost:1"); }
  std::unique_ptr<test::TestServices> t_;
};

TEST_F(Folders, InstanceSharedAndGameFolders) {
  EXPECT_EQ(*instance_dir("survival", t_->services), t_->app_data / "instances" / "survival");
  EXPECT_EQ(*shared_dir(t_->services), t_->app_data / "shared");
  EXPECT_EQ(instance_dir("a/b", t_->services).error().message(), "동기화 실패: 잘못된 프로필 이름: a/b");

  LauncherSettings s;
  s.game_dir = "/games/mc";
  // A configured game_dir is returned without checking the profile name, so ".." passes.
  EXPECT_EQ(*game_dir(s, "..", t_->services), fs::path("/games/mc"));  // shared by every profile, unchecked
  // A relative folder is made absolute here, once, so that every later step sees the same folder.
  s.game_dir = "D:\\Games\\mc";
  EXPECT_EQ(*game_dir(s, "..", t_->services), fs::current_path() / "D:\\Games\\mc");
  s.game_dir = "";
  // With no configured folder, the game folder is the profile's instance folder. The name is then
  // checked, so ".." fails.
  EXPECT_EQ(*game_dir(s, "survival", t_->services), t_->app_data / "instances" / "survival");
  EXPECT_FALSE(game_dir(s, "..", t_->services));

  // A failing app_data lookup has its text wrapped in the caller's prefix.
  t_->services.app_data = []() -> qv::expected<fs::path, std::string> { return qv::unexpected(std::string("none")); };
  EXPECT_EQ(shared_dir(t_->services).error().message(), "실행 실패: app data 디렉토리 조회 실패: none");
  EXPECT_EQ(instance_dir("ok", t_->services).error().message(), "동기화 실패: app data 디렉토리 조회 실패: none");
  // The name is checked before the lookup, so an invalid name is reported even though the lookup
  // would also fail.
  EXPECT_EQ(instance_dir("", t_->services).error().message(), "동기화 실패: 잘못된 프로필 이름: ");
}

TEST_F(Folders, OpenCreatesTheFolderFirst) {
  // RecordingApp records each folder it is asked to open.
  auto app = std::make_shared<test::RecordingApp>();
  ASSERT_TRUE(async::block_on(open_launcher_folder(t_->services, app, "survival", "logs")));
  ASSERT_TRUE(async::block_on(open_launcher_folder(t_->services, app, "survival", "game")));
  const fs::path game = t_->app_data / "instances" / "survival";
  EXPECT_TRUE(fs::is_directory(game / "logs"));
  // "logs" opens a subfolder of the game folder and creates it first. "game" opens the game folder
  // itself.
  EXPECT_EQ(app->opened(), (std::vector<fs::path>{game / "logs", game}));

  auto bad = async::block_on(open_launcher_folder(t_->services, app, "..", "game"));
  EXPECT_EQ(bad.error().message(), "동기화 실패: 잘못된 프로필 이름: ..");
  // A file named like a profile blocks creating the logs folder inside it.
  std::ofstream(t_->app_data / "instances" / "file") << "x";
  auto blocked = async::block_on(open_launcher_folder(t_->services, app, "file", "logs"));
  EXPECT_TRUE(blocked.error().message().starts_with("폴더 만들기 실패: ")) << blocked.error().message();
}

class FailingOpener : public test::RecordingApp {
 public:
  // A returned string means the opener failed. Its text is passed into the error.
  std::optional<std::string> open_folder(const fs::path&) override { return "no file manager"; }
};

TEST_F(Folders, OpenerFailureIsReported) {
  auto r = async::block_on(open_launcher_folder(t_->services, std::make_shared<FailingOpener>(), "p", "game"));
  EXPECT_EQ(r.error().message(), "폴더 열기 실패: no file manager");
}

}  // namespace
}  // namespace qv
