// The updater against a loopback HTTPS server: check, install with progress, and every refusal leaving
// the installed version as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/update/feed.hpp"
#include "core/update/install.hpp"
#include "core/update/updater.hpp"
#include "support/fake_server.hpp"
#include "support/run_task.hpp"
#include "support/test_services.hpp"
#include "support/zip_writer.hpp"
#include "update/test_signing.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using update::ProgressEvent;

constexpr const char* kFeedPath = "/api/minecraft/launcher/version";

// A release package of `version`: both programs and its version record.
std::string release_package(const std::string& version, bool keeper = true) {
  std::vector<ZipMember> members{{"bin/quorvane-launcher", std::string(600 << 10, 'n'), 0100755},
                                 {"version.json", R"({"version":")" + version + R"("})", 0100644}};
  if (keeper) members.push_back({"bin/quorvane-game-keeper", "keeper", 0100755});
  return stored_zip(members);
}

struct UpdaterFixture : ::testing::Test {
  std::unique_ptr<FakeServer> server = FakeServer::start_https(TestCa::shared());
  std::unique_ptr<TestServices> t = make_test_services(server->url("api.localhost"), server->url("localhost"));
  std::string package = release_package("0.1.35");
  fs::path app;

  // The running version 0.1.34 is current and started well.
  void SetUp() override {
    app = t->app_data / "app";
    fs::create_directories(app / "0.1.34/bin");
    write_text(app / "0.1.34/bin/quorvane-launcher", "old");
    fs::create_directory_symlink("0.1.34", app / "current");
    fs::create_directory_symlink("0.1.34", app / "last-good");
    serve_package(package);
  }

  void serve_package(const std::string& bytes) {
    server->route("GET", "/files/p.zip", [bytes](const RecordedRequest&) {
      Reply r = Reply::text(200, bytes);
      r.content_type = "application/zip";
      return r;
    });
  }

  void serve_feed(const std::string& version, const std::string& signature, std::uint64_t size,
                  const std::string& url = "") {
    const std::string u = url.empty() ? server->url("localhost") + "/files/p.zip" : url;
    nlohmann::json feed = {{"version", version},
                           {"notes", "고친 점"},
                           {"pub_date", "2026-12-14T00:00:00Z"},
                           {"platforms", {{"linux-x86_64", {{"url", u}, {"size", size}, {"signature", signature}}}}}};
    server->script("GET", kFeedPath, {Reply::json(200, feed.dump())});
  }

  update::UpdaterSettings settings(bool test_key_allowed = true) {
    update::UpdaterSettings s;
    s.feed_url = server->url("api.localhost") + kFeedPath;
    s.pubkey = test_key("test").public_setting;
    s.test_pubkey = test_key("test").public_setting;
    s.test_key_allowed = test_key_allowed;
    s.running_version = "0.1.34";
    return s;
  }
  update::Updater updater(bool test_key_allowed = true, StreamOptions::MinRate min_rate = {8 << 10, 30s}) {
    update::UpdaterSettings s = settings(test_key_allowed);
    s.download_min_rate = min_rate;
    return update::Updater(t->services, s);
  }

  // Makes `link` of the install folder point at `version`, a folder of its own.
  void point(const std::string& link, const std::string& version) {
    fs::create_directories(app / version / "bin");
    fs::remove(app / link);
    fs::create_directory_symlink(version, app / link);
  }

  // Checks, then installs the offer; the install's error text, or empty.
  std::string check_and_install(const update::Updater& u, std::vector<ProgressEvent>* events = nullptr) {
    auto checked = run(u.check());
    EXPECT_TRUE(checked.has_value());
    if (!checked || checked->is_null()) return "no offer";
    std::mutex m;
    auto done = run(u.install((*checked)["handle"].get<std::string>(), [&](const ProgressEvent& e) {
      std::lock_guard lock(m);
      if (events) events->push_back(e);
    }));
    return done ? std::string() : done.error().message();
  }

  // The hidden work entries of the install folder.
  std::vector<std::string> hidden() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(app)) {
      if (e.path().filename().string().starts_with(".")) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Nothing was installed: current and the folders are as before, no work files are left.
  void expect_untouched() {
    EXPECT_EQ(update::current_version(app), "0.1.34");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(app)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0.1.34", "current", "last-good"}));
  }
};

TEST_F(UpdaterFixture, InstallsASignedNewerVersionWithProgress) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  auto u = updater();
  auto checked = run(u.check());
  ASSERT_TRUE(checked.has_value()) << checked.error().message();
  ASSERT_TRUE(checked->is_object());
  EXPECT_EQ((*checked)["version"], "0.1.35");
  EXPECT_EQ((*checked)["notes"], "고친 점");
  EXPECT_EQ((*checked)["date"], "2026-12-14T00:00:00Z");
  EXPECT_EQ((*checked)["handle"].get<std::string>().size(), 32u);

  std::vector<ProgressEvent> events;
  std::mutex m;
  auto done = run(u.install((*checked)["handle"].get<std::string>(), [&](const ProgressEvent& e) {
    std::lock_guard lock(m);
    events.push_back(e);
  }));
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_TRUE(u.installed());
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().kind, ProgressEvent::Kind::Started);
  EXPECT_EQ(events.front().bytes, package.size());
  EXPECT_EQ(events.back().kind, ProgressEvent::Kind::Finished);
  std::uint64_t sum = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, ProgressEvent::Kind::Progress);
    sum += *events[i].bytes;
  }
  EXPECT_EQ(sum, package.size());

  EXPECT_EQ(update::current_version(app), "0.1.35");
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher").size(), 600u << 10);
  EXPECT_EQ(read_text(app / "0.1.34/bin/quorvane-launcher"), "old");
  struct stat st{};
  ASSERT_EQ(::stat((app / "current/bin/quorvane-launcher").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(update::good_version(app), "0.1.34") << "the version that ran is the way back";
  EXPECT_EQ(std::distance(fs::directory_iterator(app), fs::directory_iterator()), 4);
}

// The same offer again: while the new version has not started well it is installed afresh; once it has,
// it is no longer offered, and an install of an earlier check's offer finishes at once (only the restart is
// left) and fetches nothing.
TEST_F(UpdaterFixture, AnOfferThatIsAlreadyCurrent) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  auto u = updater();
  ASSERT_EQ(check_and_install(u), "");
  EXPECT_EQ(server->requests("/files/p.zip").size(), 1u);
  write_text(app / "0.1.35/bin/quorvane-launcher", "damaged");
  ASSERT_EQ(check_and_install(u), "") << "an unconfirmed version is installed again";
  EXPECT_EQ(server->requests("/files/p.zip").size(), 2u);
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher").size(), 600u << 10);
  EXPECT_EQ(update::good_version(app), "0.1.34");

  auto earlier = run(u.check());
  ASSERT_TRUE(earlier.has_value() && earlier->is_object());
  ASSERT_TRUE(update::confirm_start(app, fs::weakly_canonical(app / "0.1.35/bin/quorvane-launcher")).has_value());
  ASSERT_EQ(update::good_version(app), "0.1.35");
  std::vector<ProgressEvent> events;
  std::mutex m;
  auto done = run(u.install((*earlier)["handle"].get<std::string>(), [&](const ProgressEvent& e) {
    std::lock_guard lock(m);
    events.push_back(e);
  }));
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(server->requests("/files/p.zip").size(), 2u) << "nothing is fetched for a confirmed current version";
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, ProgressEvent::Kind::Finished);
  EXPECT_TRUE(u.installed());
  EXPECT_EQ(update::current_version(app), "0.1.35");
  EXPECT_EQ(check_and_install(u), "no offer");
}

// Only the latest check's offer can be installed; an earlier handle is forgotten.
TEST_F(UpdaterFixture, KeepsOnlyTheLatestOffer) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  auto u = updater();
  auto first = run(u.check());
  ASSERT_TRUE(first.has_value() && first->is_object());
  auto second = run(u.check());
  ASSERT_TRUE(second.has_value() && second->is_object());
  auto stale = run(u.install((*first)["handle"].get<std::string>(), nullptr));
  ASSERT_FALSE(stale.has_value());
  EXPECT_NE(stale.error().message().find("알 수 없는 업데이트"), std::string::npos);
  serve_feed("0.1.34", minisign_sign(test_key("test"), package), package.size());
  auto none = run(u.check());
  ASSERT_TRUE(none.has_value() && none->is_null());
  auto dropped = run(u.install((*second)["handle"].get<std::string>(), nullptr));
  EXPECT_FALSE(dropped.has_value()) << "a check that finds nothing drops the offer";
  expect_untouched();
}

// A second start of the launcher cleans up the install folder while this install's download stalls: the
// download and its temporary file are this live process's and stay; a dead process's leftovers go.
TEST_F(UpdaterFixture, ASecondStartDuringADownloadLeavesTheInstallAlone) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  struct Release {
    std::promise<void>& p;
    bool done = false;
    void operator()() {
      if (!done) p.set_value();
      done = true;
    }
    ~Release() { (*this)(); }
  } go{release};
  server->route("GET", "/files/p.zip", [bytes = package, released](const RecordedRequest&) {
    released.wait();
    return Reply::text(200, bytes);
  });
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  auto u = updater();
  auto checked = run(u.check());
  ASSERT_TRUE(checked.has_value() && checked->is_object());
  auto installing = start(u.install((*checked)["handle"].get<std::string>(), nullptr));
  for (int i = 0; i < 500 && hidden().empty(); ++i) std::this_thread::sleep_for(10ms);
  const auto in_progress = hidden();
  ASSERT_FALSE(in_progress.empty()) << "the download has begun";

  const pid_t gone = ended_process();
  fs::create_directories(app / (".staging-0.1.33-" + std::to_string(gone)));
  update::remove_leftovers(app);
  EXPECT_EQ(hidden(), in_progress);

  go();
  auto done = installing.get();
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(update::current_version(app), "0.1.35");
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher").size(), 600u << 10);
  EXPECT_TRUE(hidden().empty());
}

// A host that sends a byte now and then, never quite stalling, ends the install in an error after the
// minimum rate's window on each attempt, not after the attempts' whole time limit.
TEST_F(UpdaterFixture, ATrickleEndsTheInstall) {
  server->route("GET", "/files/p.zip", [bytes = package](const RecordedRequest&) { return Reply::trickle(bytes); });
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  const auto began = std::chrono::steady_clock::now();
  const std::string error = check_and_install(updater(true, {1 << 10, 1s}));
  EXPECT_NE(error.find("업데이트 설치 실패"), std::string::npos) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  EXPECT_EQ(server->requests("/files/p.zip").size(), 4u);
  expect_untouched();
}

TEST_F(UpdaterFixture, OffersNothingForTheSameOrAnOlderVersion) {
  for (const char* version : {"0.1.34", "0.1.33"}) {
    serve_feed(version, minisign_sign(test_key("test"), package), package.size());
    auto checked = run(updater().check());
    ASSERT_TRUE(checked.has_value());
    EXPECT_TRUE(checked->is_null()) << version;
  }
  EXPECT_TRUE(server->requests("/files/p.zip").empty());
  expect_untouched();
}

TEST_F(UpdaterFixture, RefusesWhatDoesNotVerifyAndInstallsNothing) {
  std::string tampered = package;
  tampered[tampered.size() / 2] ^= 1;
  const std::string good_sig = minisign_sign(test_key("test"), package);
  struct Case {
    const char* name;
    std::string served;     // the package bytes the server sends
    std::string signature;  // in the feed
    std::uint64_t size;     // in the feed
    std::string url;        // in the feed; empty: the server's package
    const char* error;
    bool downloads;         // whether the package is fetched before the refusal
  };
  const Case cases[] = {
      {"tampered package", tampered, good_sig, package.size(), "", "서명 검증 실패", true},
      {"another key", package, minisign_sign(test_key("other"), package), package.size(), "", "다른 키로 서명", false},
      {"changed trusted comment", package, [&] {
         auto s = good_sig;
         return s.replace(s.find("timestamp:0"), 11, "timestamp:1");
       }(), package.size(), "", "서명 검증 실패", true},
      {"larger than the feed said", package, good_sig, package.size() - 1, "", "크기 초과", true},
      {"smaller than the feed said", package, good_sig, package.size() + 1, "", "크기가 다릅니다", true},
      {"larger than any package", package, good_sig, update::kMaxPackageBytes + 1, "", "허용 범위", false},
      {"package over http", package, good_sig, package.size(), "http://localhost:1/files/p.zip", "https가 아닙니다",
       false},
      {"unreadable signature", package, "untrusted comment: x\n", package.size(), "", "서명을 읽을 수 없습니다",
       false},
      {"unsafe member", stored_zip({{"bin/quorvane-launcher", "x", std::nullopt}, {"../../escape", "x", std::nullopt}}),
       "", 0, "", "설치할 수 없습니다", true},
      // The signature is good and the feed calls it newer, but the package says what it is.
      {"an older package offered as newer", release_package("0.1.30"), "", 0, "", "the package is version 0.1.30", true},
      {"a package of another version", release_package("0.1.36"), "", 0, "", "the package is version 0.1.36", true},
      {"a package without the keeper", release_package("0.1.35", false), "", 0, "", "holds no bin/quorvane-game-keeper",
       true},
      {"a package without its version", stored_zip({{"bin/quorvane-launcher", "x", 0100755},
                                                    {"bin/quorvane-game-keeper", "x", 0100755}}),
       "", 0, "", "holds no version.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->clear_log();
    serve_package(c.served);
    std::string sig = c.signature.empty() ? minisign_sign(test_key("test"), c.served) : c.signature;
    serve_feed("0.1.35", sig, c.size ? c.size : c.served.size(), c.url);
    const std::string error = check_and_install(updater());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(server->requests("/files/p.zip").empty(), !c.downloads);
    expect_untouched();
    EXPECT_FALSE(fs::exists(t->app_data / "escape"));
  }
}

// An updater that is off (a build without a key, or a release build given the test key) has nothing to
// offer and never asks the feed; a check that cannot get a sound answer from the feed fails.
TEST_F(UpdaterFixture, AnUpdaterThatIsOffOffersNothingAndAFeedThatFailsIsAFailure) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  update::UpdaterSettings no_key = settings();
  no_key.pubkey.clear();
  for (const auto& off : {settings(false), no_key}) {
    SCOPED_TRACE(off.pubkey.empty() ? "no key" : "the test key in a release build");
    update::Updater u(t->services, off);
    auto checked = run(u.check());
    ASSERT_TRUE(checked.has_value()) << checked.error().message();
    EXPECT_TRUE(checked->is_null());
    EXPECT_FALSE(run(u.install("no-such-handle", nullptr)).has_value());
  }
  EXPECT_TRUE(server->requests(kFeedPath).empty());

  for (const Reply& reply : {Reply::json(404, "{}"), Reply::json(200, R"({"version":"next","platforms":{}})")}) {
    server->script("GET", kFeedPath, {reply});
    auto checked = run(updater().check());
    ASSERT_FALSE(checked.has_value()) << reply.status;
    EXPECT_NE(checked.error().message().find("업데이트 확인 실패"), std::string::npos);
  }
  expect_untouched();
}

// A first install by a program outside the install folder has no last good version to go back to. When that
// new version dies before its first answer, it is not taken as installed: the same offer is downloaded and
// installed afresh. A start after it died again drops it, and the program outside starts as itself.
TEST_F(UpdaterFixture, ANewVersionThatDiedWithoutAWayBackIsInstalledAgain) {
  fs::remove_all(app);
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  ASSERT_EQ(check_and_install(updater()), "");
  ASSERT_EQ(update::current_version(app), "0.1.35");
  EXPECT_FALSE(update::good_version(app).has_value());
  // The restart into it began in a process that is gone now.
  const auto died = [&] { write_text(app / "trial", "0.1.35 " + std::to_string(ended_process()) + "\n"); };
  died();
  write_text(app / "0.1.35/bin/quorvane-launcher", "dead");

  std::vector<ProgressEvent> events;
  ASSERT_EQ(check_and_install(updater(), &events), "");
  EXPECT_EQ(server->requests("/files/p.zip").size(), 2u) << "downloaded again, not reported as installed";
  EXPECT_EQ(events.front().kind, ProgressEvent::Kind::Started);
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher").size(), 600u << 10);
  EXPECT_FALSE(update::good_version(app).has_value());
  EXPECT_FALSE(fs::exists(app / "trial")) << "the copy installed now has not been tried";
  EXPECT_EQ(update::recover_failed_start(app), std::nullopt);

  died();
  auto back = update::recover_failed_start(app);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->failed, "0.1.35");
  EXPECT_FALSE(back->good.has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "current"))) << "the failed version is no longer current";
  EXPECT_FALSE(fs::exists(app / "trial"));
  const fs::path outside = "/opt/quorvane/quorvane-launcher";
  EXPECT_EQ(update::restart_program(outside, app, false), outside);
}

// "Newer" counts what is installed too: a program of an older version (started from its own version folder,
// or from outside the install folder) neither offers nor installs a signed version older than the version
// that is current and has started well.
TEST_F(UpdaterFixture, NothingOlderThanTheInstalledVersionIsInstalled) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  auto u = updater();
  auto earlier = run(u.check());
  ASSERT_TRUE(earlier.has_value() && earlier->is_object()) << "0.1.34 is the newest installed yet";
  // Meanwhile 0.1.36 was installed and started well.
  point("current", "0.1.36");
  point("last-good", "0.1.36");

  auto refused = run(u.install((*earlier)["handle"].get<std::string>(), nullptr));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message().find("이미 0.1.36 버전"), std::string::npos) << refused.error().message();
  auto checked = run(u.check());
  ASSERT_TRUE(checked.has_value());
  EXPECT_TRUE(checked->is_null());
  EXPECT_TRUE(server->requests("/files/p.zip").empty());
  EXPECT_EQ(update::current_version(app), "0.1.36");
  EXPECT_FALSE(fs::exists(app / "0.1.35"));
}

// A `current` that no start confirmed (installed by a program outside the install folder and never run)
// is not made the way back by the next install: the last good version stays what it was, or there is none
// and a death of the new version leaves the program outside as the way back.
TEST_F(UpdaterFixture, AVersionNoStartConfirmedIsNotTheWayBack) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  for (const std::optional<std::string>& good : {std::optional<std::string>(), std::optional<std::string>("0.1.33")}) {
    SCOPED_TRACE(good ? "an older version started well" : "no version started well");
    fs::remove_all(app);
    fs::create_directories(app / "0.1.34/bin");
    fs::create_directory_symlink("0.1.34", app / "current");
    if (good) point("last-good", *good);
    ASSERT_EQ(check_and_install(updater()), "");
    EXPECT_EQ(update::current_version(app), "0.1.35");
    EXPECT_EQ(update::good_version(app), good);

    write_text(app / "trial", "0.1.35 " + std::to_string(ended_process()) + "\n");
    auto back = update::recover_failed_start(app);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->good, good) << "the way back is not the version nothing proved";
    EXPECT_EQ(update::current_version(app), good);
  }
}

// An unconfirmed `current` may be installed again, but no older version replaces it: not at the check, nor
// by the install of an offer found before it was installed.
TEST_F(UpdaterFixture, AnOfferOlderThanAnUnconfirmedCurrentIsRefused) {
  serve_feed("0.1.35", minisign_sign(test_key("test"), package), package.size());
  auto u = updater();
  auto earlier = run(u.check());
  ASSERT_TRUE(earlier.has_value() && earlier->is_object());
  // Meanwhile 0.1.36 was installed (by a program outside the install folder) and has not started yet.
  point("current", "0.1.36");
  write_text(app / "0.1.36/bin/quorvane-launcher", "cut");

  auto refused = run(u.install((*earlier)["handle"].get<std::string>(), nullptr));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message().find("이미 0.1.36 버전"), std::string::npos) << refused.error().message();
  auto checked = run(u.check());
  ASSERT_TRUE(checked.has_value());
  EXPECT_TRUE(checked->is_null()) << "0.1.35 is not offered";
  EXPECT_TRUE(server->requests("/files/p.zip").empty());
  EXPECT_EQ(update::current_version(app), "0.1.36");
  EXPECT_FALSE(fs::exists(app / "0.1.35"));

  const std::string same = release_package("0.1.36");
  serve_package(same);
  serve_feed("0.1.36", minisign_sign(test_key("test"), same), same.size());
  ASSERT_EQ(check_and_install(u), "") << "the same version is installed again";
  EXPECT_EQ(update::current_version(app), "0.1.36");
  EXPECT_EQ(read_text(app / "current/bin/quorvane-launcher").size(), 600u << 10);
  EXPECT_EQ(update::good_version(app), "0.1.34");
}

}  // namespace
}  // namespace qv::test
