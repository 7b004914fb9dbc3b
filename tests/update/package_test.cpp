// The feed, the version order, the package's members and the install layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/update/feed.hpp"
#include "core/update/install.hpp"
#include "support/zip_writer.hpp"
#include "update/test_signing.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace qv::update;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("qv-update-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

TEST(UpdateVersion, OrdersSemanticVersions) {
  const char* ascending[] = {"0.1.9",         "0.1.34",       "0.1.35-alpha", "0.1.35-alpha.1", "0.1.35-alpha.beta",
                             "0.1.35-beta",   "0.1.35-beta.2", "0.1.35-beta.11", "0.1.35-rc.1",  "0.1.35",
                             "0.2.0",         "1.0.0",         "10.0.0"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    for (std::size_t j = 0; j < std::size(ascending); ++j) {
      auto a = parse_semver(ascending[i]), b = parse_semver(ascending[j]);
      ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[j];
      EXPECT_EQ(compare_semver(*a, *b), i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
  EXPECT_EQ(compare_semver(*parse_semver("0.1.35+build.7"), *parse_semver("0.1.35")), std::strong_ordering::equal);
  for (const char* bad : {"", "0.1", "0.1.34.1", "v0.1.34", "01.1.34", "0.1.34-", "0.1.34-01", "0.1.34+", "0.1.x",
                          " 0.1.34", "0.1.34-a..b", "0.1.99999999999999999999"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
}

TEST(UpdateFeed, OffersOnlyANewerVersionForThisPlatform) {
  auto feed = [](const std::string& version, const std::string& platform = "linux-x86_64") {
    return R"({"version":")" + version + R"(","notes":"고친 점","pub_date":"2026-12-14T00:00:00Z","platforms":{")" +
           platform + R"(":{"url":"https://host/p.zip","size":123,"signature":"sig"}}})";
  };
  struct Case {
    std::string text;
    bool offered;
  };
  const Case cases[] = {
      {feed("0.1.35"), true},
      {feed("0.2.0-beta.1"), true},
      {feed("0.1.34"), false},            // the running version: no reinstall
      {feed("0.1.33"), false},            // no downgrade
      {feed("0.1.34-rc.1"), false},       // a pre-release of the running version is older
      {feed("0.1.35", "windows-x86_64"), false},
      {R"({"version":"0.1.35","platforms":{}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto offer = read_offer(c.text, "0.1.34");
    ASSERT_TRUE(offer.has_value()) << offer.error();
    EXPECT_EQ(offer->has_value(), c.offered);
  }
  auto offer = read_offer(feed("0.1.35"), "0.1.34");
  ASSERT_TRUE(offer && *offer);
  EXPECT_EQ((*offer)->version, "0.1.35");
  EXPECT_EQ((*offer)->notes, "고친 점");
  EXPECT_EQ((*offer)->date, "2026-12-14T00:00:00Z");
  EXPECT_EQ((*offer)->package.url, "https://host/p.zip");
  EXPECT_EQ((*offer)->package.size, 123u);
  EXPECT_EQ((*offer)->package.signature, "sig");
  // Notes and date may be left out.
  auto bare = read_offer(R"({"version":"0.1.35","platforms":{"linux-x86_64":{"url":"u","size":1,"signature":"s"}}})",
                         "0.1.34");
  ASSERT_TRUE(bare && *bare);
  EXPECT_EQ((*bare)->notes, "");
  EXPECT_FALSE((*bare)->date.has_value());

  for (const char* bad : {
           "",
           "[]",
           R"({"platforms":{}})",
           R"({"version":"0.1.35"})",
           R"({"version":"next","platforms":{}})",
           R"({"version":"0.1.35","version":"0.1.36","platforms":{}})",
           R"({"version":"0.1.35","platforms":{"linux-x86_64":{"url":"u","size":-1,"signature":"s"}}})",
           R"({"version":"0.1.35","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
           R"({"version":"0.1.35","platforms":{"linux-x86_64":{"url":"u","size":1.5,"signature":"s"}}})",
       }) {
    EXPECT_FALSE(read_offer(bad, "0.1.34").has_value()) << bad;
  }
}

TEST(UpdatePackage, UnpacksTheProgramTreeAndRefusesUnsafeMembers) {
  const ZipMember program{"bin/quorvane-launcher", "#!/bin/sh\n", 0100644};
  struct Case {
    const char* name;
    std::vector<ZipMember> members;
    const char* error;  // nullptr: unpacks
  };
  const Case cases[] = {
      {"program tree", {{"bin/", "", 040755}, program, {"share/licence.txt", "text", std::nullopt}}, nullptr},
      {"no program", {{"bin/other", "x", std::nullopt}}, "holds no bin/quorvane-launcher"},
      {"program is a folder", {{"bin/quorvane-launcher/", "", 040755}}, "holds no bin/quorvane-launcher"},
      {"parent folder", {program, {"../escape", "x", std::nullopt}}, "outside the install folder"},
      {"parent inside", {program, {"bin/../../escape", "x", std::nullopt}}, "outside the install folder"},
      {"absolute", {program, {"/tmp/escape", "x", std::nullopt}}, "outside the install folder"},
      {"backslash parent", {program, {"..\\escape", "x", std::nullopt}}, "outside the install folder"},
      {"symbolic link", {program, {"bin/link", "/etc/passwd", 0120777}}, "link or a special file"},
      {"device", {program, {"bin/dev", "", 020644}}, "link or a special file"},
      {"fifo", {program, {"bin/fifo", "", 010644}}, "link or a special file"},
      {"twice", {program, {"bin/quorvane-launcher", "again", std::nullopt}}, "occurs twice"},
      {"too large", {program, {"big", std::string(2000, 'x'), std::nullopt}}, "more than 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path package = dir.path / "package.zip";
    write_text(package, stored_zip(c.members));
    const fs::path dest = dir.path / "out";
    auto r = unpack_package(package, dest, 1024);
    if (!c.error) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(read_text(dest / "bin/quorvane-launcher"), "#!/bin/sh\n");
      EXPECT_EQ(read_text(dest / "share/licence.txt"), "text");
      struct stat st{};
      ASSERT_EQ(::stat((dest / "bin/quorvane-launcher").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0755u);  // the program is always executable
      ASSERT_EQ(::stat((dest / "share/licence.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
      EXPECT_FALSE(fs::exists(dir.path / "escape"));
      EXPECT_FALSE(fs::exists(dest)) << "nothing is written before every member is checked";
    }
  }
  TempDir dir;
  write_text(dir.path / "bad.zip", "not a zip");
  EXPECT_FALSE(unpack_package(dir.path / "bad.zip", dir.path / "out", 1024).has_value());
}

TEST(UpdateLayout, SwapsCurrentAndKeepsTheRunningVersionUntilTheNextInstall) {
  TempDir dir;
  const fs::path app = dir.path / "app";
  auto stage = [&](const std::string& text) {
    const fs::path s = work_path(app, "staging", text);
    fs::create_directories(s / "bin");
    write_text(s / "bin/quorvane-launcher", text);
    return s;
  };
  fs::create_directories(app);
  EXPECT_FALSE(current_version(app).has_value());
  ASSERT_TRUE(install_version(app, stage("0.1.34"), "0.1.34").has_value());
  EXPECT_EQ(current_version(app), "0.1.34");
  EXPECT_EQ(fs::read_symlink(app / "current"), "0.1.34");  // relative: the data folder may move
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher"), "0.1.34");

  // A staging folder and a download that a crash left, and an older version.
  fs::create_directories(app / "0.1.20");
  fs::create_directories(work_path(app, "staging", "0.1.99"));
  write_text(work_path(app, "package", "0.1.99"), "half");
  remove_leftovers(app);
  EXPECT_FALSE(fs::exists(work_path(app, "staging", "0.1.99")));
  EXPECT_FALSE(fs::exists(work_path(app, "package", "0.1.99")));
  EXPECT_TRUE(fs::exists(app / "0.1.20"));

  prune(app);
  EXPECT_FALSE(fs::exists(app / "0.1.20"));
  EXPECT_TRUE(fs::exists(app / "0.1.34"));
  ASSERT_TRUE(install_version(app, stage("0.1.35"), "0.1.35").has_value());
  EXPECT_EQ(current_version(app), "0.1.35");
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher"), "0.1.35");
  EXPECT_EQ(read_text(app / "0.1.34/bin/quorvane-launcher"), "0.1.34");  // the previous one stays
  EXPECT_EQ(std::distance(fs::directory_iterator(app), fs::directory_iterator()), 3);  // current, 0.1.34, 0.1.35: no link or staging left behind

  EXPECT_FALSE(install_version(app, stage("x"), "0.1.35").has_value()) << "the current version is not replaced";
  EXPECT_FALSE(install_version(app, stage("y"), "../evil").has_value());
  EXPECT_FALSE(install_version(app, stage("z"), "current").has_value());
  EXPECT_EQ(current_version(app), "0.1.35");
}

TEST(UpdateLayout, RestartsTheCurrentVersion) {
  const fs::path app = "/home/p/.local/share/com.quorvane.launcher/app";
  struct Case {
    fs::path exe;
    bool installed;
    fs::path restart;
  };
  const Case cases[] = {
      {app / "0.1.34/bin/quorvane-launcher", false, app / "current/bin/quorvane-launcher"},
      {app / "0.1.34/bin/quorvane-launcher", true, app / "current/bin/quorvane-launcher"},
      {app / "0.1.34/quorvane-launcher", false, app / "current/quorvane-launcher"},
      {"/opt/src/build/quorvane-launcher", false, "/opt/src/build/quorvane-launcher"},
      {"/opt/src/build/quorvane-launcher", true, app / "current/bin/quorvane-launcher"},
      {app / "../elsewhere/quorvane-launcher", false, app / "../elsewhere/quorvane-launcher"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restart_program(c.exe, app, c.installed), c.restart) << c.exe;
  }
}

}  // namespace
}  // namespace qv::test
