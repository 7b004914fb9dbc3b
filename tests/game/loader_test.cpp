/*
 * Tests loader resolution and library planning. maven_library_path turns coordinates into
 * repository paths. resolve_loader answers Vanilla without requests, refuses other non-Fabric
 * kinds, and for Fabric reads the loader list and one profile from the fake's meta host.
 * plan_libraries filters a version's libraries by OS rules and natives classifiers for one
 * platform. native_file_name and extract_natives decide which jar members become flat files in a
 * natives folder. The Loader fixture blocks on resolve_loader with the fixture's services, with
 * game version 1.21.1 by default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/files.hpp"
#include "core/game/fabric.hpp"
#include "core/game/natives.hpp"
#include "core/game/plan.hpp"
#include "game/fixture.hpp"

namespace qv::game {
namespace {

using nlohmann::ordered_json;

// The coordinate is split at ":" and the group's dots become "/". For example, "a.b:c:1:x:ignored"
// gives a/b/c/1/c-1-x.jar: the fourth part is appended as a classifier and any fifth part is
// dropped. An empty artifact stays an empty segment. Fewer than three parts give no path.
TEST(MavenPath, Coordinates) {
  struct Case {
    const char* coordinate;
    std::optional<std::string> path;
  } cases[] = {
      {"net.fabricmc:fabric-loader:0.16.5", "net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar"},
      {"org.lwjgl:lwjgl:3.3.3:natives", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives.jar"},
      {"a.b:c:1:x:ignored", "a/b/c/1/c-1-x.jar"},
      {"a::1", "a//1/-1.jar"},
      {"group:artifact", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(maven_library_path(c.coordinate), c.path) << c.coordinate;
}

class Loader : public ::testing::Test {
 protected:
  test::GameFixture fx;
  Result<LoaderSetup> resolve(LoaderChoice choice, std::string version = "1.21.1") {
    return async::block_on(resolve_loader(fx.services(), std::move(choice), std::move(version)));
  }
  // Builds one loader-list element in which only the version and the stable flag vary; these two
  // fields decide the selection.
  static ordered_json entry(const std::string& v, bool stable) {
    return {{"loader", {{"separator", "."}, {"build", 1}, {"maven", "x"}, {"version", v}, {"stable", stable}}},
            {"intermediary", {{"version", "1.21.1"}}}};
  }
};

// Forge, Quilt and Neoforge each fail with the same message carrying their name, and none of them
// makes a request.
TEST_F(Loader, UnsupportedKindsFailBeforeAnyRequest) {
  const std::pair<LoaderKind, const char*> cases[] = {
      {LoaderKind::Forge, "Forge"}, {LoaderKind::Quilt, "Quilt"}, {LoaderKind::Neoforge, "Neoforge"}};
  for (auto [kind, name] : cases) {
    auto r = resolve({kind, "1.0"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "실행 실패: " + std::string(name) +
                                       " 로더는 아직 미지원 — installer 기반 부트스트랩은 후속 phase. 현재 운영 "
                                       "프로필(VANILLA/FABRIC)만 실행 가능.");
  }
  // Vanilla needs nothing from the network: no loader libraries, no main class and an empty
  // request log, all checked below.
  auto vanilla = resolve({LoaderKind::Vanilla, std::nullopt});
  ASSERT_TRUE(vanilla);
  EXPECT_TRUE(vanilla->loader_libraries.empty());
  EXPECT_FALSE(vanilla->main_class);
  EXPECT_TRUE(fx.request_paths().empty());
}

TEST_F(Loader, ChoosesTheFirstStableBuildElseTheFirst) {
  // The 1.21.1 list starts with two unstable builds, then 0.16.5 (stable), then 0.16.4 (stable).
  // 0.16.5 is expected because it is the first stable entry, not because it is the highest
  // version.
  fx.fabric_loader_list(
      "1.21.1", {entry("0.17.0-beta", false), entry("0.16.9+b", false), entry("0.16.5", true), entry("0.16.4", true)});
  // No entry here is stable, so the first one, 0.15.0-beta, is expected.
  fx.fabric_loader_list("1.20.1", {entry("0.15.0-beta", false), entry("0.14.0-beta", false)});
  fx.fabric_loader_list("1.0", ordered_json::array());
  fx.fabric_profile("1.21.1", "0.16.5", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                    {{"net.fabricmc:fabric-loader:0.16.5", "loader", false}, {"org.ow2.asm:asm:9.7", "asm", true}});
  fx.fabric_profile("1.20.1", "0.15.0-beta", "Knot", {});

  auto stable = resolve({LoaderKind::Fabric, ""});  // an empty version counts as none
  ASSERT_TRUE(stable) << stable.error().message();
  EXPECT_EQ(stable->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  ASSERT_EQ(stable->loader_libraries.size(), 2u);
  const auto& loader = stable->loader_libraries[0];
  // The repository address ends with "/" in the profile: one "/" in the address all the same.
  EXPECT_EQ(loader.url, fx.base("fabric-maven") + "/maven/net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar");
  // The path is the Maven path under libraries/, the same path the URL uses under /maven/.
  EXPECT_EQ(loader.path, "libraries/net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar");
  // A library listed without sha1 gives an empty optional, so the caller cannot verify it and
  // fetches it again on a warm run.
  EXPECT_FALSE(loader.sha1);
  EXPECT_EQ(stable->loader_libraries[1].sha1, test::sha1_hex("asm"));

  auto first = resolve({LoaderKind::Fabric, std::nullopt}, "1.20.1");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(first->loader_libraries.empty());  // no "libraries" member
  EXPECT_EQ(first->main_class, "Knot");

  // An empty list for this game version fails with the game version in the message.
  auto none = resolve({LoaderKind::Fabric, std::nullopt}, "1.0");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "실행 실패: MC 1.0 용 Fabric 로더 버전 없음");

  // A fixed version skips the list.
  fx.clear_log();
  ASSERT_TRUE(resolve({LoaderKind::Fabric, "0.16.5"}));
  // With a fixed loader version only the profile is requested; the loader list is never read.
  EXPECT_EQ(fx.request_paths(), std::vector<std::string>{"/v2/versions/loader/1.21.1/0.16.5/profile/json"});
}

TEST_F(Loader, BrokenAnswersAndCoordinates) {
  // The list parses as JSON, but its loader object lacks every field, so the failure is a list
  // parse error.
  fx.serve("fabric-meta", "/v2/versions/loader/9", "[{\"loader\":{}}]");
  auto list = resolve({LoaderKind::Fabric, std::nullopt}, "9");
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().message().starts_with("실행 실패: Fabric 로더 목록 파싱 실패: ")) << list.error().message();

  // A profile without mainClass fails to parse, even though its library list is well formed.
  fx.serve("fabric-meta", "/v2/versions/loader/9/1/profile/json", "{\"libraries\":[]}");
  auto profile = resolve({LoaderKind::Fabric, "1"}, "9");
  ASSERT_FALSE(profile);
  EXPECT_TRUE(profile.error().message().starts_with("실행 실패: Fabric profile 파싱 실패: "));

  fx.serve("fabric-meta", "/v2/versions/loader/9/2/profile/json",
           R"({"mainClass":"M","libraries":[{"name":"group:artifact","url":"https://x/"}]})");
  auto coordinate = resolve({LoaderKind::Fabric, "2"}, "9");
  ASSERT_FALSE(coordinate);
  EXPECT_EQ(coordinate.error().message(), "실행 실패: Fabric 라이브러리 maven 좌표 해석 실패: group:artifact");
}

// A version file with libraries exercising rules, natives and the fallback path.
mojang::VersionMeta version_with_libraries() {
  // Each artifact gets a fixed 40-character sha1 and a URL built from its path; only the path
  // matters for the plan.
  auto artifact = [](std::string path) {
    return ordered_json{{"path", path}, {"sha1", std::string(40, 'a')}, {"url", "https://l/" + path}};
  };
  ordered_json libs = ordered_json::array();
  libs.push_back({{"name", "a:plain:1"}, {"downloads", {{"artifact", artifact("a/plain.jar")}}}});
  // A single allow rule for windows: the library is kept only on Windows.
  libs.push_back({{"name", "a:win-only:1"},
                  {"downloads", {{"artifact", artifact("a/win.jar")}}},
                  {"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}}});
  // Allow everything, then disallow linux: a later matching rule overrides an earlier one, so
  // linux drops this library.
  libs.push_back({{"name", "a:not-linux:1"},
                  {"downloads", {{"artifact", artifact("a/notlinux.jar")}}},
                  {"rules", {{{"action", "allow"}}, {{"action", "disallow"}, {"os", {{"name", "linux"}}}}}}});
  // An artifact with no path, used below for the main artifact and for the Linux classifier of the
  // natives library.
  ordered_json no_path = artifact("x");
  no_path.erase("path");
  // On Windows, ${arch} becomes the platform's "64" and picks the natives-windows-64 classifier.
  // On Linux, the classifier lacks a path and the plan uses the fallback below. The main artifact
  // has no path and shows up in neither plan.
  libs.push_back({{"name", "org.lwjgl:lwjgl-platform:2.9.4"},
                  {"natives", {{"windows", "natives-windows-${arch}"}, {"linux", "natives-linux"}}},
                  {"downloads",
                   {{"artifact", no_path},
                    {"classifiers", {{"natives-windows-64", artifact("n/win64.jar")}, {"natives-linux", no_path}}}}}});
  // Natives are declared but there is no downloads member, so no file is planned for it on either
  // platform.
  libs.push_back({{"name", "a:natives-only:1"}, {"natives", {{"windows", "natives-windows"}}}});
  // The classifier map is empty, so neither platform finds its natives classifier and nothing is
  // planned.
  libs.push_back({{"name", "a:missing-classifier:1"},
                  {"natives", {{"windows", "natives-windows"}, {"linux", "natives-linux"}}},
                  {"downloads", {{"classifiers", ordered_json::object()}}}});
  ordered_json meta = {{"id", "1"},
                       {"downloads", {{"client", {{"url", "u"}, {"sha1", "s"}}}}},
                       {"mainClass", "M"},
                       {"libraries", libs},
                       {"assetIndex", {{"id", "1"}, {"sha1", "s"}, {"url", "u"}}}};
  // The meta must parse; dereferencing an error result would abort the test instead of reporting
  // it.
  return *mojang::parse_version_meta(meta.dump());
}

TEST(Plan, LibrariesPerPlatform) {
  const auto meta = version_with_libraries();
  const std::filesystem::path libs = "/L";
  auto describe = [](const std::vector<LibraryFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.label + " " + f.path.string() + (f.native ? " native" : ""));
    return out;
  };
  // Entries keep the order of the version file. Native jars carry a "native:" label and the native
  // flag, plain ones "lib:".
  auto windows = plan_libraries(meta, libs, mojang::Platform::windows_x64());
  ASSERT_TRUE(windows) << windows.error().message();
  EXPECT_EQ(describe(*windows), (std::vector<std::string>{
                                    "lib:a:plain:1 /L/a/plain.jar",
                                    "lib:a:win-only:1 /L/a/win.jar",
                                    "lib:a:not-linux:1 /L/a/notlinux.jar",
                                    "native:org.lwjgl:lwjgl-platform:2.9.4 /L/n/win64.jar native",
                                }));
  // A hand-built Linux platform: the rules that name windows or disallow linux remove two
  // libraries.
  auto linux = plan_libraries(meta, libs, mojang::Platform{"linux", "linux", "64", "linux", "bin/java", ":"});
  ASSERT_TRUE(linux) << linux.error().message();
  // The classifier entry without "path" falls back to the name with ":" as "/" (not a Maven path).
  EXPECT_EQ(describe(*linux), (std::vector<std::string>{
                                  "lib:a:plain:1 /L/a/plain.jar",
                                  "native:org.lwjgl:lwjgl-platform:2.9.4 "
                                  "/L/org.lwjgl/lwjgl-platform/2.9.4-natives-linux.jar native",
                              }));
}

// One library whose path climbs out with ".." fails the whole plan, naming the refused path.
TEST(Plan, RefusedPathFailsThePlan) {
  ordered_json meta = {{"id", "1"},
                       {"downloads", {{"client", {{"url", "u"}, {"sha1", "s"}}}}},
                       {"mainClass", "M"},
                       {"libraries",
                        {{{"name", "a:b:1"},
                          {"downloads", {{"artifact", {{"path", "../../etc/x.jar"}, {"sha1", "s"}, {"url", "u"}}}}}}}},
                       {"assetIndex", {{"id", "1"}, {"sha1", "s"}, {"url", "u"}}}};
  auto r = plan_libraries(*mojang::parse_version_meta(meta.dump()), "/L", mojang::Platform::windows_x64());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): ../../etc/x.jar");
}

// The META-INF check is case-sensitive, so "meta-inf/" passes while "META-INF/" is skipped.
// Folders before "/" or "\" are dropped, and the extension check ignores case (".DLL"). .sha1 and
// .txt files, trailing separators, "." and ".." give nothing.
TEST(Natives, WhichMembersAreExtracted) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"META-INF/x.dll", std::nullopt},
      {"meta-inf/x.dll", "x.dll"},
      {"win/x64/lwjgl.DLL", "lwjgl.DLL"},
      {"x.dll.sha1", std::nullopt},
      {"linux/liblwjgl.so", "liblwjgl.so"},
      {"mac\\libglfw.dylib", "libglfw.dylib"},
      {"dir/", std::nullopt},
      {"dir\\", std::nullopt},
      {"a/..", std::nullopt},
      {"a/.", std::nullopt},
      {"readme.txt", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(native_file_name(name), want) << name;
}

TEST(Natives, ExtractsFlatReplacingLinksAndLaterJarsWin) {
  test::GameFixture fx;  // for its temporary folder
  const auto dir = fx.root() / "natives";
  std::filesystem::create_directories(dir);
  const auto outside = fx.root() / "outside.so";
  { std::ofstream(outside) << "keep"; }
  // A link already sits at lib.so and points outside the folder. Extraction must replace the link,
  // not write through it, so outside.so keeps "keep".
  std::filesystem::create_symlink(outside, dir / "lib.so");
  const auto jar1 = fx.root() / "one.jar";
  const auto jar2 = fx.root() / "two.jar";
  {
    // Among these members, META-INF/x.dll, x.dll.sha1 and the "sub/" folder entry are skipped. The
    // rest land flat by base name.
    std::ofstream(jar1, std::ios::binary) << test::make_zip({{"META-INF/x.dll", "no"},
                                                             {"meta-inf/x.dll", "x1"},
                                                             {"win/x64/lwjgl.DLL", "lw"},
                                                             {"x.dll.sha1", "no"},
                                                             {"sub/", ""},
                                                             {"lib.so", "first"}});
  }
  { std::ofstream(jar2, std::ios::binary) << test::make_zip({{"lib.so", "second"}}); }

  ASSERT_TRUE(extract_natives({jar1, jar2}, dir));
  auto read = [](const std::filesystem::path& p) { return *read_file_bytes(p); };
  EXPECT_EQ(read(dir / "x.dll"), "x1");
  EXPECT_EQ(read(dir / "lwjgl.DLL"), "lw");
  EXPECT_EQ(read(dir / "lib.so"), "second");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "lib.so"));
  EXPECT_EQ(read(outside), "keep");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Exactly three files exist: no folder for "sub/" and no skipped member was written.
  EXPECT_EQ(names, (std::vector<std::string>{"lib.so", "lwjgl.DLL", "x.dll"}));

  // A jar that cannot be opened fails with an open error. Bytes that are not a zip fail with a
  // parse error instead.
  auto missing = extract_natives({fx.root() / "nope.jar"}, dir);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("실행 실패: natives jar 열기 실패: "));
  { std::ofstream(fx.root() / "bad.jar") << "not a zip"; }
  auto bad = extract_natives({fx.root() / "bad.jar"}, dir);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("실행 실패: natives jar zip 파싱 실패: "));
}

}  // namespace
}  // namespace qv::game
