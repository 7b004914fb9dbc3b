// The feed, the version order, the package's members and the install layout.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "core/launch/proc_stat.hpp"
#include "core/update/feed.hpp"
#include "core/update/install.hpp"
#include "support/zip_writer.hpp"
#include "update/test_signing.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace qv::update;

// Each instance gets a fresh folder named after the pid and a process-wide counter, so several
// TempDirs in one test never share a path; any folder left under that name is removed first, and
// the folder with its content is removed when the instance goes.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("qv-update-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  // A function-local static, so every TempDir in the process draws from the same sequence.
  static int& counter() {
    static int n = 0;
    return n;
  }
};

// The list is strictly ascending, so comparing entries i and j must give i <=> j: "beta.2" is
// below "beta.11" because numeric identifiers compare as numbers, "alpha" is below "alpha.1"
// because the shorter pre-release with an equal prefix is lower, and any pre-release is below its
// release.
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
  // Build metadata after '+' takes no part in the order.
  EXPECT_EQ(compare_semver(*parse_semver("0.1.35+build.7"), *parse_semver("0.1.35")), std::strong_ordering::equal);
}

// The table that scripts/package is held to as well: the script packages exactly what is read here.
TEST(UpdateVersion, ReadsExactlyTheVersionsOfTheTable) {
  // QV_UPDATE_TEST_DIR must be defined for the build; the table lives beside the tests.
  std::ifstream table(fs::path(QV_UPDATE_TEST_DIR) / "versions.txt");
  ASSERT_TRUE(table);
  int rows = 0;
  // Each row is a verdict, a space and a version; blank lines and '#' lines are skipped.
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto blank = line.find(' ');
    const std::string verdict = line.substr(0, blank);
    // A row with no space has an empty version, which an "accept" row would then fail on.
    const std::string version = blank == std::string::npos ? "" : line.substr(blank + 1);
    ASSERT_TRUE(verdict == "accept" || verdict == "refuse") << line;
    EXPECT_EQ(parse_semver(version).has_value(), verdict == "accept") << "`" << version << "`";
    ++rows;
  }
  // Keeps a table that is empty or mostly skipped from passing unnoticed.
  EXPECT_GT(rows, 20);
}

TEST(UpdateFeed, OffersOnlyANewerVersionForThisPlatform) {
  // Builds a feed with one platform entry; `platform` defaults to the one this build reads, so any
  // other name leaves nothing offered.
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
    // read_offer has two results: an error for a feed it cannot read, and an empty inner optional
    // for a well-formed feed with nothing to offer; every case here must be readable, with 0.1.34
    // as the running version.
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

  // Each of these is refused outright, not merely left without an offer: no version, a version
  // that is not semver, a duplicated key, and a size that is missing, negative or fractional.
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

// Every member is checked against the install rules first; bad packages must leave neither the
// destination nor anything outside it.
TEST(UpdatePackage, UnpacksTheProgramTreeAndRefusesUnsafeMembers) {
  // Both programs stored without their executable bits, as a zip made elsewhere may hold them.
  const ZipMember program{"bin/quorvane-launcher", "#!/bin/sh\n", 0100644};
  const ZipMember keeper{"bin/quorvane-game-keeper", "keeper", std::nullopt};
  const ZipMember record{"version.json", R"({"version":"0.1.35"})", 0100644};
  // Adds members to a package that is otherwise valid, so the added member alone makes the case
  // fail.
  auto with = [&](std::vector<ZipMember> more) {
    std::vector<ZipMember> m{program, keeper, record};
    m.insert(m.end(), more.begin(), more.end());
    return m;
  };
  struct Case {
    const char* name;
    std::vector<ZipMember> members;
    const char* error;  // nullptr: unpacks
  };
  const Case cases[] = {
      {"program tree", {{"bin/", "", 040755}, program, keeper, record, {"share/licence.txt", "text", std::nullopt}},
       nullptr},
      {"no program", {{"bin/other", "x", std::nullopt}, keeper, record}, "holds no bin/quorvane-launcher"},
      {"program is a folder", {{"bin/quorvane-launcher/", "", 040755}, keeper, record}, "holds no bin/quorvane-launcher"},
      {"no keeper", {program, record}, "holds no bin/quorvane-game-keeper"},
      {"no version record", {program, keeper}, "holds no version.json"},
      {"another version", {program, keeper, {"version.json", R"({"version":"0.1.20"})", std::nullopt}},
       "is version 0.1.20, not the offered 0.1.35"},
      {"record not an object", {program, keeper, {"version.json", R"("0.1.35")", std::nullopt}}, "is not {"},
      {"record with more", {program, keeper, {"version.json", R"({"version":"0.1.35","x":1})", std::nullopt}},
       "is not {"},
      {"record in a folder", {program, keeper, {"bin/version.json", record.data, std::nullopt}}, "holds no version.json"},
      {"parent folder", with({{"../escape", "x", std::nullopt}}), "outside the install folder"},
      {"parent inside", with({{"bin/../../escape", "x", std::nullopt}}), "outside the install folder"},
      {"absolute", with({{"/tmp/escape", "x", std::nullopt}}), "outside the install folder"},
      {"backslash parent", with({{"..\\escape", "x", std::nullopt}}), "outside the install folder"},
      {"symbolic link", with({{"bin/link", "/etc/passwd", 0120777}}), "link or a special file"},
      {"device", with({{"bin/dev", "", 020644}}), "link or a special file"},
      {"fifo", with({{"bin/fifo", "", 010644}}), "link or a special file"},
      {"twice", with({{"bin/quorvane-launcher", "again", std::nullopt}}), "occurs twice"},
      {"too large", with({{"big", std::string(2000, 'x'), std::nullopt}}), "more than 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path package = dir.path / "package.zip";
    write_text(package, stored_zip(c.members));
    const fs::path dest = dir.path / "out";
    // A limit of 1024 bytes per member: the 2000-byte "big" member exceeds it. The last argument
    // is the offered version that version.json must match.
    auto r = unpack_package(package, dest, 1024, "0.1.35");
    if (!c.error) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(read_text(dest / "bin/quorvane-launcher"), "#!/bin/sh\n");
      EXPECT_EQ(read_text(dest / "share/licence.txt"), "text");
      struct stat st{};
      // Both programs end up 0755 although one was stored 0644 and the other with no mode at all;
      // other files get 0644.
      for (const char* p : {"bin/quorvane-launcher", "bin/quorvane-game-keeper"}) {
        ASSERT_EQ(::stat((dest / p).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << p << " is always executable";
      }
      ASSERT_EQ(::stat((dest / "share/licence.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
      // A member aimed at "../escape" would land at `dir.path / "escape"`, next to `out`.
      EXPECT_FALSE(fs::exists(dir.path / "escape"));
      EXPECT_FALSE(fs::exists(dest)) << "nothing is written before every member is checked";
    }
  }
  TempDir dir;
  write_text(dir.path / "bad.zip", "not a zip");
  // A file that is not a zip is refused.
  EXPECT_FALSE(unpack_package(dir.path / "bad.zip", dir.path / "out", 1024, "0.1.35").has_value());
}

// The layout test goes through installing, clearing leftovers, pruning old versions, confirming a
// start and refusing reinstalls, in that order, on one app folder.
TEST(UpdateLayout, SwapsCurrentAndKeepsTheRunningVersionUntilTheNextInstall) {
  TempDir dir;
  const fs::path app = dir.path / "app";
  auto stage = [&](const std::string& text) {
    // A staging folder named through work_path, holding one launcher whose content is the given
    // text, so later reads tell which version a path resolves to.
    const fs::path s = work_path(app, "staging", text);
    fs::create_directories(s / "bin");
    write_text(s / "bin/quorvane-launcher", text);
    return s;
  };
  fs::create_directories(app);
  // A fresh folder has no `current`, so no version is reported.
  EXPECT_FALSE(current_version(app).has_value());
  ASSERT_TRUE(install_version(app, stage("0.1.34"), "0.1.34").has_value());
  EXPECT_EQ(current_version(app), "0.1.34");
  EXPECT_EQ(fs::read_symlink(app / "current"), "0.1.34");  // relative: the data folder may move
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher"), "0.1.34");

  // A staging folder and a download (its temporary file) that a crash left, and an older version; beside
  // them the work entries of an install that runs now in a live process (this one).
  // One owner has ended but is not yet collected by its parent (a kill's victim for a moment): it owns
  // nothing either.
  const std::string gone = std::to_string(ended_process());
  // The child exits at once, and waitid with WNOWAIT waits for that without reaping it, so the pid
  // stays taken by an ended process until the waitpid after remove_leftovers.
  const pid_t uncollected = ::fork();
  if (uncollected == 0) ::_exit(0);
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, uncollected, &ended, WEXITED | WNOWAIT), 0);
  // Cut writes of the trial record: this version's (named after its owner) and an earlier version's.
  const fs::path dead[] = {app / (".staging-0.1.99-" + gone), app / (".package-0.1.99-rc.1-" + gone + ".3.part"),
                           app / (".package-0.1.97-" + std::to_string(uncollected) + ".1.part"),
                           app / (".trial-0.1.99-" + gone + ".0.part"), app / (".trial-0.1.99-" + gone),
                           app / "trial.3.part"};
  // An older version folder is not a leftover: remove_leftovers keeps it, and only prune removes
  // it.
  fs::create_directories(app / "0.1.20");
  fs::create_directories(dead[0]);
  for (std::size_t i = 1; i < std::size(dead); ++i) write_text(dead[i], "0.1.99 1");
  // Work entries named by work_path for this live process, which must all survive, along with a
  // temporary file of the download.
  const fs::path live[] = {work_path(app, "staging", "0.1.98"), work_path(app, "package", "0.1.98"),
                           work_path(app, "trial", "0.1.98")};
  fs::create_directories(live[0]);
  write_text(live[1], "half");
  write_text(live[2], "0.1.98");
  write_text(fs::path(live[1].string() + ".0.part"), "half");
  remove_leftovers(app);
  ::waitpid(uncollected, nullptr, 0);
  for (const auto& p : dead) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : live) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(live[1].string() + ".0.part"));
  EXPECT_TRUE(fs::exists(app / "0.1.20"));

  // prune removes 0.1.20 but keeps the current version and this process's work entries.
  prune(app);
  EXPECT_FALSE(fs::exists(app / "0.1.20"));
  EXPECT_TRUE(fs::exists(app / "0.1.34"));
  for (const auto& p : live) EXPECT_TRUE(fs::exists(p)) << p;
  for (const auto& p : live) fs::remove_all(p);
  fs::remove(live[1].string() + ".0.part");
  // 0.1.34 started well; a trial of another version was left (its removal is only tidying).
  ASSERT_TRUE(confirm_start(app, fs::weakly_canonical(app / "0.1.34/bin/quorvane-launcher")).has_value());
  // A trial of 0.1.33 owned by an ended process: installing 0.1.35 must drop it rather than treat
  // it as a trial of the new version.
  write_text(app / "trial", "0.1.33 " + gone + "\n");
  ASSERT_TRUE(install_version(app, stage("0.1.35"), "0.1.35").has_value());
  EXPECT_EQ(current_version(app), "0.1.35");
  EXPECT_EQ(good_version(app), "0.1.34") << "the version that started well is the way back";
  EXPECT_FALSE(fs::exists(app / "trial")) << "a trial of another version is no trial of this one";
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher"), "0.1.35");
  EXPECT_EQ(read_text(app / "0.1.34/bin/quorvane-launcher"), "0.1.34");  // the previous one stays
  // current, last-good, 0.1.34, 0.1.35: no link or staging left behind
  EXPECT_EQ(std::distance(fs::directory_iterator(app), fs::directory_iterator()), 4);

  ASSERT_TRUE(confirm_start(app, fs::weakly_canonical(app / "0.1.35/bin/quorvane-launcher")).has_value());
  // Refused: reinstalling a confirmed version, and version names that would escape the folder or
  // collide with the `current` link.
  EXPECT_FALSE(install_version(app, stage("x"), "0.1.35").has_value()) << "a confirmed version is not replaced";
  EXPECT_FALSE(install_version(app, stage("y"), "../evil").has_value());
  EXPECT_FALSE(install_version(app, stage("z"), "current").has_value());
  EXPECT_EQ(current_version(app), "0.1.35");
}

// The way back: a new version that dies before its first answer is left for the last good one.
TEST(UpdateLayout, GoesBackWhenANewVersionDiesBeforeItsFirstAnswer) {
  TempDir dir;
  const fs::path app = dir.path / "app";
  fs::create_directories(app);
  auto install = [&](const std::string& version) {
    const fs::path s = work_path(app, "staging", version);
    fs::create_directories(s / "bin");
    // A stand-in program that runs until it is told to end.
    fs::copy_file("/bin/sleep", s / "bin/quorvane-launcher");
    // ASSERT inside a lambda only ends the lambda, so an install failure is reported but the test
    // goes on.
    ASSERT_TRUE(install_version(app, s, version).has_value());
  };
  const auto program = [&](const std::string& version) {
    return fs::weakly_canonical(app / version / "bin/quorvane-launcher");
  };
  install("0.1.34");
  confirm_start(app, program("0.1.34"));
  EXPECT_TRUE(current_confirmed(app));
  install("0.1.35");
  EXPECT_FALSE(current_confirmed(app));
  // Right after installing, no trial record exists, so there is nothing to go back from.
  EXPECT_EQ(recover_failed_start(app), std::nullopt) << "no start of it was tried yet";

  // The restart into it is under way in a process that runs its program: not a failed start.
  const pid_t starting = ::fork();
  if (starting == 0) {
    ::execl(program("0.1.35").c_str(), "quorvane-launcher", "30", nullptr);
    ::_exit(127);
  }
  write_text(app / "trial", "0.1.35 " + std::to_string(starting) + "\n");
  // Polls for up to 2 seconds (200 times 10 ms) until /proc shows the child running the installed
  // program instead of the forked test binary, so the check below sees a start that is under way.
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(starting) + "/exe", ec) == program("0.1.35")) break;
    ::usleep(10000);
  }
  // A trial holding only a pid of a live process running its program is not a failed start.
  EXPECT_EQ(recover_failed_start(app), std::nullopt);
  EXPECT_EQ(current_version(app), "0.1.35");
  // The same with the process's start identity, as a trial is recorded now. An id that a later process of
  // the same program took (a start after a reboot can get the id of the start that died) is not the trial's.
  const std::string id = std::to_string(starting);
  const std::string start = std::to_string(launch::read_proc_stat(starting)->start_time);
  write_text(app / "trial", "0.1.35 " + id + " " + start + "\n");
  EXPECT_EQ(recover_failed_start(app), std::nullopt);
  // Appending "1" to the start time gives a different start identity for the same pid, e.g. start
  // 1234 becomes 12341, so the recorded process counts as ended and the start goes back.
  write_text(app / "trial", "0.1.35 " + id + " " + start + "1\n");
  auto reused = recover_failed_start(app);
  ASSERT_TRUE(reused.has_value()) << "an id taken again";
  EXPECT_EQ(reused->good, "0.1.34");
  // Undoes that recovery: `current` points at 0.1.35 again, with a matching trial, before the real
  // death below.
  fs::remove(app / "current");
  fs::create_directory_symlink("0.1.35", app / "current");
  write_text(app / "trial", "0.1.35 " + id + " " + start + "\n");
  // It dies before its page got an answer: the next start goes back.
  ::kill(starting, SIGKILL);
  ::waitpid(starting, nullptr, 0);
  // After SIGKILL and reaping, the pid in the trial has no process, so recovery makes 0.1.34
  // current and removes the trial.
  auto back = recover_failed_start(app);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->failed, "0.1.35");
  EXPECT_EQ(back->good, "0.1.34");
  EXPECT_EQ(current_version(app), "0.1.34");
  EXPECT_FALSE(fs::exists(app / "trial"));
  EXPECT_TRUE(fs::exists(app / "0.1.35")) << "kept until the next install";

  // The same version installed again, started from this process (not its program: a failed start too),
  // then confirmed by its own program.
  install("0.1.35");
  // record_trial records this test process, which is not running 0.1.35's program, so the recovery
  // that follows treats it as a failed start.
  ASSERT_TRUE(record_trial(app).has_value());
  EXPECT_EQ(recover_failed_start(app)->good, "0.1.34");
  install("0.1.35");
  ASSERT_TRUE(record_trial(app).has_value());
  // Confirming from 0.1.34's program succeeds but changes nothing, since only current's program
  // counts.
  EXPECT_TRUE(confirm_start(app, program("0.1.34")).has_value());
  EXPECT_EQ(good_version(app), "0.1.34") << "only current's own program confirms it";
  EXPECT_TRUE(confirm_start(app, program("0.1.35")).has_value());
  EXPECT_TRUE(current_confirmed(app));
  EXPECT_FALSE(fs::exists(app / "trial"));
  // With `current` confirmed, record_trial succeeds but writes no record.
  EXPECT_TRUE(record_trial(app).has_value());
  EXPECT_FALSE(fs::exists(app / "trial")) << "a confirmed version is no trial";
  EXPECT_EQ(recover_failed_start(app), std::nullopt);
}

// The trial record is the way back: it is replaced whole, flushed to disk before its rename, and a write
// that fails (here cut short by the file size limit) leaves the previous record and nothing beside it.
TEST(UpdateLayout, TheTrialRecordIsWholeOrAbsent) {
  TempDir dir;
  const fs::path app = dir.path / "app";
  // Builds the layout by hand: two versions, `last-good` at 0.1.34 and an unconfirmed `current` at
  // 0.1.35.
  for (const char* v : {"0.1.34", "0.1.35"}) fs::create_directories(app / v);
  fs::create_directory_symlink("0.1.34", app / "last-good");
  fs::create_directory_symlink("0.1.35", app / "current");
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(app)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> layout{"0.1.34", "0.1.35", "current", "last-good", "trial"};

  // Static so the observer lambda needs no capture; cleared first because a static keeps its
  // content across test runs.
  static std::vector<std::pair<std::string, fs::path>> flushes;
  flushes.clear();
  set_flush_observer([](std::string_view kind, const fs::path& path) { flushes.emplace_back(kind, path); });
  auto recorded = record_trial(app);
  set_flush_observer(nullptr);
  ASSERT_TRUE(recorded.has_value()) << recorded.error();
  EXPECT_EQ(read_text(app / "trial"), "0.1.35 " + std::to_string(::getpid()) + " " +
                                         std::to_string(launch::read_proc_stat(::getpid())->start_time) + "\n");
  // One fsync, of a file in the app folder other than `trial`: the record is written to another
  // name, flushed, then renamed over `trial`.
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].first, "fsync");
  EXPECT_EQ(flushes[0].second.parent_path(), app);
  EXPECT_NE(flushes[0].second, app / "trial") << "the new record is flushed before it takes the name";
  // The temporary file is gone after the rename, so the folder holds only the expected names.
  EXPECT_EQ(names(), layout);

  // A previous record that the failing write must leave untouched.
  write_text(app / "trial", "0.1.35 1\n");
  {
    // Lowers the soft file size limit to 4 bytes and ignores SIGXFSZ, so an oversized write fails
    // with an error instead of ending the process; the destructor restores both on leaving the
    // block, before any check runs.
    struct FileSizeLimit {
      rlimit saved{};
      void (*on_signal)(int) = nullptr;
      FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        on_signal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small{4, saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
      }
      ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, on_signal);
      }
    } limit;
    recorded = record_trial(app);
  }
  // The record is longer than 4 bytes, so the write fails; the old record stays and no temporary
  // file remains beside it.
  EXPECT_FALSE(recorded.has_value());
  EXPECT_EQ(read_text(app / "trial"), "0.1.35 1\n");
  EXPECT_EQ(names(), layout);
}

// restart_program maps the running program to the path to restart: a program inside a version
// folder restarts through `current` with the same path below the version, as does any program once
// `installed` is set; one outside the app folder, not installed, restarts as itself.
TEST(UpdateLayout, RestartsTheCurrentVersion) {
  // Only path arithmetic is tested here; no file at this path is read or written.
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
    // The last case is not normalised: "app/../elsewhere" counts as outside the app folder and is
    // kept as it is.
    EXPECT_EQ(restart_program(c.exe, app, c.installed), c.restart) << c.exe;
  }
}

}  // namespace
}  // namespace qv::test
