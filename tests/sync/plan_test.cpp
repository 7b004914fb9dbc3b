#include "core/sync/plan.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qv::content {
namespace {

namespace fs = std::filesystem;

const fs::path kGame = "/games/survival";

ManifestMod mod(std::string name, std::string hash = "m") { return {std::move(name), "https://cdn/" + hash, hash, 1}; }

LauncherManifest manifest(std::vector<ManifestMod> mods, std::vector<ManifestResourcePack> packs = {},
                          std::vector<ManifestConfig> configs = {}) {
  LauncherManifest m;
  m.schema_version = 1;
  m.mods = std::move(mods);
  m.resourcepacks = std::move(packs);
  m.configs = std::move(configs);
  return m;
}

// A folder made of the listed relative paths; records every probe.
struct Disk {
  std::set<fs::path> present;
  std::vector<fs::path> probes;
  explicit Disk(std::initializer_list<const char*> rel) {
    for (auto r : rel) present.insert(kGame / r);
  }
};

SyncPlan plan(const LauncherManifest& m, Disk& disk, StateIndex index = {}, bool read = false, bool is_default = true,
              LegacyTables legacy = {{"old-a.jar", "old-b.jar", "old-c.jar"}, {"old.zip"}}) {
  PlanInput in{kGame, std::move(index), read, is_default, std::move(legacy), [&disk](const fs::path& p) {
                 disk.probes.push_back(p);
                 return disk.present.contains(p);
               }};
  return plan_sync(m, in);
}

std::vector<std::string> paths(const SyncPlan& p) {
  std::vector<std::string> out;
  for (const auto& d : p.downloads) out.push_back(d.file.path);
  return out;
}

using Paths = std::vector<std::string>;

TEST(Plan, WantedFilesComeInManifestOrderWithTheirDigests) {
  auto m = manifest({mod("b.jar", "h1"), mod("a.jar", "h2")}, {{"p.zip", "https://cdn/p", "s1", 7, true}},
                    {{"config/c.json", "https://cdn/c", "h3", 9, false}});
  auto files = wanted_files(m);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], (ContentFile{"mods/b.jar", "https://cdn/h1", "sha256", "h1", 1}));
  EXPECT_EQ(files[2], (ContentFile{"resourcepacks/p.zip", "https://cdn/p", "sha1", "s1", 7}));
  EXPECT_EQ(files[3], (ContentFile{"config/c.json", "https://cdn/c", "sha256", "h3", 9}));
}

TEST(Plan, FirstRunInTheDefaultFolderTakesEverythingAndCleansLegacyFiles) {
  Disk disk{"mods/old-a.jar", "mods/old-b.jar", "mods/old-c.jar", "resourcepacks/old.zip", "mods/own.jar"};
  StateIndex none;
  // old-b.jar is listed again: it is downloaded (no entry) and not cleaned; own.jar was never ours.
  auto p = plan(manifest({mod("a.jar"), mod("old-b.jar")}), disk, none, false, true);
  EXPECT_EQ(paths(p), (Paths{"mods/a.jar", "mods/old-b.jar"}));
  EXPECT_TRUE(p.clean_legacy);
  EXPECT_EQ(p.legacy_deletes, (Paths{"mods/old-a.jar", "mods/old-c.jar", "resourcepacks/old.zip"}));
  EXPECT_TRUE(p.deletes.empty());
}

TEST(Plan, DecidesEachFileByExistenceProtectionAndIndexText) {
  StateIndex idx;
  idx.files = {{"mods/same.jar", {"sha256", "m", 1}},       {"mods/changed.jar", {"sha256", "old", 1}},
               {"mods/algo.jar", {"sha1", "m", 1}},         {"mods/gone.jar", {"sha256", "m", 1}},
               {"mods/dropped.jar", {"sha256", "m", 1}},    {"config/kept.json", {"sha256", "old", 1}},
               {"config/a-dropped.cfg", {"sha256", "x", 1}}};
  idx.legacy_cleaned = true;
  Disk disk{"mods/same.jar",      "mods/changed.jar", "mods/algo.jar",      "mods/dropped.jar",
            "mods/untracked.jar", "config/kept.json", "config/edited.json", "config/replace.json"};
  auto m = manifest({mod("same.jar"), mod("changed.jar"), mod("algo.jar"), mod("gone.jar")}, {},
                    {{"config/kept.json", "u", "new", 1, false},
                     {"config/edited.json", "u", "new", 1, false},  // exists, never indexed: left alone
                     {"config/missing.json", "u", "new", 1, false},
                     {"config/replace.json", "u", "new", 1, true}});
  auto p = plan(m, disk, idx, true, true);
  EXPECT_EQ(paths(p), (Paths{"mods/changed.jar", "mods/algo.jar", "mods/gone.jar", "config/missing.json",
                             "config/replace.json"}));
  EXPECT_EQ(p.deletes, (Paths{"config/a-dropped.cfg", "mods/dropped.jar"}));
  EXPECT_FALSE(p.clean_legacy);
  EXPECT_TRUE(p.legacy_deletes.empty());
  EXPECT_EQ(p.downloads[0].target, kGame / "mods" / "changed.jar");
}

TEST(Plan, LegacyCleanUpNeedsTheDefaultFolderOrAReadIndex) {
  struct Case {
    bool read, is_default, cleaned, expect;
  };
  for (auto c : {Case{false, true, false, true}, Case{false, false, false, false}, Case{true, false, false, true},
                 Case{true, true, true, false}}) {
    Disk disk{"mods/old-a.jar"};
    StateIndex idx;
    idx.legacy_cleaned = c.cleaned;
    auto p = plan(manifest({}), disk, idx, c.read, c.is_default);
    EXPECT_EQ(p.clean_legacy, c.expect) << c.read << c.is_default << c.cleaned;
    EXPECT_EQ(p.legacy_deletes.size(), c.expect ? 1u : 0u);
  }
  // An indexed legacy name belongs to the index, not to the clean-up.
  Disk disk{"mods/old-a.jar"};
  StateIndex idx;
  idx.files["mods/old-a.jar"] = {"sha256", "m", 1};
  auto p = plan(manifest({}), disk, idx, true, true);
  EXPECT_TRUE(p.legacy_deletes.empty());
  EXPECT_EQ(p.deletes, (Paths{"mods/old-a.jar"}));
}

TEST(Plan, RefusedAndRepeatedPathsNeverReachTheDisk) {
  Disk disk{};
  StateIndex idx;
  idx.legacy_cleaned = true;
  idx.files["mods\\a.jar"] = {"sha256", "m", 1};  // the same file as "mods/a.jar" under another spelling
  auto m = manifest({mod("a.jar", "first"), mod("../../escape.jar"), mod("a.jar", "second")}, {},
                    {{"state.json", "u", "h", 1, true},
                     {"quorvane-launch.json\\", "u", "h", 1, true},
                     {"mods//a.jar", "u", "h", 1, true},
                     {"C:x", "u", "h", 1, true},
                     {"sub/state.json", "u", "h", 1, true}});
  auto p = plan(m, disk, idx, true, true);
  ASSERT_EQ(p.downloads.size(), 2u);
  EXPECT_EQ(p.downloads[0].file.url, "https://cdn/first");
  EXPECT_EQ(p.downloads[1].file.path, "sub/state.json");  // only the folder's own state.json is reserved
  ASSERT_EQ(p.refused.size(), 4u);
  EXPECT_EQ(p.refused[0].error.message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): mods/../../escape.jar");
  EXPECT_EQ(p.refused[1].error.message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): state.json");
  EXPECT_EQ(p.refused[2].error.message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): quorvane-launch.json\\");
  EXPECT_EQ(p.refused[3].error.message(), "동기화 실패: 경로 거부(디렉토리 탈출 시도): C:x");
  EXPECT_EQ(p.download_count(), 6u);
  EXPECT_TRUE(p.deletes.empty());
  EXPECT_EQ(p.dropped_entries, (Paths{"mods\\a.jar"}));
  for (const auto& probe : disk.probes) {
    EXPECT_EQ(probe.lexically_normal().string().rfind(kGame.string(), 0), 0u) << probe;
  }
}

TEST(StateIndexFile, WritesTheExactFormAndReadsLeniently) {
  StateIndex idx;
  idx.files["resourcepacks/p.zip"] = {"sha1", "bb", 4};
  idx.files["mods/a.jar"] = {"sha256", "aa", 3};
  idx.legacy_cleaned = true;
  EXPECT_EQ(*state_index_text(idx),
            "{\n  \"files\": {\n    \"mods/a.jar\": {\n      \"algo\": \"sha256\",\n      \"hash\": \"aa\",\n"
            "      \"size\": 3\n    },\n    \"resourcepacks/p.zip\": {\n      \"algo\": \"sha1\",\n"
            "      \"hash\": \"bb\",\n      \"size\": 4\n    }\n  },\n  \"legacy_cleaned\": true\n}");
  EXPECT_EQ(*state_index_text(StateIndex{}), "{\n  \"files\": {},\n  \"legacy_cleaned\": false\n}");

  auto round = parse_state_index(*state_index_text(idx));
  EXPECT_TRUE(round.read);
  EXPECT_EQ(round.index, idx);

  struct Case {
    std::optional<std::string> text;
    bool read;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"{}", true},
      {R"({"legacy_cleaned": true, "other": 1})", true},
      {R"({"files": {"mods/a.jar": {"algo": "sha256", "hash": "aa"}}, "legacy_cleaned": true})", false},
      {R"({"files": {}, "legacy_cleaned": true)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto loaded = parse_state_index(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
    EXPECT_EQ(loaded.read, c.read) << c.text.value_or("(missing)");
    if (!c.read) {
      EXPECT_EQ(loaded.index, StateIndex{});
    }
  }
}

TEST(LegacyTables, ReadTheDataFileForm) {
  auto t = parse_legacy_tables("# comment\nmods/a.jar\r\n\n  resourcepacks/p.zip  \nother/x\nmods/\n");
  EXPECT_EQ(t.mod_jars, (Paths{"a.jar"}));
  EXPECT_EQ(t.resource_packs, (Paths{"p.zip"}));
}

}  // namespace
}  // namespace qv::content
