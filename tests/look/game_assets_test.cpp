/*
 * Tests GameAssetsState, which chooses a game version under a shared folder, reads entries from
 * that version's jar and the language file through an asset index, and keeps the bytes it reads in
 * a size-capped least-recently-used cache. Each test works on a private GameFolder copy of the
 * fixture and passes a hint and a generation through Versions. The state chooses again only when
 * the generation moves, or when nothing was resolved before. text folds every result into one
 * string, so each expectation compares a single value.
 */
#include "core/look/game_assets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "look/fixture.hpp"

namespace qv::look {
namespace {
namespace fs = std::filesystem;
using test::GameFolder;

// An entry whose JSON names the jar's own version, so reading it shows which jar was actually
// opened.
const JarEntry kMarker{"assets/minecraft/items/version_marker.json"};

// source() captures this, so its lambdas read the fields at each call: changing v.hint or
// v.generation between calls takes effect without a new source, and v must outlive the calls.
struct Versions {
  std::optional<std::string> hint;
  std::uint64_t generation = 0;
  AssetVersionSource source() {
    return AssetVersionSource{[this] { return hint; }, [this] { return generation; }};
  }
};

// Bytes come back as they are; Forbidden gives "<403>", Missing gives "<404>", and a Failed error
// gives "<500 " plus its text plus ">".
std::string text(const std::variant<SharedBytes, AssetError>& r) {
  if (auto* b = std::get_if<SharedBytes>(&r)) return **b;
  const auto& e = std::get<AssetError>(r);
  if (std::holds_alternative<Forbidden>(e)) return "<403>";
  if (std::holds_alternative<Missing>(e)) return "<404>";
  // Any error that is neither Forbidden nor Missing is read as Failed; std::get throws if it holds
  // some other alternative.
  return "<500 " + std::get<Failed>(e).text + ">";
}

// Parent folders are created first, so files can be planted at new depths. The ofstream is a
// temporary, so the file is closed before the next statement reads it.
void write(const fs::path& p, std::string_view s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

TEST(GameAssets, ChoosesHintThenRecordThenHighestInstalled) {
  GameFolder g;
  GameAssetsState state;
  Versions v;
  // The record names 1.21.11.
  EXPECT_EQ(state.snapshot(g.shared, v.source()), "1.21.11");
  EXPECT_EQ(text(state.read(kMarker, g.shared, v.source())), R"({"version":"1.21.11"})");

  // A hint whose jar exists wins once the generation moves.
  v.hint = "1.21.4";
  // The generation must move: with the same generation the state keeps its earlier choice, as the
  // replaced-jar test below shows.
  v.generation = 1;
  EXPECT_EQ(state.snapshot(g.shared, v.source()), "1.21.4");
  EXPECT_EQ(text(state.read(kMarker, g.shared, v.source())), R"({"version":"1.21.4"})")
      << "the cache was emptied when the jar changed";

  // A hint without a jar falls back to the record, a broken record to the highest installed version
  // (numeric parts: 1.21.11 above 1.21.4).
  v.hint = "1.22";
  // The hint 1.22 has no jar, so the record's 1.21.4 is chosen.
  write(g.shared / "game-assets.json", R"({"version":"1.21.4","assetIndex":"19"})");
  v.generation = 2;
  EXPECT_EQ(state.snapshot(g.shared, v.source()), "1.21.4");
  // "../1.21.4" is not a safe name, so the record is ignored and the highest installed version
  // wins.
  write(g.shared / "game-assets.json", R"({"version":"../1.21.4","assetIndex":"19"})");
  v.generation = 3;
  EXPECT_EQ(state.snapshot(g.shared, v.source()), "1.21.11");
  // With no record at all, the same fallback applies.
  fs::remove(g.shared / "game-assets.json");
  v.generation = 4;
  EXPECT_EQ(state.snapshot(g.shared, v.source()), "1.21.11");
}

// Leaves only three version folders, each holding a valid jar. The names with a space and with 65
// nines would otherwise rank above 10.0, so a result of 10.0 shows that both were skipped.
TEST(GameAssets, UnsafeVersionFoldersAreNeverChosen) {
  GameFolder g;
  fs::remove_all(g.shared / "versions");
  fs::remove(g.shared / "game-assets.json");
  const fs::path jar = test::game_fixture() / "versions/1.21.4/1.21.4.jar";
  for (std::string name : {std::string("99 9"), std::string(65, '9'), std::string("10.0")}) {
    fs::create_directories(g.shared / "versions" / name);
    fs::copy_file(jar, g.shared / "versions" / name / (name + ".jar"));
  }
  GameAssetsState state;
  Versions v;
  EXPECT_EQ(state.snapshot(g.shared, v.source()), "10.0") << "names with a space or of 65 characters are skipped";
  // is_safe_name refuses empty names, spaces, separators and "..". 64 characters is the longest
  // length it accepts.
  for (auto bad : {"..", "a/b", "", " ", "x y"}) EXPECT_FALSE(is_safe_name(bad)) << bad;
  EXPECT_TRUE(is_safe_name(std::string(64, 'a')));
  EXPECT_FALSE(is_safe_name(std::string(65, 'a')));
}

TEST(GameAssets, JarEntries) {
  GameFolder g;
  GameAssetsState state;
  Versions v;
  auto heart = state.read(JarEntry{"assets/minecraft/textures/gui/sprites/hud/heart/full.png"}, g.shared, v.source());
  ASSERT_TRUE(std::holds_alternative<SharedBytes>(heart));
  EXPECT_TRUE(std::get<SharedBytes>(heart)->starts_with("\x89PNG"));
  // A missing entry and a directory entry both read as Missing.
  EXPECT_EQ(text(state.read(JarEntry{"assets/minecraft/textures/gui/absent.png"}, g.shared, v.source())), "<404>");
  EXPECT_EQ(text(state.read(JarEntry{"assets/minecraft/textures/gui/"}, g.shared, v.source())), "<404>")
      << "a directory entry";
  // Size is checked before reading: the entry above 16 MiB is refused as Forbidden, not read.
  EXPECT_EQ(text(state.read(JarEntry{"assets/minecraft/textures/gui/huge.png"}, g.shared, v.source())), "<403>")
      << "an entry above 16 MiB";
  // Only the heart's bytes are cached; misses and refusals store nothing.
  EXPECT_EQ(state.cache_entries(), 1u) << "only the bytes read are cached";

  // A jar that is not a zip archive.
  write(g.shared / "versions/1.21.11/1.21.11.jar", "not a zip");
  // A fresh state is needed because the first one already holds the good jar's choice and cached
  // bytes. Only the prefix is compared, because the rest is the opener's own message.
  GameAssetsState fresh;
  EXPECT_TRUE(text(fresh.read(kMarker, g.shared, v.source())).starts_with("<500 jar 열기 실패: "));
}

TEST(GameAssets, ReplacedJarIsReadAfterTheGenerationMoves) {
  GameFolder g;
  GameAssetsState state;
  Versions v;
  ASSERT_EQ(text(state.read(kMarker, g.shared, v.source())), R"({"version":"1.21.11"})");
  // The 1.21.4 jar copied over the 1.21.11 one (another size, inode and time).
  const fs::path jar = g.shared / "versions/1.21.11/1.21.11.jar";
  fs::remove(jar);
  fs::copy_file(g.shared / "versions/1.21.4/1.21.4.jar", jar);
  // The new time makes the replaced file differ in size, inode and mtime, so any of these checks
  // would notice it.
  fs::last_write_time(jar, fs::file_time_type::clock::now());
  // With the same generation the cached bytes answer, and the jar is not looked at.
  EXPECT_EQ(text(state.read(kMarker, g.shared, v.source())), R"({"version":"1.21.11"})") << "same generation: cached";
  v.generation = 1;
  // Once the generation moves, the cache is dropped and the new jar is read.
  EXPECT_EQ(text(state.read(kMarker, g.shared, v.source())), R"({"version":"1.21.4"})");
}

TEST(GameAssets, LanguageFile) {
  GameFolder g;
  Versions v;
  {
    // The record's version is chosen, so its assetIndex, 19, names the index file.
    GameAssetsState state;  // the record's index, 19
    EXPECT_EQ(nlohmann::json::parse(text(state.read(LangFile{}, g.shared, v.source())))["item.minecraft.diamond"],
              "다이아몬드");
  }
  {
    // The record names another version than the one chosen: the newest index file (mtime), here made 18.
    v.hint = "1.21.4";
    // When the chosen version is not the record's, the newest index by mtime is used. Moving
    // 18.json one hour past 19.json makes 18 the newest, and its translation is told apart by the
    // "(18)" suffix.
    fs::last_write_time(g.shared / "assets/indexes/18.json",
                        fs::last_write_time(g.shared / "assets/indexes/19.json") + std::chrono::hours(1));
    GameAssetsState state;
    EXPECT_EQ(nlohmann::json::parse(text(state.read(LangFile{}, g.shared, v.source())))["item.minecraft.diamond"],
              "다이아몬드 (18)");
    // Reset so that the blocks below use the record's index 19 again.
    v.hint.reset();
  }
  // Hashes must have the exact shape: 40 upper-case characters and 39 lower-case characters both
  // fail with the same shape error.
  for (std::string hash : {std::string(40, 'A'), std::string(39, 'a')}) {
    write(g.shared / "assets/indexes/19.json",
          nlohmann::json{{"objects", {{"minecraft/lang/ko_kr.json", {{"hash", hash}, {"size", 1}}}}}}.dump());
    GameAssetsState state;
    EXPECT_EQ(text(state.read(LangFile{}, g.shared, v.source())), "<500 asset index 해시 꼴 불일치>");
  }
  // "objects" that is not an object fails as a parse error; only the fixed prefix is compared.
  write(g.shared / "assets/indexes/19.json", "{\"objects\": 5}");
  GameAssetsState broken;
  EXPECT_TRUE(text(broken.read(LangFile{}, g.shared, v.source())).starts_with("<500 asset index 파싱 실패: "));
  // An index without the language entry gives Missing, not a failure.
  write(g.shared / "assets/indexes/19.json", "{\"objects\": {}}");
  GameAssetsState absent;
  EXPECT_EQ(text(absent.read(LangFile{}, g.shared, v.source())), "<404>");
}

TEST(GameAssets, EmptySharedFolder) {
  auto root = test::fresh_temp_dir("qv-look-empty");
  GameAssetsState state;
  Versions v;
  // With nothing installed, snapshot has no version and every read is Missing.
  EXPECT_EQ(state.snapshot(root, v.source()), std::nullopt);
  EXPECT_EQ(text(state.read(kMarker, root, v.source())), "<404>");
  EXPECT_EQ(text(state.read(LangFile{}, root, v.source())), "<404>");
  // Nothing resolved is retried at once: a game installed later is found without a generation change.
  fs::copy(test::game_fixture(), root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  EXPECT_EQ(state.snapshot(root, v.source()), "1.21.11");
  fs::remove_all(root);
}

TEST(AssetCache, LeastRecentlyUsedGoesFirst) {
  // A 10-byte cap, so small strings are enough to drive eviction.
  GameAssetsState state(10);
  auto bytes = [](std::size_t n) { return std::make_shared<const std::string>(n, 'x'); };
  // cache_put, cache_get and cache_total expect the caller to hold the state's mutex, so the lock
  // is held for the whole test.
  std::lock_guard lock(state.mutex());
  state.cache_put("a", bytes(4));
  state.cache_put("b", bytes(4));
  ASSERT_NE(state.cache_get("a"), nullptr);  // a is now newer than b
  state.cache_put("c", bytes(4));            // 12 > 10: b goes
  EXPECT_NE(state.cache_get("a"), nullptr);
  EXPECT_EQ(state.cache_get("b"), nullptr);
  EXPECT_NE(state.cache_get("c"), nullptr);
  EXPECT_EQ(state.cache_total(), 8u);
  state.cache_put("a", bytes(2));  // replaced under the same key
  // a's 4 bytes are replaced by 2, and c keeps 4: 2 + 4 = 6.
  EXPECT_EQ(state.cache_total(), 6u);
  state.cache_put("big", bytes(11));  // above the cap: not cached, nothing evicted
  EXPECT_EQ(state.cache_get("big"), nullptr);
  EXPECT_EQ(state.cache_entries(), 2u);
  // After inserting, 2 + 4 + 10 = 16 is above the cap, so a and c are evicted until only full
  // remains.
  state.cache_put("full", bytes(10));  // exactly the cap: cached, everything else goes
  EXPECT_NE(state.cache_get("full"), nullptr);
  EXPECT_EQ(state.cache_entries(), 1u);
  EXPECT_EQ(state.cache_total(), 10u);
}

TEST(AssetCache, RealCapHoldsFortyEightMebibytes) {
  GameAssetsState state;
  std::lock_guard lock(state.mutex());
  auto mib16 = std::make_shared<const std::string>(16u << 20, 'x');
  // Three 16 MiB entries total exactly the cap of 48 MiB, and none is evicted.
  for (auto k : {"a", "b", "c"}) state.cache_put(k, mib16);
  EXPECT_EQ(state.cache_total(), kAssetCacheCap);
  // One more byte exceeds the cap. a is the least recently used, since nothing was read, so it
  // goes and three entries remain.
  state.cache_put("d", std::make_shared<const std::string>(1, 'x'));
  EXPECT_EQ(state.cache_get("a"), nullptr);
  EXPECT_EQ(state.cache_entries(), 3u);
}

}  // namespace
}  // namespace qv::look
