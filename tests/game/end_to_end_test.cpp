// The preparation and the Java step on the host platform, the way the launch calls them: a Fabric game of
// a modern version, a vanilla game of an old version with the "natives" map, and a managed runtime made
// from the system JDK's own files (a java.base image built with jlink at test time).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "core/files.hpp"
#include "core/game/game_files.hpp"
#include "game/fixture.hpp"
#include "support/recording_app.hpp"

namespace qv::game {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Runs cmd through the shell with stderr merged into stdout and returns all it printed. status
// receives pclose's wait status, so 0 means the command exited with 0. If popen fails, the result
// is empty and status is left as the caller set it.
std::string run_command(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

// The JDK of the machine, found through its jlink.
std::optional<fs::path> find_jlink() {
  int status = 0;
  // readlink -f resolves every link in the chain to jlink's real path. The trailing newline is
  // then stripped so the existence check sees a clean path.
  std::string out = run_command("readlink -f \"$(command -v jlink)\"", &status);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (status != 0 || out.empty() || !fs::exists(out)) return std::nullopt;
  return fs::path(out);
}

// Each test gets a fresh GameFixture with its HTTPS fake server. shared holds the libraries,
// versions, assets file and Java runtimes that both instances use.
class EndToEnd : public ::testing::Test {
 protected:
  test::GameFixture fx;
  fs::path shared = fx.root() / "shared";

  // Builds the request the way the launch does: profile "main", a fresh RecordingApp for events,
  // and null for the last field. It then blocks until prepare_game_files finishes.
  Result<PreparedGame> prepare(const std::string& version, LoaderChoice loader, const fs::path& game_dir) {
    PrepareRequest req{fx.services(),
                       std::make_shared<test::RecordingApp>(),
                       "main",
                       version,
                       game_dirs(shared, game_dir),
                       std::move(loader),
                       nullptr};
    return async::block_on(prepare_game_files(std::move(req)));
  }

  // The Java runtime: every entry of a jlink image as the component manifest describes it.
  void serve_runtime(const fs::path& image, const std::string& component) {
    ordered_json files = ordered_json::object();
    for (auto it = fs::recursive_directory_iterator(image); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), image).generic_string();
      // The symlink check comes first because is_directory follows links. A link to a directory is
      // therefore described as a link, and the iterator does not descend into it.
      if (it->is_symlink()) {
        files[rel] = {{"type", "link"}, {"target", fs::read_symlink(it->path()).string()}};
      } else if (it->is_directory()) {
        files[rel] = {{"type", "directory"}};
      } else {
        struct stat st {};
        ::stat(it->path().c_str(), &st);
        // The executable flag comes from the owner-execute bit (0100) alone.
        files[rel] = fx.java_file(component, rel, *read_file_bytes(it->path()), (st.st_mode & 0100) != 0);
      }
    }
    // Adds an entry that is not in the image, a relative link bin/java-alias pointing to java. The
    // test later checks that it was recreated as a symlink.
    files["bin/java-alias"] = {{"type", "link"}, {"target", "java"}};
    // Published under the host's runtime key, so prepare_java_runtime finds the component for this
    // platform.
    fx.java_runtime(std::string(mojang::Platform::host().java_runtime_key), component, files);
  }
};

TEST_F(EndToEnd, FabricAndLegacyGamesWithAManagedRuntime) {
  const mojang::Platform host = mojang::Platform::host();
  if (host.java_runtime_key != "linux") GTEST_SKIP() << "the fixture serves a Linux x86-64 runtime";
  auto jlink = find_jlink();
  if (!jlink) GTEST_SKIP() << "no JDK (jlink) on this machine";

  // A modern version: LWJGL natives are ordinary class-path jars chosen by rules.
  auto modern = fx.make_version("1.21.1", {{"minecraft/lang/ko_kr.json", "{}"}, {"icons/icon.png", "png"}});
  // brigadier and lwjgl carry no rules. The two natives jars are allowed only on Linux and only on
  // Windows, so on this host only the Linux one is fetched and placed on the class path.
  auto& libs = modern.meta["libraries"];
  libs.push_back(fx.library("com.mojang:brigadier:1.3.10", "com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar", "b"));
  libs.push_back(fx.library("org.lwjgl:lwjgl:3.3.3", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "lwjgl"));
  auto linux_natives =
      fx.library("org.lwjgl:lwjgl:3.3.3:natives-linux", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar", "so");
  linux_natives["rules"] = {{{"action", "allow"}, {"os", {{"name", "linux"}}}}};
  libs.push_back(linux_natives);
  auto windows_natives = fx.library("org.lwjgl:lwjgl:3.3.3:natives-windows",
                                    "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar", "dll");
  windows_natives["rules"] = {{{"action", "allow"}, {"os", {{"name", "windows"}}}}};
  libs.push_back(windows_natives);

  // An old version with the "natives" map.
  auto legacy = fx.make_version("1.8.9", {{"sounds/a.ogg", "ogg"}}, "1.8");
  // The legacy version has no javaVersion block, unlike the modern one, whose block names
  // java-runtime-delta.
  legacy.meta.erase("javaVersion");
  auto platform = fx.library("org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
                             "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar", "platform");
  // With no artifact, this library adds only its natives jar and never reaches the class path. The
  // expected legacy class path holds just jopt-simple and the client jar.
  platform["downloads"].erase("artifact");
  // The natives map picks a classifier per OS. ${arch} is filled in for Windows, so the served
  // classifier is natives-windows-64.
  platform["natives"] = {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}};
  // The Linux natives jar holds a META-INF manifest and two .so files. Extraction must skip
  // META-INF and put the .so files straight into natives/.
  const std::string natives_jar =
      test::make_zip({{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl64.so", "lwjgl64"}, {"libopenal64.so", "openal"}});
  const std::string windows_jar = test::make_zip({{"lwjgl64.dll", "dll"}});
  platform["downloads"]["classifiers"] = {
      {"natives-linux",
       {{"path", "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar"},
        {"sha1", test::sha1_hex(natives_jar)},
        {"url", fx.serve("libraries", "/legacy/natives-linux.jar", natives_jar)}}},
      {"natives-windows-64",
       {{"path", "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows-64.jar"},
        {"sha1", test::sha1_hex(windows_jar)},
        {"url", fx.serve("libraries", "/legacy/natives-windows.jar", windows_jar)}}}};
  legacy.meta["libraries"].push_back(platform);
  legacy.meta["libraries"].push_back(
      fx.library("net.sf.jopt-simple:jopt-simple:4.6", "net/sf/jopt-simple/4.6.jar", "j"));
  fx.publish({modern, legacy});
  // A newer unstable loader is listed first. Only 0.16.5's profile is served, so a Fabric request
  // with no version succeeds only if the stable loader is chosen.
  fx.fabric_loader_list("1.21.1", {{{"loader", {{"version", "0.17.0-beta"}, {"stable", false}}}},
                                   {{"loader", {{"version", "0.16.5"}, {"stable", true}}}}});
  // The bool says whether a sha1 is listed: fabric-loader and intermediary come without one, asm
  // with one.
  fx.fabric_profile("1.21.1", "0.16.5", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                    {{"net.fabricmc:fabric-loader:0.16.5", "loader", false},
                     {"net.fabricmc:intermediary:1.21.1", "intermediary", false},
                     {"org.ow2.asm:asm:9.7", "asm", true}});

  const fs::path jre = fx.root() / "jre";
  int status = 0;
  // Builds a java.base-only image from the machine's JDK. It becomes the managed runtime that
  // serve_runtime publishes.
  const std::string jlink_out =
      run_command("'" + jlink->string() +
                      "' --add-modules java.base --strip-debug --no-header-files --no-man-pages "
                      "--output '" +
                      jre.string() + "'",
                  &status);
  ASSERT_EQ(status, 0) << jlink_out;
  serve_runtime(jre, "java-runtime-delta");

  // FABRIC, modern version.
  const fs::path fabric_dir = fx.root() / "instances/fabric";
  auto fabric = prepare("1.21.1", {LoaderKind::Fabric, std::nullopt}, fabric_dir);
  ASSERT_TRUE(fabric) << fabric.error().message();
  const fs::path l = shared / "libraries";
  // Class-path order is the version's libraries in file order (the Windows natives are filtered
  // out), then the client jar, then the Fabric profile's libraries, all joined with ':'.
  EXPECT_EQ(fabric->classpath, (l / "com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar").string() + ":" +
                                   (l / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar").string() + ":" +
                                   (l / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar").string() + ":" +
                                   (shared / "versions/1.21.1/1.21.1.jar").string() + ":" +
                                   (l / "net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar").string() + ":" +
                                   (l / "net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar").string() + ":" +
                                   (l / "org/ow2/asm/asm/9.7/asm-9.7.jar").string());
  EXPECT_EQ(fabric->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_FALSE(fs::exists(l / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"));
  // The natives directory exists even though the modern version has no natives map.
  EXPECT_TRUE(fs::is_directory(fabric_dir / "natives"));

  // Vanilla, old version with the natives map: the Linux natives are extracted flat.
  const fs::path legacy_dir = fx.root() / "instances/legacy";
  auto old = prepare("1.8.9", {}, legacy_dir);
  ASSERT_TRUE(old) << old.error().message();
  EXPECT_EQ(old->classpath,
            (l / "net/sf/jopt-simple/4.6.jar").string() + ":" + (shared / "versions/1.8.9/1.8.9.jar").string());
  EXPECT_EQ(old->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(*read_file_bytes(legacy_dir / "natives/liblwjgl64.so"), "lwjgl64");
  EXPECT_EQ(*read_file_bytes(legacy_dir / "natives/libopenal64.so"), "openal");
  EXPECT_FALSE(fs::exists(legacy_dir / "natives/MANIFEST.MF"));
  // game-assets.json records the last prepared version and its asset index id. Here that is the
  // legacy pair, because it ran second.
  EXPECT_EQ(*read_file_bytes(shared / "game-assets.json"), R"({"version":"1.8.9","assetIndex":"1.8"})");

  // Every file is verified: a second preparation of each asks only for the documents (and the Fabric
  // profile with its two jars that carry no SHA-1).
  fx.clear_log();
  // This time the loader version is given explicitly, so the choice among the listed loaders is
  // not repeated.
  ASSERT_TRUE(prepare("1.21.1", {LoaderKind::Fabric, "0.16.5"}, fabric_dir));
  ASSERT_TRUE(prepare("1.8.9", {}, legacy_dir));
  // Files with a SHA-1 that already match on disk make no request. The two Fabric jars without one
  // are fetched again, so the count stays fixed at nine.
  EXPECT_EQ(fx.request_paths().size(), 3u + 3u + 3u);

  // The Java step as the launch calls it, with the version file's component.
  JavaRequest java{fx.services(),  std::make_shared<test::RecordingApp>(), "main",
                   std::nullopt,   fabric->version_meta.java_version,      21,
                   shared / "java"};
  // The request takes its component from the modern version's javaVersion (java-runtime-delta). It
  // passes 21 and installs under shared/java.
  auto exe = async::block_on(prepare_java_runtime(java));
  ASSERT_TRUE(exe) << exe.error().message();
  // The runtime lands under shared/java/<component>, and the returned path is that tree's
  // bin/java.
  EXPECT_EQ(*exe, shared / "java/java-runtime-delta/bin/java");
  EXPECT_EQ(fs::read_symlink(shared / "java/java-runtime-delta/bin/java-alias"), "java");
  const std::string version = run_command("'" + exe->string() + "' -version", &status);
  EXPECT_EQ(status, 0) << version;
  // java -version prints to stderr, which run_command merges into the text searched here.
  EXPECT_NE(version.find("17."), std::string::npos) << version;

  // Installed: the next call makes no request.
  fx.clear_log();
  ASSERT_TRUE(async::block_on(prepare_java_runtime(java)));
  // Once the runtime is installed, the same request makes no HTTP request at all, not even for the
  // runtime index.
  EXPECT_TRUE(fx.request_paths().empty());
}

}  // namespace
}  // namespace qv::game
