/*
 * Tests build_command_line and its helpers: heap flags from the RAM setting, the legacy
 * space-separated argument string against the rule-filtered template arguments, one-pass
 * placeholder substitution, the Quick Play join arguments, and whether and how arguments go
 * through a Java argument file. Each test copies base_input, changes only the field under test,
 * and compares the resulting args vector with an exact expected list.
 */
#include "core/launch/command_line.hpp"

#include <gtest/gtest.h>

#include "launch_fixture.hpp"
#include "util/json/json.hpp"

namespace qv::launch {
namespace {

// Every value is distinct, so each one can be traced into the output: the identity's "uuid-1",
// "Steve" and "TOKEN" come out where ${auth_uuid}, ${auth_player_name} and ${auth_access_token}
// stood. natives_dir appears in -Djava.library.path and ${natives_directory}. The windows_x64
// platform makes the windows-only jvm rule below apply and the osx one not. auto_join_server is
// left at its default, which the Quick Play test shows adds the join arguments.
CommandLineInput base_input() {
  CommandLineInput in;
  in.ram_mb = 4096;
  in.game_server = "play.example";
  in.identity = {"uuid-1", "Steve", "TOKEN", "xuid-1"};
  in.assets_dir = "/d/shared/assets";
  in.game_dir = "/d/instances/p";
  in.natives_dir = "/d/natives";
  in.classpath = "/a.jar:/b.jar";
  in.main_class = "net.Main";
  in.asset_index_id = "17";
  in.version_name = "1.20.1";
  in.platform = mojang::Platform::windows_x64();
  return in;
}

// Calls value() on the parse result, so it assumes the JSON literal is well formed; every caller
// here passes a fixed, valid literal.
mojang::Arguments arguments_from(std::string_view json) { return json::read<mojang::Arguments>(json).value(); }

TEST(CommandLine, HeapSizes) {
  // Each case is (RAM, expected -Xmx, expected -Xms). -Xmx is the RAM as given. -Xms is half of it
  // rounded down: 1025 gives 512 and 1026 gives 513. At 256 the start size stays 256 rather than
  // 128.
  const std::tuple<std::uint32_t, std::string, std::string> cases[] = {
      {4096, "-Xmx4096M", "-Xms2048M"}, {1024, "-Xmx1024M", "-Xms512M"}, {1025, "-Xmx1025M", "-Xms512M"},
      {1026, "-Xmx1026M", "-Xms513M"},  {256, "-Xmx256M", "-Xms256M"},  // never above the maximum
  };
  for (const auto& [ram, xmx, xms] : cases) {
    auto in = base_input();
    in.ram_mb = ram;
    // The two heap flags are always the first two arguments, ahead of the encoding properties.
    auto args = build_command_line(in).args;
    EXPECT_EQ(args[0], xmx);
    EXPECT_EQ(args[1], xms) << ram;
  }
}

// Setting minecraft_arguments selects the legacy form, where the launcher itself adds
// -Djava.library.path and -cp. The string is split on single spaces, so the double space after
// ${auth_player_name} gives one empty argument, and it is kept. Turning auto_join_server off stops
// Quick Play arguments from following.
TEST(CommandLine, LegacyFormGetsLibraryPathAndClassPathAndKeepsEmptyItems) {
  auto in = base_input();
  in.minecraft_arguments = "--username ${auth_player_name}  --uuid ${auth_uuid}";
  in.auto_join_server = false;
  auto args = build_command_line(in).args;
  // The order is the two heap flags, four UTF-8 encoding properties, the library path, -cp and the
  // class path, the main class, then the substituted game arguments.
  const std::vector<std::string> want{"-Xmx4096M",
                                      "-Xms2048M",
                                      "-Dfile.encoding=UTF-8",
                                      "-Dsun.jnu.encoding=UTF-8",
                                      "-Dstdout.encoding=UTF-8",
                                      "-Dstderr.encoding=UTF-8",
                                      "-Djava.library.path=/d/natives",
                                      "-cp",
                                      "/a.jar:/b.jar",
                                      "net.Main",
                                      "--username",
                                      "Steve",
                                      "",
                                      "--uuid",
                                      "uuid-1"};
  EXPECT_EQ(args, want);
}

// In the template form, only jvm entries whose rules match the platform survive, so the osx entry
// is dropped. The is_demo_user feature entry is dropped because no feature is set. An entry with
// an empty rules list is kept, and its array value expands into two arguments. An unknown
// placeholder passes through unchanged. The launcher adds no library path or class path of its
// own; -cp appears once, from the template.
TEST(CommandLine, TemplatesRulesFeaturesAndNothingAddedByTheLauncher) {
  auto in = base_input();
  in.auto_join_server = false;
  in.arguments = arguments_from(R"({
    "jvm": [{"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"-Dwin=${natives_directory}"},
            {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-XstartOnFirstThread"},
            "-cp", "${classpath}"],
    "game": ["--accessToken", "${auth_access_token}", "--version", "${version_name}",
             {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
             {"rules":[],"value":["--assetIndex","${assets_index_name}"]}, "${unknown_thing}"]})");
  auto args = build_command_line(in).args;
  const std::vector<std::string> want{"-Xmx4096M",
                                      "-Xms2048M",
                                      "-Dfile.encoding=UTF-8",
                                      "-Dsun.jnu.encoding=UTF-8",
                                      "-Dstdout.encoding=UTF-8",
                                      "-Dstderr.encoding=UTF-8",
                                      "-Dwin=/d/natives",
                                      "-cp",
                                      "/a.jar:/b.jar",
                                      "net.Main",
                                      "--accessToken",
                                      "TOKEN",
                                      "--version",
                                      "1.20.1",
                                      "--assetIndex",
                                      "17",
                                      "${unknown_thing}"};
  EXPECT_EQ(args, want);
}

// Substituted values are never rescanned, so a value that itself contains ${...} stays literal:
// ${auth_player_name} becomes the text ${auth_access_token}, not the token.
TEST(CommandLine, SubstitutionIsOnePass) {
  const LaunchVariables vars{{"auth_access_token", "SECRET"},
                             {"auth_player_name", "${auth_access_token}"},
                             {"game_directory", "/g/${auth_uuid}"},
                             {"auth_uuid", "u"}};
  EXPECT_EQ(substitute_placeholders("${auth_player_name}", vars), "${auth_access_token}");
  EXPECT_EQ(substitute_placeholders("--dir=${game_directory}!", vars), "--dir=/g/${auth_uuid}!");
  // Unknown names such as ${x} and a trailing unterminated ${ are copied as written; two adjacent
  // known placeholders both resolve ("uu").
  EXPECT_EQ(substitute_placeholders("${auth_uuid}${auth_uuid}${x}${", vars), "uu${x}${");
  // A name may not run across another "${": the scan restarts at the inner opener, so only
  // ${auth_uuid} is replaced and "${a " stays.
  EXPECT_EQ(substitute_placeholders("${a ${auth_uuid}", vars), "${a u");
  // The outer "${" finds the inner opener before any "}", so the inner placeholder resolves to "u"
  // and the outer braces stay as text, giving "${u}${".
  EXPECT_EQ(substitute_placeholders("${${auth_uuid}}${", vars), "${u}${");
}

// With auto_join_server on, the last two arguments are --quickPlayMultiplayer and the server, and
// quick_play_line is set exactly when they are added. Only an environment value of exactly "1"
// disables them; unset, "true", "01" and the empty string all leave them on.
TEST(CommandLine, QuickPlayFollowsTheSettingAndOnlyAnExactOneDisablesIt) {
  const std::pair<std::optional<std::string>, bool> envs[] = {
      {std::nullopt, true}, {"1", false}, {"true", true}, {"01", true}, {"", true}};
  for (const auto& [value, on] : envs) {
    auto in = base_input();
    in.quick_play_disable_env = value;
    auto cl = build_command_line(in);
    ASSERT_GE(cl.args.size(), 2u);
    const bool added = cl.args[cl.args.size() - 2] == "--quickPlayMultiplayer" && cl.args.back() == "play.example";
    EXPECT_EQ(added, on) << value.value_or("(unset)");
    EXPECT_EQ(cl.quick_play_line.has_value(), on);
  }
  // Turning auto_join_server off suppresses the join arguments whatever the environment says.
  // base_input has no game arguments, so the list then ends at the main class.
  auto in = base_input();
  in.auto_join_server = false;
  auto cl = build_command_line(in);
  EXPECT_EQ(cl.args.back(), "net.Main");
  EXPECT_FALSE(cl.quick_play_line);
  in.auto_join_server = true;
  // quick_play_line is the log text that names the flag and the server.
  EXPECT_EQ(build_command_line(in).quick_play_line, "Quick Play 직행: --quickPlayMultiplayer play.example");
}

// java points into a fresh temporary folder whose release file, read from one level above bin/,
// starts out absent. Without it the choice follows the version's required Java: 8 keeps the plain
// command line and 17 uses the file. java_release_major takes the major from JAVA_VERSION:
// "1.8.0_51" gives 8, "17.0.15" gives 17, "21" gives 21, and a non-number gives nullopt. A release
// file saying 8 overrides a requirement of 17.
TEST(CommandLine, ArgumentFileChoice) {
  // The process id in the folder name keeps test runs that overlap from sharing a folder.
  auto dir = std::filesystem::temp_directory_path() / ("qv-java-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "bin");
  const auto java = dir / "bin" / "java";
  EXPECT_FALSE(use_argument_file(java, 8)) << "no release file: follows the version's needs";
  EXPECT_TRUE(use_argument_file(java, 17));
  const std::pair<const char*, std::optional<std::uint32_t>> releases[] = {
      {"JAVA_VERSION=\"1.8.0_51\"\n", 8},
      {"IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.15\"\n", 17},
      {"JAVA_VERSION=\"21\"\n", 21},
      {"JAVA_VERSION=\"x\"\n", std::nullopt}};
  for (const auto& [text, major] : releases) {
    test::spit(dir / "release", text);
    EXPECT_EQ(java_release_major(java), major) << text;
  }
  test::spit(dir / "release", "JAVA_VERSION=\"1.8.0_51\"\n");
  EXPECT_FALSE(use_argument_file(java, 17)) << "a Java 8 runtime keeps the command line";
  std::filesystem::remove_all(dir);
}

// Each argument goes on its own line inside double quotes. A backslash is doubled, a quote is
// preceded by a backslash, and a newline is written as the two characters \n. The empty argument
// becomes "" and non-ASCII text is copied unchanged.
TEST(CommandLine, ArgumentFileQuotesEveryArgument) {
  const std::vector<std::string> args{"plain", "", "with space", "back\\slash", "quo\"te", "line\nbreak", "한글"};
  EXPECT_EQ(argument_file_text(args),
            "\"plain\"\n\"\"\n\"with space\"\n\"back\\\\slash\"\n\"quo\\\"te\"\n\"line\\nbreak\"\n\"한글\"\n");
}

}  // namespace
}  // namespace qv::launch
