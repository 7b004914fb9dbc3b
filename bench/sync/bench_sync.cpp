// Content synchronisation benchmark. In one run, always as ratios against a reference measured alongside:
//   1. an unchanged synchronisation of N installed files (state.json read, one existence check and two text
//      comparisons per file, state.json written) against hashing every one of those files, which is what
//      the state index spares (goal: at most a quarter of the reference's time);
//   2. a streamed download of a large file into its temporary file against the whole-body download followed
//      by the atomic write, from a local HTTP server in another process: the growth of the peak resident
//      memory (goal: at most a quarter of the reference's) and the time (goal: at most 1.25 times).
// Usage: bench_sync [--files N] [--file-kib N] [--download-mib N] [--check]
//   --check: exit with status 1 when a goal is missed (the figures are noisy on a busy machine).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/process_memory.hpp"
#include "core/download.hpp"
#include "core/files.hpp"
#include "core/http_limits.hpp"
#include "core/sync/content_sync.hpp"
#include "core/download_stream.hpp"
#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;
using bench::peak_kib;
using bench::reset_peak;
using bench::rss_kib;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_sync: %s\n", what.c_str());
  std::exit(2);
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string block(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

struct WarmResult {
  double sync_s = 0, hash_s = 0;
};

WarmResult warm_run(const fs::path& work, int files, std::size_t kib) {
  auto t = test::make_test_services("https://api.localhost:1", "https://localhost:1");
  const fs::path game = work / "game";
  content::LauncherManifest m;
  m.schema_version = 1;
  content::StateIndex index;
  index.legacy_cleaned = true;
  for (int i = 0; i < files; ++i) {
    const std::string name = "mod-" + std::to_string(i) + ".jar";
    const std::string bytes = block(kib * 1024, static_cast<unsigned>(i));
    fs::create_directories(game / "mods");
    std::ofstream(game / "mods" / name, std::ios::binary) << bytes;
    const std::string digest = *hash_hex("sha256", bytes);
    m.mods.push_back({name, "https://cdn.localhost:1/" + name, digest, bytes.size(), content::ModSide::Both});
    index.files["mods/" + name] = {"sha256", digest, bytes.size()};
  }
  if (!content::write_state_index(index, game)) die("state.json");

  WarmResult r;
  auto t0 = Clock::now();
  content::Progress ignore = [](const ProgressCount&, std::string) {};
  auto done = async::block_on(content::synchronise(t->services, {game, true}, m, ignore, {}));
  r.sync_s = seconds_since(t0);
  if (!done) die("warm run failed: " + done.error().message());

  t0 = Clock::now();
  for (const auto& mod : m.mods) {
    if (!async::block_on(file_matches_hash(game / "mods" / mod.name, "sha256", mod.sha256))) die("hash");
  }
  r.hash_s = seconds_since(t0);
  return r;
}

struct DownloadResult {
  double seconds = 0;
  long peak_growth_kib = 0;
};

template <class F>
DownloadResult measured(F run) {
  reset_peak();
  const long base = rss_kib();
  auto t0 = Clock::now();
  run();
  return {seconds_since(t0), peak_kib() - base};
}

}  // namespace

int main(int argc, char** argv) {
  int files = 2000;
  std::size_t file_kib = 256, download_mib = 128;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atol(argv[++i]) : (die("missing value for " + a), 0L); };
    if (a == "--files") {
      files = static_cast<int>(next());
    } else if (a == "--file-kib") {
      file_kib = static_cast<std::size_t>(next());
    } else if (a == "--download-mib") {
      download_mib = static_cast<std::size_t>(next());
    } else if (a == "--check") {
      check = true;
    } else {
      die("unknown option " + a);
    }
  }
  std::string tmpl = (fs::temp_directory_path() / "qv-bench-sync-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) die("no temporary folder");
  const fs::path work = tmpl;
  bool ok = true;

  auto warm = warm_run(work, files, file_kib);
  const double warm_ratio = warm.sync_s / warm.hash_s;
  std::printf("unchanged run, %d files of %zu KiB: %.3f s; hashing them all: %.3f s; ratio %.3f (goal <= 0.25)\n",
              files, file_kib, warm.sync_s, warm.hash_s, warm_ratio);
  ok = ok && warm_ratio <= 0.25;

  const fs::path served = work / "served";
  fs::create_directories(served);
  std::string big = block(download_mib * 1024 * 1024, 7);
  const std::string digest = *hash_hex("sha256", big);
  std::ofstream(served / "big.zip", std::ios::binary) << big;
  big.clear();
  big.shrink_to_fit();
  bench::Served server;
  if (!bench::serve_folder(server, served)) die("the file server did not start");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/big.zip";
  auto t = test::make_test_services("https://api.localhost:1", "https://localhost:1");

  auto whole = measured([&] {
    Sender send = [client = t->services.http](http::Request r) {
      r.max_body = http::kMaxDownloadBytes;
      return client->send(std::move(r));
    };
    auto body = async::block_on(
        download_with_retry(t->services, url, "big", std::nullopt, ExpectedDigest{"sha256", digest}, send));
    if (!body) die("whole download: " + body.error().message());
    if (!async::block_on(write_atomic(work / "whole" / "big.zip", std::move(*body)))) die("write");
  });
  auto streamed = measured([&] {
    auto done = async::block_on(qv::download_to_file(
        t->services, url, "big", std::nullopt, ExpectedDigest{"sha256", digest}, work / "streamed" / "big.zip"));
    if (!done) die("streamed download: " + done.error().message());
  });
  const double mem_ratio = static_cast<double>(std::max(1L, streamed.peak_growth_kib)) /
                           static_cast<double>(std::max(1L, whole.peak_growth_kib));
  const double time_ratio = streamed.seconds / whole.seconds;
  std::printf("download of %zu MiB: whole body %.3f s, peak +%ld KiB; streamed %.3f s, peak +%ld KiB\n", download_mib,
              whole.seconds, whole.peak_growth_kib, streamed.seconds, streamed.peak_growth_kib);
  std::printf("  memory ratio %.3f (goal <= 0.25), time ratio %.3f (goal <= 1.25)\n", mem_ratio, time_ratio);
  ok = ok && mem_ratio <= 0.25 && time_ratio <= 1.25;

  std::error_code ec;
  fs::remove_all(work, ec);
  return check && !ok ? 1 : 0;
}
