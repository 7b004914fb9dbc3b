/*
 * Tests how prepare_java_runtime picks or installs a Java executable. An existing configured path
 * is used as is. Otherwise a managed runtime under the shared java folder is used, or installed
 * from the fake's runtime index and component manifest. Each test goes through the Java fixture's
 * run, which attaches a fresh recording app, the fixture's services and a default java_dir, then
 * blocks on the async preparation. The labels of "java" progress events and the fake's request log
 * show what happened. Install cases cover file modes, links that must stay inside the runtime
 * folder, resuming after a failed download, and broken index or manifest answers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/files.hpp"
#include "core/game/game_files.hpp"
#include "game/fixture.hpp"
#include "support/recording_app.hpp"

namespace qv::game {
namespace {

using nlohmann::ordered_json;

// Keeps only progress events whose step is "java", in the order they were emitted, so tests
// compare the Java steps alone.
std::vector<std::string> java_labels(test::RecordingApp& app) {
  std::vector<std::string> out;
  for (const auto& [name, payload] : app.events()) {
    auto j = nlohmann::json::parse(payload);
    if (name == "launcher://progress" && j["step"] == "java") out.push_back(j["label"]);
  }
  return out;
}

// Boundary table: 0 and 8 give jre-legacy, 9 to 16 give alpha, 17 gives gamma, and 18 and up give
// delta. The major is streamed into a failing expectation so the broken boundary is named.
TEST(JavaComponent, ByMajorVersion) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "jre-legacy"},          {8, "jre-legacy"},          {9, "java-runtime-alpha"}, {16, "java-runtime-alpha"},
      {17, "java-runtime-gamma"}, {18, "java-runtime-delta"}, {21, "java-runtime-delta"}};
  for (auto [major, component] : cases) EXPECT_EQ(java_component_for_major(major), component) << major;
}

class Java : public ::testing::Test {
 protected:
  // A new RecordingApp on every call keeps one run's events from mixing into the next. java_dir
  // defaults to shared/java under the fixture root only when the caller left it empty.
  Result<std::filesystem::path> run(JavaRequest req) {
    app = std::make_shared<test::RecordingApp>();
    req.services = fx.services();
    req.app = app;
    req.profile = "main";
    if (req.java_dir.empty()) req.java_dir = fx.root() / "shared/java";
    return async::block_on(prepare_java_runtime(std::move(req)));
  }
  // Windows x64 is used so that the expected executable is bin/java.exe on any host.
  JavaRequest windows(std::uint32_t major = 17) {
    JavaRequest r;
    r.java_major = major;
    r.platform = mojang::Platform::windows_x64();
    return r;
  }
  test::GameFixture fx;
  std::shared_ptr<test::RecordingApp> app;
};

TEST_F(Java, ConfiguredPath) {
  const auto dir = fx.root().string();  // a folder is accepted: only existence counts
  JavaRequest r = windows();
  r.java_path = dir;
  auto ok = run(r);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, dir);
  // A configured path that exists ends the preparation at once: one label and no install.
  EXPECT_EQ(java_labels(*app), std::vector<std::string>{"설정된 Java 사용"});

  // Missing: fails even when a managed runtime is there.
  std::filesystem::create_directories(fx.root() / "shared/java/java-runtime-gamma/bin");
  { std::ofstream(fx.root() / "shared/java/java-runtime-gamma/bin/java.exe") << "x"; }
  // A path that does not exist fails with the path in the message, even though a gamma runtime is
  // present. The managed runtime does not silently stand in for a configured one.
  r.java_path = dir + "/nope";
  auto missing = run(r);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "실행 실패: 설정된 Java 경로가 존재하지 않음: " + dir + "/nope");

  // Empty counts as unset: the present runtime is used without any request.
  r.java_path = "";
  auto managed = run(r);
  ASSERT_TRUE(managed) << managed.error().message();
  // windows() asks for major 17, which maps to java-runtime-gamma, so the file written above is
  // the one found.
  EXPECT_EQ(*managed, fx.root() / "shared/java/java-runtime-gamma/bin/java.exe");
  EXPECT_EQ(java_labels(*app), std::vector<std::string>{"Java 준비 완료"});
  EXPECT_TRUE(fx.request_paths().empty());
}

// Three entries have downloads: java.exe, modules and jspawnhelper. The label count is therefore
// 0/3 through 3/3, then the ready label, which makes five labels.
TEST_F(Java, InstallsWithTheExecutableLastAndLinksInside) {
  const std::string c = "java-runtime-delta";
  ordered_json files = ordered_json::object();
  files["bin"] = {{"type", "directory"}};
  // The executable flag should give mode 0755 on disk; files without it get 0644, as checked
  // below.
  files["bin/java.exe"] = fx.java_file(c, "bin/java.exe", "exe", true);
  files["lib"] = {{"type", "directory"}};
  files["lib/modules"] = fx.java_file(c, "lib/modules", "modules");
  files["lib/jspawnhelper"] = fx.java_file(c, "lib/jspawnhelper", "helper", true);
  files["lib/empty"] = {{"type", "file"}};  // no downloads: skipped, not counted
  files["legal"] = {{"type", "link"}, {"target", "lib"}};
  // One link climbs out through ".." and one is absolute. Neither may be created, while "legal",
  // which points to a sibling inside, is kept.
  files["bad-link"] = {{"type", "link"}, {"target", "../../outside"}};
  files["abs-link"] = {{"type", "link"}, {"target", "/etc"}};
  // An entry of unknown type does not stop the install from succeeding.
  files["conf/x"] = {{"type", "weird"}};
  fx.java_runtime("windows-x64", c, files);
  JavaRequest r = windows();
  r.java_version = mojang::JavaVersionRef{c, 21};  // wins over the major version 17

  auto exe = run(r);
  ASSERT_TRUE(exe) << exe.error().message();
  const auto root = fx.root() / "shared/java" / c;
  EXPECT_EQ(*exe, root / "bin/java.exe");
  EXPECT_EQ(*read_file_bytes(root / "lib/modules"), "modules");
  // Masking with 0777 keeps only the permission bits and drops the file-type bits from st_mode.
  struct stat st {};
  ASSERT_EQ(::stat((root / "lib/jspawnhelper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((root / "lib/modules").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(std::filesystem::read_symlink(root / "legal"), "lib");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "bad-link")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "abs-link")));
  EXPECT_FALSE(std::filesystem::exists(root / "lib/empty"));
  // The executable's file is the last request.
  const auto paths = fx.request_paths();
  ASSERT_FALSE(paths.empty());
  // The executable is fetched after every other file, so its presence marks a complete install;
  // the interrupted-install test relies on this.
  EXPECT_EQ(paths.back(), "/java/" + c + "/bin/java.exe");
  const auto labels = java_labels(*app);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels.front(), "Java 런타임 0/3 (java-runtime-delta)");
  EXPECT_EQ(labels[3], "Java 런타임 3/3 (java-runtime-delta)");
  EXPECT_EQ(labels.back(), "Java 준비 완료");
}

// Each link's text stays inside, but on disk L is the folder "a", so a/b/c/d/L/M would be "a/M" and point
// three levels above the runtime, and "bin/java.exe" would be written (and started) there.
TEST_F(Java, AChainOfLinksWritesNothingOutside) {
  const std::string c = "java-runtime-gamma";
  ordered_json files = ordered_json::object();
  files["a/b/c/d"] = {{"type", "directory"}};
  // The text of L resolves to "a" relative to a/b/c/d, so on disk L becomes a link to the folder
  // a.
  files["a/b/c/d/L"] = {{"type", "link"}, {"target", "../../.."}};
  files["a/b/c/d/L/M"] = {{"type", "link"}, {"target", "../../../.."}};
  // Read lexically, the target climbs five levels from a/b/c/d/L back to the root and ends at x.
  // Through the link on disk it goes further up, so "up" must not be created.
  files["up"] = {{"type", "link"}, {"target", "a/b/c/d/L/../../../../../x"}};
  // Because bin is a link through M, writing bin/java.exe would land outside. Refusing that leaves
  // the executable missing, hence the error each round.
  files["bin"] = {{"type", "link"}, {"target", "a/b/c/d/L/M"}};
  files["bin/java.exe"] = fx.java_file(c, "bin/java.exe", "exe", true);
  // A link that stays inside both in text and on disk is still created.
  files["lib/ok"] = {{"type", "link"}, {"target", "../a/b"}};
  fx.java_runtime("windows-x64", c, files);
  const auto root = fx.root() / "shared/java" / c;
  // Three levels above the runtime folder, which is where the chain of links would have led.
  const auto above = root / "../../..";
  for (int run_no = 0; run_no < 2; ++run_no) {  // a later run finds this run's links on disk
    auto exe = run(windows());
    ASSERT_FALSE(exe) << run_no;
    EXPECT_EQ(exe.error().message(),
              "실행 실패: Java 설치 후에도 실행 파일을 찾지 못함: " + (root / "bin/java.exe").string());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(above / "java.exe"))) << run_no;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "a/M"))) << run_no;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "up"))) << run_no;
    EXPECT_EQ(std::filesystem::read_symlink(root / "lib/ok"), "../a/b");
  }
}

TEST_F(Java, AnInterruptedInstallCompletesOnTheNextRun) {
  const std::string c = "java-runtime-gamma";
  ordered_json files = ordered_json::object();
  files["bin/java.exe"] = fx.java_file(c, "bin/java.exe", "exe", true);
  files["lib/a"] = fx.java_file(c, "lib/a", "a", true);
  files["lib/b"] = fx.java_file(c, "lib/b", "b");
  fx.java_runtime("windows-x64", c, files);
  // Every request for lib/b gets a 503, so the first run fails after its retries with this file
  // named.
  fx.fail("/java/" + c + "/lib/b", 503);

  auto broken = run(windows());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("동기화 실패: java:lib/b 다운로드 실패(4회 시도)"))
      << broken.error().message();
  const auto root = fx.root() / "shared/java" / c;
  EXPECT_FALSE(std::filesystem::exists(root / "bin/java.exe"));  // so the next run installs again

  // A kept file that lost its executable mode gets it back.
  std::filesystem::permissions(root / "lib/a", std::filesystem::perms(0644));
  // Serving the bytes again at lib/b lets the second run complete.
  fx.java_file(c, "lib/b", "b");
  fx.clear_log();
  auto fixed = run(windows());
  ASSERT_TRUE(fixed) << fixed.error().message();
  const auto paths = fx.request_paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/java/" + c + "/lib/a"), 0);  // kept by its SHA-1
  EXPECT_EQ(*read_file_bytes(root / "lib/b"), "b");
  struct stat st {};
  ASSERT_EQ(::stat((root / "lib/a").c_str(), &st), 0);
  // The kept lib/a was not downloaded again, but it got its 0755 mode back.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Each case replaces the whole runtime index on the meta host. The cases are: the platform is
// missing, the component is missing, the component list is empty, and the platform value is not an
// object, which becomes a parse error.
TEST_F(Java, IndexAndManifestFailures) {
  JavaRequest r = windows();
  struct Case {
    std::string index;
    std::string want_prefix;
  } cases[] = {
      {"{\"linux\":{}}", "실행 실패: Java 런타임 플랫폼 미지원: windows-x64"},
      {"{\"windows-x64\":{}}", "실행 실패: Java 런타임 component java-runtime-gamma 없음"},
      {"{\"windows-x64\":{\"java-runtime-gamma\":[]}}", "실행 실패: Java 런타임 java-runtime-gamma 항목 비어 있음"},
      {"{\"windows-x64\":5}", "실행 실패: java-runtime all.json 파싱 실패: "},
  };
  for (const auto& c : cases) {
    fx.serve("meta", kJavaRuntimeIndexPath, c.index);
    auto out = run(r);
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().message().starts_with(c.want_prefix)) << out.error().message();
  }

  // A ".." path fails before anything is written; a manifest without the executable ends with its text.
  ordered_json escape = ordered_json::object();
  // A harmless entry comes first; the check below shows that it is not written either, so the ".."
  // path is refused before any file is installed.
  escape["a"] = fx.java_file("java-runtime-gamma", "a", "a");
  escape["../../escaped"] = fx.java_file("java-runtime-gamma", "x", "x");
  fx.java_runtime("windows-x64", "java-runtime-gamma", escape);
  auto out = run(r);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): ../../escaped");
  EXPECT_FALSE(std::filesystem::exists(fx.root() / "shared/java/java-runtime-gamma/a"));
  EXPECT_FALSE(std::filesystem::exists(fx.root() / "shared/escaped"));

  ordered_json no_exe = ordered_json::object();
  // The only executable entry is a link leading outside, so nothing is created there. The manifest
  // has no downloadable files, hence the single 0/0 label.
  no_exe["bin/java.exe"] = {{"type", "link"}, {"target", "../../../elsewhere"}};
  fx.java_runtime("windows-x64", "java-runtime-gamma", no_exe);
  app.reset();
  auto missing = run(r);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "실행 실패: Java 설치 후에도 실행 파일을 찾지 못함: " +
                                           (fx.root() / "shared/java/java-runtime-gamma/bin/java.exe").string());
  EXPECT_EQ(java_labels(*app), std::vector<std::string>{"Java 런타임 0/0 (java-runtime-gamma)"});
}

}  // namespace
}  // namespace qv::game
