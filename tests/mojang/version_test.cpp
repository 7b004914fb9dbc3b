// Mojang's version manifest, version file and asset index: optional vs default vs null, repeated keys,
// and the failures the game-file preparation reports.
#include "core/mojang/version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::mojang {
namespace {

// A small version file; `libraries` and `extra` members are put in.
std::string meta(std::string_view libraries = "[]", std::string_view extra = "") {
  // The extra text is inserted just before the closing brace, so a non-empty extra must begin with
  // a comma. A key that is already present, such as mainClass, makes the result a duplicate-key
  // error.
  return std::string(R"({"id":"1.21.1","type":"release",)"
                     R"("downloads":{"client":{"url":"https://p/client.jar","sha1":"c1","size":5},)"
                     R"("server":{"url":"https://p/server.jar"}},)"
                     R"("mainClass":"net.minecraft.client.main.Main","libraries":)") +
         std::string(libraries) + R"(,"assetIndex":{"id":"17","sha1":"a1","url":"https://p/17.json","totalSize":9})" +
         std::string(extra) + "}";
}

// A library whose artifact has no size and whose single rule allows only Windows. It is allowed on
// windows_x64 and refused on the host.
const char* const kLwjgl =
    R"({"name":"org.lwjgl:lwjgl:3.3.3:natives-windows","downloads":{"artifact":{"url":"https://l/n.jar",)"
    R"("sha1":"n1","path":"org/lwjgl/n.jar"}},"rules":[{"action":"allow","os":{"name":"windows"}}]})";

// Besides the read members, the text also holds "logging" and both "arguments" and
// "minecraftArguments"; none of these stops reading. The second library has only classifiers, and
// its natives map keeps "${arch}" unexpanded.
TEST(VersionMeta, ReadsEveryMember) {
  auto m = parse_version_meta(
      meta(std::string("[") + kLwjgl +
               R"(,{"name":"tv.twitch:twitch-platform:5.16","natives":{"windows":"natives-windows-${arch}"},)"
               R"("downloads":{"classifiers":{"natives-windows-64":{"url":"https://l/t.jar","sha1":"t1","size":7}}}}])",
           R"(,"arguments":{"game":["--version"]},"minecraftArguments":"--a b","javaVersion":)"
           R"({"component":"java-runtime-delta","majorVersion":21},"assets":"17","logging":{})"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->id, "1.21.1");
  EXPECT_EQ(m->main_class, "net.minecraft.client.main.Main");
  // The fourth ArtifactRef member is nullopt here because the client download has no path.
  EXPECT_EQ(m->downloads.client, (ArtifactRef{"https://p/client.jar", "c1", 5, std::nullopt}));
  EXPECT_EQ(m->asset_index, (AssetIndexRef{"17", "a1", "https://p/17.json"}));
  ASSERT_EQ(m->libraries.size(), 2u);
  EXPECT_EQ(m->libraries[0].downloads->artifact->path, "org/lwjgl/n.jar");
  EXPECT_EQ(m->libraries[0].downloads->artifact->size, 0u);  // size defaults to 0
  EXPECT_TRUE(rules_allow(m->libraries[0].rules, Platform::windows_x64()));
  // The host is Linux, so kLwjgl's Windows-only rule refuses it there.
  EXPECT_FALSE(rules_allow(m->libraries[0].rules, Platform::host()));
  EXPECT_TRUE(m->libraries[1].rules.empty());
  EXPECT_EQ(m->libraries[1].natives.at("windows"), "natives-windows-${arch}");
  EXPECT_FALSE(m->libraries[1].downloads->artifact);
  EXPECT_EQ(m->libraries[1].downloads->classifiers.at("natives-windows-64").size, 7u);
  EXPECT_EQ(m->arguments->game.size(), 1u);
  EXPECT_EQ(m->minecraft_arguments, "--a b");
  EXPECT_EQ(m->java_version, (JavaVersionRef{"java-runtime-delta", 21}));
  EXPECT_EQ(m->assets, "17");
}

// One version-file text and its expected outcome. An empty error string means the text must read,
// "parse error" means only that prefix is compared, and any other string must equal the message
// exactly.
struct MetaCase {
  const char* name;
  std::string text;
  const char* error;  // empty: reads
};

// Optional members (javaVersion, downloads, arguments) accept null as absent. Defaulted members
// (rules, natives, classifiers) may be left off but reject null, and a null size fails even though
// a missing size becomes 0. A library whose rules exclude every platform here is still fully
// checked. majorVersion must be a whole number from 0 to 4294967295, so 21.0 fails as well.
TEST(VersionMeta, OptionalDefaultAndNull) {
  const MetaCase cases[] = {
      {"no javaVersion", meta(), ""},
      {"javaVersion null", meta("[]", R"(,"javaVersion":null)"), ""},
      {"downloads null", meta(R"([{"name":"a:b:1","downloads":null}])"), ""},
      {"no rules, no natives", meta(R"([{"name":"a:b:1"}])"), ""},
      {"arguments null", meta("[]", R"(,"arguments":null)"), ""},
      {"arguments without jvm", meta("[]", R"(,"arguments":{"game":[]})"), ""},
      {"libraries empty", meta("[]"), ""},
      {"rules null", meta(R"([{"name":"a:b:1","rules":null}])"), "libraries[0].rules: expected array"},
      {"natives null", meta(R"([{"name":"a:b:1","natives":null}])"), "libraries[0].natives: expected object"},
      {"classifiers null", meta(R"([{"name":"a:b:1","downloads":{"classifiers":null}}])"),
       "libraries[0].downloads.classifiers: expected object"},
      {"size null", meta(R"([{"name":"a:b:1","downloads":{"artifact":{"url":"u","sha1":"s","size":null}}}])"),
       "libraries[0].downloads.artifact.size: expected unsigned 64-bit integer"},
      {"artifact without sha1 in a library for another system",
       meta(
           R"([{"name":"a:b:1","downloads":{"artifact":{"url":"u"}},"rules":[{"action":"allow","os":{"name":"osx"}}]}])"),
       "libraries[0].downloads.artifact.sha1: required field missing"},
      {"libraries missing",
       R"({"id":"1","downloads":{"client":{"url":"u","sha1":"s"}},"mainClass":"M","assetIndex":{"id":"1","sha1":"s","url":"u"}})",
       "libraries: required field missing"},
      {"majorVersion negative", meta("[]", R"(,"javaVersion":{"component":"c","majorVersion":-1})"),
       "javaVersion.majorVersion: expected unsigned 32-bit integer"},
      {"majorVersion too large", meta("[]", R"(,"javaVersion":{"component":"c","majorVersion":4294967296})"),
       "javaVersion.majorVersion: expected unsigned 32-bit integer"},
      {"majorVersion fractional", meta("[]", R"(,"javaVersion":{"component":"c","majorVersion":21.0})"),
       "javaVersion.majorVersion: expected unsigned 32-bit integer"},
      {"member twice", meta("[]", R"(,"mainClass":"Other")"), "mainClass: key occurs twice"},
      {"library member twice", meta(R"([{"name":"a:b:1","name":"a:b:1"}])"), "libraries[0].name: key occurs twice"},
      {"rule without action", meta(R"([{"name":"a:b:1","rules":[{"os":{"name":"windows"}}]}])"),
       "libraries[0].rules[0].action: required field missing"},
      {"argument item a number", meta("[]", R"(,"arguments":{"game":["--a",5]})"),
       "data did not match any variant of untagged enum ArgItem"},
      {"jvm null", meta("[]", R"(,"arguments":{"game":[],"jvm":null})"), "arguments.jvm: expected array"},
      {"text after the value", meta() + " x", "parse error"},
  };
  for (const auto& c : cases) {
    auto m = parse_version_meta(c.text);
    // Checks the first character, so this branch is taken only for an empty error string.
    if (!*c.error) {
      EXPECT_TRUE(m) << c.name << ": " << m.error().message();
      continue;
    }
    ASSERT_FALSE(m) << c.name;
    // Text after the value is reported by the JSON parser, whose full message is not fixed here.
    if (std::string(c.error) == "parse error")
      EXPECT_TRUE(m.error().message().starts_with("parse error")) << c.name << ": " << m.error().message();
    else
      EXPECT_EQ(m.error().message(), c.error) << c.name;
  }
  // Confirms that null or missing optional members read as empty optionals, and that missing rules
  // and natives read as empty containers.
  auto absent = parse_version_meta(meta(R"([{"name":"a:b:1","downloads":null}])", R"(,"javaVersion":null)"));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->java_version);
  EXPECT_FALSE(absent->arguments);
  EXPECT_FALSE(absent->libraries[0].downloads);
  EXPECT_TRUE(absent->libraries[0].natives.empty());
  EXPECT_TRUE(absent->libraries[0].rules.empty());
}

// The read_* functions wrap the parse_* messages behind a fixed prefix naming the failed file. An
// ArgItem failure keeps its generic message inside the wrapping.
TEST(VersionMeta, FailuresAsThePreparationReportsThem) {
  auto bad = read_version_meta(meta("[]", R"(,"arguments":{"game":[{"rules":[],"value":1}]})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().index(), 2u);  // Launch
  EXPECT_EQ(bad.error().message(),
            "실행 실패: 버전 메타 파싱 실패: data did not match any variant of untagged enum ArgItem");
  // Each manifest version needs a sha1, so a version with only id and url is refused.
  auto manifest = read_version_manifest(R"({"versions":[{"id":"1.21.1","url":"u"}]})");
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message(),
            "실행 실패: version_manifest 파싱 실패: versions[0].sha1: required field missing");
  auto index = read_asset_index("{}");
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().message(), "실행 실패: asset index 파싱 실패: objects: required field missing");
  // The unmodified base text reads, so each failure above comes only from its own inserted member.
  EXPECT_TRUE(read_version_meta(meta()));
}

// Members outside what VersionStub keeps, such as "latest", "type" and "time", do not stop
// reading. A null or missing versions member fails.
TEST(VersionManifest, VersionsInTheOrderSent) {
  auto m = parse_version_manifest(
      R"({"latest":{"release":"1.21.1"},"versions":[{"id":"1.21.1","type":"release","url":"u1","sha1":"s1"},)"
      R"({"id":"1.8.9","url":"u2","sha1":"s2","time":"x"}]})");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->versions, (std::vector<VersionStub>{{"1.21.1", "u1", "s1"}, {"1.8.9", "u2", "s2"}}));
  EXPECT_FALSE(parse_version_manifest(R"({"versions":null})"));
  EXPECT_FALSE(parse_version_manifest(R"({})"));
}

// Unlike member keys elsewhere, a repeated asset name is accepted and the later entry replaces the
// earlier one, so three entries give two objects. A missing size reads as 0, and "icons/…" comes
// first because 'i' sorts before 'm'.
TEST(AssetIndex, RepeatedAssetKeepsTheLaterEntry) {
  auto idx = parse_asset_index(
      R"({"objects":{"minecraft/lang/ko_kr.json":{"hash":"aa","size":1},"icons/icon.png":{"hash":"bb"},)"
      R"("minecraft/lang/ko_kr.json":{"hash":"cc","size":3}},"map_to_resources":false})");
  ASSERT_TRUE(idx) << idx.error().message();
  ASSERT_EQ(idx->objects.size(), 2u);
  EXPECT_EQ(idx->objects.at("minecraft/lang/ko_kr.json"), (AssetObject{"cc", 3}));
  EXPECT_EQ(idx->objects.at("icons/icon.png"), (AssetObject{"bb", 0}));
  EXPECT_EQ(idx->objects.begin()->first, "icons/icon.png");  // walked in byte order

  // Duplicates inside one asset entry or at the top level are still refused, and a missing hash
  // fails the whole index.
  auto bad = parse_asset_index(R"({"objects":{"a":{"hash":"x","hash":"y"}}})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "objects.a.hash: key occurs twice");
  EXPECT_FALSE(parse_asset_index(R"({"objects":{"a":{"size":1}}})"));
  EXPECT_FALSE(parse_asset_index(R"({"objects":{},"objects":{}})"));
}

}  // namespace
}  // namespace qv::mojang
