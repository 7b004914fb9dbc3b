/*
 * Tests screenshot_list_json, which lists a folder's PNG files newest first as JSON records with
 * data URLs. It also tests sort_screenshots' ordering and list_screenshots, which finds a
 * profile's screenshots folder under the app data. write_at gives each file an exact mtime, so
 * order and modifiedMs are predictable.
 */
#include "core/look/screenshots.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/settings.hpp"
#include "look/fixture.hpp"
#include "support/test_services.hpp"

namespace qv::look {
namespace {
namespace fs = std::filesystem;

// Sets the access and modification times to whole seconds on the path itself, not on a link's
// target. The ASSERT only leaves this helper, so the calling test goes on.
void write_at(const fs::path& p, std::string_view bytes, std::int64_t seconds) {
  std::ofstream(p, std::ios::binary) << bytes;
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Each test gets its own temporary folder, removed when the fixture is destroyed.
struct ShotsTest : ::testing::Test {
  fs::path dir = test::fresh_temp_dir("qv-shots");
  ~ShotsTest() override { fs::remove_all(dir); }
  nlohmann::json list() { return nlohmann::json::parse(screenshot_list_json(dir)); }
};

TEST_F(ShotsTest, NewestSixtyAsDataUrls) {
  // 75 files with mtimes from 1000 s to 1074 s, each holding "png" plus its index.
  for (int i = 0; i < 75; ++i) write_at(dir / ("s" + std::to_string(i) + ".png"), "png" + std::to_string(i), 1000 + i);
  auto j = list();
  EXPECT_EQ(j["total"], 75);
  ASSERT_EQ(j["items"].size(), 60u);
  EXPECT_EQ(j["items"][0]["fileName"], "s74.png");
  // Newest first and capped at 60, so the items run from s74 to s15 (74 − 59). total still counts
  // all 75.
  EXPECT_EQ(j["items"][59]["fileName"], "s15.png");
  EXPECT_EQ(j["items"][0]["dataUrl"], "data:image/png;base64,cG5nNzQ=");
  // 1074 s becomes 1074000 ms, and "png74" is 5 bytes.
  EXPECT_EQ(j["items"][0]["modifiedMs"], 1074000);
  EXPECT_EQ(j["items"][0]["sizeBytes"], 5);
  // Compared as raw text because parsing into nlohmann::json stores keys sorted, which would hide
  // the order of the record's keys.
  EXPECT_TRUE(screenshot_list_json(dir).starts_with(
      R"({"items":[{"fileName":"s74.png","dataUrl":"data:image/png;base64,cG5nNzQ=","modifiedMs":1074000,"sizeBytes":5},)"))
      << "the records' key order";
}

TEST_F(ShotsTest, WhatCounts) {
  // The extension test ignores case, so a.PNG and b.Png count. The .jpg file, the .png.bak file,
  // the e.png directory and the link.png symlink do not.
  write_at(dir / "a.PNG", "a", 10);
  write_at(dir / "b.Png", "b", 20);
  write_at(dir / "c.jpg", "c", 30);
  write_at(dir / "d.png.bak", "d", 40);
  fs::create_directory(dir / "e.png");
  write_at(dir / "old.png", "o", -5);  // before 1970
  const fs::path outside = fs::path(dir).concat("-outside.png");
  write_at(outside, "secret", 50);
  fs::create_symlink(outside, dir / "link.png");
  // 9 MiB: counted, not shown, and not replaced by an older picture.
  write_at(dir / "big.png", std::string(9u << 20, 'x'), 60);
  auto j = list();
  // The outside file lies beyond dir, which the fixture's destructor removes, so it is removed
  // here.
  fs::remove(outside);
  // Four are counted: a, b, old and big. big.png is too large to show, and the items stay three.
  EXPECT_EQ(j["total"], 4);
  std::vector<std::string> names;
  for (const auto& item : j["items"]) names.push_back(item["fileName"]);
  EXPECT_EQ(names, (std::vector<std::string>{"b.Png", "a.PNG", "old.png"}));
  // An mtime before 1970 is reported as 0.
  EXPECT_EQ(j["items"][2]["modifiedMs"], 0);
}

TEST_F(ShotsTest, NoFolder) { EXPECT_EQ(screenshot_list_json(dir / "absent"), R"({"items":[],"total":0})"); }

TEST(SortScreenshots, EqualTimesKeepListingOrder) {
  // Sorted by the second field, highest first; equal values keep their listing order: 7 gives b,
  // e; 5 gives a, c, f; 0 gives d.
  std::vector<ScreenshotEntry> e = {{"a", 5, 1}, {"b", 7, 1}, {"c", 5, 1}, {"d", 0, 1}, {"e", 7, 1}, {"f", 5, 1}};
  sort_screenshots(e);
  std::string order;
  for (const auto& x : e) order += x.file_name;
  EXPECT_EQ(order, "beacfd");
}

TEST(ListScreenshots, ProfileNameAndGameFolder) {
  auto ts = test::make_test_services("https://api.localhost:1", "https://localhost:1");
  // A profile name with a separator is refused, and the error message names it.
  auto bad = async::block_on(list_screenshots(ts->services, "a/b"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "동기화 실패: 잘못된 프로필 이름: a/b");
  // The profile "main" is looked up at instances/main/screenshots under the app data.
  fs::create_directories(ts->app_data / "instances/main/screenshots");
  std::ofstream(ts->app_data / "instances/main/screenshots/x.png") << "x";
  auto ok = async::block_on(list_screenshots(ts->services, "main"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(nlohmann::json::parse(*ok)["total"], 1);
}

}  // namespace
}  // namespace qv::look
